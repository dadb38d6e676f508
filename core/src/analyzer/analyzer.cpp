/*
 * Builds the shared analyzer from a configuration and runs analyses with it. create checks the
 * profile and glob counts, lowercases and sorts the whitelist, and builds a phrase matcher for
 * each top-level list and the template patterns, all charged to one CompiledPool. It then resolves
 * and compiles the default profile and each named profile, builds the profiles' glob sets, and
 * empties the list entries before moving everything into the new Analyzer. share_per_profile_parts
 * then adds one template prefilter and one sentence scanner for each distinct broad-term list. At
 * analysis time profile_for_path picks a profile by glob and caches the choice, and
 * analyze_after_byte_order_mark moves findings back onto the text with its mark.
 */
#include "analyzer/analyzer.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "analyzer/build_limits.hpp"
#include "analyzer/patterns.hpp"
#include "text/utf8.hpp"

namespace quillmark {

namespace {

// The matcher of one of the top-level phrase lists, its table counted in `pool` first.
Result<std::optional<match::PhraseMatcher>, SetupError> matcher_for(const StringList& phrases, CompiledPool& pool) {
  // An empty list gives no matcher rather than an empty one, and takes nothing from the pool.
  if (phrases.empty()) return std::optional<match::PhraseMatcher>();
  // The planned size is charged before building, so a list too large for the pool fails without
  // its matcher ever being built.
  if (!pool.take_automaton_bytes(match::PhraseMatcher::planned_bytes(phrases))) {
    return make_error(list_automata_too_large());
  }
  return std::optional<match::PhraseMatcher>(match::PhraseMatcher(phrases));
}

// For the analyzer's own fixed patterns: a failure here is not a configuration error, so it ends
// through fatal rather than a SetupError.
regex::Regex compile_fixed(std::string_view pattern) {
  auto compiled = regex::Regex::compile(pattern);
  if (!compiled) fatal("static regex");
  return std::move(compiled.value());
}

// Profiles with a blank name are skipped below: they enter neither the profile table nor the glob
// sets.
bool is_named(const ProfileConfig& profile) { return !text::is_blank(profile.name); }

// Compiles each non-blank template entry, trimmed, as "(?i)" + entry. A refused entry is quoted
// once, in the message's own words, followed by the reason.
Result<std::vector<PatternId>, SetupError> compile_templates(const StringList& entries, CompiledPool& pool) {
  std::vector<PatternId> out;
  for (const auto& entry : entries) {
    const std::string_view trimmed = text::trim(entry);
    if (trimmed.empty()) continue;
    // Checked before adding, so MAX_TEMPLATES non-blank entries pass and the next one fails; blank
    // entries never count.
    if (out.size() == MAX_TEMPLATES) return make_error(too_many_templates());
    const std::string written(trimmed);
    // The pool is asked before the entry is compiled; a refusal ends the whole list.
    if (!pool.admits(written)) return make_error(too_many_patterns());
    auto id = pool.pattern(written);
    if (!id) return make_error(SetupError("invalid template regex " + regex::quote_pattern(trimmed) + ": " + id.error().reason));
    // Checked after each accepted entry, so the first entry after which the pool reports a size
    // error ends the list.
    if (auto too_large = pool.size_error()) return make_error(std::move(*too_large));
    out.push_back(id.value());
  }
  return out;
}

// Swapping with an empty temporary hands over the entries and their storage, which the temporary
// frees at once.
void drop(StringList& list) { StringList().swap(list); }

// The entries of every list of the configuration: those the analyzer has built into its
// matchers, patterns, profiles, glob sets and whitelist live on there, and it reads none of the
// others (the repository tools' settings). config() keeps the rest, not a second copy of lists
// that may hold millions of entries between them.
void drop_list_entries(Config& config) {
  // Empties every list of a profile's rules, for the defaults and for each profile.
  auto drop_rules = [](ProfileRules& r) {
    for (StringList* list : {&r.required_headings, &r.banned_headings, &r.call_to_action_phrases, &r.template_phrases,
                             &r.cadence_starts, &r.broad_terms, &r.confidence_phrases, &r.required_patterns,
                             &r.forbidden_patterns}) {
      drop(*list);
    }
  };
  drop_rules(config.profile_defaults);
  for (ProfileConfig& profile : config.profiles) {
    drop_rules(profile.rules);
    drop(profile.globs);
  }
  RepoRules& repo = config.repo_rules;
  CommentPolicy& comments = config.comment_policy;
  OrganizeConfig& organize = config.organize_rules;
  // The top-level lists, whose entries now live in the matchers, whitelist and patterns, and the
  // repository tools' lists.
  for (StringList* list :
       {&config.whitelist.allowed_typos, &config.whitelist.allowed_phrases, &config.buzzwords.throttle,
        &config.transitions.throttle, &config.puffery.ban, &config.templates.ban, &config.weasel.ban,
        &config.marketing_cliches.ban, &repo.ignore_globs, &repo.slop_globs, &repo.banned_dirs,
        &repo.suspicious_filenames, &repo.large_json_globs, &repo.allow_large_json_globs, &comments.ignore_globs,
        &comments.allow_globs, &comments.keywords, &config.flow_rules.ignore_globs, &config.flow_rules.allowed_reasons,
        &organize.data_extensions, &organize.script_extensions, &organize.legacy_patterns,
        &organize.script_directories, &organize.data_directories, &organize.ignore_globs}) {
    drop(*list);
  }
}

// Parses each glob in order; the first one that fails ends the build, with the glob, the profile
// name and the parser's message.
Result<match::GlobSet, SetupError> build_glob_set(const ProfileConfig& profile) {
  std::vector<match::Glob> globs;
  globs.reserve(profile.globs.size());
  for (const auto& glob : profile.globs) {
    auto parsed = match::Glob::parse(glob);
    if (!parsed) {
      return make_error(
          SetupError("invalid glob `" + glob + "` in profile `" + profile.name + "`: " + parsed.error()));
    }
    globs.push_back(std::move(parsed.value()));
  }
  auto set = match::GlobSet::build(std::move(globs));
  if (!set) {
    return make_error(SetupError("failed to build the glob set of profile `" + profile.name + "`: " + set.error()));
  }
  return std::move(set.value());
}

}  // namespace

// Only the configuration and the two fixed patterns are set here; create fills the other members
// after construction.
Analyzer::Analyzer(Config config, regex::Regex rule_of_three, regex::Regex exaggerated_range)
    : config_(std::move(config)),
      rule_of_three_regex_(std::move(rule_of_three)),
      exaggerated_range_regex_(std::move(exaggerated_range)) {}

Result<std::shared_ptr<const Analyzer>, SetupError> Analyzer::create(Config config) {
  // These counts are checked before anything is compiled. Globs are summed over all profiles,
  // blank-named ones included.
  if (config.profiles.size() > MAX_PROFILES) return make_error(too_many_profiles());
  std::size_t globs = 0;
  for (const auto& profile : config.profiles) globs += profile.globs.size();
  if (globs > MAX_GLOBS) return make_error(too_many_globs());

  // Sorted once rather than kept in a tree: a whitelist may hold millions of phrases.
  std::vector<std::string> whitelist;
  whitelist.reserve(config.whitelist.allowed_phrases.size());
  // Lowered so that is_whitelisted can compare with lowered text; after sort and unique, "Deep
  // Dive" and "deep dive" become one entry.
  for (const auto& phrase : config.whitelist.allowed_phrases) whitelist.push_back(text::to_lower(phrase));
  std::sort(whitelist.begin(), whitelist.end());
  whitelist.erase(std::unique(whitelist.begin(), whitelist.end()), whitelist.end());
  // Gives back the capacity left over after erase removed the duplicates.
  whitelist.shrink_to_fit();

  // One pool is shared by the list matchers, the templates, every profile and the sentence
  // scanners, so their sizes are charged to the same allowance.
  CompiledPool pool;
  std::optional<match::PhraseMatcher> puffery, buzzwords, weasel, transitions, marketing;
  // Pairs each list with the optional that receives its matcher; the first list that fails ends
  // create.
  for (auto [phrases, matcher] :
       {std::pair{&config.puffery.ban, &puffery}, std::pair{&config.buzzwords.throttle, &buzzwords},
        std::pair{&config.weasel.ban, &weasel}, std::pair{&config.transitions.throttle, &transitions},
        std::pair{&config.marketing_cliches.ban, &marketing}}) {
    auto built = matcher_for(*phrases, pool);
    if (!built) return make_error(std::move(built.error()));
    *matcher = std::move(built.value());
  }

  auto templates = compile_templates(config.templates.ban, pool);
  if (!templates) return make_error(std::move(templates.error()));

  regex::Regex rule_of_three = compile_fixed(RULE_OF_THREE_PATTERN);
  regex::Regex exaggerated_range = compile_fixed(EXAGGERATED_RANGE_PATTERN);

  // Profiles: the table keeps the last entry of each name; names are resolved in the order in
  // which they first appear in the configuration, so a broken profile is reported the same way
  // on every run.
  ProfileTable table;
  std::vector<std::string> table_order;
  for (const auto& profile : config.profiles) {
    if (!is_named(profile)) continue;
    // .second is true only for a name not seen before, so table_order keeps first appearances
    // while the table keeps the last entry: profiles a, b, a give the order a, b and the third
    // entry for a.
    if (table.insert_or_assign(profile.name, &profile).second) table_order.push_back(profile.name);
  }

  std::map<std::string, CompiledProfile, std::less<>> compiled;
  ResolutionCache cache;
  auto compile_named = [&](const std::string& name) -> Status<SetupError> {
    auto resolved = resolve_profile(name, table, cache, config);
    if (!resolved) return make_error(std::move(resolved.error()));
    auto profile = CompiledProfile::compile(std::move(resolved.value()), pool, cache.texts);
    if (!profile) return make_error(std::move(profile.error()));
    compiled.insert_or_assign(name, std::move(profile.value()));
    return {};
  };
  // "default" is compiled first whether or not it is configured; if the configuration names a
  // profile "default", the loop compiles it again and insert_or_assign keeps the second result.
  if (auto status = compile_named("default"); !status) return make_error(std::move(status.error()));
  for (const auto& name : table_order) {
    if (auto status = compile_named(name); !status) return make_error(std::move(status.error()));
  }
  // The compiled profiles keep the texts; the resolution's copies go now.
  cache.profiles.clear();
  // Any profile compiled after this point would have to resolve without these cached copies.
  cache.defaults.reset();

  std::vector<std::pair<std::string, match::GlobSet>> profile_globs;
  for (const auto& profile : config.profiles) {
    // Glob sets follow the configuration's order, one for each entry with globs, so a repeated
    // name can get two sets and profile_for_path tries them in this order.
    if (!is_named(profile) || profile.globs.empty()) continue;
    auto set = build_glob_set(profile);
    if (!set) return make_error(std::move(set.error()));
    profile_globs.emplace_back(profile.name, std::move(set.value()));
  }

  // Must follow every step above that reads the lists; the emptied configuration is then moved
  // into the analyzer.
  drop_list_entries(config);
  std::shared_ptr<Analyzer> analyzer(new Analyzer(std::move(config), std::move(rule_of_three), std::move(exaggerated_range)));
  analyzer->puffery_matcher_ = std::move(puffery);
  analyzer->buzzword_matcher_ = std::move(buzzwords);
  analyzer->weasel_matcher_ = std::move(weasel);
  analyzer->transition_matcher_ = std::move(transitions);
  analyzer->marketing_matcher_ = std::move(marketing);
  // template_patterns and template_prefilter compare a profile's table pointer with this one.
  analyzer->patterns_ = pool.patterns();
  analyzer->template_ids_ = std::move(templates.value());
  analyzer->profile_globs_ = std::move(profile_globs);
  analyzer->default_profile_ = "default";
  analyzer->whitelist_ = std::move(whitelist);
  analyzer->compiled_profiles_ = std::move(compiled);
  // Runs only after patterns_, template_ids_ and compiled_profiles_ are set, since it reads all
  // three; on failure the half-built analyzer is released with the returned error.
  if (auto shared = analyzer->share_per_profile_parts(pool); !shared) return make_error(std::move(shared.error()));
  return std::shared_ptr<const Analyzer>(std::move(analyzer));
}

Status<SetupError> Analyzer::share_per_profile_parts(CompiledPool& pool) {
  // One template prefilter serves every profile: it reads each distinct pattern that some
  // profile runs as a template once, in the slot of its id. Profiles with the same broad terms
  // share one scanner: most profiles differ from the defaults in a few settings only.
  std::vector<std::string_view> template_sources(patterns_->size());
  for (const PatternId id : template_ids_) template_sources[id] = pattern(id).source();
  // Keyed by the broad-term ids, so profiles with equal lists get the same scanner.
  std::map<TextIds, std::shared_ptr<const rules::SentenceScanner>> scanners;
  std::size_t scanned_terms = 0;
  for (const auto& [name, profile] : compiled_profiles_) {
    for (const PatternId id : profile.template_phrases) template_sources[id] = pattern(id).source();
    auto& scanner = scanners[profile.broad_terms];
    if (!scanner) {
      // Only a new scanner's terms are counted, so a list shared by several profiles counts once
      // against MAX_DISTINCT_LIST_ENTRIES.
      scanned_terms += profile.broad_terms.size();
      if (scanned_terms > MAX_DISTINCT_LIST_ENTRIES) return make_error(too_many_distinct_list_entries("`broad_terms` lists"));
      // The scanner views the terms in the profiles' text table, which the analyzer keeps.
      const std::vector<std::string_view> terms = profile.views(profile.broad_terms);
      if (!pool.take_automaton_bytes(rules::SentenceScanner::planned_bytes(terms))) {
        return make_error(list_automata_too_large());
      }
      scanner = std::make_shared<const rules::SentenceScanner>(terms);
    }
    // Keyed by the profile's address, so sentence_scanner finds scanners only for the objects in
    // compiled_profiles_; any other profile gets nullptr.
    sentence_scanners_.emplace(&profile, scanner);
  }
  // Built last, once every profile's template ids have filled their slots.
  template_prefilter_ = std::make_shared<const rules::PatternPrefilter>(template_sources);
  return {};
}

bool Analyzer::is_whitelisted(std::string_view lower) const {
  // The whitelist is sorted and lowercased, so the caller must pass lowercase text; std::less<>
  // compares the view with the strings without building a string.
  return std::binary_search(whitelist_.begin(), whitelist_.end(), lower, std::less<>());
}

std::vector<PatternId> Analyzer::template_patterns(const CompiledProfile& profile) const {
  std::vector<PatternId> patterns;
  patterns.reserve(template_ids_.size() + profile.template_phrases.size());
  // The analyzer's own templates are added only when the profile uses the analyzer's table,
  // because their ids index that table.
  if (profile.patterns == patterns_) patterns.insert(patterns.end(), template_ids_.begin(), template_ids_.end());
  patterns.insert(patterns.end(), profile.template_phrases.begin(), profile.template_phrases.end());
  return patterns;
}

const rules::PatternPrefilter* Analyzer::template_prefilter(const CompiledProfile& profile) const {
  // Likewise, the prefilter's slots follow the analyzer's table, so other profiles get none.
  return profile.patterns == patterns_ ? template_prefilter_.get() : nullptr;
}

const rules::SentenceScanner* Analyzer::sentence_scanner(const CompiledProfile& profile) const {
  const auto found = sentence_scanners_.find(&profile);
  return found == sentence_scanners_.end() ? nullptr : found->second.get();
}

const std::string& Analyzer::profile_for_path(std::string_view path) const {
  // Without profile globs every path gets the default, and the cache is never touched.
  if (profile_globs_.empty()) return default_profile_;
  // Earlier choices are cached by path, so a path that comes again skips glob matching.
  if (const std::string* known = profile_choices_.find(path)) return *known;
  const std::string* chosen = &default_profile_;
  for (const auto& [name, globs] : profile_globs_) {
    // The first set, in configuration order, that matches and whose name has a compiled profile
    // wins; a match for a name with no compiled profile is passed over.
    if (globs.is_match(path) && compiled_profiles_.count(name) != 0) {
      chosen = &name;
      break;
    }
  }
  // The choice is cached even when it is the default.
  profile_choices_.insert(path, *chosen);
  return *chosen;
}

Result<AnalysisReport, SetupError> Analyzer::analyze_with_profile(std::string_view text,
                                                                  std::string_view profile) const {
  auto found = compiled_profiles_.find(profile);
  if (found == compiled_profiles_.end()) {
    return make_error(SetupError("unknown profile `" + std::string(profile) + "`"));
  }
  return analyze_after_byte_order_mark(text, found->second);
}

AnalysisReport Analyzer::analyze(std::string_view text) const {
  auto found = compiled_profiles_.find(default_profile_);
  // create compiles "default" before any other profile, so a missing entry ends the program
  // through fatal rather than as a result.
  if (found == compiled_profiles_.end()) fatal("default profile missing");
  return analyze_after_byte_order_mark(text, found->second);
}

AnalysisReport Analyzer::analyze_after_byte_order_mark(std::string_view text, const CompiledProfile& profile) const {
  const std::string_view prose = text::without_byte_order_mark(text);
  AnalysisReport report = analyze_document(prose, profile);
  // The length of the removed mark: with a three-byte mark, a finding at 0..5 in the prose becomes
  // 3..8 in the text.
  const std::size_t mark = text.size() - prose.size();
  for (Finding& finding : report.findings) {
    // All six offsets are shifted the same way, so every range stays in step with the text as
    // passed in.
    for (std::size_t* offset : {&finding.start, &finding.end, &finding.quoted.start, &finding.quoted.end,
                                &finding.snippet_range.start, &finding.snippet_range.end}) {
      *offset += mark;
    }
  }
  return report;
}

}  // namespace quillmark
