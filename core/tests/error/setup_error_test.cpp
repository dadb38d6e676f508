/*
 * Checks that wrapping a SetupError keeps the outer message apart from its causes, which here are
 * the inner message and its own cause, and that to_string joins them all with ": " in order.
 */
#include "error/setup_error.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(SetupError, OneLineFormChainsCausesInOrder) {
  SetupError inner = SetupError::with_cause("invalid glob `[` in profile `docs`", "unclosed character class");
  SetupError outer = SetupError::with_context("failed to create analyzer", inner);
  EXPECT_EQ(outer.message(), "failed to create analyzer");
  ASSERT_EQ(outer.causes().size(), 2u);
  EXPECT_EQ(outer.to_string(),
            "failed to create analyzer: invalid glob `[` in profile `docs`: unclosed character class");
  EXPECT_EQ(SetupError("plain").to_string(), "plain");
}

}  // namespace
}  // namespace quillmark
