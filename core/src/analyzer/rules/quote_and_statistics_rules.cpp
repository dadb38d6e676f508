#include "analyzer/rules/quote_and_statistics_rules.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "analyzer/analysis_context.hpp"
#include "analyzer/patterns.hpp"
#include "analyzer/rules/heading_rules.hpp"
#include "analyzer/rules/sentence_scan.hpp"
#include "text/utf8.hpp"
#include "util/result.hpp"

namespace quillmark::rules {

namespace {

// ---- Quote style -------------------------------------------------------------------------

// U+2018, U+2019, U+201C and U+201D are E2 80 98, E2 80 99, E2 80 9C and E2 80 9D in UTF-8.
constexpr unsigned char CURLY_LEAD = 0xE2;
constexpr std::size_t CURLY_LENGTH = 3;

bool is_curly_quote_at(std::string_view doc, std::size_t offset) {
  if (static_cast<unsigned char>(doc[offset + 1]) != 0x80) return false;
  const auto last = static_cast<unsigned char>(doc[offset + 2]);
  return last == 0x98 || last == 0x99 || last == 0x9C || last == 0x9D;
}

// ---- Words -------------------------------------------------------------------------------

// The words of a text (maximal runs of characters that are not Unicode white space), one at a
// time from the front.
class WordCursor {
 public:
  explicit WordCursor(std::string_view text) : text_(text) {}

  std::optional<std::string_view> next() {
    while (pos_ < text_.size() && white_space_at(pos_)) pos_ += char_length_at(pos_);
    if (pos_ == text_.size()) return std::nullopt;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !white_space_at(pos_)) pos_ += char_length_at(pos_);
    return text_.substr(start, pos_ - start);
  }

