#include "text/utf8.hpp"

#include "exact_buffer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::text {
namespace {

using namespace std::literals;

// "a", "é" (2 bytes), "€" (3 bytes), "😀" (4 bytes): characters start at 0, 1, 3, 6; size 10.
constexpr std::string_view kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";

TEST(Utf8, DecodesForwardAndBackwardAtEveryBoundary) {
  struct Char {
    std::size_t start;
    char32_t cp;
    std::size_t len;
  };
  const std::vector<Char> chars = {{0, U'a', 1}, {1, 0xE9, 2}, {3, 0x20AC, 3}, {6, 0x1F600, 4}};
  for (const Char& c : chars) {
    SCOPED_TRACE(c.start);
    const Decoded fwd = decode(kMixed, c.start);
    EXPECT_EQ(fwd.cp, c.cp);
    EXPECT_EQ(fwd.len, c.len);
    const Decoded back = decode_before(kMixed, c.start + c.len);
    EXPECT_EQ(back.cp, c.cp);
    EXPECT_EQ(back.len, c.len);
  }
}

TEST(Utf8, SequencesCutShortDecodeAsReplacementOfTheBytesThatRemain) {
  // Every multi-byte character of kMixed cut after each of its leading bytes, at the end of the
  // buffer: forward from its start, and backward from the end.
  const std::size_t starts[] = {1, 3, 6};
  const std::size_t lengths[] = {2, 3, 4};
  for (int c = 0; c < 3; ++c) {
    for (std::size_t kept = 1; kept < lengths[c]; ++kept) {
      SCOPED_TRACE(::testing::Message() << "character at " << starts[c] << ", " << kept << " bytes kept");
      const quillmark::testing::ExactBuffer cut(kMixed.substr(0, starts[c] + kept));
      const Decoded fwd = decode(cut.view(), starts[c]);
      EXPECT_EQ(fwd.cp, 0xFFFDu);
      EXPECT_EQ(fwd.len, kept);
      const Decoded back = decode_before(cut.view(), cut.view().size());
      EXPECT_EQ(back.cp, 0xFFFDu);
      EXPECT_EQ(back.len, kept);
      // The same cut seen from the end of a view that stops inside a longer text.
      const Decoded inside = decode_before(kMixed, starts[c] + kept);
      EXPECT_EQ(inside.cp, 0xFFFDu);
      EXPECT_EQ(inside.len, kept);
    }
  }
  // A stray continuation byte or a lone lead byte as the last byte.
  for (std::string_view last : {"\x80"sv, "\xBF"sv, "\xC3"sv, "\xF4"sv, "\xFF"sv}) {
    const quillmark::testing::ExactBuffer cut(last);
    EXPECT_EQ(decode(cut.view(), 0).cp, 0xFFFDu);
    EXPECT_EQ(decode(cut.view(), 0).len, 1u);
    EXPECT_EQ(decode_before(cut.view(), 1).len, 1u);
  }
}

TEST(Utf8, CharBoundariesAndFloor) {
  const std::vector<bool> boundary = {true, true, false, true, false, false, true, false, false, false, true};
  for (std::size_t i = 0; i < boundary.size(); ++i) EXPECT_EQ(is_char_boundary(kMixed, i), boundary[i]) << i;
  EXPECT_FALSE(is_char_boundary(kMixed, 11));

  const std::vector<std::size_t> floor = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10};
  for (std::size_t i = 0; i < floor.size(); ++i) EXPECT_EQ(floor_char_boundary(kMixed, i), floor[i]) << i;
  EXPECT_EQ(floor_char_boundary(kMixed, 99), 10u);
}

TEST(Utf8, CountsCharactersAndUtf16Units) {
  struct Case {
    std::string_view text;
    std::size_t chars;
    std::size_t utf16;
  };
  const std::vector<Case> cases = {
      {"", 0, 0},
      {"plain ascii", 11, 11},
      {kMixed, 4, 5},                                      // the astral emoji takes a surrogate pair
      {"\xF0\x9D\x90\x80\xF0\x9D\x90\x80x", 3, 5},          // two astral letters and an ASCII one
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", 2, 3},              // U+FFFF is one unit, U+10FFFF two
  };
  for (const Case& c : cases) {
    EXPECT_EQ(char_count(c.text), c.chars) << c.text;
    EXPECT_EQ(utf16_length(c.text), c.utf16) << c.text;
  }
}

// char_count takes eight bytes at a time; random mixes of one- to four-byte characters, of
// every length around the word size, check it against counting while decoding.
TEST(Utf8, CountsCharactersOfEveryLength) {
  const std::vector<std::string> pieces = {"a", " ", "\xC3\xA9", "\xE2\x80\x94", "\xF0\x9F\x98\x80"};
  std::mt19937 rng(3);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    std::size_t chars = 0;
    const std::size_t length = rng() % 24;
    for (; chars < length; ++chars) text += pieces[rng() % pieces.size()];
    EXPECT_EQ(char_count(text), chars) << text;
  }
}

TEST(Utf8, ValidityIsStrict) {
  struct Case {
    std::string_view bytes;
    bool valid;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"", true, "empty"},
      {"a\0b"sv, true, "NUL is a character"},
      {kMixed, true, "one of each length"},
      {"\xED\x9F\xBF", true, "U+D7FF, just below the surrogates"},
      {"\xEE\x80\x80", true, "U+E000, just above the surrogates"},
      {"\xF4\x8F\xBF\xBF", true, "U+10FFFF"},
      {"0123456789abcdef\xC3\xA9", true, "multi-byte after a long ASCII run"},
      {"\xC0\x80", false, "overlong NUL"},
      {"\xC1\xBF", false, "overlong two-byte"},
      {"\xE0\x9F\xBF", false, "overlong three-byte"},
      {"\xF0\x8F\xBF\xBF", false, "overlong four-byte"},
      {"\xED\xA0\x80", false, "high surrogate"},
      {"\xED\xBF\xBF", false, "low surrogate"},
      {"\xF4\x90\x80\x80", false, "above U+10FFFF"},
      {"\xF5\x80\x80\x80", false, "lead byte F5"},
      {"\xFF", false, "byte FF"},
      {"\x80", false, "stray continuation"},
      {"\xE2\x82\xAC\x80", false, "continuation after a full character"},
      {"\xC3\x28", false, "ASCII where a continuation belongs"},
      {"\xC3", false, "truncated two-byte"},
      {"\xE2\x82", false, "truncated three-byte"},
      {"\xF0\x9F\x98", false, "truncated four-byte"},
      {"abcdefgh\xE2\x82", false, "truncated after an eight-byte ASCII block"},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.why;
}

TEST(Utf8, AppendEncodesEveryLengthAndReplacesNonScalars) {
  for (char32_t cp : {U'\0', char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800}, char32_t{0xFFFF},
                      char32_t{0x10000}, char32_t{0x10FFFF}}) {
    std::string out;
    append_utf8(out, cp);
    ASSERT_TRUE(is_valid_utf8(out)) << std::hex << static_cast<std::uint32_t>(cp);
    const Decoded d = decode(out, 0);
    EXPECT_EQ(d.cp, cp);
    EXPECT_EQ(d.len, out.size());
  }
  for (char32_t bad : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    std::string out;
    append_utf8(out, bad);
    EXPECT_EQ(out, "\xEF\xBF\xBD") << std::hex << static_cast<std::uint32_t>(bad);
  }
}

}  // namespace
}  // namespace quillmark::text
