#include "analyzer/rules/sentence_rules.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "analyzer/analysis_context.hpp"
#include "analyzer/patterns.hpp"
#include "analyzer/positions.hpp"
#include "analyzer/rules/sentence_scan.hpp"
#include "analyzer/sentences.hpp"
#include "text/utf8.hpp"
#include "util/result.hpp"

namespace quillmark::rules {

namespace {

TextRange range_of(const Sentence& sentence) { return TextRange{sentence.start, sentence.start + sentence.text.size()}; }

// Reports a finding that covers a whole sentence, positioned at its first character, with the
// sentence as its snippet; its message may quote `quoted`.
void report_sentence(AnalysisContext& context, const Sentence& sentence, Category category, Severity severity,
                     Wording wording, TextRange quoted = TextRange{}) {
  const TextRange range = range_of(sentence);
  context.report(category, severity, range.start, range.end, std::move(wording), quoted, range);
}

const FindingWording MID_SENTENCE_QUESTION{"Mid-sentence question detected.", "",
                                           "Rewrite as a statement or split into two sentences.", std::nullopt};
const FindingWording REPEATED_SENTENCE{"Sentence repeats earlier phrasing.", "",
                                       "Introduce new detail or remove duplicates.", std::nullopt};

bool is_suppressed(const AnalysisContext& context, const Sentence& sentence, Category category) {
  return context.suppression.is_suppressed(sentence.start, category);
}

bool starts_with_any_of(std::string_view s, std::string_view marks) {
  return !s.empty() && marks.find(s.front()) != std::string_view::npos;
}

// What normalize_for_repetition makes of an ASCII byte: itself lowered for a letter or digit,
// a space for whitespace, and 0 for a byte that is dropped.
constexpr std::array<char, 128> make_ascii_normal() {
  std::array<char, 128> table{};
  for (unsigned b = 0; b < 128; ++b) {
    const auto c = static_cast<char>(b);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      table[b] = c;
    } else if (c >= 'A' && c <= 'Z') {
      table[b] = static_cast<char>(c - 'A' + 'a');
    } else if (c == ' ' || (c >= 9 && c <= 13)) {
      table[b] = ' ';
    }
  }
  return table;
}
constexpr std::array<char, 128> ASCII_NORMAL = make_ascii_normal();

// Alphanumeric characters kept (ASCII capitals lowered, every other character as written),
// each run of whitespace made one space, everything else dropped; then trimmed. Written into
// `out`, which is reused from one sentence to the next; it is never longer than `s`.
void normalize_for_repetition(std::string_view s, std::string& out) {
  out.resize(s.size());
  // Written through a plain pointer: a store through the string's operator[] could, for all the
  // compiler knows, change the string itself, so its data would be reloaded at every byte.
  char* o = out.data();
  std::size_t length = 0;
  // Starting as if after a space drops leading whitespace, which trimming would remove.
  unsigned last_was_space = 1;
  for (std::size_t i = 0; i < s.size();) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) {
      // Bit operations rather than branches: letters, spaces and punctuation alternate too
      // irregularly to predict. The byte is written in any case and kept by moving on.
      const char c = ASCII_NORMAL[byte];
      const unsigned space = c == ' ';
      const unsigned dropped = c == 0;
      o[length] = c;
      length += (dropped | (space & last_was_space)) ^ 1u;
      last_was_space = space | (last_was_space & dropped);
      ++i;
      continue;
    }
    const text::Decoded d = text::decode(s, i);
    if (text::is_alphanumeric(d.cp)) {
      for (std::size_t k = 0; k < d.len; ++k) o[length++] = s[i + k];
      last_was_space = 0;
    } else if (text::is_white_space(d.cp)) {
      if (!last_was_space) o[length++] = ' ';
      last_was_space = 1;
    }
    i += d.len;
  }
  // Only a single space appended above can stand at the end.
  if (length > 0 && o[length - 1] == ' ') --length;
  out.resize(length);
}

// How often each normalised sentence has been seen. An open-addressing table (linear probing)
// holds, for each distinct normalised text, part of its hash and the index of an entry with the
// first sentence that gave the text and its count. The texts themselves are not kept: when the
// hash parts agree, that first sentence is normalised again and compared, which at most doubles
// the normalising work. The table is sized once for the number of sentences, so it never grows;
// indexes and counts are 32-bit (a text of 2^32 sentences would be several gigabytes), which
// keeps it small enough that a lookup usually touches one cache line.
class SentenceCounts {
 public:
  explicit SentenceCounts(const std::vector<Sentence>& sentences) : sentences_(sentences) {
    if (sentences.size() >= std::numeric_limits<std::uint32_t>::max()) {
      fatal("repetition counts: more sentences than 32-bit indexes can number");
    }
    std::size_t capacity = 16;
    while (capacity < 2 * sentences.size()) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
  }

