/*
 * Checks the category name tables. Every value's display name parses back to that value, and no
 * two values share a display name or a code name. The tests also check that category_from_name
 * trims Unicode spaces and ignores case, accepts some aliases, and rejects code names and near
 * misses.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "analyzer/category.hpp"

namespace quillmark {
namespace {

TEST(CategoryTest, NamesRoundTripForEveryValue) {
  std::set<std::string_view> names;
  std::set<std::string_view> code_names;
  // Casting each index below CATEGORY_COUNT assumes the enum values run from 0 with no gaps.
  for (std::size_t i = 0; i < CATEGORY_COUNT; ++i) {
    const auto category = static_cast<Category>(i);
    names.insert(category_name(category));
    code_names.insert(category_code_name(category));
    EXPECT_EQ(category_from_name(category_name(category)), category) << category_name(category);
  }
  // Set sizes equal to the count prove that the names are unique.
  EXPECT_EQ(names.size(), CATEGORY_COUNT);
  EXPECT_EQ(code_names.size(), CATEGORY_COUNT);
  EXPECT_EQ(category_name(Category::NegativeParallel), "negative-parallelism");
  EXPECT_EQ(category_code_name(Category::NegativeParallel), "NegativeParallel");
  EXPECT_EQ(category_name(Category::CallToAction), "call-to-action");
  EXPECT_EQ(category_code_name(Category::QuoteStyle), "QuoteStyle");
  EXPECT_EQ(category_name(Category::QuoteStyle), "quote-style");
}

TEST(CategoryTest, FromName) {
  struct Case {
    std::string input;
    std::optional<Category> expected;
  };
  // "Negative-Parallel" is accepted, but the code name "NegativeParallel" and the underscore form
  // are not. "CTA" and "EMDASH" work as aliases, while blank input and "em dash" fail.
  const Case cases[] = {
      {"  EM-DASH \t", Category::EmDash},
      {"EMDASH", Category::EmDash},
      {"CTA", Category::CallToAction},
      {"Negative-Parallel", Category::NegativeParallel},
      {"negative-parallelism", Category::NegativeParallel},
      {"\xC2\xA0tone\xE3\x80\x80", Category::Tone},     // no-break space and ideographic space trimmed
      {"MAR\xE2\x84\xAA" "ETING", Category::Marketing},  // KELVIN SIGN lower-cases to 'k'
      {"NegativeParallel", std::nullopt},
      {"QuoteStyle", std::nullopt},
      {"call_to_action", std::nullopt},
      {"quote-styles", std::nullopt},
      {"rule of three", std::nullopt},
      {"", std::nullopt},
      {" \n ", std::nullopt},
      {"em dash", std::nullopt},
  };
  // The input is quoted in the failure message so that leading and trailing spaces stay visible.
  for (const Case& c : cases) {
    EXPECT_EQ(category_from_name(c.input), c.expected) << '"' << c.input << '"';
  }
}

}  // namespace
}  // namespace quillmark
