#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "analyzer/patterns.hpp"

namespace quillmark {
namespace {

regex::Regex compile(std::string_view pattern) {
  auto compiled = regex::Regex::compile(pattern);
  EXPECT_TRUE(compiled.ok()) << pattern;
  return std::move(compiled).value();
}

TEST(PatternsTest, StoredTextsHaveTheirExactLengths) {
  struct Case {
    const char* name;
    std::function<const regex::Regex&()> get;
    std::size_t length;
  };
  const Case cases[] = {
      {"inline_ignore", inline_ignore_regex, 38},   {"end_ignore", end_ignore_regex, 27},
      {"ignore_line", ignore_line_regex, 28},       {"url", url_regex, 43},
      {"question", question_regex, 10},             {"percent", percent_regex, 13},
      {"bold_span", bold_span_regex, 29},           {"citation", citation_regex, 184},
      {"percent_context", percent_context_regex, 363}, {"passive_voice", passive_voice_regex, 439},
      {"specificity", specificity_regex, 1306},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.get().source().size(), c.length) << c.name;
    EXPECT_EQ(&c.get(), &c.get()) << c.name << " is compiled once";
  }
  EXPECT_EQ(RULE_OF_THREE_PATTERN.size(), 44u);
  EXPECT_EQ(EXAGGERATED_RANGE_PATTERN.size(), 44u);
  // The verbose layouts end with a line of spaces after the last line feed.
  EXPECT_TRUE(citation_regex().source().ends_with("\\S+\n    "));
  EXPECT_TRUE(passive_voice_regex().source().ends_with(")\n        "));
}

TEST(PatternsTest, MatchingProperties) {
  const regex::Regex rule_of_three = compile(RULE_OF_THREE_PATTERN);
  const regex::Regex exaggerated_range = compile(EXAGGERATED_RANGE_PATTERN);
  struct Case {
    const regex::Regex& re;
    std::string text;
    bool matches;
  };
  const Case cases[] = {
      {question_regex(), "why?not", false},
      {question_regex(), "why? Not", false},
      {question_regex(), "why?\n  not", true},
      {percent_regex(), "50%", true},
      {percent_regex(), "a 100% rise", true},
      {percent_regex(), "5%", false},
      {percent_regex(), "ab50%", false},
      {ignore_line_regex(), "<!--qzr:ignore-line-->", true},
      {ignore_line_regex(), "x <!--  \t qzr:ignore-line \n -->", true},
      {ignore_line_regex(), "<!-- QZR:IGNORE-LINE -->", false},
      {inline_ignore_regex(), "<!-- qzr:ignore puffery, weasel -->", true},
      {inline_ignore_regex(), "<!-- qzr:end-ignore -->", false},
      {inline_ignore_regex(), "<!-- qzr:ignore-line -->", false},
      {inline_ignore_regex(), "<!-- qzr:ignore Puffery -->", false},
      {end_ignore_regex(), "<!--qzr:end-ignore   -->", true},
      {bold_span_regex(), "**bold\nspan**", true},
      {bold_span_regex(), "****", false},
      {bold_span_regex(), "__under__", true},
      {citation_regex(), "as shown [12].", true},
      {citation_regex(), "(smith 2020)", true},
      {citation_regex(), "(Smith et al., 2020)", true},
      {citation_regex(), "see doi:10.1/x", true},
      {citation_regex(), "(Smith) in 2020", false},
      {percent_context_regex(), "95% test coverage", true},
      {percent_context_regex(), "40% of users", true},
      {percent_context_regex(), "99% SUCCESS RATE", true},
      {percent_context_regex(), "50% more", false},
      {passive_voice_regex(), "it was written", true},
      {passive_voice_regex(), "this is then", true},
      {passive_voice_regex(), "they Were Made", true},
      {passive_voice_regex(), "we write", false},
      {specificity_regex(), "see figure 3", true},
      {specificity_regex(), "bump to v1.2.3", true},
      {specificity_regex(), "call userName", true},
      {specificity_regex(), "listen on port 8080", true},
      {specificity_regex(), "wait 200 MS", true},
      {specificity_regex(), "issue #42", true},
      {specificity_regex(), "plain words only", false},
      {rule_of_three, "red, green, and blue", true},
      {rule_of_three, "Red, Green, & Blue", true},
      {rule_of_three, "red, green and blue", false},
      {exaggerated_range, "From dawn to noon to dusk", true},
      {exaggerated_range, "from a, b to c to d", false},
      {exaggerated_range, "from a to b.c to d", false},
      {exaggerated_range, "from a to b to ;d", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.re.is_match(c.text), c.matches) << c.re.source().substr(0, 40) << " on \"" << c.text << '"';
  }
}

TEST(PatternsTest, WebAddressStopsAtParenthesesAndBlanks) {
  const std::string text = "[docs](https://x.io/p) or www.example.com/a<b";
  const std::vector<regex::Match> matches = url_regex().find_all(text);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(text.substr(matches[0].start, matches[0].end - matches[0].start), "https://x.io/p");
  EXPECT_EQ(text.substr(matches[1].start, matches[1].end - matches[1].start), "www.example.com/a");
}

// Random texts over pieces drawn from `pieces`; each is `length` pieces long at most.
std::string random_text(std::mt19937& rng, const std::vector<std::string>& pieces, std::size_t length) {
  std::string text;
  const std::size_t count = rng() % (length + 1);
  for (std::size_t k = 0; k < count; ++k) text += pieces[rng() % pieces.size()];
  return text;
}

// may_be_specific rules a text out only when the specificity pattern cannot match it: short
// examples of the pattern's alternatives (between them, each feature the prefilter looks for
// stands alone in one), then random texts over an alphabet of those features and near misses.
TEST(PatternsTest, SpecificityPrefilterNeverRulesOutAMatch) {
  auto passes = [](const std::string& text) { return may_be_specific(regex::Subject(text)); };
  const std::string per_alternative[] = {
      "v1",     "1.2.3", "#12",     "AB-1",  "abCde",   "ab_cd", "ABCD",   "/x",    "http://x", "www.x",
      "Fig 1",  "rfc1",  "port 80", "$AB",   "f()",     "a::b",  "5 ms",   "10% of",
      "v\u0663",  // ARABIC-INDIC DIGIT THREE is a \d
  };
  for (const std::string& text : per_alternative) {
    EXPECT_TRUE(specificity_regex().is_match(text)) << text;
    EXPECT_TRUE(passes(text)) << text;
  }
  for (const std::string text : {"Plain prose, with Capitals: colons; (parens) and dots. Wow.", "caf\u00e9 \u2014 ok",
                                  "Www dot", "a:b (c)"}) {
    EXPECT_FALSE(passes(text)) << text;
  }
  EXPECT_TRUE(passes("\xff"));  // invalid UTF-8 is left to the pattern

  const std::vector<std::string> alphabet = {
      "a", "b", "v", "w", "W", "x", "A", "B", "Z", "0",  "9",      "\u0663", "\uff13", ".",   "_",    "/",   "$",
      "(", ")", ":", "#", "%", "-", " ", "\n", "\u00e9", "of", "ms", "port",  "Fig",  "RFC", "www", "http", "\u212a"};
  std::mt19937 rng(11);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t length = 1 + rng() % 8;
    for (std::size_t k = 0; k < length; ++k) text += alphabet[rng() % alphabet.size()];
    if (specificity_regex().is_match(text)) {
      EXPECT_TRUE(passes(text)) << text;
    }
  }
}

