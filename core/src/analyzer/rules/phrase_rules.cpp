#include "analyzer/rules/phrase_rules.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "analyzer/analysis_context.hpp"
#include "analyzer/patterns.hpp"
#include "analyzer/positions.hpp"
#include "analyzer/rules/literal_prefilter.hpp"
#include "analyzer/rules/pattern_list.hpp"
#include "analyzer/rules/word_matches.hpp"
#include "text/utf8.hpp"

namespace quillmark::rules {

namespace {

constexpr std::size_t NO_SENTENCE = static_cast<std::size_t>(-1);

// The wording of a message that quotes the phrase: "<prefix>: `phrase`".
FindingWording phrase_wording(std::string_view prefix, std::optional<std::string_view> suggestion) {
  return FindingWording{std::string(prefix) + ": `", "`", suggestion, std::nullopt};
}

bool is_whitelisted(const AnalysisContext& context, std::string_view phrase) {
  return !context.analyzer.whitelist().empty() && context.analyzer.is_whitelisted(text::to_lower(phrase));
}

std::size_t sentence_index(const AnalysisContext& context, std::size_t offset) {
  return containing_sentence(context.sentences, offset).value_or(NO_SENTENCE);
}

// The steps every phrase-list match goes through before it is reported or collected: the
// suppression test for the rule's category, word boundaries and the whitelist. `accept` gets
// the match and its text trimmed of surrounding whitespace.
template <typename Accept>
void for_each_phrase(AnalysisContext& context, const match::PhraseMatcher& matcher, Category category,
                     Accept&& accept) {
  for_each_word_match(context, matcher, category, [&](const match::PhraseMatch& m, std::string_view phrase) {
    if (!is_whitelisted(context, phrase)) accept(m, phrase);
  });
}

struct PhraseRule {
  Category category;
  Severity severity;
  FindingWording wording;
};

const PhraseRule PUFFERY{Category::Puffery, Severity::Error,
                         phrase_wording("Puffery phrase detected", "Replace with a concrete fact.")};
const PhraseRule WEASEL{Category::Weasel, Severity::Warning,
                        phrase_wording("Vague attribution", "Name the specific source or remove.")};
const PhraseRule MARKETING{Category::Marketing, Severity::Error,
                           phrase_wording("Marketing cliché detected", "Swap for factual language.")};
const FindingWording TRANSITION = phrase_wording("Transitional filler detected", "Trim or replace with a simple connector.");
const FindingWording TEMPLATE = phrase_wording("Template phrasing detected", "Rewrite with direct language.");
const FindingWording EXAGGERATED_RANGE =
    phrase_wording("Exaggerated range detected", "List the specific items or tighten the range.");

// The index of a lower-case buzzword in BUZZWORD_REPLACEMENTS; its size when it is not there.
std::size_t buzzword_index(std::string_view lower_buzzword) {
  std::size_t i = 0;
  while (i < BUZZWORD_REPLACEMENTS.size() && BUZZWORD_REPLACEMENTS[i].first != lower_buzzword) ++i;
  return i;
}

// A buzzword's wording: with its replacement from BUZZWORD_REPLACEMENTS as the suggestion, or
// none.
Wording buzzword_wording(std::string_view phrase) {
  static const std::array<FindingWording, BUZZWORD_REPLACEMENTS.size() + 1> WORDINGS = [] {
    std::array<FindingWording, BUZZWORD_REPLACEMENTS.size() + 1> wordings;
    for (std::size_t i = 0; i < BUZZWORD_REPLACEMENTS.size(); ++i) {
      wordings[i] = phrase_wording("Buzzword detected", BUZZWORD_REPLACEMENTS[i].second);
    }
    wordings.back() = phrase_wording("Buzzword detected", std::nullopt);
    return wordings;
  }();
  return fixed_wording(WORDINGS[buzzword_index(text::to_lower(phrase))]);
}

// Reports every accepted match of one phrase list; the weasel rule also passes over matches in
// a sentence that cites a source.
void check_phrase_list(AnalysisContext& context, const std::optional<match::PhraseMatcher>& matcher,
                       const PhraseRule& rule, bool citation_test) {
  if (!matcher) return;
  for_each_phrase(context, *matcher, rule.category, [&](const match::PhraseMatch& m, std::string_view phrase) {
    if (citation_test) {
      const std::size_t sentence = sentence_index(context, m.start);
      if (sentence != NO_SENTENCE && context.sentence_has_citation(sentence)) return;
    }
    const TextRange range = context.range_of(phrase);
    context.report(rule.category, rule.severity, m.start, m.end, fixed_wording(rule.wording), range, range);
  });
}

struct PhraseHit {
  TextRange text;
  Wording wording;
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t sentence = NO_SENTENCE;
};

// Buzzwords and transitions: hits are grouped by sentence. A lone hit in a sentence with
// concrete detail is dropped; a group of two or more is a warning, a single hit a hint. Groups
// are emitted in sentence order, hits outside every sentence last, each group in match order.
template <typename WordingFor>
void check_grouped_phrases(AnalysisContext& context, const std::optional<match::PhraseMatcher>& matcher,
                           Category category, WordingFor&& wording_for) {
  if (!matcher) return;
  std::vector<PhraseHit> hits;
  for_each_phrase(context, *matcher, category, [&](const match::PhraseMatch& m, std::string_view phrase) {
    hits.push_back(PhraseHit{context.range_of(phrase), wording_for(phrase), m.start, m.end,
                             sentence_index(context, m.start)});
  });
  if (hits.empty()) return;

  // Matches come in text order and sentences are in text order, so the hits inside sentences
  // are already sorted by sentence; only the hits outside every sentence move to the end.
  std::stable_partition(hits.begin(), hits.end(), [](const PhraseHit& hit) { return hit.sentence != NO_SENTENCE; });

  for (std::size_t first = 0; first < hits.size();) {
    std::size_t last = first + 1;
    while (last < hits.size() && hits[last].sentence == hits[first].sentence) ++last;
    const std::size_t size = last - first;
    const std::size_t sentence = hits[first].sentence;
    const bool dropped = sentence != NO_SENTENCE && size == 1 && context.sentence_is_specific(sentence);
    if (!dropped) {
      const Severity severity = size == 1 ? Severity::Hint : Severity::Warning;
      for (std::size_t i = first; i < last; ++i) {
        PhraseHit& hit = hits[i];
        context.report(category, severity, hit.start, hit.end, std::move(hit.wording), hit.text, hit.text);
      }
    }
    first = last;
  }
}

}  // namespace

std::optional<std::string_view> buzzword_replacement(std::string_view lower_buzzword) {
  const std::size_t i = buzzword_index(lower_buzzword);
  if (i == BUZZWORD_REPLACEMENTS.size()) return std::nullopt;
  return BUZZWORD_REPLACEMENTS[i].second;
}

void check_puffery(AnalysisContext& context) {
  check_phrase_list(context, context.analyzer.puffery_matcher(), PUFFERY, false);
}

void check_weasel(AnalysisContext& context) {
  check_phrase_list(context, context.analyzer.weasel_matcher(), WEASEL, true);
}

void check_marketing(AnalysisContext& context) {
  check_phrase_list(context, context.analyzer.marketing_matcher(), MARKETING, false);
}

void check_buzzwords(AnalysisContext& context) {
  check_grouped_phrases(context, context.analyzer.buzzword_matcher(), Category::Buzzword, buzzword_wording);
}

void check_transitions(AnalysisContext& context) {
  check_grouped_phrases(context, context.analyzer.transition_matcher(), Category::Transition,
                        [](std::string_view) { return fixed_wording(TRANSITION); });
}

void check_templates(AnalysisContext& context) {
  const std::string_view doc = context.text;
  auto check_pattern = [&](PatternId id) {
    context.for_each_pattern_match(id, context.subject, [&](const regex::Match& m) {
      const std::string_view phrase = text::trim(doc.substr(m.start, m.end - m.start));
      if (is_whitelisted(context, phrase)) return true;
      const Category category =
          text::to_lower(phrase).find("not") != std::string::npos ? Category::NegativeParallel : Category::Template;
      if (context.suppression.is_suppressed(m.start, category)) return true;
      const TextRange range = context.range_of(phrase);
      return context.push_pattern_finding(
          id, context.finding_at(category, Severity::Error, m.start, m.end, fixed_wording(TEMPLATE), range, range));
    });
  };

  // The analyzer's templates, then the profile's. A pattern whose required literals do not
  // occur in the text cannot match, so it is not run.
  const std::vector<PatternId> patterns = context.analyzer.template_patterns(context.profile);
  std::vector<bool> may_match;
  if (const PatternPrefilter* prefilter = context.analyzer.template_prefilter(context.profile)) {
    may_match = prefilter->may_match(doc, patterns);
  } else {
    std::vector<std::string_view> sources;
    sources.reserve(patterns.size());
    for (PatternId id : patterns) sources.push_back(context.pattern(id).source());
    may_match = patterns_that_may_match(sources, doc);
  }
  PatternListSearch list(context);
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (may_match[i]) list.entry(patterns[i], [&] { check_pattern(patterns[i]); });
  }
}

void check_exaggerated_ranges(AnalysisContext& context) {
  const std::string_view doc = context.text;
  context.analyzer.exaggerated_range_regex().for_each_match(context.subject, [&](const regex::Match& m) {
    if (context.suppression.is_suppressed(m.start, Category::Weasel)) return true;
    const TextRange range = context.range_of(text::trim(doc.substr(m.start, m.end - m.start)));
    context.report(Category::Weasel, Severity::Warning, m.start, m.end, fixed_wording(EXAGGERATED_RANGE), range,
                   range);
    return true;
  });
}

}  // namespace quillmark::rules
