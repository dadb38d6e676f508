// Analyzer: the immutable rule engine built from a Config. It holds the phrase matchers, the
// compiled configured patterns (each distinct text once, shared by every list and profile that
// names it), the compiled profiles and the glob sets that choose a profile by path, and turns
// one document text into an AnalysisReport.
// Configured patterns are searched on counted budgets (regex/pattern_account.hpp): their findings are
// those of an unbounded search, and only when the patterns of an analysis go over the
// linear-time matcher's allowance (PatternWork, shared by all patterns, which their findings
// pay for too) do the patterns still searching stop; the report names them. The compiled-in templates without an unbounded repeat
// are searched on the backtracking engine, which does a bounded amount of work at each start
// for them, each search charged for the bytes it scans (see CompiledPool).
// Thread safety: immutable after create(); share it as std::shared_ptr<const Analyzer> and run
// any number of analyses on it at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyzer/compiled_pool.hpp"
#include "analyzer/finding.hpp"
#include "analyzer/profile.hpp"
#include "analyzer/profile_choice_cache.hpp"
#include "analyzer/rules/literal_prefilter.hpp"
#include "analyzer/rules/sentence_scan.hpp"
#include "config/config.hpp"
#include "error/setup_error.hpp"
#include "match/glob_set.hpp"
#include "match/phrase_matcher.hpp"
#include "regex/pattern_account.hpp"
#include "regex/regex.hpp"
#include "util/result.hpp"

namespace quillmark {

// The work the linear-time matcher may do in one analysis, over all configured patterns, in its
// own counted units (10 to 20 ns each, whatever the pattern): a base of some two seconds of
// matching, and about a microsecond for each byte of the text. Ordinary patterns cost from under
// one to about eight units a byte each, so this covers ten costly ones or scores of plain ones
// on documents of any size, and bounds the pattern matching of an edit of a 1 MB document to
// about four seconds, of a 5 MB one to about ten. The findings of the patterns are paid for from
// the same units, one for each byte a finding holds (held_bytes: a few hundred bytes each, some
// 5 ns a byte to report and publish), so what they hold is bounded too: at most about 223 MiB
// for a 1 MB document, 543 MiB for a 5 MB one.
inline constexpr std::uint64_t LINEAR_WORK_PER_ANALYSIS = 150'000'000;
inline constexpr std::uint64_t LINEAR_WORK_PER_BYTE = 80;

// How configured patterns are searched in one analysis: the allowance of the linear-time
// matcher shared by all of them is `base` + `per_byte` for each byte of the text.
struct PatternWork {
  std::uint64_t base = LINEAR_WORK_PER_ANALYSIS;
  std::uint64_t per_byte = LINEAR_WORK_PER_BYTE;
  std::uint64_t for_text(std::size_t bytes) const { return base + per_byte * static_cast<std::uint64_t>(bytes); }
};

class Analyzer {
 public:
  // Builds every matcher, pattern, profile and glob set, or fails with the
  // first SetupError.
  static Result<std::shared_ptr<const Analyzer>, SetupError> create(Config config);

  // Name of the profile for a path (relative, "/" separators): the first profile whose glob set
  // matches, else "default". The answer for a path is remembered, so asking again for the path
  // of a document being edited matches no glob.
  const std::string& profile_for_path(std::string_view path) const;

  // Analysis under a named profile; the error is "unknown profile `{}`". A byte order mark at
  // the start of the text is passed over (see analyze_after_byte_order_mark).
  Result<AnalysisReport, SetupError> analyze_with_profile(std::string_view text, std::string_view profile) const;
  // Analysis under the default profile, a byte order mark passed over likewise.
  AnalysisReport analyze(std::string_view text) const;

  const std::string& default_profile() const { return default_profile_; }
  // The configuration it was built from, without the entries of its lists: those the analyzer
  // reads live on in its matchers, patterns, profiles, glob sets and whitelist.
  const Config& config() const { return config_; }

