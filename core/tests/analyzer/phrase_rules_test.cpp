// Phrase-list rules through the public analysis: matching, grouping, whitelist, boundaries,
// the citation and specificity tests, suppression, and the order of findings across rules.
// Only the categories these rules report are looked at, so other rules do not disturb the cases.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "analyzer/rules/phrase_rules.hpp"
#include "config/config.hpp"
#include "rule_harness.hpp"

namespace quillmark {
namespace {

// The seven categories phrase_findings and MessagesQuoteTheTrimmedText keep; a finding of any
// other category is dropped before comparing, so adding a category here changes every expected
// list below.
const std::set<Category> PHRASE_CATEGORIES = {Category::Puffery,  Category::Weasel,    Category::Buzzword,
                                              Category::Transition, Category::Marketing, Category::Template,
                                              Category::NegativeParallel};

using testing::severity_name;

// "category severity `snippet` start-end line:column => suggestion"
std::string describe(const testing::PlainFinding& f) {
  // Offsets are bytes and the column counts characters: in "Café delve." the snippet starts at
  // byte 6 because "é" takes two bytes, yet its column is also 6.
  std::string out = std::string(category_name(f.category)) + " " + severity_name(f.severity) + " `" + f.snippet +
                    "` " + std::to_string(f.start) + "-" + std::to_string(f.end) + " " + std::to_string(f.line) +
                    ":" + std::to_string(f.column);
  // Only a finding that carries a suggestion gets the " => " tail, so a case such as "We want
  // synergy." expects the string to end at its line:column.
  if (f.suggestion) out += " => " + *f.suggestion;
  return out;
}

// `text`: the text analysed.
std::vector<std::string> phrase_findings(const AnalysisReport& report, std::string_view text) {
  // Kept in the order of report.findings, so each expected vector checks the order across rules as
  // well as the findings themselves.
  std::vector<std::string> out;
  for (const auto& f : testing::plain(report.findings, text)) {
    if (PHRASE_CATEGORIES.count(f.category) != 0) out.push_back(describe(f));
  }
  return out;
}

// A case whose change is null runs on the unchanged default config.
struct RuleCase {
  const char* name;
  std::string text;
  std::vector<std::string> expected;
  std::function<void(Config&)> change = nullptr;
};

TEST(PhraseRules, Cases) {
  // Expected strings use the describe format; for example "It runs seamlessly." reports `seamless`
  // at bytes 8-16, column 9, with the "ly" left outside the snippet.
  const std::vector<RuleCase> cases = {
      {"shorter phrase that ends first wins", "We delve into it.", {"buzzword hint `delve` 3-8 1:4 => look at"}},
      {"suffix ly passes the boundary test", "It runs seamlessly.", {"buzzword hint `seamless` 8-16 1:9 => smooth"}},
      {"suffix d passes", "We delved.", {"buzzword hint `delve` 3-8 1:4 => look at"}},
      {"no suffix fits", "Its robustness matters.", {}},
      {"preceded by a word character", "Anti_robust stuff.", {}},
      {"capitals match, suggestion by lower case",
       "LEVERAGE the synergy.",
       {"buzzword warning `LEVERAGE` 0-8 1:1 => use", "buzzword warning `synergy` 13-20 1:14"}},
      {"an upper-case constant makes a sentence specific", "LEVERAGE it.", {}},
      {"no replacement, no suggestion", "We want synergy.", {"buzzword hint `synergy` 8-15 1:9"}},
      {"column counts characters", "Café delve.", {"buzzword hint `delve` 6-11 1:6 => look at"}},
      {"whitelisted hit does not count toward the group",
       "We Leverage synergy.",
       {"buzzword hint `synergy` 12-19 1:13"},
       [](Config& c) { c.whitelist.allowed_phrases = {"leverage"}; }},
      {"lone hit in a specific sentence is dropped", "We leverage release 1.2.3 today.", {}},
      {"two hits in a specific sentence are warnings",
       "We leverage synergy in release 1.2.3.",
       {"buzzword warning `leverage` 3-11 1:4 => use", "buzzword warning `synergy` 12-19 1:13"}},
      {"hit on an ignored line still counts toward its group",
       "We leverage this\nand synergy <!-- qzr:ignore-line -->\n",
       {"buzzword warning `leverage` 3-11 1:4 => use"}},
      {"hit in an ignore block does not count",
       "We leverage <!-- qzr:ignore buzzword -->synergy<!-- qzr:end-ignore --> today.",
       {"buzzword hint `leverage` 3-11 1:4 => use"}},
      {"groups in sentence order, the group outside every sentence last",
       "Hello.\n synergy rocks. We leverage it.",
       {"buzzword hint `leverage` 26-34 2:20 => use", "buzzword hint `synergy` 7-15 2:1"},
       [](Config& c) { c.buzzwords.throttle = {" synergy", "leverage"}; }},
      {"transitions group by sentence",
       "Furthermore, we moved. Moreover, thus it went.",
       {"transition hint `Furthermore` 0-11 1:1 => Trim or replace with a simple connector.",
        "transition warning `Moreover` 23-31 1:24 => Trim or replace with a simple connector.",
        "transition warning `thus` 33-37 1:34 => Trim or replace with a simple connector."}},
      {"weasel without citation", "Experts say it works.",
       {"weasel warning `Experts say` 0-11 1:1 => Name the specific source or remove."}},
      {"weasel with a numbered reference", "Experts say it works [1].", {}},
      {"weasel with a link in the sentence", "Experts say it works, see [docs](guide.md).", {}},
      {"citation in another sentence does not help", "Experts say it works. See [1].",
       {"weasel warning `Experts say` 0-11 1:1 => Name the specific source or remove."}},
      {"not only ... but also", "This is not only fast but also cheap.",
       {"negative-parallelism error `not only fast but also` 8-30 1:9 => Rewrite with direct language."}},
      {"do not have access", "I do not have access to it.",
       {"negative-parallelism error `I do not have access` 0-20 1:1 => Rewrite with direct language."}},
      {"don't have access", "I don't have access to it.",
       {"template error `I don't have access` 0-19 1:1 => Rewrite with direct language."}},
      {"template block silences only template",
       "<!-- qzr:ignore template -->I do not have access. I don't have access.<!-- qzr:end-ignore -->",
       {"negative-parallelism error `I do not have access` 28-48 1:29 => Rewrite with direct language."}},
      {"anchored template only at the very start", "Overall, fine.\n\nOverall, again.",
       {"template error `Overall` 0-7 1:1 => Rewrite with direct language."}},
      {"whitelist applies to templates", "In conclusion, yes.", {},
       [](Config& c) { c.whitelist.allowed_phrases = {"In Conclusion"}; }},
      {"profile templates after the analyzer's", "Key takeaways: zebra crossing.",
       {"template error `Key takeaways` 0-13 1:1 => Rewrite with direct language.",
        "template error `zebra` 15-20 1:16 => Rewrite with direct language."},
       [](Config& c) { c.profile_defaults.template_phrases = {"zebra"}; }},
      {"exaggerated range", "It goes from A to B to C.\n",
       {"weasel warning `from A to B to C` 8-24 1:9 => List the specific items or tighten the range."}},
      {"exaggerated range silenced by a weasel block",
       "<!-- qzr:ignore weasel -->\nIt goes from A to B to C.\n<!-- qzr:end-ignore -->", {}},
      {"empty puffery list", "It is breathtaking.", {}, [](Config& c) { c.puffery.ban.clear(); }},
      {"order follows the rules, not the text",
       "In conclusion, go from A to B to C. Act now, it is breathtaking. Experts say so.",
       {"puffery error `breathtaking` 51-63 1:52 => Replace with a concrete fact.",
        "weasel warning `Experts say` 65-76 1:66 => Name the specific source or remove.",
        "marketing error `Act now` 36-43 1:37 => Swap for factual language.",
        "template error `In conclusion` 0-13 1:1 => Rewrite with direct language.",
        "weasel warning `from A to B to C` 18-34 1:19 => List the specific items or tighten the range."}},
      {"off region", "<!-- qzr:off -->It is breathtaking.<!-- qzr:on --> Breathtaking.",
       {"puffery error `Breathtaking` 51-63 1:52 => Replace with a concrete fact."}},
  };
  // Each case gets a fresh default config, so one case's change never reaches the next.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Config config = Config::default_value();
    // The change must run before Analyzer::create, which takes the config by move; editing it
    // afterwards would not reach the analyzer.
    if (test.change) test.change(config);
    auto analyzer = Analyzer::create(std::move(config));
    // ASSERT inside the loop ends the whole test on the first config that fails to build, skipping
    // the remaining cases.
    ASSERT_TRUE(analyzer.ok()) << analyzer.error().to_string();
    EXPECT_EQ(phrase_findings(analyzer.value()->analyze(test.text), test.text), test.expected);
  }
}

TEST(PhraseRules, MessagesQuoteTheTrimmedText) {
  Config config = Config::default_value();
  // The throttled phrase keeps a trailing blank, which the text after "leverage" supplies, so the
  // match spans 9 bytes while the quoted text is trimmed.
  config.buzzwords.throttle = {"leverage "};
  auto analyzer = Analyzer::create(std::move(config));
  ASSERT_TRUE(analyzer.ok());
  const std::string text =
      "In conclusion. Breathtaking. Experts say. We leverage (it). Moreover. Act now. From a to b to c.";
  const auto findings = testing::plain(analyzer.value()->analyze(text).findings, text);
  std::vector<std::string> messages;
  // Messages are compared in report order, which follows the rules and not the text:
  // `Breathtaking` comes before `In conclusion` though it appears later.
  for (const auto& f : findings) {
    if (PHRASE_CATEGORIES.count(f.category) != 0) messages.push_back(f.message);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Puffery phrase detected: `Breathtaking`",
                          "Vague attribution: `Experts say`",
                          "Buzzword detected: `leverage`",
                          "Transitional filler detected: `Moreover`",
                          "Marketing cliché detected: `Act now`",
                          "Template phrasing detected: `In conclusion`",
                          "Exaggerated range detected: `From a to b to c`",
                      }));
  // The untrimmed phrase "leverage " covers its trailing blank; the snippet does not.
  for (const auto& f : findings) {
    if (f.category == Category::Buzzword) {
      EXPECT_EQ(f.snippet, "leverage");
      // 9 bytes is "leverage" (8) plus the blank the untrimmed phrase matched.
      EXPECT_EQ(f.end - f.start, 9u);
      EXPECT_EQ(f.suggestion, "use");  // looked up by the trimmed text
    }
  }
}

