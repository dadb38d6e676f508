// Evidence rules (calls to action, confidence claims, numeric confidence) run on their own over
// a context, in the order of the analysis pass: matching, boundaries, the citation and context
// tests of whole sentences, suppression, ignored lines and the offsets shared by the two
// confidence rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analyzer/analysis_context.hpp"
#include "analyzer/analyzer.hpp"
#include "analyzer/rules/evidence_rules.hpp"
#include "config/config.hpp"
#include "rule_harness.hpp"

namespace quillmark {
namespace {

// Runs the three evidence rules through the harness on `text`, applying `change` to the
// configuration first; a null `change` keeps the defaults. The expected lists below put
// call-to-action findings before confidence findings whatever their offsets. In "Unmatched speed.
// Act now." the finding at 17-24 comes before the one at 0-9.
std::vector<testing::PlainFinding> run_evidence_rules(const std::string& text, const std::function<void(Config&)>& change) {
  return testing::run_rules(
      {rules::check_calls_to_action, rules::check_confidence_claims, rules::check_numeric_confidence}, text, change);
}

// "category `snippet` start-end line:column"
std::string describe(const testing::PlainFinding& f) {
  // Start and end are byte offsets, while line and column are 1-based and column counts
  // characters. In "Café: world-class." the two-byte é puts "world-class" at byte 7 but column 7,
  // not 8. Folding every field into one string lets a failing row show all of them at once.
  return std::string(category_name(f.category)) + " `" + f.snippet + "` " + std::to_string(f.start) + "-" +
         std::to_string(f.end) + " " + std::to_string(f.line) + ":" + std::to_string(f.column);
}

// One table row: a label printed on failure, the input, the described findings in their expected
// order, and an optional configuration change that defaults to null, so most rows run on the
// default profile.
struct EvidenceCase {
  const char* name;
  std::string text;
  std::vector<std::string> expected;
  std::function<void(Config&)> change = nullptr;
};

TEST(EvidenceRules, Cases) {
  // Worked offsets. "ACT NOW" in "Please ACT NOW." starts at byte 7, column 8. "Book a demos." is
  // reported as "Book a demo" at 0-11, so the accepted plural ending stays out of the snippet. "Up
  // 5% today." gives nothing, while two- and three-digit percentages are reported.
  const std::vector<EvidenceCase> cases = {
      {"call to action, any ASCII case", "Please ACT NOW.", {"call-to-action `ACT NOW` 7-14 1:8"}},
      {"call to action with a plural ending", "Book a demos.", {"call-to-action `Book a demo` 0-11 1:1"}},
      {"call to action inside a longer word", "They react now.", {}},
      {"a citation does not clear a call to action", "Act now [1].", {"call-to-action `Act now` 0-7 1:1"}},
      {"whitelisted phrases are still reported",
       "Act now. It is unmatched.",
       {"call-to-action `Act now` 0-7 1:1", "confidence `unmatched` 15-24 1:16"},
       [](Config& c) { c.whitelist.allowed_phrases = {"act now", "unmatched"}; }},
      {"calls to action come before confidence findings",
       "Unmatched speed. Act now.",
       {"call-to-action `Act now` 17-24 1:18", "confidence `Unmatched` 0-9 1:1"}},
      {"column counts characters", "Café: world-class.", {"confidence `world-class` 7-18 1:7"}},
      {"confidence phrase with an accepted suffix", "Unmatchedly fast.", {"confidence `Unmatched` 0-9 1:1"}},
      {"confidence phrase inside a longer word", "Its unmatchedness.", {}},
      {"a numbered reference clears its own sentence only",
       "We are unmatched [12]. We are unmatched.",
       {"confidence `unmatched` 30-39 1:31"}},
      {"an author-year citation clears phrases and percentages",
       "Top-tier, up 40% (smith 2020). Up 40%.",
       {"confidence `40%` 34-37 1:35"}},
      {"single-digit percentage", "Up 5% today.", {}},
      {"two-digit and three-digit percentages", "Up 50% and 100%.",
       {"confidence `50%` 3-6 1:4", "confidence `100%` 11-15 1:12"}},
      {"percentage right after a letter", "Code abc50% here.", {}},
      {"context for one percentage clears the sentence",
       "Up 50% and 20% of users. Up 30% today.",
       {"confidence `30%` 28-31 1:29"}},
      {"context words", "99% uptime. 95% test coverage. 10% failure rate. 12% errors.", {}},
      {"context word must end at a word boundary", "Up 20% offline.", {"confidence `20%` 3-6 1:4"}},
      {"ignored line drops the finding, the next one stays",
       "It is unmatched at 50%. <!-- qzr:ignore-line -->\nIt is unmatched at 50%.",
       {"confidence `unmatched` 55-64 2:7", "confidence `50%` 68-71 2:20"}},
      {"code span, fenced code, off region and web address",
       "Use `act now` here.\n\n```\nunmatched 50%\n```\n\n<!-- qzr:off -->\nAct now.\n<!-- qzr:on -->\n\n"
       "See https://example.com/50% now.",
       {}},
      {"ignore block for confidence keeps calls to action",
       "<!-- qzr:ignore confidence -->\nUnmatched at 50%. Act now.\n<!-- qzr:end-ignore -->\nUnmatched.",
       {"call-to-action `Act now` 49-56 2:19", "confidence `Unmatched` 82-91 4:1"}},
      {"empty phrase lists leave the numeric rule on",
       "Act now, unmatched at 50%.",
       {"confidence `50%` 22-25 1:23"},
       [](Config& c) {
         // With both phrase lists empty, "Act now" and "unmatched" draw nothing. The numeric rule
         // still finds "50%" at bytes 22-25, just after "Act now, unmatched at ", which is 22
         // bytes long.
         c.profile_defaults.call_to_action_phrases = StringList{};
         c.profile_defaults.confidence_phrases = StringList{};
       }},
  };
  // Each row runs on its own. The whole vector of described findings is compared, so order, count
  // and every field must match. EXPECT reports each failing row and keeps going.
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const testing::PlainFinding& f : run_evidence_rules(c.text, c.change)) got.push_back(describe(f));
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(EvidenceRules, FindingFields) {
  const std::vector<testing::PlainFinding> findings = run_evidence_rules("Act now.\nIt is unmatched at 50%.", nullptr);
  // The braces follow the field order that the comparison fixes: message, snippet, suggestion,
  // line, column, start, end, severity, category.
  const std::vector<testing::PlainFinding> expected = {
      {"Call-to-action template detected: `Act now`", "Act now",
       std::string("Use a direct statement instead of marketing CTA."), 1, 1, 0, 7, Severity::Warning,
       Category::CallToAction},
      {"Confidence claim `unmatched` detected without evidence.", "unmatched",
       std::string("Provide a source or remove the claim."), 2, 7, 15, 24, Severity::Warning, Category::Confidence},
      {"Numeric confidence `50%` detected without supporting context.", "50%",
       std::string("Explain the statistic or remove it."), 2, 20, 28, 31, Severity::Warning, Category::Confidence},
  };
  EXPECT_EQ(findings, expected);
}

// When a configured confidence phrase is itself a percentage, "90%" at byte 7 is reported once,
// with the confidence-claim message. The numeric rule then reports only "80%" at byte 20. A size
// of exactly 2 shows there is no second report of "90%".
TEST(EvidenceRules, PercentageClaimedAsConfidenceIsNotReportedTwice) {
  const auto with_percent_phrase = [](Config& c) { c.profile_defaults.confidence_phrases = StringList{"90%"}; };
  const std::vector<testing::PlainFinding> findings = run_evidence_rules("We are 90% sure and 80% done.", with_percent_phrase);
  // ASSERT stops the test here, so the indexing below never reads past the end of the vector.
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].message, "Confidence claim `90%` detected without evidence.");
  EXPECT_EQ(findings[0].start, 7u);
  EXPECT_EQ(findings[1].message, "Numeric confidence `80%` detected without supporting context.");
  EXPECT_EQ(findings[1].start, 20u);
}

}  // namespace
}  // namespace quillmark
