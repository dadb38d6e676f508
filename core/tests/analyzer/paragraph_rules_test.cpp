// Paragraph rules, each run by itself over a fresh analysis context: exclamation marks, rule of
// three, em dashes and bold spans, with their limits, paragraph cuts, positions and suppression.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analyzer/analysis_context.hpp"
#include "analyzer/analyzer.hpp"
#include "analyzer/rules/paragraph_rules.hpp"
#include "config/config.hpp"
#include "rule_harness.hpp"

namespace quillmark {
namespace {

using testing::Rule;

using testing::severity_name;

// "category severity start-end line:column `snippet` message => suggestion"
std::string describe(const testing::PlainFinding& f) {
  // The range start-end is in bytes while line:column count characters, so "\n\nCafé! Oui!\n"
  // gives 2-14 but column 5; the snippet is quoted in backticks before the message.
  std::string out = std::string(category_name(f.category)) + " " + severity_name(f.severity) + " " +
                    std::to_string(f.start) + "-" + std::to_string(f.end) + " " + std::to_string(f.line) + ":" +
                    std::to_string(f.column) + " `" + f.snippet + "` " + f.message;
  // A finding without a suggestion ends at its message, so an expected string then carries no " =>
  // " part.
  if (f.suggestion) out += " => " + *f.suggestion;
  return out;
}

// Runs the given rules through the harness on one text, with `change` (possibly null) applied to
// the configuration first, and describes each finding in the order the harness returns them; an
// empty result means no findings.
std::vector<std::string> run(const std::vector<Rule>& rules, const std::string& text,
                             const std::function<void(Config&)>& change = nullptr) {
  std::vector<std::string> out;
  for (const testing::PlainFinding& f : testing::run_rules(rules, text, change)) out.push_back(describe(f));
  return out;
}

// One named case for a single rule: `expected` lists every finding as `describe` writes it, and an
// empty list asserts the rule stays silent; a null `change` leaves the harness configuration as it
// is.
struct RuleCase {
  const char* name;
  Rule rule;
  std::string text;
  std::vector<std::string> expected;
  std::function<void(Config&)> change = nullptr;
};

// Each case runs its rule alone, and its name is streamed on failure; EXPECT rather than ASSERT
// lets the cases after a failing one still run.
void run_cases(const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    EXPECT_EQ(run({c.rule}, c.text, c.change), c.expected) << c.name;
  }
}

// Builds a configuration change that sets the profile's exclamation limit; the cases below show
// that both 0 and an unset value turn the rule off. The limit is captured by value, so the lambda
// can outlive this call.
auto exclamation_limit(std::optional<std::uint64_t> limit) {
  return [limit](Config& c) { c.profile_defaults.max_exclamations_per_paragraph = limit; };
}

// Suggestion suffix exactly as `describe` appends it after a finding's message.
constexpr const char* EXCLAIM = " => Reduce promotional punctuation.";

// The default limit here is 1: "Great! Really great!" holds 2 marks and is reported at the first
// mark (2:6), while its range 0-32 spans the whole paragraph from "Intro line" on.
TEST(ParagraphRules, Exclamations) {
  const Rule rule = rules::check_exclamation_paragraphs;
  run_cases({
      {"placed at the first mark, covering the paragraph with its line feeds",
       rule,
       "Intro line\nGreat! Really great!\n\nNext.",
       {std::string("tone hint 0-32 2:6 `Intro line\nGreat! Really great!` Paragraph contains 2 exclamation "
                    "marks; limit is 1.") +
        EXCLAIM}},
      {"at the limit", rule, "One! Two.\n\nThree!", {}},
      {"a whitespace-only line ends a paragraph", rule, "Wow!\n \t\nYes!", {}},
      {"a carriage-return blank line ends a paragraph", rule, "Wow!\r\n\r\nYes!", {}},
      {"a last paragraph without a final line feed is judged",
       rule,
       "Top.\n\nEnd! Now!",
       {std::string("tone hint 6-15 3:4 `End! Now!` Paragraph contains 2 exclamation marks; limit is 1.") +
        EXCLAIM}},
      {"leading blank lines and a column counted in characters",
       rule,
       "\n\nCafé! Oui!\n",
       {std::string("tone hint 2-14 3:5 `Café! Oui!` Paragraph contains 2 exclamation marks; limit is 1.") +
        EXCLAIM}},
      {"marks in inline code count", rule, "Go `!` now!",
       {std::string("tone hint 0-11 1:5 `Go `!` now!` Paragraph contains 2 exclamation marks; limit is 1.") +
        EXCLAIM}},
      {"the limit is the profile's", rule, "A! B! C!",
       {std::string("tone hint 0-8 1:2 `A! B! C!` Paragraph contains 3 exclamation marks; limit is 2.") + EXCLAIM},
       exclamation_limit(2)},
      {"limit 0 is off", rule, "A! B! C!", {}, exclamation_limit(0)},
      {"unset is off", rule, "A! B! C!", {}, exclamation_limit(std::nullopt)},
      {"a paragraph that starts in an off region is not looked at",
       rule,
       "<!-- qzr:off -->A!<!-- qzr:on --> B! C!",
       {}},
      {"only the paragraph start is tested for suppression; the directives' own marks count",
       rule,
       "A! <!-- qzr:off -->B!<!-- qzr:on -->",
       {std::string("tone hint 0-36 1:2 `A! <!-- qzr:off -->B!<!-- qzr:on -->` Paragraph contains 4 "
                    "exclamation marks; limit is 1.") +
        EXCLAIM}},
      {"dropped when the first mark's line is ignored", rule, "Calm line\nA! B! <!-- qzr:ignore-line -->", {}},
  });
}

// Suggestion suffix shared by every rule-of-three finding.
constexpr const char* THREE = " => Reduce to the single concrete item that matters.";

// Builds an expected rule-of-three line; `place` is "start-end line:column", and the snippet
// appears twice, once as the quoted span and once inside the message.
std::string three(const std::string& place, const std::string& snippet) {
  return "rule-of-three warning " + place + " `" + snippet + "` Rule-of-three phrasing detected: `" + snippet + "`" +
         THREE;
}

// Adapts a change to the Limits section into a whole-configuration change; `change` is captured by
// value so the returned lambda owns it.
auto limits(std::function<void(Limits&)> change) {
  return [change](Config& c) { change(c.limits); };
}

// With the default limit of 0 every list is reported; with limit 1 the first list of each
// paragraph is allowed. Worked offset: "We value speed, quality, and trust. " is 36 bytes and "We
// like " adds 8, so the second list starts at 44 (column 45).
TEST(ParagraphRules, RuleOfThree) {
  const Rule rule = rules::check_rule_of_three;
  run_cases({
      {"limit 0 reports every list", rule, "We value speed, quality, and trust.",
       {three("9-34 1:10", "speed, quality, and trust")}},
      {"beyond the limit only the later lists are reported",
       rule,
       "We value speed, quality, and trust. We like red, green, & blue.",
       {three("44-62 1:45", "red, green, & blue")},
       limits([](Limits& l) { l.rule_of_three_per_paragraph = 1; })},
      {"counts are per paragraph",
       rule,
       "speed, quality, and trust\n\nred, green, & blue",
       {},
       limits([](Limits& l) { l.rule_of_three_per_paragraph = 1; })},
      {"and per paragraph with carriage returns",
       rule,
       "speed, quality, and trust\r\n\r\nred, green, & blue\r\n",
       {},
       limits([](Limits& l) { l.rule_of_three_per_paragraph = 1; })},
      {"a single line feed does not cut; a list may run over it",
       rule,
       "speed,\nquality, AND trust",
       {three("0-25 1:1", "speed,\nquality, AND trust")}},
      {"a list in inline code is not counted", rule, "See `a, b, and c` then x, y, and z.",
       {three("23-34 1:24", "x, y, and z")}},
      {"a suppressed list is not counted towards the limit",
       rule,
       "a, b, and c <!-- qzr:ignore rule-of-three -->x, y, and z<!-- qzr:end-ignore --> p, q, and r",
       {three("80-91 1:81", "p, q, and r")},
       limits([](Limits& l) { l.rule_of_three_per_paragraph = 1; })},
      {"a paragraph that starts in an ignore block is skipped whole",
       rule,
       "<!-- qzr:ignore rule-of-three -->x<!-- qzr:end-ignore --> a, b, and c",
       {}},
  });
}

// Suggestion suffix shared by every em-dash finding.
constexpr const char* DASHES = " => Swap extra em dashes for commas or periods.";

// U+2014 takes 3 bytes in UTF-8, so "One — two — three." spans 4+3+5+3+7 = 22 bytes, while its
// column counts the dash as one character.
TEST(ParagraphRules, EmDashes) {
  const Rule rule = rules::check_em_dashes;
  run_cases({
      {"two dashes over the limit 1 cover the paragraph",
       rule,
       "One \u2014 two \u2014 three.",
       {std::string("em-dash hint 0-22 1:1 `One \u2014 two \u2014 three.` Paragraph contains 2 em dashes; limit "
                    "is 1.") +
        DASHES}},
      {"one per paragraph stays within", rule, "A \u2014 b.\n\nC \u2014 d.", {}},
      {"en dashes and hyphen pairs are no em dashes",
       rule,
       "a \u2013 b \u2013 c -- d --- e",
       {},
       limits([](Limits& l) { l.em_dashes_per_paragraph = 0; })},
      {"limit 0 reports a single dash",
       rule,
       "A \u2014 b.",
       {std::string("em-dash hint 0-8 1:1 `A \u2014 b.` Paragraph contains 1 em dashes; limit is 0.") + DASHES},
       limits([](Limits& l) { l.em_dashes_per_paragraph = 0; })},
      {"a third line feed opens the next paragraph, whose range keeps its line feeds",
       rule,
       "X\n\n\nA \u2014 B \u2014 C\n",
       {std::string("em-dash hint 3-18 3:1 `A \u2014 B \u2014 C` Paragraph contains 2 em dashes; limit is 1.") +
        DASHES}},
      {"a blank line written with carriage returns cuts too", rule, "A \u2014 b.\r\n\r\nC \u2014 d.\r\n", {}},
      {"a paragraph after a carriage-return blank line keeps its offsets",
       rule,
       "A \u2014 b.\r\n\r\nC \u2014 d \u2014 e.\r\nF.\r\n",
       {std::string("em-dash hint 12-32 3:1 `C \u2014 d \u2014 e.\r\nF.` Paragraph contains 2 em dashes; limit is "
                    "1.") +
        DASHES}},
  });
}

// Suggestion suffix shared by every bold-span finding.
constexpr const char* BOLD = " => Use bold sparingly or convert to plain labels.";

// Both ** and __ delimiters count as bold spans; the default limit is 3, so the fourth span in a
// paragraph triggers a finding that covers the paragraph.
TEST(ParagraphRules, BoldSpans) {
  const Rule rule = rules::check_bold_spans;
  run_cases({
      {"four spans over the limit 3",
       rule,
       "**a** **b** __c__ __d__",
       {std::string("formatting hint 0-23 1:1 `**a** **b** __c__ __d__` Paragraph uses 4 bold spans; limit is 3.") +
        BOLD}},
      {"three spans stay within", rule, "**a** **b** **c**", {}},
      {"a span may run over a line break",
       rule,
       "**a\nb** **c** **d** **e**\n",
       {std::string("formatting hint 0-26 1:1 `**a\nb** **c** **d** **e**` Paragraph uses 4 bold spans; limit is "
                    "3.") +
        BOLD}},
      {"a span in inline code is not counted", rule, "See `**a**` **b** **c** **d**", {}},
      {"counts are per paragraph", rule, "**a** **b**\n\n**c** **d**", {}},
      {"and per paragraph with carriage returns", rule, "**a** **b**\r\n\r\n**c** **d**\r\n", {}},
      {"limit 0 is off",
       rule,
       "**a** **b** **c** **d** **e**",
       {},
       limits([](Limits& l) { l.bold_spans_per_paragraph = 0; })},
      {"the limit is the configuration's",
       rule,
       "**a** **b**",
       {std::string("formatting hint 0-11 1:1 `**a** **b**` Paragraph uses 2 bold spans; limit is 1.") + BOLD},
       limits([](Limits& l) { l.bold_spans_per_paragraph = 1; })},
  });
}

// Keeps only the text before the first space of each described finding, which is its category
// name, so a test can check which rules fired without pinning offsets or messages.
std::vector<std::string> categories(const std::vector<std::string>& findings) {
  std::vector<std::string> out;
  for (const std::string& f : findings) out.push_back(f.substr(0, f.find(' ')));
  return out;
}

// A paragraph whose start lies in an off region is not looked at by any of the four rules,
// although most of it lies after the region.
TEST(ParagraphRules, ParagraphStartingInOffRegion) {
  // All four paragraph rules run together in one harness call.
  const std::vector<Rule> all = {rules::check_exclamation_paragraphs, rules::check_rule_of_three,
                                 rules::check_em_dashes, rules::check_bold_spans};
  // The body gives each rule cause to fire: "now! Wow!" has 2 marks, "a, b, and c" is one list,
  // there are 2 em dashes and 4 bold spans.
  const std::string body = " now! Wow! a, b, and c \u2014 d \u2014 e **f** **g** **h** **i**";
  // Without an off region, each rule reports once, in the order the rules are listed.
  EXPECT_EQ(categories(run(all, "Go" + body)),
            (std::vector<std::string>{"tone", "rule-of-three", "em-dash", "formatting"}));
  // Only "Go" lies inside the off region, yet the whole paragraph is skipped, because each rule
  // tests just the paragraph's start for suppression.
  EXPECT_EQ(run(all, "<!-- qzr:off -->Go<!-- qzr:on -->" + body), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillmark
