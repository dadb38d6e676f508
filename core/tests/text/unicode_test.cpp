#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "exact_buffer.hpp"
#include "text/utf8.hpp"

namespace quillmark::text {
namespace {

TEST(UnicodeProperties, TrickyCodePoints) {
  struct Case {
    char32_t cp;
    bool white_space, alphabetic, numeric, uppercase;
    const char* what;
  };
  const std::vector<Case> cases = {
      {U' ', true, false, false, false, "space"},
      {0x0B, true, false, false, false, "vertical tab"},
      {0x1C, false, false, false, false, "file separator is not White_Space"},
      {0x85, true, false, false, false, "next line"},
      {0xA0, true, false, false, false, "no-break space"},
      {0x1680, true, false, false, false, "ogham space mark"},
      {0x200A, true, false, false, false, "hair space"},
      {0x200B, false, false, false, false, "zero width space is not White_Space"},
      {0x2028, true, false, false, false, "line separator"},
      {0x3000, true, false, false, false, "ideographic space"},
      {0xFEFF, false, false, false, false, "byte order mark"},
      {U'Z', false, true, false, true, "ASCII capital"},
      {U'_', false, false, false, false, "underscore"},
      {0xE9, false, true, false, false, "e acute"},
      {0xC9, false, true, false, true, "E acute"},
      {0xB2, false, false, true, false, "superscript two (No)"},
      {0x663, false, false, true, false, "Arabic-Indic three (Nd)"},
      {0x216B, false, true, true, true, "Roman numeral twelve (Nl, Other_Uppercase)"},
      {0x24B6, false, true, false, true, "circled A (So, Other_Alphabetic)"},
      {0x345, false, true, false, false, "combining ypogegrammeni (Other_Alphabetic)"},
      {0x4E2D, false, true, false, false, "CJK ideograph"},
      {0x1D400, false, true, false, true, "mathematical bold capital A"},
      {0x10FFFF, false, false, false, false, "last code point"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_white_space(c.cp), c.white_space);
    EXPECT_EQ(is_alphabetic(c.cp), c.alphabetic);
    EXPECT_EQ(is_numeric(c.cp), c.numeric);
    EXPECT_EQ(is_uppercase(c.cp), c.uppercase);
    EXPECT_EQ(is_alphanumeric(c.cp), c.alphabetic || c.numeric);
  }
}

struct LowerCase {
  std::string_view input;
  std::string_view expected;
};

TEST(ToLower, FullMappingAndFinalSigma) {
  const std::vector<LowerCase> cases = {
      {"", ""},
      {"Hello, WORLD 42!", "hello, world 42!"},
      {"\xC3\x80\xC3\x89\xC3\x8E x", "\xC3\xA0\xC3\xA9\xC3\xAE x"},               // ÀÉÎ -> àéî
      {"\xC4\xB0", "i\xCC\x87"},                                                  // İ -> i + U+0307
      {"\xC4\xB0STANBUL", "i\xCC\x87stanbul"},
      {"\xC3\x9F \xE1\xBA\x9E", "\xC3\x9F \xC3\x9F"},                             // ß stays, ẞ -> ß
      {"\xE2\x84\xA6\xE2\x84\xAA", "\xCF\x89k"},                                  // Ohm -> ω, Kelvin -> k
      {"\xE2\x85\xAB\xE2\x92\xB6", "\xE2\x85\xBB\xE2\x93\x90"},                   // Ⅻ -> ⅻ, Ⓐ -> ⓐ
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                                   // Deseret, astral
      {"\xEF\xAC\x81", "\xEF\xAC\x81"},                                           // ﬁ has no lower form
      // Capital sigma: word-final ς after a cased letter with no cased letter following;
      // case-ignorable characters such as the apostrophe are skipped on both sides.
      {"\xCE\xA3", "\xCF\x83"},                                                   // Σ -> σ
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},                   // ΣΑΣ -> σας
      {"\xCE\x91\xCE\xA3\xCE\x91", "\xCE\xB1\xCF\x83\xCE\xB1"},                   // ΑΣΑ -> ασα
      {"\xCE\x91\xCE\xA3 \xCE\x91", "\xCE\xB1\xCF\x82 \xCE\xB1"},                 // ΑΣ Α -> ας α
      {"\xCE\x91''\xCE\xA3", "\xCE\xB1''\xCF\x82"},                               // Α''Σ -> α''ς
      {"\xCE\x91\xCE\xA3'\xCE\x91", "\xCE\xB1\xCF\x83'\xCE\xB1"},                 // ΑΣ'Α -> ασ'α
      {"\xCE\x91\xCE\xA3. x", "\xCE\xB1\xCF\x82. x"},                             // ΑΣ. x -> ας. x
      {"\xCE\x91 '\xCE\xA3", "\xCE\xB1 '\xCF\x83"},                               // Α 'Σ -> α 'σ
      {"A\xCE\xA3", "a\xCF\x82"},                                                 // ASCII letters are cased
      {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x82"},                                   // ΣΣ -> σς
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},   // ΟΔΟΣ -> οδος
  };
  for (const LowerCase& c : cases) EXPECT_EQ(to_lower(c.input), c.expected) << c.input;
}

TEST(ToLower, AsciiOnlyVariantLeavesOtherLettersAlone) {
  EXPECT_EQ(to_ascii_lower("AbC \xC3\x89\xCE\xA3 \xC4\xB0"), "abc \xC3\x89\xCE\xA3 \xC4\xB0");
}

TEST(Whitespace, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string_view input, both, start, end;
  };
  const std::vector<Case> cases = {
      {"", "", "", ""},
      {" \t\r\n", "", "", ""},
      {"  a b \n", "a b", "a b \n", "  a b"},
      {"\xC2\xA0x\xC2\x85", "x", "x\xC2\x85", "\xC2\xA0x"},                          // NBSP, NEL
      {"\xE3\x80\x80x\xE2\x80\xA8", "x", "x\xE2\x80\xA8", "\xE3\x80\x80x"},          // U+3000, U+2028
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B",
       "\xE2\x80\x8Bx\xE2\x80\x8B"},                                                  // U+200B stays
      {"\x1Cx\x1F", "\x1Cx\x1F", "\x1Cx\x1F", "\x1Cx\x1F"},                          // separators stay
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim(c.input), c.both) << c.input;
    EXPECT_EQ(trim_start(c.input), c.start) << c.input;
    EXPECT_EQ(trim_end(c.input), c.end) << c.input;
  }
  EXPECT_TRUE(is_blank("\xE2\x80\xA9 \xC2\x85"));
  EXPECT_FALSE(is_blank("\xE2\x80\x8B"));
}

