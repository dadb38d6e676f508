// Analyzer construction and profiles: what a configuration builds, every way it can fail, how
// profiles resolve along `extends`, and which profile a path selects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "analyzer/build_limits.hpp"
#include "config/config.hpp"
#include "match/glob_set.hpp"
#include "regex/regex.hpp"

namespace quillmark {
namespace {

// Builds a profile entry with only a name, its globs and an optional `extends` target. Every rule
// is left unset, so each test sets just the rules it checks.
ProfileConfig profile(std::string name, StringList globs = {}, std::optional<std::string> extends = std::nullopt) {
  ProfileConfig p;
  p.name = std::move(name);
  p.globs = std::move(globs);
  p.extends = std::move(extends);
  return p;
}

// Wraps Analyzer::create. On failure it records a non-fatal test failure carrying the error text
// and returns nullptr, so callers must ASSERT_TRUE on the result before they use it.
std::shared_ptr<const Analyzer> build(Config config) {
  auto analyzer = Analyzer::create(std::move(config));
  if (!analyzer) {
    ADD_FAILURE() << "construction failed: " << analyzer.error().to_string();
    return nullptr;
  }
  return analyzer.value();
}

// Takes the glob parser's own error text for a glob, so the expected analyzer message quotes
// whatever the parser says instead of hard-coding that wording. If the glob unexpectedly parses,
// the test fails here and an empty string comes back, so the message comparison fails as well.
std::string glob_error(const std::string& glob) {
  auto parsed = match::Glob::parse(glob);
  EXPECT_FALSE(parsed.ok()) << glob;
  return parsed.ok() ? std::string() : parsed.error();
}

// The compiled-in configuration yields all five phrase matchers, 48 template patterns and a single
// profile, "default". No profile globs come with it, so every path falls back to that profile.
TEST(AnalyzerConstruction, CompiledInConfigurationBuildsEverything) {
  auto analyzer = build(Config::default_value());
  ASSERT_TRUE(analyzer);
  EXPECT_TRUE(analyzer->puffery_matcher());
  EXPECT_TRUE(analyzer->buzzword_matcher());
  EXPECT_TRUE(analyzer->weasel_matcher());
  EXPECT_TRUE(analyzer->transition_matcher());
  EXPECT_TRUE(analyzer->marketing_matcher());
  EXPECT_EQ(analyzer->template_ids().size(), 48u);
  ASSERT_EQ(analyzer->compiled_profiles().size(), 1u);
  EXPECT_EQ(analyzer->compiled_profiles().begin()->first, "default");
  EXPECT_TRUE(analyzer->profile_globs().empty());
  EXPECT_EQ(analyzer->default_profile(), "default");
  // The settings stay; the entries of the lists live on in what was built from them alone.
  const Config defaults = Config::default_value();
  const Config& kept = analyzer->config();
  EXPECT_EQ(kept.heading_style, defaults.heading_style);
  EXPECT_EQ(kept.quote_style, defaults.quote_style);
  EXPECT_EQ(kept.limits, defaults.limits);
  EXPECT_EQ(kept.scores, defaults.scores);
  EXPECT_EQ(kept.repo_rules.large_json_limit_kb, defaults.repo_rules.large_json_limit_kb);
  EXPECT_EQ(kept.profile_defaults.max_sentence_length, defaults.profile_defaults.max_sentence_length);
  EXPECT_TRUE(kept.puffery.ban.empty());
  EXPECT_TRUE(kept.profile_defaults.broad_terms.empty());
  EXPECT_TRUE(kept.repo_rules.ignore_globs.empty());
}

// An emptied weasel list gives no weasel matcher while the other lists keep theirs. Templates are
// trimmed, blank ones are dropped and "(?i)" is prefixed, so the three entries give two ids.
// Whitelist phrases are lowercased but not trimmed: "  Padded  " becomes "  padded  ".
TEST(AnalyzerConstruction, ListsAndTemplatesAsConfigured) {
  Config config = Config::default_value();
  config.weasel.ban.clear();
  config.templates.ban = {"   ", "  \\bfoo\\b  ", "bar"};
  config.whitelist.allowed_phrases = {"  Padded  ", "LEVERAGE"};
  auto analyzer = build(std::move(config));
  ASSERT_TRUE(analyzer);
  EXPECT_FALSE(analyzer->weasel_matcher());
  EXPECT_TRUE(analyzer->puffery_matcher());
  ASSERT_EQ(analyzer->template_ids().size(), 2u);
  EXPECT_EQ(analyzer->pattern(analyzer->template_ids()[0]).source(), "(?i)\\bfoo\\b");
  EXPECT_EQ(analyzer->whitelist(), (std::vector<std::string>{"  padded  ", "leverage"}));
}

// `name` labels the case in the trace, and `change` edits a fresh default configuration.
// `expected` is a function so the message is computed when the case runs, for instance through
// glob_error.
struct FailureCase {
  const char* name;
  std::function<void(Config&)> change;
  std::function<std::string()> expected;
};

TEST(AnalyzerConstruction, FailuresNameWhatIsBroken) {
  // Offsets in template errors count from the start of the trimmed template text, without the
  // "(?i)" prefix. "(abc" is 4 bytes and fails at offset 4, its end, and 150 'a' plus "(" fails at
  // offset 151.
  const std::vector<FailureCase> cases = {
      {"unclosed template",
       [](Config& c) { c.templates.ban.push_back("  (abc  "); },
       [] { return std::string("invalid template regex `(abc`: missing closing parenthesis at offset 4"); }},
      {"template fails before any profile",
       [](Config& c) {
         // The template error is reported even though the profile also extends a missing name, so
         // templates are compiled and checked before profiles are resolved.
         c.templates.ban.push_back("(abc");
         c.profiles.push_back(profile("docs", {}, "missing"));
       },
       [] { return std::string("invalid template regex `(abc`: missing closing parenthesis at offset 4"); }},
      // A refused template is quoted once, cut as every quoted pattern is: its first 100 bytes.
      {"long template that does not compile",
       [](Config& c) { c.templates.ban.push_back(std::string(150, 'a') + "("); },
       [] { return "invalid template regex `" + std::string(100, 'a') + "`...: missing closing parenthesis at offset 151"; }},
      {"template longer than patterns may be",
       [](Config& c) { c.templates.ban.push_back("(?#" + std::string(MAX_PATTERN_BYTES - 3, 'c') + ")"); },
       [] {
         // The pattern is "(?#" plus MAX_PATTERN_BYTES-3 'c' plus ")", which is
         // MAX_PATTERN_BYTES+1 bytes, one over the limit. The quote keeps its first 100 bytes: 3
         // for "(?#" and 97 'c'.
         return "invalid template regex `(?#" + std::string(97, 'c') + "`...: pattern is too long: " +
                std::to_string(MAX_PATTERN_BYTES + 1) + " bytes, more than " + std::to_string(MAX_PATTERN_BYTES);
       }},
      {"template that expands past the state bound",
       [](Config& c) { c.templates.ban.push_back("x{" + std::to_string(MAX_PATTERN_STATES + 1) + "}"); },
       [] {
         // Repeating `x` one more time than the state bound fails on size, not length. The pattern
         // is short, so it is quoted whole, with no "..." after it.
         const std::string states = std::to_string(MAX_PATTERN_STATES);
         return "invalid template regex `x{" + std::to_string(MAX_PATTERN_STATES + 1) +
                "}`: pattern is too large: it expands to more than " + states + " states";
       }},
      {"extends a missing profile",
       [](Config& c) { c.profiles.push_back(profile("docs", {}, "missing")); },
       [] { return std::string("unknown profile `missing`"); }},
      {"extends with blanks around an existing name",
       [](Config& c) {
         // `extends` names are looked up exactly as written. " base " with its blanks does not
         // find "base", and the message quotes the blanks.
         c.profiles.push_back(profile("base"));
         c.profiles.push_back(profile("docs", {}, " base "));
       },
       [] { return std::string("unknown profile ` base `"); }},
      {"extends a profile with a blank name",
       [](Config& c) {
         // A profile whose name is all blanks is never registered, so extending that same blank
         // name fails as unknown rather than resolving to it.
         c.profiles.push_back(profile("  "));
         c.profiles.push_back(profile("docs", {}, "  "));
       },
       [] { return std::string("unknown profile `  `"); }},
      {"extends itself",
       [](Config& c) { c.profiles.push_back(profile("loop", {}, "loop")); },
       [] { return std::string("profile `loop` extends itself through a cycle"); }},
      {"two profiles extend each other",
       [](Config& c) {
         // With `a` and `b` extending each other, the cycle is reported against `a`, the first of
         // the two in configuration order.
         c.profiles.push_back(profile("a", {}, "b"));
         c.profiles.push_back(profile("b", {}, "a"));
       },
       [] { return std::string("profile `a` extends itself through a cycle"); }},
      {"cycle behind a valid link",
       [](Config& c) {
         // `top` only leads into the cycle without being on it, so the error names `a`, where the
         // loop starts, and not `top`.
         c.profiles.push_back(profile("top", {}, "a"));
         c.profiles.push_back(profile("a", {}, "b"));
         c.profiles.push_back(profile("b", {}, "a"));
       },
       [] { return std::string("profile `a` extends itself through a cycle"); }},
      {"banned heading does not compile",
       [](Config& c) {
         // A broken banned-heading pattern is reported as the regex error followed by the quoted
         // pattern, with no profile name and no "invalid template" prefix.
         auto p = profile("docs");
         p.rules.banned_headings = {"[abc"};
         c.profiles.push_back(p);
       },
       [] { return std::string("missing terminating ] for character class at offset 4 in pattern `[abc`"); }},
      {"broken pattern in profile_defaults fails the default profile",
       [](Config& c) { c.profile_defaults.forbidden_patterns = {"(x"}; },
       [] { return std::string("missing closing parenthesis at offset 2 in pattern `(x`"); }},
      {"unparsable glob in the third profile",
       [](Config& c) {
         // The first two profiles' globs parse. The error names both the failing glob and the
         // profile holding it, here the second glob of `third`.
         c.profiles.push_back(profile("first", {"a/*.md"}));
         c.profiles.push_back(profile("second", {"b/**"}));
         c.profiles.push_back(profile("third", {"ok/*.md", "docs/[abc"}));
       },
       [] { return "invalid glob `docs/[abc` in profile `third`: " + glob_error("docs/[abc"); }},
  };
  // Each case starts from a fresh default configuration, so no change carries over to the next
  // case.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Config config = Config::default_value();
    test.change(config);
    auto analyzer = Analyzer::create(std::move(config));
    ASSERT_FALSE(analyzer.ok());
    EXPECT_EQ(analyzer.error().to_string(), test.expected());
  }
}

// profile_defaults shape only the default profile. A profile with no `extends`, such as "plain",
// gets reader defaults for every rule that profile_defaults leaves unset: heading depth 3, 7
// bullet items, 1 exclamation, sentence length 28.
TEST(Profiles, ResolutionAlongExtends) {
  Config config = Config::default_value();
  config.profile_defaults.max_heading_depth = 5;
  config.profile_defaults.max_bullet_items = 9;
  config.profile_defaults.max_exclamations_per_paragraph = 4;
  config.profile_defaults.question_lead_limit = 4;
  config.profile_defaults.forbid_rhetorical_headings = false;
  config.profile_defaults.enable_triad_slop = false;
  config.profile_defaults.broad_terms = {"Solution"};
  config.profile_defaults.cadence_limit = std::nullopt;

  // Within this test, "plain" is the baseline that later profiles are compared against.
  config.profiles.push_back(profile("plain"));  // reader defaults for every rule

  auto keep = profile("keep");
  keep.rules.max_heading_depth = std::nullopt;  // written as null: keeps the base value
  keep.rules.forbid_rhetorical_headings = false;
  keep.rules.enable_triad_slop = false;
  // A cadence limit of 0 comes out as 1, while 0 duplicate sentences stays 0, as the checks on
  // "keep" below show.
  keep.rules.cadence_limit = 0;
  keep.rules.max_duplicate_sentences = 0;
  config.profiles.push_back(keep);

  auto base = profile("base");
  base.rules.broad_terms = {"Leverage"};
  base.rules.template_phrases = {"Base Phrase"};
  config.profiles.push_back(base);
  // The child appends its own broad terms and template phrases after the base's rather than
  // replacing them, and it inherits what it leaves unset.
  auto child = profile("child", {}, "base");
  child.rules.broad_terms = {"Synergy"};
  child.rules.template_phrases = {"Child Phrase"};
  child.rules.max_heading_depth = std::nullopt;
  child.rules.forbid_rhetorical_headings = false;
  config.profiles.push_back(child);
  config.profiles.push_back(profile("on-default", {}, "default"));

  auto analyzer = build(config);
  ASSERT_TRUE(analyzer);
  const auto& profiles = analyzer->compiled_profiles();
  ASSERT_EQ(profiles.size(), 6u);

  const CompiledProfile& def = profiles.at("default");
  EXPECT_EQ(def.max_heading_depth, 5u);
  EXPECT_FALSE(def.forbid_rhetorical_headings);
  // An unset cadence limit in profile_defaults resolves to 2 for the default profile, and broad
  // terms are stored lowercased.
  EXPECT_EQ(def.cadence_limit, 2u);
  EXPECT_EQ(def.strings(def.broad_terms), (StringList{"solution"}));

  const CompiledProfile& plain = profiles.at("plain");
  EXPECT_EQ(plain.name, "plain");
  EXPECT_EQ(plain.max_heading_depth, 3u);
  EXPECT_EQ(plain.max_bullet_items, 7u);
  EXPECT_EQ(plain.max_exclamations_per_paragraph, 1u);
  EXPECT_EQ(plain.question_lead_limit, 1u);
  EXPECT_TRUE(plain.forbid_rhetorical_headings);
  EXPECT_TRUE(plain.enable_triad_slop);
  EXPECT_EQ(plain.max_sentence_length, 28u);
  EXPECT_TRUE(plain.call_to_action_matcher);

  const CompiledProfile& kept = profiles.at("keep");
  EXPECT_EQ(kept.max_heading_depth, 5u);
  EXPECT_FALSE(kept.forbid_rhetorical_headings);
  EXPECT_EQ(kept.cadence_limit, 1u);
  EXPECT_EQ(kept.max_duplicate_sentences, 0u);

  const CompiledProfile& derived = profiles.at("child");
  EXPECT_EQ(derived.name, "child");
  // Lists accumulate in chain order: "solution" from profile_defaults, then the base's "leverage",
  // then the child's "synergy", each lowercased. Template phrases keep their case and gain the
  // "(?i)" prefix instead.
  EXPECT_EQ(derived.strings(derived.broad_terms), (StringList{"solution", "leverage", "synergy"}));
  ASSERT_EQ(derived.template_phrases.size(), 2u);
  EXPECT_EQ(analyzer->pattern(derived.template_phrases[0]).source(), "(?i)Base Phrase");
  EXPECT_EQ(analyzer->pattern(derived.template_phrases[1]).source(), "(?i)Child Phrase");
  EXPECT_EQ(derived.max_heading_depth, 3u);        // the base's reader default
  EXPECT_TRUE(derived.forbid_rhetorical_headings);  // on in the base stays on

  // A profile extending "default" resolves like one extending nothing. It matches "plain" in
  // heading depth, broad terms and rhetorical headings, not the default profile built from
  // profile_defaults.
  const CompiledProfile& on_default = profiles.at("on-default");
  EXPECT_EQ(on_default.max_heading_depth, plain.max_heading_depth);
  EXPECT_EQ(on_default.strings(on_default.broad_terms), plain.strings(plain.broad_terms));
  EXPECT_EQ(on_default.forbid_rhetorical_headings, plain.forbid_rhetorical_headings);
}

// A configured profile named "default" does not replace the compiled default's rules, yet its glob
// still routes matching paths to "default". Of two profiles named "twin", the later one's rules
// win, but both keep their globs in order. A blank-named profile is dropped along with its globs.
// A profile without globs is reachable only by name.
TEST(Profiles, ConfiguredDefaultAndDuplicateNames) {
  Config config = Config::default_value();
  auto fake_default = profile("default", {"special/*"});
  fake_default.rules.max_headings = 1;
  config.profiles.push_back(fake_default);
  auto first = profile("twin", {"one/*"});
  first.rules.max_headings = 10;
  config.profiles.push_back(first);
  auto second = profile("twin", {"two/*"});
  second.rules.max_headings = 20;
  config.profiles.push_back(second);
  config.profiles.push_back(profile("   ", {"blank/*"}));
  config.profiles.push_back(profile("named-only"));

  auto analyzer = build(config);
  ASSERT_TRUE(analyzer);
  // The three profiles are "default", "twin" and "named-only". The blank-named profile is not
  // among them.
  EXPECT_EQ(analyzer->compiled_profiles().size(), 3u);
  EXPECT_FALSE(analyzer->compiled_profiles().at("default").max_headings);
  EXPECT_EQ(analyzer->compiled_profiles().at("twin").max_headings, 20u);

  ASSERT_EQ(analyzer->profile_globs().size(), 3u);
  EXPECT_EQ(analyzer->profile_globs()[1].first, "twin");
  EXPECT_EQ(analyzer->profile_globs()[2].first, "twin");
  EXPECT_EQ(analyzer->profile_for_path("special/x.md"), "default");
  EXPECT_EQ(analyzer->profile_for_path("one/x.md"), "twin");
  EXPECT_EQ(analyzer->profile_for_path("two/x.md"), "twin");
  EXPECT_EQ(analyzer->profile_for_path("blank/x.md"), "default");
  EXPECT_TRUE(analyzer->analyze_with_profile("text", "named-only").ok());
}

TEST(Profiles, PathSelectionTakesTheFirstMatchingProfile) {
  Config config = Config::default_value();
  config.profiles.push_back(profile("docs", {"docs/*.md"}));
  config.profiles.push_back(profile("api", {"docs/api/**"}));
  auto analyzer = build(config);
  ASSERT_TRUE(analyzer);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"docs/api/x.md", "docs"},  // a single * crosses directories
      {"docs/api/x.txt", "api"},
      {"docs/readme.md", "docs"},
      {"Docs/readme.md", "default"},  // case-sensitive
      {"other/x.md", "default"},
      {"", "default"},
  };
  // Globs are tried in configuration order and the first match wins. A path matched by none,
  // including the empty path, goes to "default".
  for (const auto& [path, expected] : cases) EXPECT_EQ(analyzer->profile_for_path(path), expected) << path;
}

TEST(Profiles, AnalysisEntryPoints) {
  Config config = Config::default_value();
  config.profiles.push_back(profile("Docs"));
  auto analyzer = build(config);
  ASSERT_TRUE(analyzer);

  // Profile names match exactly. Case differences, a leading blank or an unknown name each fail
  // with the name quoted as given, while plain analyze always reports under "default".
  auto named = analyzer->analyze_with_profile("Some text.", "Docs");
  ASSERT_TRUE(named.ok());
  EXPECT_EQ(named->profile_name, "Docs");

  for (const char* name : {"docs", "DOCS", " Docs", "missing"}) {
    auto report = analyzer->analyze_with_profile("Some text.", name);
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error().to_string(), "unknown profile `" + std::string(name) + "`");
  }
  EXPECT_EQ(analyzer->analyze("Some text.").profile_name, "default");
}

// A profile compiled by another analyzer has its pattern ids looked up in the table it was
// compiled against, not in the analyzer's own (where they name other patterns, or none): its
// patterns report as under its own analyzer. The analyzer's templates, in its own table, are
// left out.
TEST(Profiles, ProfileOfAnotherAnalyzerRunsItsOwnPatterns) {
  Config small = Config::default_value();
  small.templates.ban.clear();
  small.profile_defaults.forbidden_patterns = {"alpha"};
  Config large = small;
  large.profile_defaults.forbidden_patterns.clear();
  // Each `wordN|\.` also matches a literal period, so the text's full stop satisfies all 40
  // required patterns. They exist to push the large analyzer's later pattern ids past the small
  // analyzer's table, which the ASSERT_GE below checks.
  for (int i = 0; i < 40; ++i) large.profile_defaults.required_patterns.push_back("word" + std::to_string(i) + "|\\.");
  large.profile_defaults.forbidden_patterns = {"\\bzebra\\b"};
  large.profile_defaults.template_phrases = {"\\bsimply\\b"};
  auto owner = build(large);
  auto other = build(small);
  ASSERT_TRUE(owner && other);
  const CompiledProfile& foreign = owner->compiled_profiles().at("default");
  ASSERT_GE(foreign.forbidden_patterns.at(0), other->pattern_count());

  const std::string text = "# Title\n\nA zebra and alpha, simply.\n";
  const AnalysisReport own = owner->analyze_document(text, foreign);
  const AnalysisReport borrowed = other->analyze_document(text, foreign);
  EXPECT_EQ(borrowed.findings, own.findings);
  std::vector<std::string> messages;
  for (const Finding& f : borrowed.findings) messages.push_back(f.message(text));
  // "alpha" is the small analyzer's own forbidden pattern. It must not be reported, because the
  // foreign profile's ids are resolved in the owner's table, where that id means zebra.
  EXPECT_THAT(messages, ::testing::Contains("Forbidden pattern `(?i)\\bzebra\\b` detected."));
  EXPECT_THAT(messages, ::testing::Contains("Template phrasing detected: `simply`"));
  EXPECT_THAT(messages, ::testing::Not(::testing::Contains("Forbidden pattern `(?i)alpha` detected.")));
}

// One compiled pattern per distinct text, whichever lists and profiles name it; profiles with the
// same phrase lists, template list or broad terms share one matcher, prefilter and scanner.
TEST(SharedParts, EachDistinctPatternAndListIsBuiltOnce) {
  // Three distinct texts give three patterns. "zebra" is named by a template, a banned heading and
  // a forbidden pattern, "lion" by a forbidden and a required pattern, and "tiger" by a template
  // phrase. The call-to-action phrase does not add to the pattern table.
  Config config = Config::default_value();
  config.templates.ban = {"  zebra  "};                // compiled as "(?i)zebra", like the entries below
  config.profile_defaults.banned_headings = {"zebra"};
  config.profile_defaults.forbidden_patterns = {"zebra", "lion"};
  auto one = profile("one");
  one.rules.required_patterns = {"lion"};
  config.profiles.push_back(one);
  config.profiles.push_back(profile("two"));
  auto three = profile("three");
  three.rules.template_phrases = {"tiger"};
  three.rules.call_to_action_phrases = {"sign up today"};
  config.profiles.push_back(three);
  auto analyzer = build(config);
  ASSERT_TRUE(analyzer);

  ASSERT_EQ(analyzer->pattern_count(), 3u);  // zebra, lion, tiger
  // The template's id is the one the profiles' heading and forbidden lists hold, which proves the
  // trimmed template and the plain entries became one pattern.
  const PatternId zebra = analyzer->template_ids().at(0);
  EXPECT_EQ(analyzer->pattern(zebra).source(), "(?i)zebra");
  const auto& profiles = analyzer->compiled_profiles();
  const CompiledProfile& p1 = profiles.at("one");
  const CompiledProfile& p2 = profiles.at("two");
  const CompiledProfile& p3 = profiles.at("three");
  EXPECT_EQ(p1.banned_headings, (std::vector<PatternId>{zebra}));
  EXPECT_EQ(p2.forbidden_patterns.at(0), zebra);
  EXPECT_EQ(p1.required_patterns, (std::vector<PatternId>{p2.forbidden_patterns.at(1)}));  // lion

  // "one" and "two" have the same call-to-action list and share one matcher object, while "three"
  // adds a phrase and gets its own. Its confidence list is unchanged, so that matcher is still
  // shared.
  EXPECT_EQ(p1.call_to_action_matcher, p2.call_to_action_matcher);
  EXPECT_EQ(p1.confidence_matcher, p3.confidence_matcher);
  EXPECT_NE(p1.call_to_action_matcher, p3.call_to_action_matcher);
  EXPECT_NE(analyzer->template_prefilter(p1), nullptr);
  // All three profiles get the same template prefilter object, even though "three" adds a template
  // phrase of its own.
  EXPECT_EQ(analyzer->template_prefilter(p1), analyzer->template_prefilter(p2));
  EXPECT_EQ(analyzer->template_prefilter(p1), analyzer->template_prefilter(p3));
  EXPECT_EQ(analyzer->sentence_scanner(p1), analyzer->sentence_scanner(p3));
}