TEST(PhraseRules, ReplacementTable) {
  // The table has 29 entries, and because the set of keys also has 29, no key appears twice.
  EXPECT_EQ(rules::BUZZWORD_REPLACEMENTS.size(), 29u);
  std::set<std::string_view> keys;
  for (const auto& [key, value] : rules::BUZZWORD_REPLACEMENTS) keys.insert(key);
  EXPECT_EQ(keys.size(), 29u);
  EXPECT_EQ(rules::buzzword_replacement("navigate the landscape"), "map the area");
  EXPECT_EQ(rules::buzzword_replacement("empower"), "help");
  // The lookup does not fold case: "Leverage" finds nothing, so the rule must lower-case a hit
  // before it asks for a replacement.
  EXPECT_FALSE(rules::buzzword_replacement("Leverage"));
}

// The analyzer's profiles, and copies of them (whose ids index the same table), share the
// analyzer's template prefilter, with the same findings.
TEST(PhraseRules, TemplatesUnderAProfileOfTheAnalyzerOrFromElsewhere) {
  Config config = Config::default_value();
  ProfileConfig docs;
  docs.name = "docs";
  docs.rules.template_phrases = {"zebra \\w+", "^Key"};
  config.profiles.push_back(docs);
  auto analyzer = Analyzer::create(std::move(config));
  ASSERT_TRUE(analyzer.ok()) << analyzer.error().to_string();
  const Analyzer& a = *analyzer.value();
  const CompiledProfile& own = a.compiled_profiles().at("docs");
  // A copy of the compiled profile that lives outside the analyzer, used to check that lookup goes
  // by the profile's contents and not by its address.
  const CompiledProfile copy = own;
  EXPECT_NE(a.template_prefilter(own), nullptr);
  EXPECT_EQ(a.template_prefilter(copy), a.template_prefilter(own));

  const std::string text = "Key takeaways: a zebra crossing. In conclusion, zebras.";
  // "zebras." is not matched by "zebra \\w+", which needs a blank after "zebra". The default
  // template "Key takeaways" is listed first, then the profile's two patterns in list order, even
  // though "^Key" matches at offset 0.
  const auto expected = std::vector<std::string>{
      "template error `Key takeaways` 0-13 1:1 => Rewrite with direct language.",
      "template error `zebra crossing` 17-31 1:18 => Rewrite with direct language.",
      "template error `Key` 0-3 1:1 => Rewrite with direct language."};
  auto under_own = a.analyze_with_profile(text, "docs");
  ASSERT_TRUE(under_own.ok());
  EXPECT_EQ(phrase_findings(under_own.value(), text), expected);
  // The copy, passed straight to analyze_document, must give exactly the findings of the named
  // profile.
  EXPECT_EQ(phrase_findings(a.analyze_document(text, copy), text), expected);
}