// surely_specific finds a match of the specificity pattern only where there is one: random
// texts over paths, calls and near misses (a call on a word that starts with a digit, a lone
// slash, non-ASCII words).
TEST(PatternsTest, SurelySpecificOnlyWhereThePatternMatches) {
  const std::vector<std::string> pieces = {"/", "/a", "//", "/.", "/-", "/ ", "()", "f()", "_x()", "9a()", "a9()", "(",
                                           ")", "( )", " ", "word", "\u00e9()", "\u00e9/", "/\u00e9", "\u00e9x()",
                                           "\u2019", "\u0301", "-", ".", "x"};
  std::mt19937 rng(19);
  std::size_t sure = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random_text(rng, pieces, 6);
    if (!surely_specific(regex::Subject(text))) continue;
    ++sure;
    ASSERT_TRUE(specificity_regex().is_match(text)) << text;
  }
  EXPECT_GT(sure, 5000u);
  EXPECT_TRUE(surely_specific(regex::Subject("Call parse() on /etc/hosts.")));
  EXPECT_FALSE(surely_specific(regex::Subject("Call 9x() here.")));
}

// for_each_web_address skips ahead between possible starts; it must find exactly what the plain
// iteration finds: random texts over pieces of addresses, with every case form of the scheme
// (the long s included), markers without an address, and a few texts that are not UTF-8.
TEST(PatternsTest, WebAddressWalkFindsWhatTheIterationFinds) {
  const std::vector<std::string> pieces = {
      "http://a", "https://b", "HTTP://c", "hTtPs://d", "http\u017f://e", "www.f", "WwW.g", "xhttp://h", "_www.i",
      "http:/",   "ttp://",    "://",      "ww.",       "www",            ".",     "w",     "h",         "s",
      " ",        "<",         "(",        ")",         "\u00e9",          "\n",    "0",     "a"};
  std::mt19937 rng(5);
  std::size_t addresses = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = round % 20 == 0 ? "\xff " : "";
    const std::size_t length = rng() % 16;
    for (std::size_t k = 0; k < length; ++k) text += pieces[rng() % pieces.size()];
    const regex::Subject subject(text);
    std::vector<regex::Match> walked;
    for_each_web_address(subject, [&](const regex::Match& m) {
      walked.push_back(m);
      return true;
    });
    ASSERT_EQ(walked, url_regex().find_all(text)) << text;
    addresses += walked.size();
  }
  EXPECT_GT(addresses, 1000u);  // the texts hold plenty of addresses
}

