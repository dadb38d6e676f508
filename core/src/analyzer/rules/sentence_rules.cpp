#include "analyzer/rules/sentence_rules.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "analyzer/analysis_context.hpp"
#include "analyzer/patterns.hpp"
#include "analyzer/positions.hpp"
#include "analyzer/sentences.hpp"
#include "text/utf8.hpp"

namespace quillmark::rules {

namespace {

// Reports a finding that covers a whole sentence, positioned at its first character.
void report_sentence(AnalysisContext& context, const Sentence& sentence, Category category, Severity severity,
                     std::string message, std::string_view suggestion) {
  context.report(category, severity, sentence.start, sentence.start + sentence.text.size(), std::move(message),
                 sentence.text, std::string(suggestion));
}

bool is_suppressed(const AnalysisContext& context, const Sentence& sentence, Category category) {
  return context.suppression.is_suppressed(sentence.start, category);
}

// Non-overlapping occurrences of `needle` in `haystack`, left to right.
std::uint64_t count_occurrences(std::string_view haystack, std::string_view needle) {
  std::uint64_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at)) {
    ++count;
    at += needle.size();
  }
  return count;
}

// Maximal runs of non-whitespace characters.
std::uint64_t count_tokens(std::string_view s) {
  std::uint64_t tokens = 0;
  bool in_token = false;
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::decode(s, i);
    i += d.len;
    const bool space = text::is_white_space(d.cp);
    if (!space && !in_token) ++tokens;
    in_token = !space;
  }
  return tokens;
}

bool has_alphabetic(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::decode(s, i);
    if (text::is_alphabetic(d.cp)) return true;
    i += d.len;
  }
  return false;
}

bool starts_with_any_of(std::string_view s, std::string_view marks) {
  return !s.empty() && marks.find(s.front()) != std::string_view::npos;
}

// Whether `term` occurs in `lower` with word boundaries on both sides. After an occurrence that
// fails the boundary test the search resumes at the next character, never inside one.
bool contains_bounded(std::string_view lower, std::string_view term) {
  for (std::size_t at = lower.find(term); at != std::string_view::npos; at = lower.find(term, at)) {
    if (phrase_boundary_ok(lower, at, at + term.size())) return true;
    at += text::decode(lower, at).len;
  }
  return false;
}

// The first broad term, in list order, that occurs in the lower-cased sentence on word
// boundaries; the entry as the profile holds it.
const std::string* first_broad_term(const StringList& terms, std::string_view lower) {
  for (const std::string& entry : terms) {
    const std::string_view term = text::trim(entry);
    if (!term.empty() && contains_bounded(lower, term)) return &entry;
  }
  return nullptr;
}

// Alphanumeric characters kept (ASCII capitals lowered, every other character as written),
// each run of whitespace made one space, everything else dropped; then trimmed.
std::string normalize_for_repetition(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool last_was_space = false;
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::decode(s, i);
    if (text::is_alphanumeric(d.cp)) {
      if (d.cp >= U'A' && d.cp <= U'Z') {
        out.push_back(static_cast<char>(d.cp - U'A' + U'a'));
      } else {
        out.append(s.substr(i, d.len));
      }
      last_was_space = false;
    } else if (text::is_white_space(d.cp)) {
      if (!last_was_space) out.push_back(' ');
      last_was_space = true;
    }
    i += d.len;
  }
  // Only the single spaces appended above can stand at either end.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  if (!out.empty() && out.front() == ' ') out.erase(0, 1);
  return out;
}

// The text up to its first whitespace character.
std::string_view first_word(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::decode(s, i);
    if (text::is_white_space(d.cp)) return s.substr(0, i);
    i += d.len;
  }
  return s;
}

// Normalised sentences this short are too common to count as repetition.
constexpr std::size_t MAX_UNCOUNTED_NORMALIZED_BYTES = 11;

}  // namespace

std::string_view trim_non_alphanumeric(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const text::Decoded d = text::decode(s, begin);
    if (text::is_alphanumeric(d.cp)) break;
    begin += d.len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const text::Decoded d = text::decode_before(s, end);
    if (text::is_alphanumeric(d.cp)) break;
    end -= d.len;
  }
  return s.substr(begin, end - begin);
}

void check_connectors(AnalysisContext& context) {
  const std::uint64_t limit = context.analyzer.config().limits.connectors_per_sentence;
  for (const Sentence& sentence : context.sentences) {
    if (is_suppressed(context, sentence, Category::ConnectorGlut)) continue;
    const std::string lower = text::to_lower(sentence.text);
    std::uint64_t connectors = 0;
    for (const std::string_view connector : CONNECTORS) connectors += count_occurrences(lower, connector);
    if (connectors <= limit) continue;
    report_sentence(context, sentence, Category::ConnectorGlut, Severity::Warning,
                    "Sentence uses " + std::to_string(connectors) + " connectors; limit is " + std::to_string(limit) +
                        ".",
                    "Split the sentence or drop extra connectors.");
  }
}

