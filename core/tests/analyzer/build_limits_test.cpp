// The bounds on what a configuration may make an analyzer build: a configuration at a bound
// builds, one beyond it fails with the SetupError that names the bound.
#include "analyzer/build_limits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "analyzer/rules/sentence_scan.hpp"
#include "config/config.hpp"
#include "match/phrase_matcher.hpp"
#include "regex/regex.hpp"

namespace quillmark {
namespace {

Config without_patterns() {
  Config config = Config::default_value();
  config.templates.ban.clear();
  ProfileRules& d = config.profile_defaults;
  for (StringList* list : {&d.banned_headings, &d.template_phrases, &d.required_patterns, &d.forbidden_patterns}) {
    list->clear();
  }
  return config;
}

ProfileConfig profile(std::string name, std::optional<std::string> extends = std::nullopt) {
  ProfileConfig p;
  p.name = std::move(name);
  p.extends = std::move(extends);
  return p;
}

// A chain p0 <- p1 <- ... <- p{count-1}; p0's rules are set by `first`.
template <typename First>
void add_chain(Config& config, int count, First first) {
  ProfileConfig p0 = profile("p0");
  first(p0.rules);
  config.profiles.push_back(p0);
  for (int i = 1; i < count; ++i) {
    config.profiles.push_back(profile("p" + std::to_string(i), "p" + std::to_string(i - 1)));
  }
}

StringList numbered(const std::string& stem, std::size_t count) {
  StringList out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(stem + std::to_string(i));
  return out;
}

std::string failure(Config config) {
  auto analyzer = Analyzer::create(std::move(config));
  return analyzer ? std::string("built") : analyzer.error().to_string();
}

// Distinct texts count, wherever they stand; a text named again, in any list, does not.
TEST(BuildLimits, DistinctPatterns) {
  Config config = without_patterns();
  config.templates.ban = numbered("w", MAX_CONFIGURED_PATTERNS - 1);
  config.profile_defaults.banned_headings = numbered("w", 100);  // the same texts as templates
  config.profile_defaults.banned_headings.push_back("last");
  auto analyzer = Analyzer::create(config);
  ASSERT_TRUE(analyzer.ok()) << analyzer.error().to_string();
  EXPECT_EQ(analyzer.value()->pattern_count(), MAX_CONFIGURED_PATTERNS);

  Config one_more_in_a_profile = config;
  ProfileConfig p = profile("docs");
  p.rules.forbidden_patterns = {"w0", "new"};
  one_more_in_a_profile.profiles.push_back(p);
  EXPECT_EQ(failure(one_more_in_a_profile), too_many_patterns().to_string());

  Config one_more_template = config;
  one_more_template.templates.ban.push_back("new");
  EXPECT_EQ(failure(one_more_template), too_many_patterns().to_string());
  EXPECT_NE(too_many_patterns().to_string().find(std::to_string(MAX_CONFIGURED_PATTERNS)), std::string::npos);
}

// A pattern as long as allowed builds; one byte more fails, quoting the start of the pattern,
// so no finding carries a longer one.
TEST(BuildLimits, PatternLength) {
  Config config = without_patterns();
  config.profile_defaults.forbidden_patterns = {"(?#" + std::string(MAX_PATTERN_BYTES - 4, 'c') + ")"};
  EXPECT_EQ(failure(config), "built");
  config.profile_defaults.forbidden_patterns = {"(?#" + std::string(MAX_PATTERN_BYTES - 3, 'c') + ")"};
  EXPECT_EQ(failure(config), "pattern `(?#" + std::string(97, 'c') + "`... is too long: " +
                                 std::to_string(MAX_PATTERN_BYTES + 1) + " bytes, more than " +
                                 std::to_string(MAX_PATTERN_BYTES));
}

// Character classes that the engine decides are prepared when the pattern is compiled, so they
// are counted over the distinct patterns: at the bound the configuration builds, past it not.
TEST(BuildLimits, CharacterClasses) {
  constexpr std::size_t kPerPattern = 40;
  auto patterns = [&](std::size_t classes) {
    StringList out;
    char item[24];
    for (std::size_t n = 0; n < classes; n += kPerPattern) {
      std::string pattern;
      for (std::size_t i = n; i < std::min(classes, n + kPerPattern); ++i) {
        std::snprintf(item, sizeof item, "[^\\x{%zX}]", 0x10000 + i);
        pattern += item;
      }
      out.push_back(pattern);
    }
    return out;
  };
  Config config = without_patterns();
  config.profile_defaults.forbidden_patterns = patterns(MAX_CONFIGURED_ENGINE_TESTS);
  EXPECT_EQ(failure(config), "built");
  config.profile_defaults.forbidden_patterns = patterns(MAX_CONFIGURED_ENGINE_TESTS + 1);
  EXPECT_EQ(failure(config), too_many_engine_tests().to_string());
}

// Instructions of the linear-time matchers' programs count over the distinct patterns: at the
// bound the configuration builds, one instruction past it not.
TEST(BuildLimits, MatcherInstructions) {
  auto instructions = [](const std::string& written) {
    auto compiled = regex::Regex::compile_configured(written, MAX_PATTERN_STATES, MAX_PATTERN_BYTES);
    EXPECT_TRUE(compiled) << written;
    return compiled ? compiled->linear_instructions() : 0;
  };
  const std::size_t around = instructions("q{100}") - 100;  // what a pattern holds besides its copies
  auto pattern = [&](std::size_t i, std::size_t size) {
    return "q{" + std::to_string(size - around) + "}(?#" + std::to_string(i) + ")";
  };
  constexpr std::size_t kPatterns = 125;
  constexpr std::size_t kEach = MAX_CONFIGURED_INSTRUCTIONS / kPatterns;
  static_assert(kEach * kPatterns == MAX_CONFIGURED_INSTRUCTIONS);
  ASSERT_EQ(instructions(pattern(0, kEach + 1)), kEach + 1);

  Config config = without_patterns();
  for (std::size_t i = 0; i < kPatterns; ++i) config.profile_defaults.forbidden_patterns.push_back(pattern(i, kEach));
  EXPECT_EQ(failure(config), "built");
  config.profile_defaults.forbidden_patterns.back() = pattern(kPatterns - 1, kEach + 1);
  EXPECT_EQ(failure(config), too_many_instructions().to_string());
}

// Compiled code counts over the distinct patterns, the code of their character classes included
// (each class is compiled for the engine, which decides it): the patterns whose code stays
// within the bound build, and the one that takes it past is refused. A class of caseless ranges
// compiles to some 29 KB (a part for every run of other cases) from under 512 bytes written.
TEST(BuildLimits, CompiledCode) {
  auto pattern = [](std::size_t i) {
    std::string written = "[";
    for (int r = 0; r < 97; ++r) written += "\u01C4-\u03AA";
    const auto c = static_cast<char32_t>(0x10000 + i);  // a character of its own: distinct classes
    written += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    return written + "]";
  };
  // The patterns as the pool compiles them, kept so that the builds below share their classes.
  std::vector<regex::Regex> compiled;
  std::uint64_t bytes = 0;
  while (true) {
    auto next = regex::Regex::compile_configured(pattern(compiled.size()), MAX_PATTERN_STATES, MAX_PATTERN_BYTES);
    ASSERT_TRUE(next) << next.error().message;
    ASSERT_GT(next->compiled_size(), 20'000u);  // the premise: nearly all of it the class's code
    if (bytes + next->compiled_size() > MAX_COMPILED_PATTERN_BYTES) break;
    bytes += next->compiled_size();
    compiled.push_back(std::move(next.value()));
  }
  ASSERT_GT(bytes, MAX_COMPILED_PATTERN_BYTES - 30'000);

  Config config = without_patterns();
  for (std::size_t i = 0; i < compiled.size(); ++i) config.profile_defaults.forbidden_patterns.push_back(pattern(i));
  EXPECT_EQ(failure(config), "built");
  config.profile_defaults.forbidden_patterns.push_back(pattern(compiled.size()));
  EXPECT_EQ(failure(config), too_much_compiled_code().to_string());
}

// Every profile runs every template, so repeated entries of `templates` count too; blank ones,
// which are skipped, do not.
TEST(BuildLimits, TemplateEntries) {
  Config config = without_patterns();
  config.templates.ban.assign(MAX_TEMPLATES, "same");
  config.templates.ban.push_back("   ");
  EXPECT_EQ(failure(config), "built");
  config.templates.ban.push_back("same");
  EXPECT_EQ(failure(config), too_many_templates().to_string());
}

// Every entry of `profiles` counts, and every glob of them, before anything is built.
TEST(BuildLimits, ProfilesAndGlobs) {
  Config config = without_patterns();
  config.profiles.assign(MAX_PROFILES, profile(" "));  // blank names: counted, never built
  config.profiles.front().globs = numbered("dir", MAX_GLOBS);
  EXPECT_EQ(failure(config), "built");

  Config one_more_profile = config;
  one_more_profile.profiles.push_back(profile("docs"));
  EXPECT_EQ(failure(one_more_profile), too_many_profiles().to_string());

  Config one_more_glob = config;
  one_more_glob.profiles.back().globs = {"docs/**"};
  EXPECT_EQ(failure(one_more_glob), too_many_globs().to_string());
}

// Each profile of a chain holds every entry it inherits: a short chain over a long list goes
// beyond the bound on resolved entries, one over a long entry beyond the bound on their bytes.
TEST(BuildLimits, EntriesInheritedAlongExtends) {
  constexpr std::size_t kEntries = 100'000;
  const int within = static_cast<int>(MAX_RESOLVED_ENTRIES / kEntries) - 2;
  Config config = without_patterns();
  add_chain(config, within, [&](ProfileRules& rules) { rules.required_headings = numbered("h", kEntries); });
  EXPECT_EQ(failure(config), "built");
  Config longer = without_patterns();
  add_chain(longer, within + 3, [&](ProfileRules& rules) { rules.required_headings = numbered("h", kEntries); });
  EXPECT_EQ(failure(longer), too_many_resolved_entries().to_string());

  constexpr std::size_t kBytes = 1 << 20;
  const int bytes_within = static_cast<int>(MAX_RESOLVED_BYTES / kBytes) - 2;
  auto long_entry = [](ProfileRules& rules) { rules.required_headings = {std::string(kBytes, 'h')}; };
  Config bytes = without_patterns();
  add_chain(bytes, bytes_within, long_entry);
  EXPECT_EQ(failure(bytes), "built");
  Config more_bytes = without_patterns();
  add_chain(more_bytes, bytes_within + 3, long_entry);
  EXPECT_EQ(failure(more_bytes), too_many_resolved_bytes().to_string());
}

// An entry repeated, in one list or along an extends chain, is held once: the profiles hold ids
// into one table of the distinct texts (the defaults' phrases and terms, and the few written
// here), the cadence starts each once, and config() keeps no copy of the lists.
TEST(BuildLimits, RepeatedEntriesAreHeldOnce) {
  constexpr std::size_t kEntries = 400'000;  // each, in each of four profiles: within the bound
  Config config = without_patterns();
  config.profile_defaults.required_headings.assign(kEntries, "Notes");
  config.profile_defaults.cadence_starts.assign(kEntries, "So");
  add_chain(config, 3, [](ProfileRules& rules) { rules.required_headings = {"Usage", "usage"}; });
  auto built = Analyzer::create(config);
  ASSERT_TRUE(built.ok()) << built.error().to_string();
  const Analyzer& analyzer = *built.value();
  const CompiledProfile& last = analyzer.compiled_profiles().at("p2");
  EXPECT_EQ(last.required_headings.size(), kEntries + 2);
  EXPECT_EQ(last.strings(last.cadence_starts), StringList{"so"});
  const std::size_t written = Config::default_value().profile_defaults.call_to_action_phrases.size() +
                              Config::default_value().profile_defaults.broad_terms.size() +
                              Config::default_value().profile_defaults.confidence_phrases.size() + 3;
  EXPECT_LE(last.texts->size(), written);
  EXPECT_TRUE(analyzer.config().profile_defaults.required_headings.empty());
}

// Profiles that share a phrase or broad-term list share what is built from it; a chain that
// adds one entry to a long list builds each of its lists anew.
TEST(BuildLimits, DistinctPhraseAndBroadTermLists) {
  constexpr std::size_t kEntries = MAX_DISTINCT_LIST_ENTRIES / 2 + 1;
  for (bool broad_terms : {false, true}) {
    SCOPED_TRACE(broad_terms ? "broad terms" : "phrases");
    auto list_of = [broad_terms](ProfileRules& rules) -> StringList& {
      return broad_terms ? rules.broad_terms : rules.call_to_action_phrases;
    };
    Config shared = without_patterns();
    add_chain(shared, 3, [&](ProfileRules& rules) { list_of(rules) = numbered("phrase ", kEntries); });
    EXPECT_EQ(failure(shared), "built");

    Config adding = shared;
    list_of(adding.profiles.back().rules) = {"one more"};
    EXPECT_EQ(failure(adding),
              too_many_distinct_list_entries(broad_terms ? "`broad_terms` lists" : "phrase lists").to_string());
  }
}

// Words of letters drawn from a fixed sequence, so that they share few prefixes: each adds some
// states to a matcher built from them.
StringList words(std::size_t count, int length) {
  StringList out;
  out.reserve(count);
  std::uint64_t state = 1;
  for (std::size_t i = 0; i < count; ++i) {
    std::string word;
    for (int k = 0; k < length; ++k) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      word += static_cast<char>('a' + (state >> 59) % 26);
    }
    out.push_back(word);
  }
  return out;
}

// The automata built from lists count their planned bytes together, whatever list they come
// from: a list whose automaton just fits beside the others builds, one word more fails before
// anything of it is built. Every phrase list and broad term is cleared but the one at test; the
// default profile's scanner of its empty broad-term list is counted too.
TEST(BuildLimits, ListAutomata) {
  struct Kind {
    const char* name;
    StringList* (*list)(Config&);
    std::size_t (*planned)(const StringList&);
    StringList words;  // more than fit
  };
  const Kind kinds[] = {
      {"puffery", [](Config& c) { return &c.puffery.ban; }, &match::PhraseMatcher::planned_bytes,
       words(12'000, 64)},
      {"confidence phrases", [](Config& c) { return &c.profile_defaults.confidence_phrases; },
       &match::PhraseMatcher::planned_bytes, words(12'000, 64)},
      {"broad terms", [](Config& c) { return &c.profile_defaults.broad_terms; },
       [](const StringList& terms) {
         return rules::SentenceScanner::planned_bytes(std::vector<std::string_view>(terms.begin(), terms.end()));
       },
       words(10'000, 400)},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    Config config = without_patterns();
    for (StringList* list : {&config.puffery.ban, &config.buzzwords.throttle, &config.weasel.ban,
                             &config.transitions.throttle, &config.marketing_cliches.ban,
                             &config.profile_defaults.call_to_action_phrases,
                             &config.profile_defaults.confidence_phrases, &config.profile_defaults.broad_terms}) {
      list->clear();
    }
    const std::uint64_t others = kind.list(config) == &config.profile_defaults.broad_terms
                                     ? 0
                                     : rules::SentenceScanner::planned_bytes(std::vector<std::string_view>());
    // The longest prefix of the words whose automaton fits: planned bytes grow with the words.
    const StringList& all = kind.words;
    std::size_t low = 0;
    std::size_t high = all.size();
    const auto fits = [&](std::size_t n) {
      return others + kind.planned(StringList(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n))) <=
             MAX_LIST_AUTOMATON_BYTES;
    };
    ASSERT_FALSE(fits(high));
    while (high - low > 1) {
      const std::size_t middle = (low + high) / 2;
      (fits(middle) ? low : high) = middle;
    }
    *kind.list(config) = StringList(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(low));
    EXPECT_EQ(failure(config), "built");
    kind.list(config)->push_back(all[low]);
    EXPECT_EQ(failure(config), list_automata_too_large().to_string());
  }
}

// Profiles with template lists of their own share the one template prefilter, each finding
// its own templates and the shared ones.
TEST(BuildLimits, ProfilesShareOneTemplatePrefilter) {
  constexpr std::size_t kTemplates = 5'000;
  constexpr std::size_t kProfiles = 50;
  Config config = without_patterns();
  config.templates.ban = numbered("\\bfiller", kTemplates);
  for (std::size_t i = 0; i < kProfiles; ++i) {
    ProfileConfig p = profile("p" + std::to_string(i));
    p.rules.template_phrases = {"\\bin this article " + std::to_string(i) + "\\b"};
    config.profiles.push_back(p);
  }
  auto built = Analyzer::create(config);
  ASSERT_TRUE(built.ok()) << built.error().to_string();
  const auto& analyzer = *built.value();
  const auto* shared = analyzer.template_prefilter(analyzer.compiled_profiles().at("default"));
  ASSERT_NE(shared, nullptr);
  for (std::size_t i = 0; i < kProfiles; ++i) {
    const std::string name = "p" + std::to_string(i);
    EXPECT_EQ(analyzer.template_prefilter(analyzer.compiled_profiles().at(name)), shared);
    const std::string text = "In this article " + std::to_string(i) + " we look. Filler7 too.";
    auto report = analyzer.analyze_with_profile(text, name);
    ASSERT_TRUE(report.ok());
    std::size_t templates = 0;
    for (const Finding& f : report->findings) templates += f.message(text).find("Template phrasing") != std::string::npos;
    EXPECT_EQ(templates, 2u) << name;
  }
}

}  // namespace
}  // namespace quillmark