std::vector<regex::Match> collect(
    const std::function<void(const std::function<bool(const regex::Match&)>&)>& iterate) {
  std::vector<regex::Match> matches;
  iterate([&](const regex::Match& m) {
    matches.push_back(m);
    return true;
  });
  return matches;
}

// for_each_percentage runs the pattern only before each '%': it must find what the plain
// iteration finds, with digits of other scripts, numbers that are not digits, '%' runs, word
// characters before the digits and a few texts that are not UTF-8.
TEST(PatternsTest, PercentageWalkFindsWhatTheIterationFinds) {
  const std::vector<std::string> pieces = {
      "0", "1", "9", "42", "%", "%", " ", "a", "_", "-", ".", "\n", "\u0664", "\uff11", "\u00b2", "\u2160", "\u00e9", "\u0301"};
  std::mt19937 rng(17);
  std::size_t total = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = random_text(rng, pieces, 24);
    if (round % 50 == 0) text += '\xff';  // not UTF-8
    const regex::Subject subject(text);
    const auto walked = collect([&](const auto& f) { for_each_percentage(subject, f); });
    ASSERT_EQ(walked, percent_regex().find_all(text)) << text;
    total += walked.size();
  }
  EXPECT_GT(total, 2000u);
}

// for_each_rule_of_three runs the pattern only around a comma followed by a conjunction: it
// must find what the plain iteration finds, over lists with every separator and conjunction
// form, Unicode letters and spaces, and near misses.
TEST(PatternsTest, RuleOfThreeWalkFindsWhatTheIterationFinds) {
  const regex::Regex pattern = compile(RULE_OF_THREE_PATTERN);
  const std::vector<std::string> items = {"a", "red", "x-y", "_z", "9", "\u00e9t\u00e9", "-", "a\u0301", "and", "&", "\u01c5"};
  const std::vector<std::string> separators = {", ",     ", ",  ",  ",        ", and ", ", & ",       ", AND ",
                                               ", aNd ", ",and ", ", and", " and ",  ",\u00a0and\u2003", ", an ",
                                               ". ",     ";",     ",\n",    " ",      ",",            ",\u3000&\t"};
  std::mt19937 rng(23);
  std::size_t total = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = round % 50 == 0 ? "\xff" : "";
    const std::size_t count = 1 + rng() % 10;
    for (std::size_t k = 0; k < count; ++k) text += items[rng() % items.size()] + separators[rng() % separators.size()];
    if (rng() % 2 == 0) text += items[rng() % items.size()];
    const regex::Subject subject(text);
    const auto walked = collect([&](const auto& f) { for_each_rule_of_three(pattern, subject, f); });
    ASSERT_EQ(walked, pattern.find_all(text)) << text;
    total += walked.size();
  }
  EXPECT_GT(total, 2000u);
}

}  // namespace
}  // namespace quillmark
