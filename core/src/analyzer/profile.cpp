/*
 * Turns named profiles into checked, compiled rule sets in two stages. resolve_profile walks a
 * profile's extends chain up to a known base (a cached profile, the "default" name, or a profile
 * without extends), then lays each profile's rules over that base going back down. It caches every
 * step in the ResolutionCache, bounded in total list entries and bytes. Lists hold ids of texts
 * interned in the cache's TextTable. CompiledProfile::compile then turns a resolved profile's
 * pattern lists into pool pattern ids and its phrase lists into matchers, and fills in defaults
 * for unset counts.
 */
#include "analyzer/profile.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "analyzer/build_limits.hpp"
#include "text/utf8.hpp"

namespace quillmark {

namespace {

const std::string DEFAULT_PROFILE_NAME = "default";

// Entries are lowered before interning, so these lists hold ids of lower-case text;
// is_cadence_start relies on this for cadence_starts.
void append_lower(TextIds& out, const StringList& entries, TextTable& texts) {
  out.reserve(out.size() + entries.size());
  for (const auto& entry : entries) out.push_back(texts.intern(text::to_lower(entry)));
}

void append_as_written(TextIds& out, const StringList& entries, TextTable& texts) {
  out.reserve(out.size() + entries.size());
  for (const auto& entry : entries) out.push_back(texts.intern(entry));
}

// Lays a profile's own rules over its base: set counts replace, lists append, true flags set.
void apply_rules(ResolvedProfile& profile, const ProfileRules& rules, TextTable& texts) {
  // Only a set value replaces; for example, a base max_headings of 5 stays 5 when the rules leave
  // it unset.
  auto take = [](std::optional<std::uint64_t>& into, const std::optional<std::uint64_t>& value) {
    if (value) into = value;
  };
  take(profile.max_headings, rules.max_headings);
  take(profile.max_sentence_length, rules.max_sentence_length);
  take(profile.max_duplicate_sentences, rules.max_duplicate_sentences);
  take(profile.cadence_limit, rules.cadence_limit);
  take(profile.max_heading_depth, rules.max_heading_depth);
  take(profile.max_bullet_items, rules.max_bullet_items);
  take(profile.max_exclamations_per_paragraph, rules.max_exclamations_per_paragraph);
  take(profile.question_lead_limit, rules.question_lead_limit);
  take(profile.min_sentences_per_section, rules.min_sentences_per_section);
  take(profile.min_code_blocks, rules.min_code_blocks);

  append_lower(profile.required_headings, rules.required_headings, texts);
  append_as_written(profile.banned_headings, rules.banned_headings, texts);
  append_as_written(profile.call_to_action_phrases, rules.call_to_action_phrases, texts);
  append_as_written(profile.template_phrases, rules.template_phrases, texts);
  append_lower(profile.cadence_starts, rules.cadence_starts, texts);
  append_lower(profile.broad_terms, rules.broad_terms, texts);
  append_as_written(profile.confidence_phrases, rules.confidence_phrases, texts);
  append_as_written(profile.required_patterns, rules.required_patterns, texts);
  append_as_written(profile.forbidden_patterns, rules.forbidden_patterns, texts);

  // A descendant can only turn a flag on: a false here never clears a base's true.
  if (rules.forbid_rhetorical_headings) profile.forbid_rhetorical_headings = true;
  if (rules.enable_triad_slop) profile.enable_triad_slop = true;
}

// The nine lists that store() measures; a list that is not named here is not counted against the
// bounds.
constexpr TextIds ResolvedProfile::*RESOLVED_LISTS[] = {
    &ResolvedProfile::required_headings,  &ResolvedProfile::banned_headings,    &ResolvedProfile::call_to_action_phrases,
    &ResolvedProfile::template_phrases,   &ResolvedProfile::cadence_starts,     &ResolvedProfile::broad_terms,
    &ResolvedProfile::confidence_phrases, &ResolvedProfile::required_patterns,  &ResolvedProfile::forbidden_patterns};

// Stores `profile` in the cache under `name` unless that takes the cached lists beyond their
// bounds: each profile copies every entry it inherits, so a long chain grows quadratically.
Status<SetupError> store(ResolutionCache& cache, const std::string& name, const ResolvedProfile& profile) {
  const TextTable& texts = *cache.texts;
  // The totals add up over every store into this cache, not per profile. They are checked after
  // adding, so the profile that crosses a bound is not stored and its error is returned.
  for (auto list : RESOLVED_LISTS) {
    cache.entries += (profile.*list).size();
    for (const TextId entry : profile.*list) cache.bytes += texts[entry].size();
  }
  if (cache.entries > MAX_RESOLVED_ENTRIES) return make_error(too_many_resolved_entries());
  if (cache.bytes > MAX_RESOLVED_BYTES) return make_error(too_many_resolved_bytes());
  cache.profiles.insert_or_assign(name, profile);
  return {};
}

// Compiles each entry as "(?i)" + entry; the first failure carries the reason with the pattern
// quoted.
Status<SetupError> compile_patterns(const TextIds& entries, const TextTable& texts, CompiledPool& pool,
                                    std::vector<PatternId>& out) {
  // The pool's admission check runs before each compile, and its size check after each success;
  // the first failure stops the list.
  out.reserve(entries.size());
  for (const TextId text : entries) {
    const std::string entry(texts[text]);
    if (!pool.admits(entry)) return make_error(too_many_patterns());
    auto id = pool.pattern(entry);
    if (!id) return make_error(SetupError(std::move(id.error().message)));
    if (auto too_large = pool.size_error()) return make_error(std::move(*too_large));
    out.push_back(id.value());
  }
  return {};
}

// The cadence rule asks only whether a text is among the starts: each id once, sorted, so that
// a lookup costs a binary search however long the list.
TextIds distinct(TextIds ids) {
  // For example, ids {7, 3, 7, 1} become {1, 3, 7}.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  ids.shrink_to_fit();
  return ids;
}

}  // namespace

ResolvedProfile ResolvedProfile::from_defaults(std::string name, const Config& config, TextTable& texts) {
  // Laid over an empty profile, the rules' counts, lists and flags are taken as they are.
  ResolvedProfile p;
  p.name = std::move(name);
  apply_rules(p, config.profile_defaults, texts);
  return p;
}

namespace {

// `profile_defaults` resolved, once for all profiles: a copy of its lists is a copy of ids.
ResolvedProfile defaults(ResolutionCache& cache, const Config& config) {
  // Built once per cache and returned by copy, because callers rename the copy and lay rules over
  // it.
  if (!cache.defaults) cache.defaults = ResolvedProfile::from_defaults(DEFAULT_PROFILE_NAME, config, *cache.texts);
  return *cache.defaults;
}

}  // namespace

Result<ResolvedProfile, SetupError> resolve_profile(std::string_view name, const ProfileTable& table,
                                                    ResolutionCache& cache, const Config& config) {
  // Walk up the extends chain until a profile whose base is known: one already resolved,
  // "default", or a profile without extends. Then resolve back down, caching each step.
  std::vector<const ProfileTable::value_type*> chain;
  std::set<std::string_view> on_chain;
  std::optional<ResolvedProfile> base;
  std::string_view current = name;
  // Example: for "c", where c extends b, b extends a, and a has no extends, the chain is [c, b, a]
  // with defaults as base. A later call for "b" stops at the cache.
  while (true) {
    if (auto cached = cache.profiles.find(current); cached != cache.profiles.end()) {
      base = cached->second;
      break;
    }
    // This check comes after the cache lookup, so a stored "default" is reused, and a table entry
    // named "default" is never consulted.
    if (current == DEFAULT_PROFILE_NAME) {
      base = defaults(cache, config);
      base->name = DEFAULT_PROFILE_NAME;
      if (auto stored = store(cache, DEFAULT_PROFILE_NAME, *base); !stored) return make_error(stored.error());
      break;
    }
    auto entry = table.find(current);
    if (entry == table.end()) return make_error(SetupError("unknown profile `" + std::string(current) + "`"));
    // on_chain keeps views of the table's keys, which stay valid for the whole walk. Revisiting a
    // key, as in a extends b extends a, is a cycle.
    if (!on_chain.insert(entry->first).second) {
      return make_error(SetupError("profile `" + entry->first + "` extends itself through a cycle"));
    }
    chain.push_back(&*entry);
    const auto& extends = entry->second->extends;
    // The defaults used as this base are not stored under "default"; only the "default" name
    // stores them.
    if (!extends) {
      base = defaults(cache, config);
      break;
    }
    current = *extends;
  }

  // Applied from the chain's top down, so a descendant's counts override its ancestors' counts and
  // its lists follow theirs.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const auto& [profile_name, profile] = **it;
    // Renamed at each step so that each cached profile carries its own name, not its base's.
    base->name = profile_name;
    apply_rules(*base, profile->rules, *cache.texts);
    if (auto stored = store(cache, profile_name, *base); !stored) return make_error(stored.error());
  }
  // base is always set here, since every break from the walk assigns it first.
  return std::move(*base);
}

