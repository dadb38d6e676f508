// The order of a whole analysis: findings follow the order in which the rule steps run, not the
// order of the text, and each step keeps its own inner order.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "config/config.hpp"

namespace quillmark {
namespace {

std::vector<std::string> messages(const AnalysisReport& report, std::string_view text) {
  std::vector<std::string> out;
  for (const auto& f : report.findings) out.push_back(std::string(category_name(f.category)) + ": " + f.message(text));
  return out;
}

// Index of the first message that starts with `prefix`, or -1.
int position(const std::vector<std::string>& all, const std::string& prefix) {
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  }
  return -1;
}

TEST(AnalysisPass, FindingsFollowTheStepOrderNotTheTextOrder) {
  Config config = Config::default_value();
  config.profile_defaults.max_heading_depth = 2;
  config.profile_defaults.max_headings = 1;
  config.profile_defaults.required_patterns = {"zebra crossing"};
  config.profile_defaults.forbidden_patterns = {"forbidden word"};
  auto analyzer = Analyzer::create(config);
  ASSERT_TRUE(analyzer.ok()) << analyzer.error().to_string();

  const std::string text =
      "Unlock the power of tools. It is breathtaking.\n"
      "\n"
      "It is worth noting that prices went from low to high to absurd.\n"
      "\n"
      "### Why \xF0\x9F\x9A\x80 now?\n"
      "\n"
      "## Second heading\n"
      "\n"
      "A forbidden word stands here with \xE2\x80\x9Cquotes\xE2\x80\x9D.\n";
  const auto all = messages((*analyzer)->analyze(text), text);

  const std::vector<std::string> in_order = {
      "puffery: Puffery phrase detected: `breathtaking`",
      "marketing: Marketing clich\xC3\xA9 detected: `Unlock the power of`",
      // "noting" holds the letters "not", so this template counts as negative parallelism.
      "negative-parallelism: Template phrasing detected: `It is worth noting`",
      "weasel: Exaggerated range detected:",
      "structure: Heading depth 3 exceeds limit 2.",
      "structure: Rhetorical heading detected:",
      "formatting: Emoji found in heading:",
      "structure: Document has 2 headings; limit is 1.",
      "structure: Required pattern `(?i)zebra crossing` not found.",
      "structure: Forbidden pattern `(?i)forbidden word` detected.",
      "quote-style: Curly quotation detected; prefer straight quotes",
  };
  int previous = -1;
  for (const auto& prefix : in_order) {
    const int at = position(all, prefix);
    ASSERT_NE(at, -1) << "missing: " << prefix;
    EXPECT_GT(at, previous) << "out of order: " << prefix;
    previous = at;
  }
}

TEST(AnalysisPass, EveryRuleRunsOnTheCorpusWithoutBreakingTheReportInvariant) {
  // A mixed document: every family has something to look at; the report's counts must match
  // its findings exactly and every finding must lie inside the text.
  const std::string text =
      "---\ntitle: x\n---\n# Getting Started Guide\n\nWe leverage synergy. We delve into it! Wow! Great!\n\n"
      "- **Bold** item\n- **Bold** again\n- **Bold** more\n- **Bold** most\n\n"
      "1. first\n2. second\n\nWe value speed, quality, and trust \xE2\x80\x94 always \xE2\x80\x94 daily.\n\n"
      "```\ncode here\n```\n\nStart your free trial now. Studies show 90% uptime.\n";
  auto analyzer = Analyzer::create(Config::default_value());
  ASSERT_TRUE(analyzer.ok());
  const AnalysisReport report = (*analyzer)->analyze(text);
  std::map<Category, std::size_t> counted;
  for (const auto& f : report.findings) {
    ++counted[f.category];
    EXPECT_LE(f.start, f.end);
    EXPECT_LE(f.end, text.size());
    EXPECT_GE(f.line, 1u);
    EXPECT_GE(f.column, 1u);
  }
  EXPECT_EQ(counted, report.category_counts);
  EXPECT_GT(report.findings.size(), 5u);
}

}  // namespace
}  // namespace quillmark
