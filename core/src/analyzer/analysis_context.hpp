// AnalysisContext: the working state of one analysis pass, shared by every rule: the text (with
// its UTF-8 checked once, for the regex searches), its line index, suppression map and
// sentences, the analyzer and profile in use, and the findings with their per-category counts.
// What several rules read of the text (phrase-list matches, paragraphs, per-sentence facts,
// sentence tests) is worked out once, on first use, and kept for the rest of the pass.
// Rules report through push_finding / report, which apply the ignored-line test and keep the
// counts in step with the findings. Configured patterns are searched through the context, which
// keeps each pattern's account (PatternAccount) for the pass, and their findings are pushed through
// push_pattern_finding, which charges what they hold to the same allowance.
// Thread safety: one context belongs to one pass on one thread; it is never shared.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "analyzer/category.hpp"
#include "analyzer/finding.hpp"
#include "analyzer/positions.hpp"
#include "analyzer/profile.hpp"
#include "analyzer/rules/sentence_scan.hpp"
#include "analyzer/sentences.hpp"
#include "analyzer/suppression.hpp"
#include "match/phrase_matcher.hpp"
#include "regex/regex.hpp"

namespace quillmark {

// Number of whitespace-separated tokens (Unicode White_Space) that hold at least one
// alphabetic character.
std::size_t count_words(std::string_view text);

class AnalysisContext {
 public:
  // Builds, in this order, the checked subject, the suppression map, the line index and the
  // sentence list.
  // `work`: how configured patterns are searched; none for the engine alone, uncounted.
  AnalysisContext(const Analyzer& analyzer, const CompiledProfile& profile, std::string_view text,
                  std::optional<PatternWork> work = PatternWork{});

  AnalysisContext(const AnalysisContext&) = delete;
  AnalysisContext& operator=(const AnalysisContext&) = delete;

  const Analyzer& analyzer;
  const CompiledProfile& profile;
  const std::string_view text;
  // The text for regex searches: run every search over it (or over pieces cut from it) rather
  // than over `text`, so the text's UTF-8 is not checked again by each search.
  const regex::Subject subject;
  const SuppressionMap suppression;
  const LineIndex lines;
  const std::vector<Sentence> sentences;

  // The common push: drops a finding whose line is ignored, else appends and counts it.
  void push_finding(Finding finding);

  // A finding placed at `start` (line and character column). `quoted`: the range of the text
  // that the message quotes between the wording's two parts (empty for none); `snippet`: the
  // range of the snippet, when the wording has none.
  Finding finding_at(Category category, Severity severity, std::size_t start, std::size_t end, Wording wording,
                     TextRange quoted, TextRange snippet) const;

  // push_finding(finding_at(...)).
  void report(Category category, Severity severity, std::size_t start, std::size_t end, Wording wording,
              TextRange quoted, TextRange snippet);

  // push_finding for a finding of configured pattern `id`, which the pattern pays for from the
  // allowance of the analysis, a unit for each byte it holds (held_bytes), so that what
  // patterns report is bounded like their searches. False when the allowance is spent: the
  // pattern is stopped, the finding is dropped and the caller ends the pattern's search. A
  // finding on an ignored line is dropped unpaid.
  bool push_pattern_finding(PatternId id, Finding finding);
  // The same payment for a finding that a configured list reports once for each entry (a
  // required heading that is missing), so that millions of entries cannot hold gigabytes of
  // findings: false, and the finding dropped, when the allowance is spent.
  bool push_paid_finding(Finding finding);

  // The range of `piece`, which must be a view into `text` (or empty).
  TextRange range_of(std::string_view piece) const;

  // Whether a pattern matches anywhere in sentence `index`; each (pattern, sentence) pair is
  // searched at most once per pass. Only the two sentence tests below use it.
  bool sentence_has_citation(std::size_t index);
  bool sentence_is_specific(std::size_t index);

