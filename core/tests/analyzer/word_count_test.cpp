// count_words takes eight ASCII bytes at a time: it must count what a plain reading counts, the
// whitespace-separated tokens (Unicode White_Space) that hold an alphabetic character.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analyzer/analysis_context.hpp"
#include "text/utf8.hpp"

namespace quillmark {
namespace {

std::size_t plain_word_count(std::string_view text) {
  std::size_t words = 0;
  for (const std::string_view token : text::split_whitespace(text)) {
    for (std::size_t i = 0; i < token.size();) {
      const text::Decoded d = text::decode(token, i);
      if (text::is_alphabetic(d.cp)) {
        ++words;
        break;
      }
      i += d.len;
    }
  }
  return words;
}

TEST(WordCount, AgreesWithAPlainReading) {
  const std::vector<std::string> pieces = {"a", "Z", "ab", "1", "42", "_", "-", "@", "[", "`", "{", " ", " ", "\t", "\n",
                                           "\r\n", "\v", "\f", "\x1c", "\u00a0", "\u2003", "\u00e9", "\u65e5", "\u0663",
                                           "\U0001F680", "x y", "  ", "a b c d e f g h"};
  std::mt19937 rng(13);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t count = rng() % 40;
    for (std::size_t k = 0; k < count; ++k) text += pieces[rng() % pieces.size()];
    ASSERT_EQ(count_words(text), plain_word_count(text)) << text;
  }
}

}  // namespace
}  // namespace quillmark