TEST(Whitespace, SplitDropsEmptyPieces) {
  struct Case {
    std::string_view input;
    std::vector<std::string_view> pieces;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {" \xC2\xA0 ", {}},
      {"word", {"word"}},
      {"  a\xC2\xA0" "b\xE2\x80\x8B" "c \t d\xE3\x80\x80", {"a", "b\xE2\x80\x8B" "c", "d"}},
      {"\xCE\xB1\xC2\x85\xCE\xB2", {"\xCE\xB1", "\xCE\xB2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_whitespace(c.input), c.pieces) << c.input;
}

// count_whitespace_separated takes eight ASCII bytes at a time: it must count what
// split_whitespace cuts, over every ASCII blank, neighbouring control bytes, Unicode spaces and
// letters.
TEST(Whitespace, CountAgreesWithSplit) {
  const std::vector<std::string> pieces = {"a", "bc", " ", " ", "\t", "\n", "\v", "\f", "\r", "\x1c", "\x1f", "\x08",
                                           "\x0e", "!", "\x7f", "\u00a0", "\u2003", "\u3000", "\u0085", "\u200b",
                                           "\u00e9", "\u65e5", "\U0001F680"};
  std::mt19937 rng(3);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t count = rng() % 40;
    for (std::size_t k = 0; k < count; ++k) text += pieces[rng() % pieces.size()];
    ASSERT_EQ(count_whitespace_separated(text), split_whitespace(text).size()) << text;
  }
}

// A text that ends inside a character (from a caller that cut it at a byte offset): every helper
// stays inside the buffer and takes the cut bytes as one U+FFFD, which is not white space.
TEST(TextHelpers, StayInsideATextCutInsideACharacter) {
  // Ideographic space, "W", sigma, em space, "x", an emoji, em space.
  const std::string_view whole = "\xE3\x80\x80W\xCE\xA3\xE2\x80\x83x\xF0\x9F\x98\x80\xE2\x80\x83";
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    SCOPED_TRACE(size);
    const quillmark::testing::ExactBuffer buffer(whole.substr(0, size));
    const std::string_view cut = buffer.view();
    const bool ends_inside = !is_char_boundary(whole, size);
    if (ends_inside) {
      EXPECT_EQ(trim_end(cut).size(), size);
      EXPECT_EQ(trim(cut).end(), cut.end());
      EXPECT_EQ(decode_before(cut, size).cp, 0xFFFDu);
    }
    const auto pieces = split_whitespace(cut);
    EXPECT_EQ(count_whitespace_separated(cut), pieces.size());
    for (std::string_view piece : pieces) EXPECT_LE(piece.end(), cut.end());
    EXPECT_EQ(trim_start(cut).end(), cut.end());
    EXPECT_GE(to_lower(cut).size(), size);
  }
}

}  // namespace
}  // namespace quillmark::text