  // Counts one more copy of `normalized`, the normalised text of sentence `index`, and returns
  // how many have been seen, this one included.
  std::uint64_t add(std::string_view normalized, std::size_t index) {
    const std::size_t hash = std::hash<std::string_view>{}(normalized);
    const auto tag = static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.entry == 0) {
        entries_.push_back(Entry{static_cast<std::uint32_t>(index), 1});
        slot = Slot{tag, static_cast<std::uint32_t>(entries_.size())};
        return 1;
      }
      if (slot.tag != tag) continue;
      Entry& entry = entries_[slot.entry - 1];
      normalize_for_repetition(sentences_[entry.first_sentence].text, scratch_);
      if (scratch_ == normalized) return ++entry.count;
    }
  }

 private:
  struct Slot {
    std::uint32_t tag = 0;    // the upper half of the hash
    std::uint32_t entry = 0;  // index into entries_ plus one; 0 for an empty slot
  };
  struct Entry {
    std::uint32_t first_sentence;
    std::uint32_t count;
  };
  const std::vector<Sentence>& sentences_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::vector<Entry> entries_;
  std::string scratch_;
};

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
  const std::vector<SentenceFacts>& facts = context.sentence_facts();
  for (std::size_t index = 0; index < context.sentences.size(); ++index) {
    const Sentence& sentence = context.sentences[index];
    if (is_suppressed(context, sentence, Category::ConnectorGlut)) continue;
    const std::uint64_t connectors = facts[index].connectors;
    if (connectors <= limit) continue;
    report_sentence(context, sentence, Category::ConnectorGlut, Severity::Warning,
                    own_wording("Sentence uses " + std::to_string(connectors) + " connectors; limit is " +
                                    std::to_string(limit) + ".",
                                "Split the sentence or drop extra connectors."));
  }
}

void check_sentence_length(AnalysisContext& context) {
  if (!context.profile.max_sentence_length) return;
  const std::uint64_t limit = *context.profile.max_sentence_length;
  for (const Sentence& sentence : context.sentences) {
    if (is_suppressed(context, sentence, Category::SentenceLength)) continue;
    // Maximal runs of non-whitespace characters.
    const std::uint64_t words = text::count_whitespace_separated(sentence.text);
    if (words <= limit) continue;
    report_sentence(context, sentence, Category::SentenceLength, Severity::Hint,
                    own_wording("Sentence length " + std::to_string(words) + " exceeds limit of " +
                                    std::to_string(limit) + " words.",
                                "Split into shorter sentences."));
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
                  own_wording("Intro uses " + std::to_string(questions) + " consecutive questions; limit is " +
                                  std::to_string(limit) + ".",
                              "Replace question lead with a concise statement."));
}

void check_mid_sentence_questions(AnalysisContext& context) {
  const std::string_view doc = context.text;
  question_regex().for_each_match(context.subject, [&](const regex::Match& m) {
    if (context.suppression.is_suppressed(m.start, Category::Tone)) return true;
    const std::optional<std::size_t> sentence = containing_sentence(context.sentences, m.start);
    const TextRange snippet = sentence ? range_of(context.sentences[*sentence])
                                       : context.range_of(text::trim(doc.substr(m.start, m.end - m.start)));
    context.report(Category::Tone, Severity::Hint, m.start, m.end, fixed_wording(MID_SENTENCE_QUESTION), TextRange{},
                   snippet);
    return true;
  });
}

void check_cadence(AnalysisContext& context) {
  const std::uint64_t limit = context.profile.cadence_limit;
  if (context.profile.cadence_starts.empty() || limit == 0) return;
  const Wording wording = std::make_shared<const FindingWording>(
      FindingWording{"Cadence repeats opening `", "` more than " + std::to_string(limit) + " times in a row.",
                     "Vary sentence openings to avoid monotony.", std::nullopt});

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
    if (!context.profile.is_cadence_start(key)) {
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
    report_sentence(context, sentence, Category::Cadence, Severity::Hint, wording, context.range_of(opening));
  }
}

void check_broad_terms(AnalysisContext& context) {
  const CompiledProfile& profile = context.profile;
  if (profile.broad_terms.empty()) return;
  const std::vector<SentenceFacts>& facts = context.sentence_facts();
  std::vector<Wording> wordings(profile.broad_terms.size());  // by term, made on its first finding
  for (std::size_t index = 0; index < context.sentences.size(); ++index) {
    const Sentence& sentence = context.sentences[index];
    if (is_suppressed(context, sentence, Category::BroadTerm)) continue;
    // The term search is cheap and rarely succeeds, so it runs before the specificity pattern;
    // both must pass, so the order does not change the result.
    const std::uint32_t term = facts[index].broad_term;
    if (term == NO_BROAD_TERM || context.sentence_is_specific(index)) continue;
    if (!wordings[term]) {
      wordings[term] = own_wording("Broad term `" + std::string(profile.text(profile.broad_terms[term])) +
                                       "` detected without specifics.",
                                   "Replace with a concrete description.");
    }
    report_sentence(context, sentence, Category::BroadTerm, Severity::Hint, wordings[term]);
  }
}

void check_repetition(AnalysisContext& context) {
  const std::uint64_t limit = context.profile.max_duplicate_sentences;
  if (limit == 0) return;
  SentenceCounts seen(context.sentences);
  std::string normalized;
  for (std::size_t index = 0; index < context.sentences.size(); ++index) {
    const Sentence& sentence = context.sentences[index];
    if (is_suppressed(context, sentence, Category::Repetition)) continue;
    normalize_for_repetition(sentence.text, normalized);
    if (normalized.size() <= MAX_UNCOUNTED_NORMALIZED_BYTES) continue;
    // Counted before the finding is pushed: a copy on an ignored line still counts.
    if (seen.add(normalized, index) <= limit) continue;
    report_sentence(context, sentence, Category::Repetition, Severity::Warning, fixed_wording(REPEATED_SENTENCE));
  }
}

}  // namespace quillmark::rules
