// Configured pattern lists crossed with the text or its headings: each distinct pattern is
// searched once however often its list names it, a repeated entry reports the pattern's
// findings again in list order, and once the patterns' allowance is spent no search is started:
// every search takes a unit, so the searches of a pass stay within the units it may spend.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analyzer/analysis_context.hpp"
#include "analyzer/analyzer.hpp"
#include "analyzer/rules/heading_rules.hpp"
#include "analyzer/rules/phrase_rules.hpp"
#include "analyzer/rules/structure_rules.hpp"
#include "config/config.hpp"

namespace quillmark {
namespace {

using Rule = void (*)(AnalysisContext&);
using SetList = std::function<void(Config&, StringList)>;

// What one rule step did under the default profile of `config`.
struct Pass {
  std::vector<Finding> findings;  // those whose message holds the list's marker
  std::uint64_t searches = 0;
  std::uint64_t units = 0;
  std::uint64_t held = 0;  // bytes the kept findings hold (held_bytes), each paid a unit a byte
  std::size_t stopped = 0;  // patterns of the table stopped
};

Pass run_step(const Config& config, Rule step, const std::string& text, const std::string& marker,
              std::optional<PatternWork> work = PatternWork{}) {
  auto analyzer = Analyzer::create(config);
  if (!analyzer.ok()) {
    ADD_FAILURE() << analyzer.error().to_string();
    return {};
  }
  const CompiledProfile& profile = analyzer.value()->compiled_profiles().at("default");
  AnalysisContext context(*analyzer.value(), profile, text, work);
  step(context);
  Pass pass;
  for (const Finding& f : context.findings()) {
    if (f.message(text).find(marker) == std::string::npos) continue;
    pass.findings.push_back(f);
    pass.held += held_bytes(f, text);
  }
  pass.searches = context.pattern_searches();
  pass.units = context.pattern_units_spent();
  for (PatternId id = 0; id < profile.patterns->size(); ++id) pass.stopped += context.pattern_stopped(id);
  return pass;
}

Config without_patterns() {
  Config config = Config::default_value();
  config.templates.ban.clear();
  return config;
}

// "# a" to "# y" over and over, one heading a line.
std::string heading_lines(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += std::string("# ") + static_cast<char>('a' + i % 25) + "\n";
  return text;
}

struct ListCase {
  const char* name;
  SetList set;
  Rule step;
  std::string marker;
  std::string p;  // reports findings
  std::string q;  // reports others, or none
};

std::vector<ListCase> list_cases() {
  auto profile_list = [](StringList ProfileRules::*list) {
    return [list](Config& c, StringList entries) { c.profile_defaults.*list = std::move(entries); };
  };
  return {
      {"banned headings", profile_list(&ProfileRules::banned_headings), rules::check_heading_rules, "disallowed",
       "^# [abc]$", "^# x"},
      {"template phrases", profile_list(&ProfileRules::template_phrases), rules::check_templates,
       "Template phrasing", "# [ab]\\n", "# c"},
      {"templates", [](Config& c, StringList entries) { c.templates.ban = std::move(entries); },
       rules::check_templates, "Template phrasing", "# [ab]\\n", "# c"},
      {"required patterns", profile_list(&ProfileRules::required_patterns), rules::check_structure_rules,
       "Required pattern", "^# zz", "^# q"},
      {"forbidden patterns", profile_list(&ProfileRules::forbidden_patterns), rules::check_structure_rules,
       "Forbidden pattern", "(?m)^# [de]$", "(?m)^# f"},
  };
}

std::vector<Finding> joined(std::initializer_list<const std::vector<Finding>*> parts) {
  std::vector<Finding> out;
  for (const auto* part : parts) out.insert(out.end(), part->begin(), part->end());
  return out;
}

// [p, q, p, p] reports what p, q, p and p report alone, in that order, for the searches of one
// p and one q and the units of the repeated findings; 10,000 entries of p report 10,000 times
// p's findings for the searches of one.
TEST(PatternList, RepeatedEntriesShareOneSearch) {
  const std::string text = heading_lines(100);
  for (const ListCase& c : list_cases()) {
    SCOPED_TRACE(c.name);
    auto pass_of = [&](StringList entries) {
      Config config = without_patterns();
      c.set(config, std::move(entries));
      return run_step(config, c.step, text, c.marker);
    };
    const Pass p = pass_of({c.p});
    const Pass q = pass_of({c.q});
    ASSERT_FALSE(p.findings.empty());
    ASSERT_GT(p.searches, 0u);

    const Pass mixed = pass_of({c.p, c.q, c.p, c.p});
    EXPECT_TRUE(mixed.findings == joined({&p.findings, &q.findings, &p.findings, &p.findings}));
    EXPECT_EQ(mixed.searches, p.searches + q.searches);
    // The repeats are paid for as findings, not searched: at least the bytes they hold, at most
    // what the first entry's search and findings took.
    EXPECT_GE(mixed.units, p.units + q.units + 2 * p.held);
    EXPECT_LE(mixed.units, 3 * p.units + q.units);

    const Pass repeated = pass_of(StringList(10'000, c.p));
    EXPECT_EQ(repeated.findings.size(), 10'000 * p.findings.size());
    EXPECT_TRUE(std::equal(p.findings.begin(), p.findings.end(),
                           repeated.findings.end() - static_cast<std::ptrdiff_t>(p.findings.size())));
    EXPECT_EQ(repeated.searches, p.searches);
    EXPECT_EQ(repeated.stopped, 0u);
  }
}

// Patterns that the template prefilter cannot rule out (it does not read comments), distinct.
StringList numbered_patterns(std::size_t count) {
  StringList out;
  for (std::size_t i = 0; i < count; ++i) out.push_back("zq(?#" + std::to_string(i) + ")");
  return out;
}

// 400 distinct banned-heading patterns over 1,000 headings are 400,000 pairs, each a search of
// at least one unit; 20,000 units run out part-way through, and no search starts after that:
// the searches are no more than the units spent (and the one that ran them out). Every pattern
// not searched to the end is stopped, the same ones on every run. The same 400 listed 250 times
// over (100,000 entries) make no more searches.
TEST(PatternList, SpentAllowanceEndsTheLoopOverEntriesAndHeadings) {
  const std::string text = heading_lines(1'000);
  PatternWork small;
  small.base = 20'000;
  small.per_byte = 0;
  const StringList distinct = numbered_patterns(400);
  StringList repeated;
  for (int round = 0; round < 250; ++round) repeated.insert(repeated.end(), distinct.begin(), distinct.end());
  for (const StringList& entries : {distinct, repeated}) {
    Config config = without_patterns();
    config.profile_defaults.banned_headings = entries;
    const Pass pass = run_step(config, rules::check_heading_rules, text, "disallowed", small);
    EXPECT_EQ(pass.units, small.base);
    EXPECT_LE(pass.searches, pass.units + 1);
    EXPECT_GT(pass.stopped, 0u);
    EXPECT_EQ(pass.stopped, run_step(config, rules::check_heading_rules, text, "disallowed", small).stopped);
  }
}

// Repeated findings are paid from the allowance like the searches, a unit for each byte they
// hold: 100,000 entries of a pattern with 100 findings would repeat 10 million of them; 200,000
// units pay for the first search and the repeats that hold at most that many bytes, after which
// the pattern stops, on every run at the same finding.
TEST(PatternList, RepeatedFindingsSpendTheAllowance) {
  const std::string text = heading_lines(100);
  PatternWork small;
  small.base = 200'000;
  small.per_byte = 0;
  Config config = without_patterns();
  config.profile_defaults.forbidden_patterns = StringList(100'000, "(?m)^# ");
  const Pass pass = run_step(config, rules::check_structure_rules, text, "Forbidden pattern", small);
  EXPECT_EQ(pass.searches, 1u);
  EXPECT_EQ(pass.stopped, 1u);
  EXPECT_EQ(pass.units, small.base);
  EXPECT_GT(pass.findings.size(), 100u);
  EXPECT_LE(pass.held, small.base);
  EXPECT_GT(pass.held, small.base / 2);
  EXPECT_TRUE(pass.findings == run_step(config, rules::check_structure_rules, text, "Forbidden pattern", small).findings);
}

// The same over the whole text: 5,000 distinct forbidden patterns and 5,000 template phrases,
// each a search of the whole text, stop searching when 20,000 units are spent.
TEST(PatternList, SpentAllowanceEndsTheLoopOverEntries) {
  const std::string text = heading_lines(200);
  PatternWork small;
  small.base = 20'000;
  small.per_byte = 0;
  const StringList distinct = numbered_patterns(5'000);
  for (const ListCase& c : list_cases()) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "templates") continue;  // at most MAX_TEMPLATES entries: the case below
    Config config = without_patterns();
    c.set(config, distinct);
    const Pass pass = run_step(config, c.step, text, c.marker, small);
    EXPECT_EQ(pass.units, small.base);
    EXPECT_LE(pass.searches, pass.units + 1);
    EXPECT_GT(pass.stopped, 0u);
  }
}

}  // namespace
}  // namespace quillmark