  // Read by the rules.
  const std::optional<match::PhraseMatcher>& puffery_matcher() const { return puffery_matcher_; }
  const std::optional<match::PhraseMatcher>& buzzword_matcher() const { return buzzword_matcher_; }
  const std::optional<match::PhraseMatcher>& weasel_matcher() const { return weasel_matcher_; }
  const std::optional<match::PhraseMatcher>& transition_matcher() const { return transition_matcher_; }
  const std::optional<match::PhraseMatcher>& marketing_matcher() const { return marketing_matcher_; }
  // The configured patterns, compiled once each, by PatternId. A profile's ids are looked up in
  // the profile's own table (AnalysisContext::pattern), which is this one for the analyzer's
  // own profiles.
  const regex::Regex& pattern(PatternId id) const { return patterns_->at(id); }
  std::size_t pattern_count() const { return patterns_->size(); }
  // The templates of the configuration, in order.
  const std::vector<PatternId>& template_ids() const { return template_ids_; }
  const std::vector<std::pair<std::string, match::GlobSet>>& profile_globs() const { return profile_globs_; }
  // The whitelist's phrases, lower-cased, each once, in byte order.
  const std::vector<std::string>& whitelist() const { return whitelist_; }
  // Whether a lower-cased phrase is on the whitelist (a binary search).
  bool is_whitelisted(std::string_view lower) const;
  const regex::Regex& rule_of_three_regex() const { return rule_of_three_regex_; }
  const regex::Regex& exaggerated_range_regex() const { return exaggerated_range_regex_; }
  const std::map<std::string, CompiledProfile, std::less<>>& compiled_profiles() const { return compiled_profiles_; }
  // The template patterns run under a profile: the analyzer's, then the profile's. A profile
  // compiled by another analyzer indexes another table, so it runs its own templates only.
  std::vector<PatternId> template_patterns(const CompiledProfile& profile) const;
  // The prefilter of every template pattern of every profile, each in the slot of its
  // PatternId: may_match(text, template_patterns(profile)) tells which of a profile's templates
  // may match. nullptr for a profile whose ids index another analyzer's table.
  const rules::PatternPrefilter* template_prefilter(const CompiledProfile& profile) const;
  // The per-sentence scanner for a profile's broad terms, built once per distinct list; nullptr
  // for a profile that is not one of this analyzer's.
  const rules::SentenceScanner* sentence_scanner(const CompiledProfile& profile) const;

  // `Analyzer::analyze_document`: the analysis pass under one compiled profile.
  AnalysisReport analyze_document(std::string_view text, const CompiledProfile& profile) const;
  // The same with other figures for the configured patterns' work; without any, each search
  // has only the engine's per-search limits (for comparing results with and without budgets).
  AnalysisReport analyze_document(std::string_view text, const CompiledProfile& profile,
                                  const std::optional<PatternWork>& work) const;

 private:
  Analyzer(Config config, regex::Regex rule_of_three, regex::Regex exaggerated_range);
  // The pass over the text after a byte order mark at its start, which editors on Windows often
  // write: the rules see the document from its first visible character (so front matter, a
  // heading or a fence on the first line is recognised), lines and columns count as an editor
  // shows them, and the byte offsets of the findings are moved back into the whole text.
  AnalysisReport analyze_after_byte_order_mark(std::string_view text, const CompiledProfile& profile) const;
  // The template prefilter, and the sentence scanner of every compiled profile; fails beyond
  // MAX_DISTINCT_LIST_ENTRIES broad terms over the distinct lists, or when the scanners take
  // the automata counted in `pool` beyond MAX_LIST_AUTOMATON_BYTES.
  Status<SetupError> share_per_profile_parts(CompiledPool& pool);

  Config config_;
  std::optional<match::PhraseMatcher> puffery_matcher_;
  std::optional<match::PhraseMatcher> buzzword_matcher_;
  std::optional<match::PhraseMatcher> weasel_matcher_;
  std::optional<match::PhraseMatcher> transition_matcher_;
  std::optional<match::PhraseMatcher> marketing_matcher_;
  std::shared_ptr<const PatternTable> patterns_;
  std::vector<PatternId> template_ids_;
  std::vector<std::pair<std::string, match::GlobSet>> profile_globs_;
  std::string default_profile_ = "default";
  std::vector<std::string> whitelist_;
  regex::Regex rule_of_three_regex_;
  regex::Regex exaggerated_range_regex_;
  std::map<std::string, CompiledProfile, std::less<>> compiled_profiles_;
  std::shared_ptr<const rules::PatternPrefilter> template_prefilter_;
  // Keyed by the address of an entry of compiled_profiles_, whose nodes never move; profiles
  // with the same broad terms share one.
  std::map<const CompiledProfile*, std::shared_ptr<const rules::SentenceScanner>> sentence_scanners_;
  // profile_for_path's answers; its names point into profile_globs_ or at default_profile_.
  mutable ProfileChoiceCache profile_choices_;
};

}  // namespace quillmark