 private:
  bool white_space_at(std::size_t i) const {
    const auto byte = static_cast<unsigned char>(text_[i]);
    if (byte < 0x80) return text::is_ascii_white_space(byte);
    return text::is_white_space(text::decode(text_, i).cp);
  }
  std::size_t char_length_at(std::size_t i) const {
    return static_cast<unsigned char>(text_[i]) < 0x80 ? 1 : text::decode(text_, i).len;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// ---- Document statistics -----------------------------------------------------------------

// The single-precision thresholds of the three statistics.
constexpr float UNIFORM_CV_LIMIT = 0.2f;
constexpr float PASSIVE_SHARE_LIMIT = 0.5f;
constexpr float OPENING_SHARE_LIMIT = 0.4f;
constexpr float PERCENT = 100.0f;

constexpr std::size_t MIN_SENTENCES = 5;          // for any statistic at all
constexpr std::size_t MIN_MEASURED_SENTENCES = 8; // for the uniform-length statistic
constexpr std::size_t MIN_PASSIVE_TOTAL = 6;      // sentences counted for the passive share
constexpr std::size_t MIN_OPENING_REPEATS = 4;    // sentences sharing the reported opening
constexpr std::size_t MIN_WORDS_MEASURED = 3;     // words of a sentence the lengths measure
constexpr std::size_t DOCUMENT_RANGE_LENGTH = 100;

// Where every document-level finding is reported.
struct DocumentPlace {
  std::size_t start = 0;
  std::size_t end = 0;
};

void report_document_level(AnalysisContext& context, const DocumentPlace& place, Category category,
                           Severity severity, std::string message, const char* suggestion) {
  context.report(category, severity, place.start, place.end,
                 own_wording(std::move(message), suggestion, "Document-level analysis"), TextRange{}, TextRange{});
}

const FindingWording CURLY_QUOTE{"Curly quotation detected; prefer straight quotes", "", "Replace with ' or \".",
                                 std::nullopt};

// d * d rounded to single precision on its own. Going through a volatile keeps the compiler
// from fusing the product into the following addition: a fused multiply-add rounds once and
// can change the last bit of a sum whose order of additions is part of the result.
float separately_rounded_square(float d) {
  volatile float square = d * d;
  return square;
}

void check_uniform_lengths(AnalysisContext& context, const DocumentPlace& place) {
  const std::vector<std::size_t> counts = sentence_word_counts(context.sentences, context.suppression);
  if (counts.size() < MIN_MEASURED_SENTENCES) return;

  const float n = static_cast<float>(counts.size());
  std::size_t sum = 0;
  for (std::size_t c : counts) sum += c;
  const float mean = static_cast<float>(sum) / n;
  float squares = 0.0f;
  for (std::size_t c : counts) squares = squares + separately_rounded_square(static_cast<float>(c) - mean);
  const float variance = squares / n;
  const float cv = std::sqrt(variance) / mean;

  if (mean > 0.0f && cv < UNIFORM_CV_LIMIT) {
    report_document_level(context, place, Category::Tone, Severity::Warning,
                          "Suspiciously uniform sentence lengths (CV=" + fixed_decimal(cv, 2) +
                              "). AI-generated text typically has low variance.",
                          "Vary your sentence lengths for more natural rhythm.");
  }
}

void check_passive_voice(AnalysisContext& context, const DocumentPlace& place) {
  std::vector<std::size_t> counted;
  for (std::size_t index = 0; index < context.sentences.size(); ++index) {
    if (!context.suppression.is_suppressed(context.sentences[index].start, Category::Tone)) counted.push_back(index);
  }
  if (counted.size() < MIN_PASSIVE_TOTAL) return;

  const std::vector<SentenceFacts>& facts = context.sentence_facts();
  std::size_t passive = 0;
  for (const std::size_t index : counted) {
    if (!facts[index].may_be_passive) continue;
    const Sentence& sentence = context.sentences[index];
    if (passive_voice_regex().is_match(context.subject.substr(sentence.start, sentence.text.size()))) ++passive;
  }
  const float ratio = static_cast<float>(passive) / static_cast<float>(counted.size());
  if (ratio > PASSIVE_SHARE_LIMIT) {
    report_document_level(context, place, Category::Tone, Severity::Hint,
                          "High passive voice density (" + fixed_decimal(ratio * PERCENT, 0) +
                              "% of sentences). Consider using active voice.",
                          "Rewrite passive constructions as active statements.");
  }
}

// The opening of a sentence: its first two words joined by one space, lower-cased, written to
// `out` (reused from one sentence to the next). False, with `out` unspecified, for a heading,
// a list item ("*" or "-" first) or a sentence of fewer than two words.
bool sentence_opening(std::string_view sentence, std::string& out) {
  if (sentence.empty() || sentence[0] == '#' || sentence[0] == '*' || sentence[0] == '-') return false;
  WordCursor words(sentence);
  const std::optional<std::string_view> first = words.next();
  const std::optional<std::string_view> second = words.next();
  if (!second) return false;
  out.assign(*first).append(" ").append(*second);
  bool ascii = true;
  for (char& c : out) {
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Lowering the ASCII letters is all text::to_lower does to ASCII text.
  if (!ascii) out = text::to_lower(out);
  return true;
}

void check_repeated_openings(AnalysisContext& context, const DocumentPlace& place) {
  // Each opening with its count, in the order of first appearance, so that the report does
  // not depend on hashing.
  struct Opening {
    const std::string* text;
    std::size_t count;
  };
  std::unordered_map<std::string, std::size_t> index_of;
  std::vector<Opening> openings;
  std::size_t total = 0;
  std::string opening;
  for (const Sentence& sentence : context.sentences) {
    if (context.suppression.is_suppressed(sentence.start, Category::Cadence)) continue;
    if (!sentence_opening(sentence.text, opening)) continue;
    auto entry = index_of.find(opening);
    if (entry == index_of.end()) {
      entry = index_of.emplace(opening, openings.size()).first;
      openings.push_back(Opening{&entry->first, 0});
    }
    ++openings[entry->second].count;
    ++total;
  }
  if (total == 0) return;

  const float total_f = static_cast<float>(total);
  for (const Opening& opening : openings) {
    const float share = static_cast<float>(opening.count) / total_f;
    if (share > OPENING_SHARE_LIMIT && opening.count >= MIN_OPENING_REPEATS) {
      report_document_level(context, place, Category::Cadence, Severity::Hint,
                            "Repetitive sentence opening `" + *opening.text + "...` used in " +
                                fixed_decimal(share * PERCENT, 0) + "% of sentences.",
                            "Vary your sentence openings for better flow.");
      return;
    }
  }
}

}  // namespace

void check_quote_style(AnalysisContext& context) {
  if (context.analyzer.config().quote_style != QuoteMarkStyle::Straight) return;
  const std::string_view doc = context.text;
  std::size_t from = 0;
  // Only a lead byte with room for its two continuation bytes can start a curly quote; every
  // other byte is skipped by memchr.
  while (from + CURLY_LENGTH <= doc.size()) {
    const void* hit = std::memchr(doc.data() + from, CURLY_LEAD, doc.size() - (CURLY_LENGTH - 1) - from);
    if (hit == nullptr) return;
    const auto offset = static_cast<std::size_t>(static_cast<const char*>(hit) - doc.data());
    from = offset + 1;
    if (!is_curly_quote_at(doc, offset)) continue;
    from = offset + CURLY_LENGTH;
    if (context.suppression.is_suppressed(offset, Category::QuoteStyle)) continue;
    context.report(Category::QuoteStyle, Severity::Hint, offset, offset + CURLY_LENGTH, fixed_wording(CURLY_QUOTE),
                   TextRange{}, TextRange{offset, offset + CURLY_LENGTH});
  }
}

void check_document_statistics(AnalysisContext& context) {
  if (context.sentences.size() < MIN_SENTENCES) return;
  const std::optional<std::size_t> start = document_start_offset(context.text, context.suppression);
  if (!start) return;

  // One ignored-line test for the shared position, before anything is computed.
  const bool line_ignored = context.suppression.is_line_ignored(context.lines.line_of(*start));
  const bool tone_ok = !line_ignored && !context.suppression.is_suppressed(*start, Category::Tone);
  const bool cadence_ok = !line_ignored && !context.suppression.is_suppressed(*start, Category::Cadence);
  if (!tone_ok && !cadence_ok) return;

  // At most DOCUMENT_RANGE_LENGTH bytes, ending on a character boundary.
  const std::size_t end = text::floor_char_boundary(context.text, std::min(*start + DOCUMENT_RANGE_LENGTH, context.text.size()));
  const DocumentPlace place{*start, end};
  if (tone_ok) {
    check_uniform_lengths(context, place);
    check_passive_voice(context, place);
  }
  if (cadence_ok) check_repeated_openings(context, place);
}

std::vector<std::size_t> sentence_word_counts(const std::vector<Sentence>& sentences,
                                              const SuppressionMap& suppression) {
  std::vector<std::size_t> counts;
  for (const Sentence& sentence : sentences) {
    if (suppression.is_suppressed(sentence.start, Category::Tone)) continue;
    if (!sentence.text.empty() && sentence.text[0] == '#') continue;
    const std::size_t words = text::count_whitespace_separated(sentence.text);
    if (words >= MIN_WORDS_MEASURED) counts.push_back(words);
  }
  return counts;
}

std::string fixed_decimal(float value, int decimals) {
  // The float widens to double exactly, and to_chars rounds the exact binary value.
  char buffer[128];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                    std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) fatal("fixed-notation number does not fit its buffer");
  return std::string(buffer, result.ptr);
}

}  // namespace quillmark::rules
