#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyzer/positions.hpp"

namespace quillmark {
namespace {

TEST(LineColTest, Positions) {
  struct Case {
    std::string text;
    std::size_t offset;
    LineCol expected;
  };
  const Case cases[] = {
      {"", 0, {1, 1}},
      {"ab\ncd", 0, {1, 1}},
      {"ab\ncd", 2, {1, 3}},  // the line feed itself
      {"ab\ncd", 3, {2, 1}},
      {"ab\ncd", 5, {2, 3}},
      {"x\n\xC3\xA9" "b", 4, {2, 2}},  // just after a two-byte character
      {"ab\r\ncd", 2, {1, 3}},         // the carriage return
      {"ab\r\ncd", 3, {1, 4}},
      {"ab\r\ncd", 4, {2, 1}},
      {"a\rb\nc", 3, {1, 4}},  // a lone carriage return is an ordinary character
      {"a\n", 2, {2, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(line_col(c.text, c.offset), c.expected) << c.text << " @" << c.offset;
  }
}

TEST(LineColTest, LineIndexAgreesAtEveryCharacterBoundary) {
  std::string long_line;
  for (int i = 0; i < 200; ++i) long_line += "w\xC3\xA9 \xF0\x9F\x99\x82";  // 8 bytes, 4 characters
  const std::vector<std::string> texts = {
      "",
      "\n",
      "a",
      "ab\r\ncd\n\n\xC3\xA9\xC3\xA9\r\n",
      "mixed \xF0\x9F\x99\x82 emoji\nline\r\nend",
      "start\n" + long_line + "\nshort\n" + long_line,
      long_line + long_line,
  };
  for (const std::string& text : texts) {
    const LineIndex index(text);
    for (std::size_t offset = 0; offset <= text.size(); ++offset) {
      if (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) continue;
      const LineCol expected = line_col(text, offset);
      ASSERT_EQ(index.line_col(offset), expected) << "offset " << offset << " of a text of " << text.size();
      ASSERT_EQ(index.line_of(offset), expected.line);
    }
  }
}

TEST(LineStartOffsetTest, SumsWholeLines) {
  struct Case {
    std::string text;
    std::vector<std::size_t> starts;
  };
  const Case cases[] = {
      {"a\nbb\nccc", {0, 2, 5}},
      {"a\r\nbb\r\nccc", {0, 3, 7}},
      {"a\r\nbb\nccc\r\n", {0, 3, 6}},
      {"x", {0}},
  };
  for (const Case& c : cases) {
    for (std::size_t k = 0; k < c.starts.size(); ++k) {
      EXPECT_EQ(line_start_offset(c.text, k), c.starts[k]) << c.text << " line " << k;
    }
  }
}

TEST(OrderedListMarkerTest, Cases) {
  struct Case {
    std::string text;
    bool expected;
  };
  const Case cases[] = {
      {"1.", true},
      {"12)", true},
      {"1 .", true},
      {"1.5 units", true},
      {"1\xC2\xA0.", true},  // any Unicode whitespace is passed over
      {"3. Item", true},
      {"1", false},
      {"12", false},
      {"1a.", false},
      {"a.", false},
      {" 1.", false},
      {"", false},
      {"\xD9\xA1.", false},  // ARABIC-INDIC DIGIT ONE is not an ASCII digit
      {"1\xD9\xA1.", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_ordered_list_marker(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(PhraseBoundaryTest, MatchOfRobust) {
  struct Case {
    std::string before;
    std::string after;
    bool expected;
  };
  const Case cases[] = {
      {"", "", true},
      {"", "ly", true},
      {"", "s", true},
      {"", "s and more", true},
      {"", "ing.", true},
      {"", "ED", true},
      {"", "d", true},
      {"", ".", true},
      {"very ", " claims", true},
      {"", "ness", false},
      {"", "sx", false},
      {"", "ed'", false},
      {"", "2", false},
      {"", "-ish", false},
      {"", "_x", false},
      {"", "\xC3\xA9", false},  // a letter outside ASCII
      {"a", "", false},
      {"1", "", false},
      {"'", "", false},
      {"-", "", false},
      {"_", "", false},
      {"\xC3\xA9", "", false},
      {"(", ")", true},
  };
  for (const Case& c : cases) {
    const std::string text = c.before + "robust" + c.after;
    EXPECT_EQ(phrase_boundary_ok(text, c.before.size(), c.before.size() + 6), c.expected) << text;
  }
}

TEST(SplitParagraphsTest, CutsAtBlankLines) {
  struct Piece {
    std::string text;
    std::size_t start;
  };
  struct Case {
    std::string text;
    std::vector<Piece> expected;
  };
  const Case cases[] = {
      {"", {{"", 0}}},
      {"one\n\ntwo", {{"one", 0}, {"two", 5}}},
      {"one\n\n", {{"one", 0}, {"", 5}}},
      {"one\ntwo", {{"one\ntwo", 0}}},
      {"a\n\n\nb", {{"a", 0}, {"\nb", 3}}},
      {"a\n\n\n\nb", {{"a", 0}, {"", 3}, {"b", 5}}},
      {"\n\n", {{"", 0}, {"", 2}}},
      // Line endings with carriage returns cut the same way, and the carriage returns of the
      // two line endings belong to neither paragraph.
      {"a\r\n\r\nb", {{"a", 0}, {"b", 5}}},
      {"a\r\nb\r\n", {{"a\r\nb\r\n", 0}}},
      {"a\n\r\nb", {{"a", 0}, {"b", 4}}},
      {"a\r\n\nb", {{"a", 0}, {"b", 4}}},
      {"a\r\n\r\n\r\nb", {{"a", 0}, {"\r\nb", 5}}},
      {"\r\n\r\n", {{"", 0}, {"", 4}}},
      {"x\n\n\r\n\r\ny", {{"x", 0}, {"", 3}, {"y", 7}}},
      // A carriage return that ends no line stays in its paragraph; a blank line with a space
      // on it is no cut (the same as with line feeds alone).
      {"a\r\r\n\nb", {{"a\r", 0}, {"b", 5}}},
      {"a\r\n \r\nb", {{"a\r\n \r\nb", 0}}},
  };
  for (const Case& c : cases) {
    const std::vector<Paragraph> got = split_paragraphs(c.text);
    ASSERT_EQ(got.size(), c.expected.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.expected[i].text);
      EXPECT_EQ(got[i].start, c.expected[i].start);
      EXPECT_EQ(got[i].text.data(), c.text.data() + got[i].start);  // a view into the text
    }
  }
}

}  // namespace
}  // namespace quillmark
