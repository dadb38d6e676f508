// Searches of configured patterns on a PatternBudget: whatever the figures (window sizes, cuts,
// allowances), they give exactly the matches of a plain search over the whole text; only the
// linear-time matcher's shared allowance can stop a pattern, at a point fixed by the counts.
#include "regex/budget.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "regex/regex.hpp"

namespace quillmark::regex {
namespace {

constexpr std::size_t kStates = 10'000;

Regex configured(const std::string& pattern) {
  auto r = Regex::compile_configured(pattern, kStates);
  if (!r) ADD_FAILURE() << "pattern " << pattern << " failed: " << r.error();
  return std::move(r).value();
}

std::vector<Match> budgeted_matches(const Regex& re, const Subject& subject, PatternBudget& budget) {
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

// Every window size and cut from one byte up, with allowances that never run out: the
// engine's results over the whole text, and the pattern stays on the engine.
TEST(PatternBudget, WindowsAndCutsGiveTheWholeTextMatches) {
  for (const auto& [pattern, text] : kCases) {
    SCOPED_TRACE("/" + pattern + "/");
    const Regex re = configured(pattern);
    const Subject subject(text);
    const std::vector<Match> whole = re.find_all(subject);
    for (std::size_t window = 1; window <= 12; ++window) {
      for (std::size_t margin : {1, 2, 5, 9}) {
        SCOPED_TRACE(std::to_string(window) + " " + std::to_string(margin));
        BudgetLimits limits;
        limits.window_min = window;
        limits.window_max = window * 3;
        limits.margin = margin;
        limits.steps_per_start = 10'000'000;
        SharedWork shared{WorkCounter(1ULL << 40), WorkCounter(0)};
        PatternBudget budget(text.size(), shared, limits);
        EXPECT_EQ(budgeted_matches(re, subject, budget), whole);
        EXPECT_FALSE(budget.on_linear());
        PatternBudget again(text.size(), shared, limits);
        EXPECT_EQ(re.is_match(subject, again), !whole.empty());
      }
    }
  }
}

// Allowances so small that the pattern moves to the linear-time matcher at every possible
// point (on its first call, after some matches, at an expensive start): the same matches.
TEST(PatternBudget, MovingToTheLinearMatcherGivesTheSameMatches) {
  for (const auto& [pattern, text] : kCases) {
    SCOPED_TRACE("/" + pattern + "/");
    const Regex re = configured(pattern);
    const Subject subject(text);
    const std::vector<Match> whole = re.find_all(subject);
    for (std::uint64_t engine : {0, 1, 8, 40, 200, 1000}) {
      for (std::uint64_t steps : {1, 1000}) {
        SCOPED_TRACE(std::to_string(engine) + " " + std::to_string(steps));
        BudgetLimits limits;
        limits.engine_base = engine;
        limits.engine_per_byte = 0;
        limits.steps_per_start = steps;
        limits.window_min = 4;
        limits.margin = 4;
        if (steps == 1) limits.margin_max = 16;  // long reaches move over too
        SharedWork shared{WorkCounter(1ULL << 40), WorkCounter(1'000'000'000)};
        PatternBudget budget(text.size(), shared, limits);
        EXPECT_EQ(budgeted_matches(re, subject, budget), whole);
        EXPECT_FALSE(budget.stopped());
        if (engine == 0) {
          EXPECT_TRUE(budget.on_linear());
        }
        // The same with the analysis' shared engine allowance as the small one.
        SharedWork small_shared{WorkCounter(engine), WorkCounter(1'000'000'000)};
        BudgetLimits own = limits;
        own.engine_base = 1ULL << 40;
        PatternBudget sharing(text.size(), small_shared, own);
        EXPECT_EQ(budgeted_matches(re, subject, sharing), whole);
      }
    }
  }
}

// A call that had to see further than its first margin is charged its bytes for every start of
// its window, each of which may read that far: a pattern whose starts all read to the end moves
// to the linear-time matcher long before it has read the text once per start, with the same
// matches.
TEST(PatternBudget, CallsThatSeeFurtherAreChargedForEveryStart) {
  const Regex re = configured("[^q]*zzzq");
  const std::string text = std::string(2'000, 'a') + "zzzq";
  BudgetLimits limits;
  limits.window_min = 64;
  limits.window_max = 64;
  limits.margin = 4;
  limits.margin_max = 1 << 20;
  limits.engine_base = 20'000;  // far more than the bytes the calls see, far less than they read
  limits.engine_per_byte = 0;
  SharedWork shared{WorkCounter(1ULL << 40), WorkCounter(1ULL << 40)};
  PatternBudget budget(text.size(), shared, limits);
  EXPECT_EQ(budgeted_matches(re, Subject(text), budget), re.find_all(Subject(text)));
  EXPECT_TRUE(budget.on_linear());
}

// A runaway pattern leaves the engine at its first expensive start and runs in linear time on
// the linear-time matcher: the true matches, where the engine alone gives up on such starts.
TEST(PatternBudget, RunawayPatternFinishesOnTheLinearMatcher) {
  const Regex runaway = configured("(?:x|(a+)+$)");
  const std::string text = "x x " + std::string(40, 'a') + "! x " + std::string(30, 'a');
  SharedWork shared{WorkCounter(1ULL << 40), WorkCounter(1'000'000'000)};
  PatternBudget budget(text.size(), shared);
  const std::vector<Match> matches = budgeted_matches(runaway, Subject(text), budget);
  EXPECT_EQ(matches, (std::vector<Match>{{0, 1}, {2, 3}, {46, 47}, {48, 78}}));
  EXPECT_TRUE(budget.on_linear());
  EXPECT_FALSE(budget.stopped());
}

// The linear-time matcher's allowance is shared; once it is spent the pattern stops where the
// counts say, the matches before that point stay, and nothing more matches. The same figures
// stop it at the same point every time.
TEST(PatternBudget, SpentLinearWorkStopsThePattern) {
  const Regex re = configured("(?:x|(a+)+$)");
  const std::string text = "x x " + std::string(100'000, 'a') + "! x";
  BudgetLimits limits;
  limits.engine_base = 0;  // straight onto the linear-time matcher
  limits.engine_per_byte = 0;
  std::vector<Match> first;
  std::uint64_t left = 0;
  for (int run = 0; run < 2; ++run) {
    SharedWork shared{WorkCounter(1ULL << 40), WorkCounter(50'000)};
    PatternBudget budget(text.size(), shared, limits);
    const std::vector<Match> matches = budgeted_matches(re, Subject(text), budget);
    EXPECT_EQ(matches, (std::vector<Match>{{0, 1}, {2, 3}}));
    EXPECT_TRUE(budget.stopped());
    EXPECT_FALSE(re.is_match(Subject("x"), budget));
    if (run == 0) left = shared.linear.remaining();
    EXPECT_EQ(shared.linear.remaining(), left);
    PatternBudget other(1, shared, limits);  // a pattern moving to the spent matcher stops at once
    EXPECT_FALSE(re.is_match(Subject("x"), other));
    EXPECT_TRUE(other.stopped());
  }
}

// Text that is not valid UTF-8 never matches, as in a plain search.
TEST(PatternBudget, InvalidUtf8NeverMatches) {
  const Regex re = configured("a");
  SharedWork shared{WorkCounter(1'000), WorkCounter(1'000)};
  PatternBudget budget(3, shared);
  EXPECT_FALSE(re.is_match(Subject("a\xff"), budget));
  EXPECT_TRUE(re.is_match(Subject("a"), budget));
}

}  // namespace
}  // namespace quillmark::regex
