/*
 * Checks the linear-time matcher against the PCRE2 engine. The parameterised suites compile each
 * pattern as the analyzer compiles a configured one. They run the counted search with an
 * effectively unlimited budget and compare its full list of matches, text by text, with what
 * EngineReference reports for the same source. The refusal suite checks that each construct the
 * linear matcher cannot run is named with its offset in the pattern as written, for patterns the
 * engine itself accepts. The remaining tests cover work budgets, the state bound, copies and
 * concurrent use of one configured pattern.
 */
#include "regex/linear.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine_reference.hpp"
#include "regex/pattern_account.hpp"
#include "regex/regex.hpp"

namespace quillmark::regex {
namespace {

// State bound given to every compile here; the refusal message checked later quotes this same
// 100000.
constexpr std::size_t kMaxStates = 100'000;

// A pattern compiled as the analyzer compiles a configured one: case-insensitive, for the
// linear-time matcher.
Regex configured(const std::string& pattern) {
  auto r = Regex::compile_configured(pattern, kMaxStates, 4096);
  // A compile failure is recorded with the error's message instead of stopping the test, so one
  // bad pattern in a parameter list still names itself.
  if (!r) ADD_FAILURE() << "pattern " << pattern << " failed: " << r.error().message;
  return std::move(r).value();
}

// Every match of the counted search that AnalysisContext runs, with work to spare.
std::vector<Match> counted_matches(const Regex& re, std::string_view text) {
  // The largest budget lets the search run to the end; the check on stopped() below catches a
  // search that was cut short, whose shorter list would otherwise be compared as if complete.
  SearchWork work(UINT64_MAX);
  PatternAccount budget(work);
  std::vector<Match> out;
  // Returning true asks for the next match, so every match is collected.
  re.for_each_match(Subject(text), budget, [&](const Match& found) {
    out.push_back(found);
    return true;
  });
  EXPECT_FALSE(budget.stopped());
  return out;
}

// The engine's matches for the same pattern, each start tried on its own.
std::vector<Match> engine_matches(const Regex& re, std::string_view text) {
  // Built from source(), the pattern as written, so the engine sees the same text the configured
  // Regex was compiled from.
  const reference::EngineReference engine(re.source());
  EXPECT_TRUE(engine.compiled());
  const std::optional<std::vector<Match>> all = engine.all(text);
  // all() gives nothing when some start goes past the engine's backtracking limits; such a text
  // cannot serve as a reference, so it is flagged and an empty list is compared.
  EXPECT_TRUE(all) << "no start goes over the engine's limits";
  return all.value_or(std::vector<Match>{});
}

// Renders matches as "(start,end)" pairs, e.g. {0,3} and {4,7} give "(0,3)(4,7)", and none gives
// ""; comparing strings prints both lists readably on a mismatch.
std::string describe(const std::vector<Match>& all) {
  std::string s;
  for (const Match& m : all) s += "(" + std::to_string(m.start) + "," + std::to_string(m.end) + ")";
  return s;
}

struct SameCase {
  std::string pattern;
  std::vector<std::string> texts;
};

// Lets gtest print a case as /pattern/ rather than as raw struct bytes.
void PrintTo(const SameCase& c, std::ostream* os) { *os << "/" << c.pattern << "/"; }

class LinearSameAsEngine : public ::testing::TestWithParam<SameCase> {};

// Every match of the counted search of the pattern as configured (so case-insensitive unless
// it says otherwise) is the engine's.
TEST_P(LinearSameAsEngine, AllMatches) {
  const SameCase& c = GetParam();
  const Regex re = configured(c.pattern);
  for (const std::string& text : c.texts) {
    // Each text is compared on its own, and the trace names the text that differed.
    EXPECT_EQ(describe(counted_matches(re, text)), describe(engine_matches(re, text))) << "text: \"" << text << "\"";
  }
}

// Names come from the position in the list, so inserting a case renumbers every case after it.
INSTANTIATE_TEST_SUITE_P(
    Basics, LinearSameAsEngine,
    ::testing::Values(
        SameCase{"abc", {"", "abc", "xabcabc", "ab"}},
        SameCase{"a|ab|abc", {"abc", "xab"}},
        SameCase{"(a)(b)?(c)", {"ac", "abc", "aac"}},
        SameCase{"a*", {"", "baab", "aaa"}},
        SameCase{"a*?b", {"aab", "b"}},
        SameCase{"(a+?)(a*)", {"aaa"}},
        SameCase{"x{2,4}", {"xxxxxxxxx", "x"}},
        SameCase{"x{2,4}?", {"xxxxx"}},
        SameCase{"x{3}", {"xxxxxxx"}},
        SameCase{"x{2,}", {"x xx xxxxx"}},
        SameCase{"a{,3}", {"a{,3}", "aaa"}},       // {,m} is literal
        SameCase{"a{x}|b{1,2", {"a{x} b{1,2"}},
        SameCase{"(?U)a+", {"aaa"}},
        SameCase{"(?U)a+?", {"aaa"}},
        SameCase{".", {"a\nb", "é\n"}},
        SameCase{"(?s).", {"a\nb"}},
        SameCase{"\\N+", {"ab\ncd"}},
        SameCase{"\\Qa.b\\E+", {"a.bb a.b axb"}},
        SameCase{"a\\Q\\E+", {"aaa"}},
        SameCase{"a(?#comment)+", {"aaa"}},
        SameCase{"a+(?#c)?", {"aaa"}},
        SameCase{"\\x41\\x{42}\\101\\o{103}\\cD", {"ABAC\x04"}},
        SameCase{"\\t\\n\\e\\a\\f\\r", {"\t\n\x1b\x07\x0c\r"}},
        SameCase{"(?n)(a)(?<x>b)", {"ab"}},
        SameCase{"(?<one>a)(?'two'b)(?P<three>c)", {"abc"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Loops whose body can match empty, alone or beside a non-empty branch, where the point at which
// iteration stops decides both the match ends and the groups.
INSTANTIATE_TEST_SUITE_P(
    EmptyIterations, LinearSameAsEngine,
    ::testing::Values(
        // A loop stops after an iteration that matched nothing.
        SameCase{"(|a)*", {"", "aa", "b"}},
        SameCase{"(|a)+", {"aa"}},
        SameCase{"(a|)*", {"aa", "ab"}},
        SameCase{"(a*)*", {"b", "aab"}},
        SameCase{"(a*)+", {"b", "aab"}},
        SameCase{"(a*?)*", {"aa"}},
        SameCase{"(a|b|)*?c", {"abc", "c"}},
        SameCase{"((a)|b)*", {"ab", "ba"}},
        SameCase{"(?:(a)|(b)|)*", {"abab"}},
        SameCase{"(a|){3}", {"", "a", "aaaa"}},
        SameCase{"(a|){2,}", {"", "aaa"}},
        SameCase{"(a|){0,2}b", {"b", "ab", "aab"}},
        SameCase{"(?:a?b?)*c", {"abbac"}},
        SameCase{"((a?)(b?))*", {"abba"}},
        SameCase{"(\\b)*a", {"a ba"}},
        SameCase{"\\b*a", {"a ba"}},
        SameCase{"(?:(?:a|)*b|)*c", {"abbc", "c"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Line and text anchors with and without (?m), plus word boundaries around accented letters, a
// combining accent and a superscript digit, which depend on the word class the two matchers share.
INSTANTIATE_TEST_SUITE_P(
    Anchors, LinearSameAsEngine,
    ::testing::Values(
        SameCase{"^a", {"aa", "b\na"}},
        SameCase{"(?m)^a", {"a\na\n", "ba"}},
        SameCase{"(?m)^", {"a\n", "\n\n"}},
        SameCase{"a$", {"a\n", "aa"}},
        SameCase{"(?m)a$", {"a\na", "a\n"}},
        SameCase{"(?m)$", {"a\nb\n"}},
        SameCase{"a\\Z", {"a\n", "a", "a\n\n"}},
        SameCase{"\\Aa|a\\z", {"aaa"}},
        SameCase{"\\b\\w+\\b", {"héllo wörld, café\u0301 x\u00b2y"}},
        SameCase{"\\B.\\B", {"abc de"}},
        SameCase{"(?i)\\bK\\b", {"k K \u212a"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Case folding beyond ASCII (Kelvin sign, long s, final sigma), class negation and escapes inside
// classes, and Unicode property and space classes.
INSTANTIATE_TEST_SUITE_P(
    Characters, LinearSameAsEngine,
    ::testing::Values(
        SameCase{"(?i)k", {"kK\u212a"}},
        SameCase{"(?i)s+", {"sS\u017f"}},
        SameCase{"(?i)\u212a", {"kK\u212a"}},
        SameCase{"(?i)é", {"É é"}},
        SameCase{"(?i)σ+", {"Σσς"}},
        SameCase{"[a-c]+|[^\\s\\d]", {"abcd 1 é"}},
        SameCase{"(?i)[a-c]+", {"ABC"}},
        SameCase{"[\\W]+", {"a\u00b2b!"}},
        SameCase{"[^a\\W]+", {"xa\u0301\u00b2b"}},
        SameCase{"[a\\W]+", {"xa\u0301\u00b2b"}},
        SameCase{"[[:alpha:]]+", {"ab1c"}},
        SameCase{"[]a]+", {"a]b"}},
        SameCase{"[\\Q]\\E]", {"a]"}},
        SameCase{"\\d\\D\\h\\H\\v\\V", {"1a b\nc"}},
        SameCase{"\\p{Lu}+\\P{L}", {"ABc1"}},
        SameCase{"\\s+\\S", {"a \u00a0b \u180ec"}},
        SameCase{"\\w+", {"cafe\u0301 x\u203fy"}},
        SameCase{"\\N{U+41}", {"A"}},
        // With fewer groups than its number, \12 is the octal escape of a line feed.
        SameCase{"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)\\12|\\18", {"abcdefghijk\n \x01" "8"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Flag scoping: (?-i) and (?i) inside groups, (?^) resetting flags, and verbose blanks inside
// classes, quantifier braces, group openers and hex escapes.
INSTANTIATE_TEST_SUITE_P(
    FlagsAndVerbose, LinearSameAsEngine,
    ::testing::Values(
        SameCase{"(?i)a(?-i)b", {"AB Ab ab"}},
        SameCase{"(?-i)(a(?i)b|c)", {"aB C c Ab"}},
        SameCase{"(?-i)(?i:a)b", {"Ab AB"}},
        SameCase{"(?x) a b # comment\n c", {"abc"}},
        SameCase{"(?x)[a b]+", {"a b"}},
        SameCase{"(?x)a{1, 2}", {"aaa"}},
        SameCase{"(?x)( ?:a)", {"a"}},
        SameCase{"(?x)\\x 41", {"A"}},
        SameCase{"(?x:a b)c d", {"abc d"}},
        SameCase{"(?s)(?^).", {"\n"}},
        SameCase{"(?m)(?^)^a", {"b\na"}},
        SameCase{"(?sm-s:.)", {"\n"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Patterns of the kind a style rule is written with, on ordinary sentences.
INSTANTIATE_TEST_SUITE_P(
    ProsePatterns, LinearSameAsEngine,
    ::testing::Values(
        SameCase{"\\b\\w+ly\\b", {"Really, it quickly and fully ran. lyly only"}},
        SameCase{"[^.!?\\n]{5,}", {"Hi. This is long! ok? fine stuff\nx"}},
        SameCase{"\\b(?:very|really|quite)\\s+\\w+", {"It is very good and quite  nice, really."}},
        SameCase{"(?i)\\bin conclusion\\b", {"In Conclusion, in conclusionx in conclusion"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The text before `from` is context: a word boundary at `from` holds only where the character
// before it is not a word character.
TEST(LinearMatcher, SearchFromSeesContext) {
  // Compiled directly rather than through configured(), and one budget of a million units serves
  // all four searches.
  auto lm = LinearMatcher::compile("\\babc", kMaxStates);
  ASSERT_TRUE(lm);
  SearchWork work(1'000'000);
  PatternAccount budget(work);
  EXPECT_EQ(lm->search("abc abc", 0, budget), (Match{0, 3}));
  // From 1 in "abc abc": the 'a' before position 1 is a word character, so \b fails there and the
  // first boundary before "abc" is at 4.
  EXPECT_EQ(lm->search("abc abc", 1, budget), (Match{4, 7}));
  EXPECT_EQ(lm->search("xabc abc", 1, budget), (Match{5, 8}));
  // From 5, no later position starts "abc", so the search finds nothing.
  EXPECT_FALSE(lm->search("abc abc", 5, budget));
}

TEST(LinearMatcher, WorkRunsOut) {
  auto lm = LinearMatcher::compile("a+b", kMaxStates);
  ASSERT_TRUE(lm);
  const std::string text(1000, 'a');
  // A hundred units cannot cover a thousand 'a's. The search gives no match, and only the
  // exhausted counter and the stopped account tell this apart from a real miss.
  SearchWork work(100);
  PatternAccount budget(work);
  EXPECT_FALSE(lm->search(text + "b", 0, budget));
  EXPECT_TRUE(work.units.exhausted());
  EXPECT_TRUE(budget.stopped());
  // The same search with ample work finds the match and leaves neither flag set.
  SearchWork plenty(1'000'000);
  PatternAccount enough(plenty);
  EXPECT_TRUE(lm->search(text + "b", 0, enough));
  EXPECT_FALSE(plenty.units.exhausted());
  EXPECT_FALSE(enough.stopped());
}

TEST(WorkCounter, SpendsUntilMoreIsAskedThanLeft) {
  WorkCounter w(10);
  // Trace with 10 units: spending 4 leaves 6, and spending 6 leaves 0 without exhausting. Asking
  // for 1 more than is left fails and sets exhausted, after which even spend(0) fails.
  EXPECT_TRUE(w.spend(4));
  EXPECT_TRUE(w.spend(6));
  EXPECT_EQ(w.remaining(), 0u);
  EXPECT_FALSE(w.exhausted());
  EXPECT_FALSE(w.spend(1));
  EXPECT_TRUE(w.exhausted());
  EXPECT_FALSE(w.spend(0));
}

struct RefusedCase {
  std::string pattern;
  std::string error;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << "/" << c.pattern << "/"; }

class LinearRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(LinearRefuses, NamesTheConstructAndOffset) {
  const RefusedCase& c = GetParam();
  // Asserting that the engine accepts the pattern first ensures any refusal comes from the linear
  // matcher, not from a malformed pattern.
  ASSERT_TRUE(Regex::compile(c.pattern)) << "the engine takes it";
  auto lm = LinearMatcher::compile(c.pattern, kMaxStates);
  ASSERT_FALSE(lm);
  // The message names the construct as written and its byte offset, e.g. in "(a)\\1" the backslash
  // of \1 sits at offset 3.
  EXPECT_EQ(lm.error(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Constructs, LinearRefuses,
    ::testing::Values(
        RefusedCase{"(a)\\1", "backreference `\\1` is not supported at offset 3"},
        RefusedCase{"(?<n>a)\\k<n>", "backreference `\\k` is not supported at offset 7"},
        RefusedCase{"(?<n>a)\\g{n}", "backreference `\\g` is not supported at offset 7"},
        RefusedCase{"(?P<n>a)(?P=n)", "backreference `(?P=` is not supported at offset 8"},
        RefusedCase{"abc.(?=x)", "lookahead `(?=` is not supported at offset 4"},
        RefusedCase{"a(?!x)", "negative lookahead `(?!` is not supported at offset 1"},
        RefusedCase{"(?<=x)a", "lookbehind `(?<=` is not supported at offset 0"},
        RefusedCase{"(?<!x)a", "negative lookbehind `(?<!` is not supported at offset 0"},
        RefusedCase{"(?>a+)b", "atomic group `(?>` is not supported at offset 0"},
        RefusedCase{"a*+b", "possessive quantifier `*+` is not supported at offset 1"},
        RefusedCase{"a{2,3}+", "possessive quantifier `{2,3}+` is not supported at offset 1"},
        RefusedCase{"\\Ga", "`\\G` is not supported at offset 0"},
        RefusedCase{"a\\Kb", "`\\K` is not supported at offset 1"},
        RefusedCase{"a(*COMMIT)b", "backtracking verb `(*COMMIT)` is not supported at offset 1"},
        RefusedCase{"(a|b(?R))", "recursion `(?R` is not supported at offset 4"},
        RefusedCase{"(a)(?1)", "subroutine call `(?1` is not supported at offset 3"},
        RefusedCase{"(?<n>a)(?&n)", "subroutine call `(?&` is not supported at offset 7"},
        RefusedCase{"(a)\\g<1>", "subroutine call `\\g<` is not supported at offset 3"},
        RefusedCase{"(a)?(?(1)b|c)", "conditional group `(?(` is not supported at offset 4"},
        RefusedCase{"a(?C1)b", "callout `(?C` is not supported at offset 1"},
        RefusedCase{"(?|(a)|(b))", "branch reset `(?|` is not supported at offset 0"},
        RefusedCase{"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)\\11", "backreference `\\11` is not supported at offset 33"},
        RefusedCase{"\\X", "`\\X` is not supported at offset 0"},
        RefusedCase{"\\R", "`\\R` is not supported at offset 0"},
        // A flag group the translation does not take as one (a blank inside) would switch on
        // the engine's own, narrower verbose mode.
        RefusedCase{"(?x)(?i x)a", "the verbose flag in `(?ix)` is not supported at offset 4"},
        RefusedCase{"[[:<:]]a", "the word boundary `[[:<:]]` is not supported at offset 0"},
        // Offsets are in the pattern as written, past verbose blanks the translation dropped.
        RefusedCase{"(?x) a  b (?=c)", "lookahead `(?=` is not supported at offset 10"},
        RefusedCase{"\\b\\w+(?=ly)", "lookahead `(?=` is not supported at offset 5"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(LinearMatcher, RefusesPatternsPastTheStateBound) {
  // a{10} fits under a bound of 100, and instructions() shows the expanded program stays within
  // it.
  auto small = LinearMatcher::compile("a{10}", 100);
  ASSERT_TRUE(small);
  EXPECT_LE(small->instructions(), 100u);
  // A thousand copies of a thousand 'a's expand to a million states, ten times the bound of
  // 100000.
  auto large = LinearMatcher::compile("(?:a{1000}){1000}", 100'000);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error(), "pattern is too large: it expands to more than 100000 states");
  // Far past any bound (65 million instructions, which the engine holds as a thousand
  // counted items): refused from the arithmetic alone, before anything is built.
  ASSERT_TRUE(Regex::compile("(?:(?:a{65535}){100}){10}"));
  auto huge = LinearMatcher::compile("(?:(?:a{65535}){100}){10}", 100'000);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "pattern is too large: it expands to more than 100000 states");
}

TEST(LinearMatcher, CopiesShareTheProgram) {
  auto lm = LinearMatcher::compile("(a)(?:b)(?<c>c)", kMaxStates);
  ASSERT_TRUE(lm);
  // The copy alone, with its capturing, non-capturing and named groups, finds "abc" at (1,4) in
  // "xabc".
  const LinearMatcher copy = *lm;
  SearchWork work(10'000);
  PatternAccount budget(work);
  EXPECT_EQ(copy.search("xabc", 0, budget), (Match{1, 4}));
}

// A configured pattern shared by threads that all search at once, each on its own analysis's
// work, while its character tests are still being asked of the engine through each thread's own
// cache, gives each of them the engine's matches.
TEST(LinearMatcher, SharedByThreads) {
  // Mixes word boundaries, non-ASCII class members and \p{Lu}. The repeated text brings the Kelvin
  // sign, an Arabic-Indic digit, a no-break space and both sigma forms, so case folding and
  // Unicode classes are asked about while the threads run.
  const Regex shared = configured("\\b[\\w\u00e9]+(?:ly|\u00c9)\\b|\\d\\s+\\p{Lu}");
  std::string text;
  for (int i = 0; i < 200; ++i) text += "Quickly caf\u00e9\u00c9 \u212aELLY 3 \u00c9t\u00e9 \u0663\u00a0X \u03c3\u03a3 ";
  const std::string expected = describe(engine_matches(shared, text));
  // Guards against a pattern that matches nothing, which every thread would reproduce trivially.
  ASSERT_FALSE(expected.empty());

  // Sized before the threads start, so each thread writes only its own slot and the vector never
  // reallocates; the joins come before any result is read.
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < results.size(); ++t) {
    // t is captured by value because the loop variable changes while the threads are still
    // running.
    threads.emplace_back([&, t] { results[t] = describe(counted_matches(shared, text)); });
  }
  for (auto& th : threads) th.join();
  for (const std::string& r : results) EXPECT_EQ(r, expected);
}

}  // namespace
}  // namespace quillmark::regex
