// The matching budget of configured patterns in one analysis: a runaway pattern is stopped and
// named in the report, once, however many lists name it; every other finding stays as it is
// without budgets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "config/config.hpp"

namespace quillmark {
namespace {

// 50 headings that a runaway '(a+)+$' cannot match (each line ends in "!"), a banned heading
// that a pattern within its budget finds, and a template phrase.
std::string runaway_document() {
  std::string text = "# Intro\n\nIt is worth noting that this works.\n\n";
  for (int i = 0; i < 50; ++i) text += "# " + std::string(40, 'a') + "!\n\n";
  return text;
}

TEST(PatternBudget, RunawayPatternIsStoppedAndNamedOnce) {
  Config config = Config::default_value();
  config.templates.ban.push_back("(a+)+$");
  config.profile_defaults.banned_headings = {"(a+)+$", "intro"};
  config.profile_defaults.forbidden_patterns = {"(?:a|b)*[^ab]"};
  auto created = Analyzer::create(config);
  ASSERT_TRUE(created.ok()) << created.error().to_string();
  const auto& analyzer = created.value();

  const std::string text = runaway_document() + std::string(100'000, 'a');
  const AnalysisReport report = analyzer->analyze(text);
  EXPECT_EQ(report.stopped_patterns, (std::vector<std::string>{"(?i)(a+)+$", "(?i)(?:a|b)*[^ab]"}));

  std::vector<std::string> structure;
  bool template_found = false;
  for (const Finding& f : report.findings) {
    if (f.category == Category::Structure && f.message.find("disallowed") != std::string::npos) {
      structure.push_back(f.snippet);
    }
    template_found |= f.message == "Template phrasing detected: `It is worth noting`";
  }
  EXPECT_EQ(structure, (std::vector<std::string>{"# Intro"}));
  EXPECT_TRUE(template_found);

  // The next analysis starts with fresh budgets and stops the same patterns again.
  EXPECT_EQ(analyzer->analyze(text).stopped_patterns, report.stopped_patterns);
  EXPECT_TRUE(analyzer->analyze("# Intro\n\nPlain text.\n").stopped_patterns.empty());
}

// A pattern whose compiled form scans far from every start without counting steps is stopped
// by its search time, named in the report like a pattern that spent its steps; a pattern within
// its budget in the same list still reports.
TEST(PatternBudget, ScanningPatternIsStoppedAndNamed) {
  Config config = Config::default_value();
  config.profile_defaults.forbidden_patterns = {"[\\s\\S]{0,20000}zzzq", "\\bfox\\b"};
  auto created = Analyzer::create(config);
  ASSERT_TRUE(created.ok()) << created.error().to_string();
  std::string text;
  while (text.size() < 100'000) text += "The quick brown fox jumps over the idle dog.\n\n";
  const AnalysisReport report = created.value()->analyze(text);
  EXPECT_EQ(report.stopped_patterns, (std::vector<std::string>{"(?i)[\\s\\S]{0,20000}zzzq"}));
  bool fox_found = false;
  for (const Finding& f : report.findings) fox_found |= f.message == "Forbidden pattern `(?i)\\bfox\\b` detected.";
  EXPECT_TRUE(fox_found);
}

// Patterns within their budgets give exactly the findings of an analysis without budgets, in
// all four pattern lists and the templates.
TEST(PatternBudget, WithinTheBudgetFindingsDoNotChange) {
  Config config = Config::default_value();
  config.profile_defaults.banned_headings = {"^#+\\s*(?:intro|summary)", "\\?$"};
  // The second template backtracks beyond the free steps of a start before it matches.
  config.profile_defaults.template_phrases = {"\\bzebra \\w+", "^(?:a|b)*a{1500}c"};
  config.profile_defaults.required_patterns = {"\\blicen[cs]e\\b", "(?m)^## usage$"};
  config.profile_defaults.forbidden_patterns = {"\\btodo\\b", "\\broad crossing\\b"};
  auto created = Analyzer::create(config);
  ASSERT_TRUE(created.ok()) << created.error().to_string();
  const auto& analyzer = created.value();
  const CompiledProfile& profile = analyzer->compiled_profiles().at("default");

  const std::vector<std::string> texts = {
      "",
      "# Intro\n\nA zebra crossing, TODO later. In conclusion, it works.\n\n## Why?\n",
      std::string(3'000, 'a') + "c and a zebra crossing by the road crossing\n\n## Summary\n",
  };
  for (const std::string& text : texts) {
    const AnalysisReport budgeted = analyzer->analyze_document(text, profile);
    const AnalysisReport unbudgeted = analyzer->analyze_document(text, profile, std::nullopt);
    EXPECT_EQ(budgeted.findings, unbudgeted.findings) << text.substr(0, 60);
    EXPECT_TRUE(budgeted.stopped_patterns.empty());
    EXPECT_FALSE(budgeted.findings.empty());
  }
}

}  // namespace
}  // namespace quillmark
