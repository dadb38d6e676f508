// Configured patterns in an analysis: counted on the linear-time matcher, their findings are
// those of the engine's plain searches (an analysis without budgets); runaway patterns finish
// with their true findings; a pattern stops only when the analysis' linear-time work is spent,
// is named in the report, and a required pattern that could not be checked is not reported
// missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "analyzer/build_limits.hpp"
#include "config/config.hpp"
#include "generated_prose.hpp"
#include "regex/char_oracle.hpp"
#include "regex/regex.hpp"

namespace quillmark {
namespace {

std::shared_ptr<const Analyzer> build(const Config& config) {
  auto created = Analyzer::create(config);
  if (!created.ok()) ADD_FAILURE() << created.error().to_string();
  return created.value();
}

// Ordinary prose checks in all four pattern lists and the templates.
Config prose_rules() {
  Config config = Config::default_value();
  config.templates.ban.push_back("\\bit is worth noting\\b");
  config.profile_defaults.banned_headings = {"^#+\\s*section\\s+(?:zebra|data)", "\\?$"};
  config.profile_defaults.template_phrases = {"\\bzebra \\w+", "^(?:a|b)*a{1500}c"};
  config.profile_defaults.required_patterns = {"(?i)[^.!?\\n]{250,}", "\\blicen[cs]e\\b", "(?m)^## usage$"};
  config.profile_defaults.forbidden_patterns = {"[^.!?\\n]{250,}", "\\b\\w+ly\\b", "\\b(?:very|really|quite)\\s+\\w+",
                                                "(?x) caf\u00e9 | \u212a\\w+", ""};
  return config;
}

TEST(PatternBudget, FindingsDoNotDependOnHowTheWorkIsCounted) {
  const auto analyzer = build(prose_rules());
  const CompiledProfile& profile = analyzer->compiled_profiles().at("default");
  const std::string texts[] = {
      "",
      "# Intro\n\nA zebra crossing, really bad. It is worth noting. \u212aelvin\n\n## Usage\n",
      std::string(3'000, 'a') + "c and a zebra crossing by the road crossing\n\n## usage\n",
      testing::generated_prose(200'000),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const AnalysisReport unbudgeted = analyzer->analyze_document(text, profile, std::nullopt);
    const AnalysisReport report = analyzer->analyze_document(text, profile, PatternWork{});
    EXPECT_EQ(report.findings.size(), unbudgeted.findings.size());
    EXPECT_TRUE(report.findings == unbudgeted.findings);
    EXPECT_TRUE(report.stopped_patterns.empty());
  }
  // The share for the text's bytes covers honest patterns by itself, with a small base. (Not
  // the empty pattern: a finding at every character holds a few hundred bytes, more than a
  // byte's share.)
  Config honest = prose_rules();
  ASSERT_EQ(honest.profile_defaults.forbidden_patterns.back(), "");
  honest.profile_defaults.forbidden_patterns.pop_back();
  const auto honest_analyzer = build(honest);
  const CompiledProfile& honest_profile = honest_analyzer->compiled_profiles().at("default");
  PatternWork per_byte_only;
  per_byte_only.base = 10'000;
  const std::string prose = testing::generated_prose(200'000);
  const AnalysisReport report = honest_analyzer->analyze_document(prose, honest_profile, per_byte_only);
  EXPECT_TRUE(report.stopped_patterns.empty());
  EXPECT_TRUE(report.findings == honest_analyzer->analyze_document(prose, honest_profile, std::nullopt).findings);
}

// 50 headings that '(a+)+$' cannot match (each ends in "!") and 100,000 a's for
// '(?:a|b)*[^ab]', quadratic for a backtracking engine: in linear time nothing stops and the
// findings are the true ones.
TEST(PatternBudget, RunawayPatternsFinishWithTheirFindings) {
  Config config = Config::default_value();
  config.templates.ban.push_back("(a+)+$");
  config.profile_defaults.banned_headings = {"(a+)+$", "intro"};
  config.profile_defaults.forbidden_patterns = {"(?:a|b)*[^ab]"};
  const auto analyzer = build(config);
  std::string text = "# Intro\n\nIt is worth noting that this works.\n\n";
  for (int i = 0; i < 50; ++i) text += "# " + std::string(40, 'a') + "!\n\n";
  text += "# aaa\n\n" + std::string(100'000, 'a');

  const AnalysisReport report = analyzer->analyze(text);
  EXPECT_TRUE(report.stopped_patterns.empty());
  std::vector<std::string> banned;
  std::vector<std::string> forbidden;
  for (const Finding& f : report.findings) {
    if (f.message(text).find("disallowed") != std::string::npos) banned.emplace_back(f.snippet(text));
    if (f.message(text).find("Forbidden") != std::string::npos) forbidden.emplace_back(f.snippet(text));
  }
  EXPECT_EQ(banned, (std::vector<std::string>{"# aaa", "# Intro"}));  // pattern by pattern
  // Each character other than a or b ends one match of '(?:a|b)*[^ab]' (with the a's and b's
  // before it); the trailing run of a's ends none.
  std::size_t others = 0;
  for (char c : text) others += (c | 0x20) != 'a' && (c | 0x20) != 'b';
  EXPECT_EQ(forbidden.size(), others);
}

// Once the linear-time work of the analysis is spent, the patterns that still need it stop and
// are named, each once, in the analyzer's pattern order; a stopped required pattern is not
// reported as missing, while one that was checked still is. The same counts stop the same
// patterns on every run.
TEST(PatternBudget, SpentWorkStopsPatternsAndRequiredOnesAreNotReportedMissing) {
  Config config = Config::default_value();
  config.profile_defaults.required_patterns = {"\\bzebra\\b", "\\bmissing\\b"};
  config.profile_defaults.forbidden_patterns = {"\\bfox\\b"};
  const auto analyzer = build(config);
  const CompiledProfile& profile = analyzer->compiled_profiles().at("default");
  const std::string text = "# Notes\n\n" + std::string(2'000, 'z') + " The fox met a zebra.\n";

  PatternWork starved;
  starved.base = 100;
  starved.per_byte = 0;
  for (int run = 0; run < 2; ++run) {
    const AnalysisReport report = analyzer->analyze_document(text, profile, starved);
    EXPECT_EQ(report.stopped_patterns,
              (std::vector<std::string>{"(?i)\\bzebra\\b", "(?i)\\bmissing\\b", "(?i)\\bfox\\b"}));
    for (const Finding& f : report.findings) {
      EXPECT_EQ(f.message(text).find("not found"), std::string::npos) << f.message(text);
      EXPECT_EQ(f.message(text).find("Forbidden"), std::string::npos) << f.message(text);
    }
  }

  const AnalysisReport full = analyzer->analyze_document(text, profile, PatternWork{});
  EXPECT_TRUE(full.stopped_patterns.empty());
  std::vector<std::string> messages;
  for (const Finding& f : full.findings) {
    if (f.category == Category::Structure) messages.push_back(f.message(text));
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"Required pattern `(?i)\\bmissing\\b` not found.",
                                                "Forbidden pattern `(?i)\\bfox\\b` detected."}));
}

// The compiled-in templates with an unbounded repeat are counted like any configured pattern:
// "not just " over and over on one line, with no "but also" after it, costs a backtracking
// engine a pass to the end of the line from every start; here a small allowance stops the
// template, and the default one gives the true findings.
TEST(PatternBudget, CompiledInTemplatesAreCounted) {
  const auto analyzer = build(Config::default_value());
  const CompiledProfile& profile = analyzer->compiled_profiles().at("default");
  std::string text = "# Title\n\nIntro sentence here.\n\n";
  for (int i = 0; i < 800; ++i) text += "not just ";
  text += "\n\nThat is all, but also fine.\n";

  PatternWork small;
  small.base = 20'000;
  small.per_byte = 0;
  const AnalysisReport stopped = analyzer->analyze_document(text, profile, small);
  EXPECT_NE(std::find(stopped.stopped_patterns.begin(), stopped.stopped_patterns.end(),
                      "(?i)\\bnot (?:just|only)\\b.+\\bbut (?:also|rather)\\b"),
            stopped.stopped_patterns.end());

  const AnalysisReport full = analyzer->analyze(text);
  EXPECT_TRUE(full.stopped_patterns.empty());
  EXPECT_TRUE(full.findings == analyzer->analyze_document(text, profile, std::nullopt).findings);
}

// Classes of caseless ranges: the engine compiles each range to a part for every run of its
// other cases (a 500-byte class to some 13 KB) and tests a character against the parts one by
// one. Over a text whose every character is new to the analysis, each pattern asks the engine
// once a character, and each call is charged for the class's compiled code: an allowance that
// would cover the calls at a fixed price per written byte stops the patterns, one that covers
// their code lets them finish with their true findings.
TEST(PatternBudget, ClassTestsAreChargedForTheirCompiledCode) {
  constexpr int kPatterns = 3;
  constexpr std::uint64_t kChars = 2'000;
  Config config = Config::default_value();
  config.templates.ban.clear();
  ProfileRules& rules = config.profile_defaults;
  for (StringList* list : {&rules.banned_headings, &rules.template_phrases, &rules.required_patterns}) list->clear();
  rules.forbidden_patterns.clear();
  std::uint64_t ask_cost = 0;
  for (int i = 0; i < kPatterns; ++i) {
    std::string cls = "[";
    for (int r = 0; r < 98; ++r) cls += "\u0250-\u029E";
    cls += std::string(1, 'a' + i) + "]";  // distinct classes, none taking a character of the text
    const auto compiled = regex::Regex::compile_configured(cls, MAX_PATTERN_STATES, MAX_PATTERN_BYTES);
    ASSERT_TRUE(compiled);
    ASSERT_GT(compiled->compiled_size(), 20 * cls.size());  // the premise: far more code than text
    ask_cost = std::max(ask_cost, regex::detail::CharOracle::kCallUnits +
                                      compiled->compiled_size() / regex::detail::CharOracle::kCodeBytesPerUnit);
    rules.forbidden_patterns.push_back(cls);
  }
  const auto analyzer = build(config);
  const CompiledProfile& profile = analyzer->compiled_profiles().at("default");
  std::string text;
  for (char32_t c = 0x4E00; c < 0x4E00 + kChars; ++c) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  const std::uint64_t calls = kPatterns * kChars;

  PatternWork by_written_size;
  by_written_size.base = calls * (regex::detail::CharOracle::kCallUnits + 512 / 16);
  by_written_size.per_byte = 0;
  EXPECT_EQ(analyzer->analyze_document(text, profile, by_written_size).stopped_patterns.size(),
            static_cast<std::size_t>(kPatterns));

  PatternWork by_code;
  by_code.base = calls * (ask_cost + 8);
  by_code.per_byte = 0;
  const AnalysisReport report = analyzer->analyze_document(text, profile, by_code);
  EXPECT_TRUE(report.stopped_patterns.empty());
  EXPECT_TRUE(report.findings == analyzer->analyze_document(text, profile, std::nullopt).findings);
}

// Patterns that report at every character (or heading, or as missing), each finding quoting
// a pattern of about the longest length a pattern may have.
std::vector<std::string> long_patterns(std::string_view head, int count, std::size_t comment) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(std::string(head) + "(?#" + std::string(comment, 'c') + ")(?#" + std::to_string(i) + ")");
  }
  return out;
}

// What the findings of the configured patterns hold (held_bytes), over a report of `text`.
std::uint64_t held_by_pattern_findings(const AnalysisReport& report, std::string_view text) {
  std::uint64_t held = 0;
  for (const Finding& f : report.findings) {
    const bool of_pattern = f.category == Category::Template || f.message(text).find(" pattern `") != std::string::npos;
    if (of_pattern) held += held_bytes(f, text);
  }
  return held;
}

// A finding of a configured pattern is paid for from the allowance, a unit for each byte it
// holds, whichever list the pattern is on: findings that are cheap to find (the searches take
// a part of the allowance) but would hold several times the allowance unpaid hold at most the
// allowance, and the patterns that could not pay are
// stopped and named. The same figures stop them at the same finding on every run.
TEST(PatternBudget, FindingsOfPatternsArePaidForByTheBytesTheyHold) {
  constexpr std::uint64_t ALLOWANCE = 400'000;
  struct Case {
    const char* name;
    std::function<void(Config&)> configure;
    std::string text;
  };
  std::string headings;
  for (int i = 0; i < 400; ++i) headings += "# h\n";
  const std::vector<Case> cases = {
      {"forbidden patterns matching every character",
       [](Config& c) { c.profile_defaults.forbidden_patterns = long_patterns(".", 10, 490); }, std::string(1'000, 'a')},
      {"templates matching every character",
       [](Config& c) { c.templates.ban = long_patterns(".", 10, 490); }, std::string(1'000, 'a')},
      {"banned headings matching every heading",
       [](Config& c) { c.profile_defaults.banned_headings = long_patterns("^#", 10, 490); }, headings},
      {"required patterns that are all missing",
       [](Config& c) { c.profile_defaults.required_patterns = long_patterns("zq", 3'000, 490); }, "Plain text.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config config = Config::default_value();
    c.configure(config);
    const auto analyzer = build(config);
    const CompiledProfile& profile = analyzer->compiled_profiles().at("default");

    // The premise: unpaid, the findings hold several times the allowance.
    PatternWork unlimited;
    unlimited.base = 1'000'000'000;
    const AnalysisReport unpaid = analyzer->analyze_document(c.text, profile, unlimited);
    ASSERT_TRUE(unpaid.stopped_patterns.empty());
    ASSERT_GT(held_by_pattern_findings(unpaid, c.text), 4 * ALLOWANCE);

    PatternWork allowance;
    allowance.base = ALLOWANCE;
    allowance.per_byte = 0;
    const AnalysisReport paid = analyzer->analyze_document(c.text, profile, allowance);
    EXPECT_FALSE(paid.stopped_patterns.empty());
    const std::uint64_t held = held_by_pattern_findings(paid, c.text);
    EXPECT_LE(held, ALLOWANCE);
    EXPECT_GE(held, ALLOWANCE / 2);  // the findings, not the searches, spent it
    EXPECT_TRUE(analyzer->analyze_document(c.text, profile, allowance).findings == paid.findings);
  }
}

// A forbidden pattern that matches every character: the search of every pattern over the text
// fits the allowance (in an off region, where nothing is reported, no pattern stops), so the
// findings alone spend it.
TEST(PatternBudget, SearchesThatFitStopOnlyForTheirFindings) {
  Config config = Config::default_value();
  config.profile_defaults.forbidden_patterns = long_patterns(".", 10, 490);
  const auto analyzer = build(config);
  const CompiledProfile& profile = analyzer->compiled_profiles().at("default");
  const std::string body(1'000, 'a');
  PatternWork allowance;
  allowance.base = 400'000;
  allowance.per_byte = 0;
  const std::string off = "<!-- qzr:off -->" + body + "<!-- qzr:on -->";
  const AnalysisReport quiet = analyzer->analyze_document(off, profile, allowance);
  EXPECT_TRUE(quiet.stopped_patterns.empty());
  EXPECT_EQ(held_by_pattern_findings(quiet, off), 0u);
  EXPECT_EQ(analyzer->analyze_document(body, profile, allowance).stopped_patterns.size(), 10u);
}

// A required heading listed many times reports once for each entry, so its findings are paid
// for from the same allowance: 200,000 entries of a missing heading would hold several times
// the allowance; paid, they hold at most the allowance, and stop at the same finding every run.
TEST(PatternBudget, RequiredHeadingFindingsArePaidForByTheBytesTheyHold) {
  constexpr std::uint64_t ALLOWANCE = 400'000;
  Config config = Config::default_value();
  config.profile_defaults.required_headings = StringList(200'000, "zq");
  const auto analyzer = build(config);
  const CompiledProfile& profile = analyzer->compiled_profiles().at("default");
  const std::string text = "# Notes\n\nOne short line.\n";
  auto held_by_required = [&](const AnalysisReport& report, std::size_t& count) {
    std::uint64_t held = 0;
    count = 0;
    for (const Finding& f : report.findings) {
      if (f.message(text).find("Required heading") == std::string::npos) continue;
      held += held_bytes(f, text);
      ++count;
    }
    return held;
  };

  PatternWork unlimited;
  unlimited.base = 1'000'000'000;
  std::size_t unpaid_count = 0;
  const std::uint64_t unpaid = held_by_required(analyzer->analyze_document(text, profile, unlimited), unpaid_count);
  ASSERT_EQ(unpaid_count, 200'000u);
  ASSERT_GT(unpaid, 4 * ALLOWANCE);  // the premise: unpaid, they hold several times the allowance

  PatternWork allowance;
  allowance.base = ALLOWANCE;
  allowance.per_byte = 0;
  const AnalysisReport paid = analyzer->analyze_document(text, profile, allowance);
  std::size_t paid_count = 0;
  const std::uint64_t held = held_by_required(paid, paid_count);
  EXPECT_GT(paid_count, 0u);
  EXPECT_LE(held, ALLOWANCE);
  EXPECT_GE(held, ALLOWANCE / 2);
  EXPECT_TRUE(analyzer->analyze_document(text, profile, allowance).findings == paid.findings);
}

}  // namespace
}  // namespace quillmark