// A chain of 1,000 profiles, each extending the one before and adding one pattern, builds with
// one compiled pattern per entry; the last profile holds them all, in chain order, and matches
// with the first.
TEST(SharedParts, LongExtendsChainCompilesEachPatternOnce) {
  Config config = Config::default_value();
  config.templates.ban.clear();
  constexpr int kProfiles = 1000;
  for (int i = 0; i < kProfiles; ++i) {
    // p0 extends nothing, and every later pN extends p(N-1), so p999 sits at the end of a
    // 1,000-link chain.
    auto p = profile("p" + std::to_string(i), {}, i == 0 ? std::nullopt : std::optional("p" + std::to_string(i - 1)));
    // Each banned heading is anchored and compiled with "(?i)", so "# Topic 0" in the text matches
    // "^# topic 0$" despite the capital T.
    p.rules.banned_headings = {"^# topic " + std::to_string(i) + "$"};
    config.profiles.push_back(p);
  }
  auto analyzer = build(config);
  ASSERT_TRUE(analyzer);
  EXPECT_EQ(analyzer->pattern_count(), static_cast<std::size_t>(kProfiles));
  const CompiledProfile& last = analyzer->compiled_profiles().at("p999");
  ASSERT_EQ(last.banned_headings.size(), static_cast<std::size_t>(kProfiles));
  EXPECT_EQ(analyzer->pattern(last.banned_headings.front()).source(), "(?i)^# topic 0$");
  EXPECT_EQ(analyzer->pattern(last.banned_headings.back()).source(), "(?i)^# topic 999$");
  // p0's only banned-heading id is the same id that leads p999's list. Inherited patterns are
  // shared along the chain rather than recompiled.
  EXPECT_EQ(analyzer->compiled_profiles().at("p0").banned_headings, (std::vector<PatternId>{last.banned_headings.front()}));

  const std::string text = "# Topic 0\n\nText.\n";
  auto report = analyzer->analyze_with_profile(text, "p999");
  ASSERT_TRUE(report.ok());
  std::vector<std::string> banned;
  // Banned-heading findings are picked out by their message text. Of the 1,000 patterns, only the
  // topic 0 heading should be reported.
  for (const Finding& f : report->findings) {
    if (f.message(text).find("disallowed pattern") != std::string::npos) banned.push_back(f.message(text));
  }
  EXPECT_EQ(banned, (std::vector<std::string>{"Heading `# Topic 0` matches disallowed pattern `(?i)^# topic 0$`."}));
}

}  // namespace
}  // namespace quillmark
