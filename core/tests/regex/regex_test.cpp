#include "regex/regex.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quillmark::regex {
namespace {

Regex compile_ok(const std::string& pattern) {
  auto r = Regex::compile(pattern);
  if (!r) ADD_FAILURE() << "pattern " << pattern << " failed: " << r.error();
  return std::move(r).value();
}

struct MatchCase {
  std::string pattern;
  std::string text;
  std::vector<Match> expected;  // every match of find_all
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << "/" << c.pattern << "/ on \"" << c.text << "\""; }

class RegexMatches : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RegexMatches, FindAll) {
  const MatchCase& c = GetParam();
  const Regex re = compile_ok(c.pattern);
  EXPECT_EQ(re.find_all(c.text), c.expected);
  EXPECT_EQ(re.is_match(c.text), !c.expected.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Flags, RegexMatches,
    ::testing::Values(
        // `$` without (?m) is the very end only, never before a final line feed.
        MatchCase{"a$", "a\n", {}}, MatchCase{"a$", "a", {{0, 1}}},
        MatchCase{"(?m)a$", "a\nb", {{0, 1}}},
        // (?m)^ also matches after a line feed that ends the text.
        MatchCase{"(?m)^", "a\n", {{0, 0}, {2, 2}}},
        MatchCase{"(?m)^b", "a\nb", {{2, 3}}},
        // Verbose mode ignores blanks and comments, inside classes too.
        MatchCase{"(?x)[a b]", "a b", {{0, 1}, {2, 3}}},
        MatchCase{"(?ix)[A\tB]", "b\t", {{0, 1}}},
        MatchCase{"(?x) a b # comment\n c", "abc", {{0, 3}}},
        MatchCase{"(?x)a\\ b[\\ ]c", "a b c", {{0, 5}}},
        MatchCase{"(?x:a b)c d", "abc d", {{0, 5}}},
        MatchCase{"(?i-x)a b", "A b", {{0, 3}}},
        // Text that only looks like a flag group is left alone.
        MatchCase{"(\\(?x) a", "x a", {{0, 3}}},
        MatchCase{"\\Q(?x)\\E a", "(?x) a", {{0, 6}}},
        // A '[' inside a verbose comment opens no class: the later flag group is still seen.
        MatchCase{"(?x)a # [\n(?x)[b ]c", "a c", {}},
        MatchCase{"(?x)a # [\n(?x)[b ]c", "abc", {{0, 3}}},
        // Flags hold to the end of the enclosing group or until switched off.
        MatchCase{"(?i)a(?-i)b", "AB Ab", {{3, 5}}},
        MatchCase{"(a(?i)b)c", "aBc aBC", {{0, 3}}},
        MatchCase{".", "\n", {}}, MatchCase{"(?s).", "\n", {{0, 1}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    Unicode, RegexMatches,
    ::testing::Values(
        MatchCase{"\\w+", "héllo wörld", {{0, 6}, {7, 13}}},
        MatchCase{"\\bcafé\\b", "un café.", {{3, 8}}},
        MatchCase{"\\d", "x\u0663", {{1, 3}}},             // ARABIC-INDIC DIGIT THREE
        MatchCase{"\\s", "a\u00a0b", {{1, 3}}},            // NO-BREAK SPACE
        MatchCase{"(?i)é", "É", {{0, 2}}},
        MatchCase{"(?i)σ", "Σ", {{0, 2}}},
        MatchCase{"[a-z]+", "ABC", {}},
        MatchCase{"(?i)[a-z]+", "ABC", {{0, 3}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A word character is a letter or other Alphabetic character, a mark, a decimal digit,
// connector punctuation or a join control; boundaries follow from that. Whitespace is
// White_Space. These differ from the engine's own classes.
INSTANTIATE_TEST_SUITE_P(
    WordAndSpaceClasses, RegexMatches,
    ::testing::Values(
        // A combining accent belongs to its word: no boundary inside "cafe\u0301".
        MatchCase{"\\bcafe\\b", "un cafe\u0301.", {}},
        MatchCase{"\\bcafe\u0301\\b", "un cafe\u0301.", {{3, 9}}},
        MatchCase{"e\\B", "cafe\u0301", {{3, 4}}},
        MatchCase{"\\w+", "cafe\u0301 x", {{0, 6}, {7, 8}}},
        MatchCase{"\\w", "\u0903", {{0, 3}}},  // DEVANAGARI SIGN VISARGA (Mc)
        MatchCase{"\\w", "\u203f", {{0, 3}}},  // UNDERTIE (Pc)
        MatchCase{"\\w", "\u24b6", {{0, 3}}},  // CIRCLED LATIN CAPITAL LETTER A (So, Alphabetic)
        MatchCase{"\\w", "a\u200db", {{0, 1}, {1, 4}, {4, 5}}},  // ZERO WIDTH JOINER
        MatchCase{"\\w", "\u00b2", {}},        // SUPERSCRIPT TWO (No) is no word character
        MatchCase{"\\W", "\u00b2", {{0, 2}}},
        MatchCase{"\\b", "x\u00b2", {{0, 0}, {1, 1}}},
        MatchCase{"(?<=\\w)b", "\u24b6b", {{3, 4}}},
        MatchCase{"\\s", "\u180e", {}},        // MONGOLIAN VOWEL SEPARATOR is not White_Space
        MatchCase{"\\S+", "a\u180eb c", {{0, 5}, {6, 7}}},
        MatchCase{"[\\s]", "\u180e \u3000", {{3, 4}, {4, 7}}},
        MatchCase{"[^\\S]", "\u180e \u3000", {{3, 4}, {4, 7}}},
        MatchCase{"[\\w-]+", "a\u203f-b c", {{0, 6}, {7, 8}}},
        // \W inside a class: alone, beside other items, negated.
        MatchCase{"[\\W]", "a\u00b2", {{1, 3}}},
        MatchCase{"[^\\W]", "a\u00b2", {{0, 1}}},
        MatchCase{"[a\\W]", "xa\u0301\u00b2b", {{1, 2}, {4, 6}}},
        MatchCase{"[^a\\W]", "xa\u0301\u00b2b", {{0, 1}, {2, 4}, {6, 7}}},
        MatchCase{"(?i)[^a\\W]", "xA_", {{0, 1}, {2, 3}}},
        MatchCase{"[^^\\W]", "^a.", {{1, 2}}},
        MatchCase{"[^]\\W]+", "a]b", {{0, 1}, {2, 3}}},
        MatchCase{"\\d", "\u00b2\u0663", {{2, 4}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Verbose mode drops every White_Space character and every '#' comment, inside classes too;
// escaped ones stay literal.
INSTANTIATE_TEST_SUITE_P(
    Verbose, RegexMatches,
    ::testing::Values(
        MatchCase{"(?x)[a\nb]", "a\nb", {{0, 1}, {2, 3}}},
        MatchCase{"(?x)[a#b\n c]", "#abc", {{1, 2}, {3, 4}}},
        MatchCase{"(?x)[\\#]", "a#", {{1, 2}}},
        MatchCase{"[a#]", "#", {{0, 1}}},
        MatchCase{"(?x)a\u3000b\u00a0c", "abc", {{0, 3}}},
        MatchCase{"(?x)a\\\u3000b", "a\u3000b", {{0, 5}}},
        // U+200E LEFT-TO-RIGHT MARK is no White_Space: it stays in the pattern.
        MatchCase{"(?x)a\u200eb", "ab a\u200eb", {{3, 8}}},
        MatchCase{"(?x)[ ^a]", "ab", {{1, 2}}},
        MatchCase{"(?x)[ ]a]+", "a]", {{0, 2}}},
        MatchCase{"(?x)[a - c]+", "b-", {{0, 1}}},
        MatchCase{"(?x)a{1, 2}", "aaa", {{0, 2}, {2, 3}}},
        MatchCase{"(?x)a(?-x) b", "a b", {{0, 3}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    EmptyMatches, RegexMatches,
    ::testing::Values(
        MatchCase{"a*", "baab", {{0, 0}, {1, 3}, {4, 4}}},
        // The search resumes one character (not one byte) after an empty match.
        MatchCase{"", "é", {{0, 0}, {2, 2}}},
        MatchCase{"x*", "aé", {{0, 0}, {1, 1}, {3, 3}}},
        MatchCase{"\\b", "ab cd", {{0, 0}, {2, 2}, {3, 3}, {5, 5}}},
        MatchCase{"", "", {{0, 0}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Regex, FindFromOffsetSeesContextBefore) {
  const Regex re = compile_ok("\\babc");
  EXPECT_EQ(re.find("abc abc", 1), (Match{4, 7}));
  EXPECT_EQ(re.find("abc abc", 0), (Match{0, 3}));
  const Regex line = compile_ok("(?m)^b");
  EXPECT_EQ(line.find("a\nb", 2), (Match{2, 3}));
}

TEST(Regex, FindRejectsOffsetsOffCharacterBoundaries) {
  const Regex re = compile_ok("");
  EXPECT_EQ(re.find("é", 1), std::nullopt);
  EXPECT_EQ(re.find("abc", 4), std::nullopt);
  EXPECT_EQ(re.find("abc", 3), (Match{3, 3}));
}

TEST(Regex, IterationStopsWhenCallbackSaysSo) {
  const Regex re = compile_ok("\\d");
  int seen = 0;
  re.for_each_match("1 2 3 4", [&](const Match&) { return ++seen < 2; });
  EXPECT_EQ(seen, 2);
}

// A callback may run other searches on the same thread, including patterns with more groups
// than the one being iterated, without disturbing the iteration.
TEST(Regex, CallbackMayRunOtherSearches) {
  const Regex outer = compile_ok("\\w+");
  const Regex inner = compile_ok("(a)(b)(c)(d)(e)(f)(g)(h)");
  std::vector<Match> seen;
  outer.for_each_match("one abcdefgh three", [&](const Match& m) {
    seen.push_back(m);
    EXPECT_EQ(inner.find("abcdefgh"), (Match{0, 8}));
    return true;
  });
  EXPECT_EQ(seen, (std::vector<Match>{{0, 3}, {4, 12}, {13, 18}}));
}

TEST(Regex, CatastrophicPatternEndsAsNoMatch) {
  const Regex re = compile_ok("(a+)+$");
  const std::string text = std::string(50'000, 'a') + "b";
  EXPECT_FALSE(re.is_match(text));
  EXPECT_EQ(re.find(text), std::nullopt);
  EXPECT_TRUE(re.find_all(text).empty());
}

// A start position at which the engine goes over its backtracking limits gives no match; the
// search goes on from the next character instead of ending there.
TEST(Regex, StartOverTheLimitsIsPassedOver) {
  const Regex re = compile_ok("(?i)(?:a|aa)+b");
  const std::string text = std::string(40, 'a') + "c aab end";
  EXPECT_EQ(re.find_all(text), (std::vector<Match>{{42, 45}}));
  EXPECT_EQ(re.find(Subject(text)), (Match{42, 45}));
}

// A deep repetition of a group needs more than the JIT's default stack; the search still
// completes (on the interpreter if the JIT stack runs out).
TEST(Regex, DeepRepetitionStillMatches) {
  const Regex re = compile_ok("(a|bc)*d");
  const std::string text = std::string(200'000, 'a') + "d";
  EXPECT_EQ(re.find(text), (Match{0, text.size()}));
}

TEST(Regex, InvalidUtf8TextIsNoMatch) {
  const Regex re = compile_ok("a");
  EXPECT_FALSE(re.is_match("\xff" "a"));
  EXPECT_TRUE(re.find_all("\xff" "a").empty());
}

// Searches over a Subject give exactly the plain searches' results, for valid text (where the
// engine's UTF-8 check is skipped) and invalid text (searched with the check) alike.
TEST(Regex, SubjectSearchesMatchPlainSearches) {
  const std::vector<std::string> patterns = {"(?i)\\b(\\w+)ed\\b", "x*", "(?m)^(é|b)", "\\s+"};
  const std::vector<std::string> texts = {"", "Created é b\nhandled ed", "aé\nb", "\xff" "a b",
                                          "ok é \xe2\x80"};
  for (const auto& pattern : patterns) {
    const Regex re = compile_ok(pattern);
    for (const auto& text : texts) {
      const Subject subject(text);
      SCOPED_TRACE("/" + pattern + "/ on \"" + text + "\"");
      EXPECT_EQ(re.is_match(subject), re.is_match(text));
      EXPECT_EQ(re.find_all(subject), re.find_all(text));
      for (std::size_t from = 0; from <= text.size() + 1; ++from) {
        EXPECT_EQ(re.find(subject, from), re.find(text, from)) << "from " << from;
      }
    }
  }
}

// A piece of a valid text stays known valid only when cut at character boundaries; a piece cut
// inside a character is searched like the plain text, so it never matches.
TEST(Regex, SubjectPiecesKeepValidityOnlyAtCharacterBoundaries) {
  const std::string text = "aé b";
  const Subject whole(text);
  EXPECT_TRUE(whole.valid_utf8());
  EXPECT_TRUE(whole.substr(1, 2).valid_utf8());
  EXPECT_FALSE(whole.substr(2).valid_utf8());
  EXPECT_FALSE(whole.substr(0, 2).valid_utf8());
  EXPECT_EQ(whole.substr(3).text(), " b");
  EXPECT_FALSE(Subject("\xff").substr(0, 0).valid_utf8());

  const Regex any = compile_ok("");
  EXPECT_FALSE(any.is_match(whole.substr(2)));
  EXPECT_EQ(any.is_match(whole.substr(2)), any.is_match(whole.substr(2).text()));
  EXPECT_TRUE(any.is_match(whole.substr(1, 2)));
}

TEST(Regex, BadPatternsReportTheEngineErrorAndOffset) {
  struct Case {
    std::string pattern;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a(b", "missing closing parenthesis at offset 3"},
      // The offset names the pattern as written, not the expanded verbose form.
      {"(?x)a)", "unmatched closing parenthesis at offset 5"},
      {"(?i)[z-a]", "range out of order in character class at offset 7"},
      {"x{2,1}", "numbers out of order in {} quantifier at offset 5"},
      // ... nor the rewritten classes, nor the blanks and comments verbose mode drops.
      {"\\w{2,1}", "numbers out of order in {} quantifier at offset 6"},
      {"[\\W-a]", "invalid range in character class at offset 3"},
      {"[a-\\w]", "invalid range in character class at offset 5"},
      {"(?x)[a b] # c\n )", "unmatched closing parenthesis at offset 15"},
  };
  for (const Case& c : cases) {
    auto r = Regex::compile(c.pattern);
    ASSERT_FALSE(r.ok()) << c.pattern;
    EXPECT_EQ(r.error(), c.error) << c.pattern;
  }
}

TEST(Regex, SourceIsThePatternAsWritten) {
  const Regex re = compile_ok("(?ix) a [b c]");
  EXPECT_EQ(re.source(), "(?ix) a [b c]");
  const Regex copy = re;
  EXPECT_EQ(copy.source(), re.source());
}

TEST(Regex, SharedAcrossThreads) {
  const Regex re = compile_ok("(?i)\\b(\\w+)ed\\b");
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "It was created and Handled, then left. ";
  const auto expected = re.find_all(text);
  ASSERT_EQ(expected.size(), 4000u);
  std::vector<std::thread> threads;
  std::vector<int> same(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] { same[t] = re.find_all(text) == expected; });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_TRUE(same[t]) << t;
}

}  // namespace
}  // namespace quillmark::regex