void check_sentence_length(AnalysisContext& context) {
  if (!context.profile.max_sentence_length) return;
  const std::uint64_t limit = *context.profile.max_sentence_length;
  for (const Sentence& sentence : context.sentences) {
    if (is_suppressed(context, sentence, Category::SentenceLength)) continue;
    const std::uint64_t words = count_tokens(sentence.text);
    if (words <= limit) continue;
    report_sentence(context, sentence, Category::SentenceLength, Severity::Hint,
                    "Sentence length " + std::to_string(words) + " exceeds limit of " + std::to_string(limit) +
                        " words.",
                    "Split into shorter sentences.");
  }
}

void check_question_lead(AnalysisContext& context) {
  if (!context.profile.question_lead_limit) return;
  const std::uint64_t limit = *context.profile.question_lead_limit;
  // The opening run of questions: headings, list items, one-byte sentences and suppressed
  // sentences are passed over; the first other sentence that is not a question ends the run.
  std::uint64_t questions = 0;
  const Sentence* first_question = nullptr;
  for (const Sentence& sentence : context.sentences) {
    const std::string_view text = sentence.text;
    if (is_suppressed(context, sentence, Category::Tone) || starts_with_any_of(text, "#-*") || text.size() == 1) {
      continue;
    }
    if (text.back() != '?') break;
    ++questions;
    if (first_question == nullptr) first_question = &sentence;
  }
  if (questions <= limit) return;
  report_sentence(context, *first_question, Category::Tone, Severity::Hint,
                  "Intro uses " + std::to_string(questions) + " consecutive questions; limit is " +
                      std::to_string(limit) + ".",
                  "Replace question lead with a concise statement.");
}

void check_mid_sentence_questions(AnalysisContext& context) {
  const std::string_view doc = context.text;
  question_regex().for_each_match(context.subject, [&](const regex::Match& m) {
    if (context.suppression.is_suppressed(m.start, Category::Tone)) return true;
    const std::optional<std::size_t> sentence = containing_sentence(context.sentences, m.start);
    std::string snippet = sentence ? context.sentences[*sentence].text
                                   : std::string(text::trim(doc.substr(m.start, m.end - m.start)));
    context.report(Category::Tone, Severity::Hint, m.start, m.end, "Mid-sentence question detected.",
                   std::move(snippet), std::string("Rewrite as a statement or split into two sentences."));
    return true;
  });
}

void check_cadence(AnalysisContext& context) {
  const StringList& starts = context.profile.cadence_starts;
  const std::uint64_t limit = context.profile.cadence_limit;
  if (starts.empty() || limit == 0) return;
  const std::unordered_set<std::string_view> openings(starts.begin(), starts.end());

  std::optional<std::string> previous;
  std::uint64_t run = 0;
  auto reset = [&] {
    previous.reset();
    run = 0;
  };
  for (const Sentence& sentence : context.sentences) {
    // A suppressed sentence neither breaks nor extends the run.
    if (is_suppressed(context, sentence, Category::Cadence)) continue;
    const std::string_view t = text::trim_start(sentence.text);
    if (t.empty() || starts_with_any_of(t, "#*-")) {
      reset();
      continue;
    }
    const std::string_view first = first_word(t);
    if (first.empty()) {
      reset();
      continue;
    }
    const std::string_view opening = trim_non_alphanumeric(first);
    std::string key = text::to_lower(opening);
    if (openings.count(key) == 0) {
      reset();
      continue;
    }
    if (previous == key) {
      ++run;
    } else {
      previous = std::move(key);
      run = 1;
    }
    if (run <= limit) continue;
    report_sentence(context, sentence, Category::Cadence, Severity::Hint,
                    "Cadence repeats opening `" + std::string(opening) + "` more than " + std::to_string(limit) +
                        " times in a row.",
                    "Vary sentence openings to avoid monotony.");
  }
}

void check_broad_terms(AnalysisContext& context) {
  const StringList& terms = context.profile.broad_terms;
  if (terms.empty()) return;
  for (std::size_t index = 0; index < context.sentences.size(); ++index) {
    const Sentence& sentence = context.sentences[index];
    if (is_suppressed(context, sentence, Category::BroadTerm)) continue;
    const std::string lower = text::to_lower(sentence.text);
    if (lower.empty() || lower.front() == '#' || !has_alphabetic(lower)) continue;
    // The term search is cheap and rarely succeeds, so it runs before the specificity pattern;
    // both must pass, so the order does not change the result.
    const std::string* term = first_broad_term(terms, lower);
    if (term == nullptr || context.sentence_is_specific(index)) continue;
    report_sentence(context, sentence, Category::BroadTerm, Severity::Hint,
                    "Broad term `" + *term + "` detected without specifics.", "Replace with a concrete description.");
  }
}

void check_repetition(AnalysisContext& context) {
  const std::uint64_t limit = context.profile.max_duplicate_sentences;
  if (limit == 0) return;
  std::unordered_map<std::string, std::uint64_t> seen;
  for (const Sentence& sentence : context.sentences) {
    if (is_suppressed(context, sentence, Category::Repetition)) continue;
    std::string normalized = normalize_for_repetition(sentence.text);
    if (normalized.size() <= MAX_UNCOUNTED_NORMALIZED_BYTES) continue;
    // Counted before the finding is pushed: a copy on an ignored line still counts.
    if (++seen[std::move(normalized)] <= limit) continue;
    report_sentence(context, sentence, Category::Repetition, Severity::Warning, "Sentence repeats earlier phrasing.",
                    "Introduce new detail or remove duplicates.");
  }
}

}  // namespace quillmark::rules
