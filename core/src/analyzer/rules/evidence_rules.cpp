#include "analyzer/rules/evidence_rules.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/analysis_context.hpp"
#include "analyzer/patterns.hpp"
#include "analyzer/positions.hpp"
#include "analyzer/rules/word_matches.hpp"
#include "text/utf8.hpp"

namespace quillmark::rules {

namespace {

const FindingWording CALL_TO_ACTION{"Call-to-action template detected: `", "`",
                                    "Use a direct statement instead of marketing CTA.", std::nullopt};
const FindingWording CONFIDENCE_CLAIM{"Confidence claim `", "` detected without evidence.",
                                      "Provide a source or remove the claim.", std::nullopt};
const FindingWording NUMERIC_CONFIDENCE{"Numeric confidence `", "` detected without supporting context.",
                                        "Explain the statistic or remove it.", std::nullopt};

// A finding that quotes its phrase, which is also its snippet.
void report_phrase(AnalysisContext& context, Category category, const match::PhraseMatch& m, std::string_view phrase,
                   const FindingWording& wording) {
  const TextRange range = context.range_of(phrase);
  context.report(category, Severity::Warning, m.start, m.end, fixed_wording(wording), range, range);
}

// True when the sentence that holds `offset` cites a source. Text outside every sentence is
// not tested and counts as citing nothing.
bool in_citing_sentence(AnalysisContext& context, std::size_t offset) {
  const std::optional<std::size_t> sentence = containing_sentence(context.sentences, offset);
  return sentence && context.sentence_has_citation(*sentence);
}

// Whether the sentence of a percentage gives it a citation or says what it measures. The
// percentages come in text order, so the answer for the sentence of the previous one is kept.
class PercentSentenceTest {
 public:
  explicit PercentSentenceTest(AnalysisContext& context) : context_(context) {}

  bool excuses(std::size_t offset) {
    const std::optional<std::size_t> sentence = containing_sentence(context_.sentences, offset);
    if (!sentence) return false;
    if (sentence != last_sentence_) {
      last_sentence_ = sentence;
      const Sentence& s = context_.sentences[*sentence];
      last_answer_ = context_.sentence_has_citation(*sentence) ||
                     percent_context_regex().is_match(context_.subject.substr(s.start, s.text.size()));
    }
    return last_answer_;
  }

 private:
  AnalysisContext& context_;
  std::optional<std::size_t> last_sentence_;
  bool last_answer_ = false;
};

}  // namespace

void check_calls_to_action(AnalysisContext& context) {
  const auto& matcher = context.profile.call_to_action_matcher;
  if (!matcher) return;
  for_each_word_match(context, *matcher, Category::CallToAction,
                          [&](const match::PhraseMatch& m, std::string_view phrase) {
                            report_phrase(context, Category::CallToAction, m, phrase, CALL_TO_ACTION);
                          });
}

void check_confidence_claims(AnalysisContext& context) {
  const auto& matcher = context.profile.confidence_matcher;
  if (!matcher) return;
  // The phrase matches do not overlap, so no two of them share a start: none of them can be at
  // an offset this step has already reported.
  for_each_word_match(context, *matcher, Category::Confidence,
                          [&](const match::PhraseMatch& m, std::string_view phrase) {
                            if (in_citing_sentence(context, m.start)) return;
                            report_phrase(context, Category::Confidence, m, phrase, CONFIDENCE_CLAIM);
                          });
}

void check_numeric_confidence(AnalysisContext& context) {
  if (!context.profile.numeric_confidence) return;

  // Offsets already reported as confidence claims (only pushed findings count: one dropped for
  // its ignored line leaves its offset free). The percentages are not overlapping matches, so
  // none of them can repeat an offset this step reports itself.
  std::vector<std::size_t> reported_starts;
  for (const Finding& finding : context.findings()) {
    if (finding.category == Category::Confidence) reported_starts.push_back(finding.start);
  }
  std::sort(reported_starts.begin(), reported_starts.end());

  PercentSentenceTest sentence_test(context);
  const std::string_view doc = context.text;
  for_each_percentage(context.subject, [&](const regex::Match& m) {
    if (context.suppression.is_suppressed(m.start, Category::Confidence)) return true;
    if (std::binary_search(reported_starts.begin(), reported_starts.end(), m.start)) return true;
    if (sentence_test.excuses(m.start)) return true;
    const TextRange percentage = context.range_of(text::trim(doc.substr(m.start, m.end - m.start)));
    context.report(Category::Confidence, Severity::Warning, m.start, m.end, fixed_wording(NUMERIC_CONFIDENCE),
                   percentage, percentage);
    return true;
  });
}

}  // namespace quillmark::rules
