// Structure rules: thin sections (windows, what counts as a sentence of a section, backtick code
// blocks), the boilerplate triad, code fences, required and forbidden patterns, and the order
// of the five rules.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analyzer/analysis_context.hpp"
#include "analyzer/analyzer.hpp"
#include "analyzer/rules/structure_rules.hpp"
#include "config/config.hpp"
#include "rule_harness.hpp"

namespace quillmark {
namespace {

using testing::ConfigChange;

using testing::severity_name;

// "severity start-end line:column `snippet` message" (every finding here is of category structure)
std::string describe(const testing::PlainFinding& f) {
  // Joins the fields in a fixed order so that a whole finding compares as a single string; the
  // expected strings show severity_name giving "hint" or "warning".
  std::string out = std::string(severity_name(f.severity)) + " " + std::to_string(f.start) + "-" +
                    std::to_string(f.end) + " " + std::to_string(f.line) + ":" + std::to_string(f.column) + " `" +
                    f.snippet + "` " + f.message;
  // Tags a finding of any other category, so an expected string that lacks the suffix also checks
  // the category.
  if (f.category != Category::Structure) out += " (not structure)";
  return out;
}

// The findings of the structure block alone. The triad rule is switched off unless `change`
// switches it on, so each case shows the rule it configures.
std::vector<testing::PlainFinding> structure_findings(const std::string& text, const ConfigChange& change) {
  // Runs only check_structure_rules through the harness. The lambda turns the triad rule off
  // before applying `change`, so a change can switch it back on.
  return testing::run_rules({rules::check_structure_rules}, text, [&change](Config& config) {
    config.profile_defaults.enable_triad_slop = false;
    // An empty ConfigChange, such as the nullptr in BoilerplateTriad, is skipped, because calling
    // an empty std::function would throw bad_function_call.
    if (change) change(config);
  });
}

// Keeps the order in which the rule emitted its findings, so comparing the vectors also checks
// that order.
std::vector<std::string> described(const std::vector<testing::PlainFinding>& findings) {
  std::vector<std::string> out;
  for (const testing::PlainFinding& f : findings) out.push_back(describe(f));
  return out;
}

// `name` labels a failing expectation. `expected` lists the described findings and is empty when
// the text must produce none.
struct StructureCase {
  const char* name;
  std::string text;
  std::vector<std::string> expected;
};

// Every case runs with the same change on its own text. EXPECT_EQ does not stop the loop, so a
// failure reports the case name and the next case still runs.
void run_cases(const ConfigChange& change, const std::vector<StructureCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(described(structure_findings(c.text, change)), c.expected) << c.name;
  }
}

// Sets the minimum sentence count per section; the tests use it with 2, 0, 3 and 4.
ConfigChange min_sentences(std::uint64_t minimum) {
  return [minimum](Config& c) { c.profile_defaults.min_sentences_per_section = minimum; };
}

// A finding covers the heading up to the next examined heading or the end of the text. For
// example, "# Intro\nOne sentence.\n" is 22 bytes, so the range is 0-22, and the Ü in "## ÜBER
// Uns" takes two bytes, giving 0-18. The title is lower-cased after the leading marks and one
// space are removed. An indented heading keeps its marks, as `# intro` shows.
TEST(StructureRules, ThinSections) {
  run_cases(min_sentences(2), {
      {"one sentence before the next heading", "# Intro\nOne sentence.\n# Next\nA. B.\n",
       {"hint 0-22 1:1 `# Intro` Section `intro` is thin: 1 sentences; minimum 2."}},
      {"a heading directly before another is not examined", "# A\n# B\nOne. Two.\n", {}},
      {"a blank line between them: examined with 0 sentences", "# A\n\n# B\nOne. Two.\n",
       {"hint 0-5 1:1 `# A` Section `a` is thin: 0 sentences; minimum 2."}},
      {"the last heading without a line feed is not examined", "# Intro\nOne. Two.\n# End", {}},
      {"bullets do not count, ordered items do", "# Intro\n- one\n* two\n1) three\n",
       {"hint 0-29 1:1 `# Intro` Section `intro` is thin: 1 sentences; minimum 2."}},
      {"the title is lower-cased in full Unicode", "## ÜBER Uns\nOne.\n",
       {"hint 0-18 1:1 `## ÜBER Uns` Section `über uns` is thin: 1 sentences; minimum 2."}},
      {"an indented heading keeps its marks in the title", "  # Intro\nOne.\n",
       {"hint 0-15 1:1 `  # Intro` Section `# intro` is thin: 1 sentences; minimum 2."}},
      {"a line of marks alone is no heading", "# Intro\nOne.\n###\nTwo.\n", {}},
      {"crlf lines", "# Intro\r\nOne.\r\n# Next\r\n",
       {"hint 0-15 1:1 `# Intro` Section `intro` is thin: 1 sentences; minimum 2."}},
  });
  // A minimum of 0 yields nothing, even for two sections that hold no sentence at all.
  run_cases(min_sentences(0), {{"a minimum of 0 is off", "# A\n\n# B\n", {}}});
}

TEST(StructureRules, ThinSectionsCodeAndSuppression) {
  // The range 0-39 spans the whole text, fenced block included, but only "One." and "Two." count.
  // The unclosed fence in the third case hides "A. B. C." up to the end of the text.
  run_cases(min_sentences(3), {
      {"sentences in a backtick block do not count", "# Intro\n```\nCode. More.\n```\n\nOne. Two.\n",
       {"hint 0-39 1:1 `# Intro` Section `intro` is thin: 2 sentences; minimum 3."}},
      {"sentences in a tilde block do not count either", "# Intro\n~~~\nCode. More.\n~~~\n\nOne. Two.\n",
       {"hint 0-39 1:1 `# Intro` Section `intro` is thin: 2 sentences; minimum 3."}},
      {"an unclosed block covers the rest through the suppression map", "# Intro\nOne. Two.\n\n```\nA. B. C.\n",
       {"hint 0-32 1:1 `# Intro` Section `intro` is thin: 2 sentences; minimum 3."}},
  });
  // The suppression map pairs the first backtick fence with the first tilde fence, which leaves
  // "Hidden." outside every global range; the backtick fences still pair with each other.
  run_cases(min_sentences(2), {
      {"backtick fences pair across tilde fences",
       "# Intro\n```\n~~~\n\nHidden.\n\n~~~\n\nAlso hidden.\n\n```\n\nShown.\n",
       {"hint 0-57 1:1 `# Intro` Section `intro` is thin: 1 sentences; minimum 2."}},
  });
  run_cases(min_sentences(4), {
      {"a suppressed heading is not collected: its sentences count for the section before",
       "# Intro\nOne.\n<!-- qzr:ignore structure -->\n# Hidden\n<!-- qzr:end-ignore -->\n\nTwo. Three.\n",
       {"hint 0-89 1:1 `# Intro` Section `intro` is thin: 3 sentences; minimum 4."}},
      {"a heading on an ignored line drops its own finding only",
       "<!-- qzr:ignore-line -->\n# Intro\nOne.\n# Next\nTwo.\n",
       {"hint 38-50 4:1 `# Next` Section `next` is thin: 1 sentences; minimum 4."}},
  });
}

// One warning per document goes on the first kept heading titled summary, conclusion or future
// development, once at least two kept headings carry such titles; the same title twice is enough.
// The title must match in full, so a colon or leading indentation prevents a match. Headings on
// ignored lines, in structure ignore regions or in code blocks are not kept.
TEST(StructureRules, BoilerplateTriad) {
  run_cases([](Config& c) { c.profile_defaults.enable_triad_slop = true; }, {
      {"summary and conclusion, any capitals", "# SUMMARY\ntext\n## conclusion\n",
       {"warning 0-9 1:1 `# SUMMARY` Slop template triad detected (summary/conclusion/future development)."}},
      {"the same title twice", "intro\n# Summary\n# Summary\n",
       {"warning 6-15 2:1 `# Summary` Slop template triad detected (summary/conclusion/future development)."}},
      {"once per document", "# Summary\n# Conclusion\n# Future Development\n",
       {"warning 0-9 1:1 `# Summary` Slop template triad detected (summary/conclusion/future development)."}},
      {"one alone", "# Summary\n", {}},
      {"a colon spoils the title", "# Summary:\n# Conclusion\n", {}},
      {"an indented heading keeps its marks", "  # Summary\n# Conclusion\n", {}},
      {"ignored lines are not kept, the finding moves to the next kept heading",
       "<!-- qzr:ignore-line -->\n# Summary\n# Conclusion\n# Future development\n",
       {"warning 35-47 3:1 `# Conclusion` Slop template triad detected (summary/conclusion/future development)."}},
      {"headings suppressed for structure are not kept", "<!-- qzr:ignore structure -->\n# Summary\n"
       "<!-- qzr:end-ignore -->\n# Conclusion\n", {}},
      {"headings in a code block are not kept", "```\n# Summary\n```\n# Conclusion\n", {}},
  });
  // With a null change the harness default leaves the triad off, so even two matching headings
  // give nothing.
  run_cases(nullptr, {{"switched off", "# Summary\n# Conclusion\n", {}}});
}

TEST(StructureRules, CodeFences) {
  run_cases([](Config& c) { c.profile_defaults.min_code_blocks = 2; }, {
      {"one closed block counts two", "```\ncode\n```\n", {}},
      {"one unclosed fence", "Text\n```\ncode\n",
       {"warning 0-0 1:1 `` Document has 1 code block fences; minimum is 2."}},
      {"tilde fences do not count, indented backtick fences do", "Text\n~~~\ncode\n~~~\n  ```\n",
       {"warning 0-0 1:1 `` Document has 1 code block fences; minimum is 2."}},
      {"fences in suppressed regions count", "<!-- qzr:off -->\n```\n```\n<!-- qzr:on -->\n", {}},
      {"an empty text", "", {"warning 0-0 1:1 `` Document has 0 code block fences; minimum is 2."}},
      {"a text entirely in an off region", "<!-- qzr:off -->\ntext\n", {}},
      {"after the front matter", "---\na: 1\n---\nBody\n",
       {"warning 13-13 4:1 `` Document has 0 code block fences; minimum is 2."}},
      {"the start suppressed for structure", "<!-- qzr:ignore structure -->\ntext\n", {}},
      {"the start on an ignored line", "text <!-- qzr:ignore-line -->\n", {}},
  });
  // A minimum of 0 disables the fence check, even for a text with no fences.
  run_cases([](Config& c) { c.profile_defaults.min_code_blocks = 0; }, {{"a minimum of 0 is off", "text", {}}});
}

// The message shows each pattern with "(?i)" prefixed. A match anywhere satisfies the pattern,
// even inside a code span. A missing pattern is reported at the first unsuppressed byte: after the
// code span "`x`" that is byte 3, column 4.
TEST(StructureRules, RequiredPatterns) {
  // Builds a change that replaces the whole list of required patterns.
  const auto required = [](std::vector<std::string> entries) -> ConfigChange {
    return [entries](Config& c) { c.profile_defaults.required_patterns = entries; };
  };
  run_cases(required({"overview"}), {
      {"matched without regard to case", "The OVERVIEW section.", {}},
      {"found inside a suppressed region", "`overview` text", {}},
      {"a text entirely in an off region", "<!-- qzr:off -->\ntext", {}},
      {"the start suppressed for structure", "<!-- qzr:ignore structure -->\ntext", {}},
      {"the start on an ignored line", "text <!-- qzr:ignore-line -->\nmore", {}},
      {"placed after a leading code span", "`x` text",
       {"warning 3-3 1:4 `` Required pattern `(?i)overview` not found."}},
  });
  // Each missing pattern gives its own finding at the same position, in the order of the list.
  run_cases(required({"alpha", "beta\\d"}), {
      {"each missing pattern at the same place", "Some text.",
       {"warning 0-0 1:1 `` Required pattern `(?i)alpha` not found.",
        "warning 0-0 1:1 `` Required pattern `(?i)beta\\d` not found."}},
  });
}

// Findings are grouped by pattern in list order, then sorted by position within each group. A
// match whose start lies in a code span or on an ignored line is dropped.
TEST(StructureRules, ForbiddenPatterns) {
  const auto forbidden = [](std::vector<std::string> entries) -> ConfigChange {
    return [entries](Config& c) { c.profile_defaults.forbidden_patterns = entries; };
  };
  run_cases(forbidden({"todo", "fixme"}), {
      {"by pattern, then in text order", "FIXME: one. TODO two.\ntodo",
       {"warning 12-16 1:13 `TODO` Forbidden pattern `(?i)todo` detected.",
        "warning 22-26 2:1 `todo` Forbidden pattern `(?i)todo` detected.",
        "warning 0-5 1:1 `FIXME` Forbidden pattern `(?i)fixme` detected."}},
      {"a match starting in a code span", "`todo` and todo",
       {"warning 11-15 1:12 `todo` Forbidden pattern `(?i)todo` detected."}},
      {"a match on an ignored line", "todo <!-- qzr:ignore-line -->\ntodo",
       {"warning 30-34 2:1 `todo` Forbidden pattern `(?i)todo` detected."}},
  });
  // The range 1-7 includes the surrounding whitespace "  wip\n" and the column is taken from byte
  // 1. The snippet is trimmed to "wip".
  run_cases(forbidden({"\\s+wip\\s+"}), {
      {"the snippet is trimmed, the range is not", "a  wip\nb",
       {"warning 1-7 1:2 `wip` Forbidden pattern `(?i)\\s+wip\\s+` detected."}},
  });
  // "aé\nb" is 5 bytes, but é takes two of them, so the boundaries are at 0, 1, 3, 4 and 5; byte 2
  // is skipped. The column counts characters, so byte 3 is column 3. In "`a`b", the boundaries at
  // 0 to 2 fall inside the code span.
  run_cases(forbidden({""}), {
      {"an empty pattern matches at every character boundary, the end included", "aé\nb",
       {"warning 0-0 1:1 `` Forbidden pattern `(?i)` detected.",
        "warning 1-1 1:2 `` Forbidden pattern `(?i)` detected.",
        "warning 3-3 1:3 `` Forbidden pattern `(?i)` detected.",
        "warning 4-4 2:1 `` Forbidden pattern `(?i)` detected.",
        "warning 5-5 2:2 `` Forbidden pattern `(?i)` detected."}},
      {"except where suppressed", "`a`b",
       {"warning 3-3 1:4 `` Forbidden pattern `(?i)` detected.",
        "warning 4-4 1:5 `` Forbidden pattern `(?i)` detected."}},
  });
}

// 20000 single-byte characters give 20001 boundaries; the last is at byte 20000, column 20001.
TEST(StructureRules, EmptyPatternOnALargeTextGivesOneFindingPerBoundary) {
  const std::string text(20000, 'x');
  const std::vector<testing::PlainFinding> findings =
      structure_findings(text, [](Config& c) { c.profile_defaults.forbidden_patterns = {""}; });
  ASSERT_EQ(findings.size(), text.size() + 1);
  EXPECT_EQ(findings.back().start, text.size());
  EXPECT_EQ(findings.back().column, text.size() + 1);
}

// The rules report in a fixed order: thin sections, triad, code fences, required patterns, then
// forbidden patterns, and each finding carries its rule's suggestion. "# Summary\n\n" is 11 bytes,
// so Conclusion spans 11-30. The forbidden match on "Summary" starts at byte 2, column 3.
TEST(StructureRules, OrderSeveritiesAndSuggestions) {
  const ConfigChange all = [](Config& c) {
    c.profile_defaults.min_sentences_per_section = 2;
    c.profile_defaults.enable_triad_slop = true;
    c.profile_defaults.min_code_blocks = 1;
    c.profile_defaults.required_patterns = {"license"};
    c.profile_defaults.forbidden_patterns = {"summary"};
  };
  const std::vector<testing::PlainFinding> findings = structure_findings("# Summary\n\n# Conclusion\nDone.\n", all);
  std::vector<std::string> got;
  for (const testing::PlainFinding& f : findings) got.push_back(describe(f) + " => " + f.suggestion.value_or("(none)"));
  const std::vector<std::string> expected = {
      "hint 0-11 1:1 `# Summary` Section `summary` is thin: 0 sentences; minimum 2. => Add concrete details, "
      "examples, or merge with adjacent sections.",
      "hint 11-30 3:1 `# Conclusion` Section `conclusion` is thin: 1 sentences; minimum 2. => Add concrete "
      "details, examples, or merge with adjacent sections.",
      "warning 0-9 1:1 `# Summary` Slop template triad detected (summary/conclusion/future development). => "
      "Merge sections or remove boilerplate headings.",
      "warning 0-0 1:1 `` Document has 0 code block fences; minimum is 1. => Add runnable examples or "
      "configuration snippets.",
      "warning 0-0 1:1 `` Required pattern `(?i)license` not found. => Add the missing section or reference.",
      "warning 2-9 1:3 `Summary` Forbidden pattern `(?i)summary` detected. => Remove or rewrite the offending "
      "section.",
  };
  // Comparing the whole vector also checks the order of the rules.
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace quillmark
