// Profiles: a named set of the 21 per-document rule settings. ResolvedProfile is a profile
// after `extends` and defaults; CompiledProfile is the form the rules read (patterns compiled,
// phrase matchers built). Built once per analyzer, immutable afterwards. The compiled patterns
// and matchers live in the analyzer's CompiledPool and the lists' texts in its TextTable, shared
// by every profile that names them, so a profile itself holds little: ids and shared matchers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/compiled_pool.hpp"
#include "analyzer/text_table.hpp"
#include "config/config.hpp"
#include "error/setup_error.hpp"
#include "match/phrase_matcher.hpp"
#include "regex/regex.hpp"
#include "util/result.hpp"

namespace quillmark {

// The nine lists hold ids into the resolution's TextTable.
struct ResolvedProfile {
  std::string name;
  std::optional<std::uint64_t> max_headings;
  std::optional<std::uint64_t> max_sentence_length;
  std::optional<std::uint64_t> max_duplicate_sentences;
  std::optional<std::uint64_t> cadence_limit;
  std::optional<std::uint64_t> max_heading_depth;
  std::optional<std::uint64_t> max_bullet_items;
  std::optional<std::uint64_t> max_exclamations_per_paragraph;
  std::optional<std::uint64_t> question_lead_limit;
  std::optional<std::uint64_t> min_sentences_per_section;
  std::optional<std::uint64_t> min_code_blocks;
  TextIds required_headings;  // lower case
  TextIds banned_headings;
  TextIds call_to_action_phrases;
  TextIds template_phrases;
  TextIds cadence_starts;  // lower case
  TextIds broad_terms;     // lower case
  TextIds confidence_phrases;
  TextIds required_patterns;
  TextIds forbidden_patterns;
  bool forbid_rhetorical_headings = false;
  bool enable_triad_slop = false;

  // `ResolvedProfile::from_defaults`: the settings of `profile_defaults` under `name`, their
  // texts added to `texts`.
  static ResolvedProfile from_defaults(std::string name, const Config& config, TextTable& texts);
};

struct CompiledProfile {
  std::string name;
  std::optional<std::uint64_t> max_headings;
  std::optional<std::uint64_t> max_sentence_length;
  std::optional<std::uint64_t> max_heading_depth;
  std::optional<std::uint64_t> max_bullet_items;
  std::optional<std::uint64_t> max_exclamations_per_paragraph;
  std::optional<std::uint64_t> question_lead_limit;
  std::optional<std::uint64_t> min_sentences_per_section;
  std::optional<std::uint64_t> min_code_blocks;
  // The table its PatternIds index: that of the pool it was compiled with.
  std::shared_ptr<const PatternTable> patterns;
  std::shared_ptr<const match::PhraseMatcher> call_to_action_matcher;  // null for no phrases
  std::shared_ptr<const match::PhraseMatcher> confidence_matcher;      // null for no phrases
  // The table the text lists index: that of the analyzer's resolution.
  std::shared_ptr<const TextTable> texts;
  TextIds required_headings;  // lower case, in list order
  std::vector<PatternId> banned_headings;
  std::vector<PatternId> template_phrases;
  TextIds cadence_starts;  // lower case, each text once, in id order (see is_cadence_start)
  TextIds broad_terms;     // lower case, in list order
  std::vector<PatternId> required_patterns;
  std::vector<PatternId> forbidden_patterns;
  std::uint64_t max_duplicate_sentences = 1;
  std::uint64_t cadence_limit = 2;
  bool numeric_confidence = true;
  bool forbid_rhetorical_headings = true;
  bool enable_triad_slop = true;

  // `CompiledProfile::compile`: every pattern as "(?i)" + entry and both matchers, taken from
  // (or added to) `pool`; `texts` is the table `resolved` indexes. The error carries the
  // engine's text only.
  static Result<CompiledProfile, SetupError> compile(ResolvedProfile resolved, CompiledPool& pool,
                                                     std::shared_ptr<const TextTable> texts);

  std::string_view text(TextId id) const { return (*texts)[id]; }
  // The texts of `ids`, in their order.
  StringList strings(const TextIds& ids) const;
  std::vector<std::string_view> views(const TextIds& ids) const;
  // Whether `opening` is one of cadence_starts.
  bool is_cadence_start(std::string_view opening) const;
};

// The configured profiles by name as written (a later entry of the same name replaces an
// earlier one), and the profiles resolved so far, with the texts of their lists. Both live only
// while an analyzer is built; the table points into the configuration.
using ProfileTable = std::map<std::string, const ProfileConfig*, std::less<>>;
struct ResolutionCache {
  std::shared_ptr<TextTable> texts = std::make_shared<TextTable>();
  std::map<std::string, ResolvedProfile, std::less<>> profiles;
  // `profile_defaults` resolved once, the base of every profile without `extends`.
  std::optional<ResolvedProfile> defaults;
  // The entries of the lists of every profile in `profiles`, and their bytes, together.
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
};

// Resolves `name` along its `extends` chain: "default" is `profile_defaults` itself; any other
// name must be in the table ("unknown profile `{}`"). A chain that comes back to a profile
// being resolved fails with "profile `{}` extends itself through a cycle". Every profile of the
// chain is stored in the cache. The walk is iterative, so a long chain cannot exhaust the stack.
// Resolution stops with an error as soon as the cached lists together would go beyond
// MAX_RESOLVED_ENTRIES or MAX_RESOLVED_BYTES, before they are copied.
Result<ResolvedProfile, SetupError> resolve_profile(std::string_view name, const ProfileTable& table,
                                                    ResolutionCache& cache, const Config& config);

}  // namespace quillmark