  // Configured pattern `id` of the profile (in the table the profile was compiled against).
  const regex::Regex& pattern(PatternId id) const { return profile.patterns->at(id); }

  // Searches with configured pattern `id`, on its account for this pass. pattern_matches gives
  // none when the pattern was stopped, so the answer is unknown.
  std::optional<bool> pattern_matches(PatternId id, const regex::Subject& subject);
  void for_each_pattern_match(PatternId id, const regex::Subject& subject,
                              const std::function<bool(const regex::Match&)>& f);

  // Whether configured pattern `id` may still be searched in this pass: false once it is
  // stopped. Once the patterns' allowance is spent every search would stop its pattern at its
  // first unit, so the pattern is stopped here instead, and a loop over a list of patterns
  // passes over each remaining entry in one step rather than trying it on every unit.
  bool pattern_searchable(PatternId id);
  // Whether pattern `id` was stopped in this pass (never, without PatternWork).
  bool pattern_stopped(PatternId id);
  // The configured patterns' searches so far (pattern_matches and for_each_pattern_match
  // calls), and the units of the allowance they spent. Each search takes at least one unit,
  // unless the allowance is spent already and the search stops its pattern at once.
  std::uint64_t pattern_searches() const { return searches_; }
  std::uint64_t pattern_units_spent() const;

  // The findings kept so far, and a repeat of those kept at [from, to) for pattern `id`, in
  // their order: a pattern listed again reports what its first entry reported without searching
  // again. Each repeated finding is paid for as push_pattern_finding pays for a finding of the
  // pattern; when the allowance runs out the pattern is stopped there, as a search would stop it.
  std::size_t finding_count() const { return findings_.size(); }
  void repeat_findings(PatternId id, std::size_t from, std::size_t to);

  // The text's paragraphs (split_paragraphs), split on first use.
  const std::vector<Paragraph>& paragraphs();

  // What one pass over each sentence finds for the connector, broad-term and passive-voice
  // rules (rules/sentence_scan.hpp), scanned on first use.
  const std::vector<rules::SentenceFacts>& sentence_facts();

  // Every match of one of the phrase lists over the text, as matcher.find_all(text) gives them:
  // the analyzer's five lists and the profile's calls to action and confidence phrases. The
  // first call finds the matches of all the lists in one pass.
  const std::vector<match::PhraseMatch>& phrase_matches(const match::PhraseMatcher& matcher);

  const std::vector<Finding>& findings() const { return findings_; }

  // Ends the pass: the report with the findings, the profile name, the word count and the counts.
  AnalysisReport into_report() &&;

 private:
  regex::Subject sentence_subject(std::size_t index) const;
  bool cached_sentence_test(std::vector<std::int8_t>& cache, const regex::Regex& pattern, std::size_t index);

  std::optional<std::vector<Paragraph>> paragraphs_;
  std::optional<std::vector<rules::SentenceFacts>> sentence_facts_;
  std::vector<std::pair<const match::PhraseMatcher*, std::vector<match::PhraseMatch>>> phrase_matches_;
  bool phrase_lists_scanned_ = false;
  std::vector<Finding> findings_;
  std::array<std::size_t, CATEGORY_COUNT> counts_{};
  std::vector<std::int8_t> citation_cache_;     // per sentence: -1 unknown, 0 no, 1 yes
  std::vector<std::int8_t> specificity_cache_;  // per sentence: -1 unknown, 0 no, 1 yes
  regex::PatternAccount& account(PatternId id);

  std::optional<PatternWork> work_;
  // The wording of the last finding paid for (push_pattern_finding), kept alive so that its
  // address names it, and its part of held_bytes.
  Wording paid_wording_;
  std::uint64_t paid_wording_bytes_ = 0;
  regex::SearchWork shared_work_;
  std::uint64_t searches_ = 0;
  std::vector<regex::PatternAccount> accounts_;  // by PatternId, made on the first configured search
};

}  // namespace quillmark