TEST(AnalysisReport, Basics) {
  auto analyzer = Analyzer::create(Config::default_value());
  ASSERT_TRUE(analyzer.ok());

  // Empty text still reports under the default profile name, with no findings and no category
  // counts.
  const auto empty = analyzer.value()->analyze("");
  EXPECT_TRUE(empty.findings.empty());
  EXPECT_TRUE(empty.category_counts.empty());
  EXPECT_EQ(empty.word_count, 0u);
  EXPECT_EQ(empty.profile_name, "default");

  // Only the five spelled words count: "1.5", "2024" and the dash are not words.
  EXPECT_EQ(analyzer.value()->analyze("one two three four five! 1.5 2024 \u2014").word_count, 5u);
  // The count of 4 holds only if the no-break space splits "été" from "café"; joined, they would
  // leave at most three words.
  EXPECT_EQ(analyzer.value()->analyze("\u00e9t\u00e9\u00a0caf\u00e9 <!-- x --> `code`").word_count, 4u);

  const auto report = analyzer.value()->analyze(
      "Experts say so. It is breathtaking. Act now, a stunning natural beauty.\n\nBreathtaking.");
  // category_counts must equal a count of the findings themselves, so no category may be counted
  // without a finding behind it, or the reverse.
  std::map<Category, std::size_t> counted;
  for (const auto& f : report.findings) ++counted[f.category];
  EXPECT_EQ(report.category_counts, counted);
  ASSERT_GE(report.category_counts.size(), 3u);
  // The map is ordered by Category, and Puffery must be the smallest key among those present.
  EXPECT_EQ(report.category_counts.begin()->first, Category::Puffery);
  EXPECT_EQ(report.category_counts.at(Category::Puffery), 3u);
  EXPECT_EQ(report.category_counts.at(Category::Weasel), 1u);
  EXPECT_EQ(report.category_counts.at(Category::Marketing), 1u);
}

TEST(AnalysisReport, IgnoredLineDropsOnlyItsFindings) {
  auto analyzer = Analyzer::create(Config::default_value());
  ASSERT_TRUE(analyzer.ok());
  const std::string text =
      "Breathtaking view. <!-- qzr:ignore-line -->\nBreathtaking sky.\n\n<!-- qzr:ignore-line -->\n"
      "Breathtaking sea.\nBreathtaking hill.\n";
  const auto report = analyzer.value()->analyze(text);
  EXPECT_EQ(phrase_findings(report, text),
            (std::vector<std::string>{"puffery error `Breathtaking` 44-56 2:1 => Replace with a concrete fact.",
                                      "puffery error `Breathtaking` 106-118 6:1 => Replace with a concrete fact."}));
  // The dropped findings are also left out of category_counts, not just out of the list.
  EXPECT_EQ(report.category_counts.at(Category::Puffery), 2u);
}

}  // namespace
}  // namespace quillmark
