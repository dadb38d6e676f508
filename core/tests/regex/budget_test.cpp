// Searches of configured patterns on a PatternAccount: they give exactly the matches of a plain
// search over the whole text; only the shared allowance can stop a pattern, at a point fixed by
// the counts; and every kind of costly pattern is charged for what it costs.
#include "regex/pattern_account.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "regex/char_oracle.hpp"
#include "regex/regex.hpp"

namespace quillmark::regex {
namespace {

constexpr std::size_t kStates = 10'000;

Regex configured(const std::string& pattern) {
  auto r = Regex::compile_configured(pattern, kStates, 4096);
  if (!r) ADD_FAILURE() << r.error().message;
  return std::move(r).value();
}

std::vector<Match> budgeted_matches(const Regex& re, const Subject& subject, PatternAccount& budget) {
  std::vector<Match> out;
  re.for_each_match(subject, budget, [&](const Match& m) {
    out.push_back(m);
    return true;
  });
  return out;
}

const std::string kRun(3'000, 'a');

// Patterns of the configured language with texts that put matches, word boundaries, line ends
// and multi-byte characters on every side of window edges and cuts.
const std::vector<std::pair<std::string, std::string>> kCases = {
    {"ab", "xxxab xab abab"},
    {"abcdef", "..abcdef..abcdef"},
    {"\\bcat\\b", "concat cat cats cat"},
    {"(?m)^a", "ba\na\nba\na"},
    {"(?m)a$", "a\nba\nab\na"},
    {"a$", "aaa"},
    {"a\\z", "aa\na"},
    {"a\\Z", "aa\na\n"},
    {"x*", "axxbx"},
    {"", "h\u00e9llo"},
    {"\\b", "ab cd"},
    {"\\B", "ab cd"},
    {"\u00e9+", "a\u00e9\u00e9b\u00e9"},
    {".", "h\u00e9\u20ac\U0001F600"},
    {"(?i)stra\u00dfe|k", "STRA\u00dfE \u212a k"},
    {"[^.!?\\n]{12,}", "Short. A sentence long enough to match. Tiny! Another long enough one"},
    {"\\b\\w+ly\\b", "Really quickly, only the lonely fly. \u00e9ly ly"},
    {"(?:very|really|quite)\\s+\\w+", "very good, really\n\nbad, quite"},
    {"(?m)^(?:a|b)*c$", kRun + "\nac\nbc"},
    {"(?:a|b)*[^ab]", "x" + kRun + " b"},
    {"^(?:a|b)*a{100}", kRun + "!"},
};

std::vector<Match> counted_matches(const Regex& re, const std::string& text, std::uint64_t units = 1ULL << 40) {
  SearchWork work(units);
  PatternAccount budget(work);
  std::vector<Match> out = budgeted_matches(re, Subject(text), budget);
  EXPECT_FALSE(budget.stopped()) << re.source();
  return out;
}

TEST(PatternBudget, CountedSearchesGiveThePlainSearchMatches) {
  for (const auto& [pattern, text] : kCases) {
    const Regex re = configured(pattern);
    EXPECT_EQ(counted_matches(re, text), re.find_all(Subject(text))) << pattern;
  }
}

// Leftmost-first matches where the backtracking engine's JIT (PCRE2 10.42) misses one after
// backtracking into an empty alternative, or takes a pattern for anchored that is not: the
// counted search gives every match, wherever it stands in the text.
TEST(PatternBudget, MatchesTheEngineJitMisses) {
  const std::string long_line(5'000, '-');
  const std::vector<std::tuple<std::string, std::string, std::vector<Match>>> cases = {
      {"(1|)b*1", "1", {{0, 1}}},
      {"(?:a|)x*\\b\\w+", "ab", {{0, 2}}},
      {"(?:[^ ]|) *\u2014", "He said\u2014\u2014no.", {{6, 10}, {10, 13}}},
      {"(?:x|^){0}b", "ab b", {{1, 2}, {3, 4}}},
  };
  for (const auto& [pattern, text, expected] : cases) {
    const Regex re = configured(pattern);
    EXPECT_EQ(counted_matches(re, text), expected) << pattern;
    // The same paragraph after a long line: the same matches, moved.
    const std::size_t shift = long_line.size() + 2;
    std::vector<Match> moved;
    for (const Match& m : expected) moved.push_back({m.start + shift, m.end + shift});
    EXPECT_EQ(counted_matches(re, long_line + "\n\n" + text), moved) << pattern;
  }
}

// A runaway pattern for a backtracking engine runs in linear time here: the true matches.
TEST(PatternBudget, RunawayPatternGivesItsMatches) {
  const Regex runaway = configured("(?:x|(a+)+$)");
  const std::string text = "x x " + std::string(40, 'a') + "! x " + std::string(30, 'a');
  EXPECT_EQ(counted_matches(runaway, text, 1'000'000), (std::vector<Match>{{0, 1}, {2, 3}, {46, 47}, {48, 78}}));
}

// The allowance is shared; once it is spent the pattern stops where the counts say, the
// matches before that point stay, and nothing more matches. The same figures stop it at the
// same point every time, and a pattern that starts on the spent allowance stops at once.
TEST(PatternBudget, SpentWorkStopsThePattern) {
  const Regex re = configured("(?:x|(a+)+$)");
  const std::string text = "x x " + std::string(100'000, 'a') + "! x";
  std::uint64_t left = 0;
  for (int run = 0; run < 2; ++run) {
    SearchWork work(50'000);
    PatternAccount budget(work);
    const std::vector<Match> matches = budgeted_matches(re, Subject(text), budget);
    EXPECT_EQ(matches, (std::vector<Match>{{0, 1}, {2, 3}}));
    EXPECT_TRUE(budget.stopped());
    EXPECT_FALSE(re.is_match(Subject("x"), budget));
    if (run == 0) left = work.units.remaining();
    EXPECT_EQ(work.units.remaining(), left);
    PatternAccount other(work);
    EXPECT_FALSE(re.is_match(Subject("x"), other));
    EXPECT_TRUE(other.stopped());
  }
}

// Text that is not valid UTF-8 never matches, as in a plain search.
TEST(PatternBudget, InvalidUtf8NeverMatches) {
  const Regex re = configured("a");
  SearchWork work(1'000);
  PatternAccount budget(work);
  EXPECT_FALSE(re.is_match(Subject("a\xff"), budget));
  EXPECT_TRUE(re.is_match(Subject("a"), budget));
}

// Each search is charged for the call, however short its text: a pattern tested against many
// short pieces (a banned heading against every heading) is counted.
TEST(PatternBudget, EverySearchIsCharged) {
  const Regex re = configured("q");
  SearchWork work(500);
  PatternAccount budget(work);
  for (int i = 0; i < 1'000; ++i) EXPECT_FALSE(re.is_match(Subject("-"), budget));
  EXPECT_TRUE(budget.stopped());
}

// The threads that start at a position are charged for the states they visit, at the end of
// the text too: a pattern whose every way from the start fails before it reads a character
// (a thousand choices between a line start and nothing, then a word boundary, which fails where
// no word character is) costs a search of an empty text those states, not the call alone.
TEST(PatternBudget, TheLastPositionIsCharged) {
  const Regex re = configured("(?:^|){1000}\\b");
  ASSERT_GT(re.linear_instructions(), 2'000u);
  auto units = [&](const std::string& text) {
    SearchWork work(1ULL << 40);
    PatternAccount budget(work);
    EXPECT_FALSE(re.is_match(Subject(text), budget));
    return (1ULL << 40) - work.units.remaining();
  };
  // The premise: the threads at a position visit at least 2,000 states, each a unit.
  ASSERT_GE(units("-"), 2'000u);
  EXPECT_GE(units(""), 2'000u);
  EXPECT_GE(units("-"), 4'000u);
}

// More distinct characters past ASCII than the analysis's cache of the engine's answers holds:
// the cache empties and fills again, and every answer stays the engine's.
TEST(PatternBudget, AnswersStayTheEnginesWhenTheCacheFills) {
  std::string text;
  for (char32_t c = 0x4E00; c < 0x4E00 + 40'000; ++c) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
    if (c % 7 == 0) text += ' ';
  }
  for (const std::string pattern : {"\\b\\w{3}\\b", "[\\x{4E00}-\\x{5FFF}\\p{Zs}]+[\\x{6000}-\\x{7FFF}]"}) {
    const Regex re = configured(pattern);
    EXPECT_EQ(counted_matches(re, text + text), re.find_all(Subject(text + text))) << pattern;
  }
}

// The units one whole iteration of `pattern` over `text` is charged.
std::uint64_t units_charged(const std::string& pattern, const std::string& text) {
  const Regex re = configured(pattern);
  SearchWork work(1ULL << 50);
  PatternAccount budget(work);
  budgeted_matches(re, Subject(text), budget);
  return (1ULL << 50) - work.units.remaining();
}

std::string repeated(const std::string& piece, std::size_t times, const std::string& separator = "") {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += (i == 0 ? "" : separator) + piece;
  return out;
}

// The engine's answers for characters past ASCII are paid for as they come: a search that looks
// for where a match can start, asking the engine of every character, ends where the allowance
// runs out, having asked no more than the allowance pays for, rather than at the end of the text.
TEST(PatternBudget, SpentWorkEndsTheSearchForAStart) {
  std::string text;
  for (char32_t c = 0x4E00; c < 0x4E00 + 2'000; ++c) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  // A class of more code than the engine's search for a start takes: asked a character at a time.
  const Regex re = configured("[" + repeated("\u0250-\u029E", 4) + "]");
  SearchWork ample(1ULL << 40);
  PatternAccount enough(ample);
  EXPECT_TRUE(budgeted_matches(re, Subject(text), enough).empty());
  EXPECT_EQ(ample.chars.size(), 2'000u);  // the premise: one engine call a character

  SearchWork work(50 * (detail::CharOracle::kCallUnits + re.compiled_size() / detail::CharOracle::kCodeBytesPerUnit));
  PatternAccount budget(work);
  EXPECT_TRUE(budgeted_matches(re, Subject(text), budget).empty());
  EXPECT_TRUE(budget.stopped());
  EXPECT_LE(work.chars.size(), 51u);
}

// What makes a pattern costly is what it is charged for: every alternative tried at a start,
// every state a thread passes through, every engine call of a character test past ASCII. Each
// costly pattern below is charged at least its alternatives (or states, or calls) for each
// character of the text, so the shared allowance bounds its time.
TEST(PatternBudget, CostlyPatternsAreChargedForWhatTheyCost) {
  const std::string text(2'000, 'q');
  const std::size_t chars = text.size();
  // Alternatives tried at every start.
  EXPECT_GE(units_charged("(?:" + repeated(".", 300, "|") + ")[\\x7F\\x01]", text), 300 * chars);
  // Two groups of alternatives: every pair a backtracking engine would try is a state here.
  EXPECT_GE(units_charged("(?:" + repeated(".", 100, "|") + ")(?:" + repeated(".", 100, "|") + ")[\\x7F\\x01]", text),
            100 * chars);
  // A wide counted repeat keeps a thread at every copy.
  EXPECT_GE(units_charged("(?s).{0,500}\\x7F", text), 500 * chars);
  // Capture groups add no work: only the whole match is tracked.
  EXPECT_LE(units_charged("q" + repeated("(){0}", 200) + "\\x7F", text),
            2 * units_charged("q\\x7F", text));
  // A class decided by the engine costs a call per distinct character past ASCII, charged for
  // the code the engine runs through (the class's compiled size), and a lookup after that.
  std::string cjk;
  for (char32_t c = 0x4E00; c < 0x4E00 + 1'000; ++c) {
    cjk += static_cast<char>(0xE0 | (c >> 12));
    cjk += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    cjk += static_cast<char>(0x80 | (c & 0x3F));
  }
  std::string big_class = "[";
  char item[16];
  for (int i = 0; i < 200; ++i) {
    std::snprintf(item, sizeof item, "\\x{%X}", 0x10000 + i);
    big_class += item;
  }
  big_class += "]";
  // Under (?i) the engine lists every run of other cases of a range, and tests a character
  // against them one by one: a class of ranges compiles to far more code than it is written with.
  const std::string caseless_ranges = "[" + repeated("\u0250-\u029E", 98) + "]";
  ASSERT_GT(configured(caseless_ranges).compiled_size(), 20 * caseless_ranges.size());
  for (const std::string& cls : {big_class, caseless_ranges}) {
    const std::uint64_t first = units_charged(cls, cjk);
    EXPECT_GE(first, 1'000 * (detail::CharOracle::kCallUnits +
                              configured(cls).compiled_size() / detail::CharOracle::kCodeBytesPerUnit));
    EXPECT_LE(units_charged(cls, cjk + cjk) - first, 10'000u);
  }
}

}  // namespace
}  // namespace quillmark::regex