Result<CompiledProfile, SetupError> CompiledProfile::compile(ResolvedProfile resolved, CompiledPool& pool,
                                                             std::shared_ptr<const TextTable> texts) {
  CompiledProfile c;
  // These four lists become pattern ids in the shared pool; the first failing entry ends the
  // compile with that error.
  for (auto [entries, ids] : {std::pair{&resolved.banned_headings, &c.banned_headings},
                              std::pair{&resolved.template_phrases, &c.template_phrases},
                              std::pair{&resolved.required_patterns, &c.required_patterns},
                              std::pair{&resolved.forbidden_patterns, &c.forbidden_patterns}}) {
    if (auto s = compile_patterns(*entries, *texts, pool, *ids); !s) return make_error(s.error());
  }

  // Taken after the four lists are compiled, so the snapshot includes their patterns.
  c.patterns = pool.patterns();
  for (auto [phrases, matcher] : {std::pair{&resolved.call_to_action_phrases, &c.call_to_action_matcher},
                                  std::pair{&resolved.confidence_phrases, &c.confidence_matcher}}) {
    auto built = pool.matcher(*phrases, *texts);
    if (!built) return make_error(std::move(built.error()));
    *matcher = std::move(built.value());
  }

  // When unset, the duplicate limit is 1 and the cadence limit is 2; a cadence limit of 0 is
  // raised to 1.
  c.max_duplicate_sentences = resolved.max_duplicate_sentences.value_or(1);
  c.cadence_limit = resolved.cadence_limit ? std::max<std::uint64_t>(*resolved.cadence_limit, 1) : 2;
  c.numeric_confidence = true;

  c.name = std::move(resolved.name);
  c.max_headings = resolved.max_headings;
  c.max_sentence_length = resolved.max_sentence_length;
  c.max_heading_depth = resolved.max_heading_depth;
  c.max_bullet_items = resolved.max_bullet_items;
  c.max_exclamations_per_paragraph = resolved.max_exclamations_per_paragraph;
  c.question_lead_limit = resolved.question_lead_limit;
  c.min_sentences_per_section = resolved.min_sentences_per_section;
  c.min_code_blocks = resolved.min_code_blocks;
  c.required_headings = std::move(resolved.required_headings);
  // Sorted and deduplicated so that is_cadence_start can binary-search it.
  c.cadence_starts = distinct(std::move(resolved.cadence_starts));
  c.broad_terms = std::move(resolved.broad_terms);
  c.texts = std::move(texts);
  c.forbid_rhetorical_headings = resolved.forbid_rhetorical_headings;
  c.enable_triad_slop = resolved.enable_triad_slop;
  return c;
}

// Copies each text, so the result does not depend on the table's lifetime.
StringList CompiledProfile::strings(const TextIds& ids) const {
  StringList out;
  out.reserve(ids.size());
  for (const TextId id : ids) out.emplace_back(text(id));
  return out;
}

// The views point into the shared TextTable and stay valid while `texts` is held.
std::vector<std::string_view> CompiledProfile::views(const TextIds& ids) const {
  std::vector<std::string_view> out;
  out.reserve(ids.size());
  for (const TextId id : ids) out.emplace_back(text(id));
  return out;
}

// An opening that was never interned has no id and so is not a start. The match is exact, so an
// opening with capitals misses the lowered starts.
bool CompiledProfile::is_cadence_start(std::string_view opening) const {
  const std::optional<TextId> id = texts->find(opening);
  return id && std::binary_search(cadence_starts.begin(), cadence_starts.end(), *id);
}

}  // namespace quillmark
