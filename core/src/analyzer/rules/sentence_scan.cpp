#include "analyzer/rules/sentence_scan.hpp"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "analyzer/positions.hpp"
#include "analyzer/rules/literal_prefilter.hpp"
#include "analyzer/rules/sentence_rules.hpp"
#include "analyzer/suppression.hpp"
#include "text/utf8.hpp"

namespace quillmark::rules {

namespace {

// ---- Text forms ----------------------------------------------------------------------------

bool is_ascii(std::string_view s) {
  unsigned char seen = 0;
  for (const char c : s) seen |= static_cast<unsigned char>(c);
  return seen < 0x80;
}

bool has_alphabetic(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::decode(s, i);
    if (text::is_alphabetic(d.cp)) return true;
    i += d.len;
  }
  return false;
}

// Whether a LiteralPresence can look for `literal`: lower-case ASCII of at least three characters.
constexpr bool is_indexable(std::string_view literal) {
  if (literal.size() < 3) return false;
  for (const char c : literal) {
    if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z')) return false;
  }
  return true;
}

// ---- Connectors ----------------------------------------------------------------------------

// Whether some proper prefix of `s` is also a suffix of it, which is what lets two occurrences
// of `s` overlap.
constexpr bool has_border(std::string_view s) {
  for (std::size_t n = 1; n < s.size(); ++n) {
    if (s.substr(0, n) == s.substr(s.size() - n)) return true;
  }
  return false;
}

// The rule counts each connector's non-overlapping occurrences; the pass reports all
// occurrences. They agree because no connector can overlap itself. And the pass needs each
// connector to be indexable.
constexpr bool connectors_fit_one_pass() {
  for (const std::string_view connector : CONNECTORS) {
    if (has_border(connector) || !is_indexable(connector)) return false;
  }
  return true;
}
static_assert(connectors_fit_one_pass(), "the connectors must be countable in one pass");

// ---- Broad terms ---------------------------------------------------------------------------

std::vector<SentenceScanner::BroadTerm> broad_terms_of(const std::vector<std::string_view>& entries) {
  std::vector<SentenceScanner::BroadTerm> terms;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const std::string_view term = text::trim(entries[index]);
    if (!term.empty()) terms.push_back(SentenceScanner::BroadTerm{term, static_cast<std::uint32_t>(index)});
  }
  return terms;
}

// ---- Passive voice -------------------------------------------------------------------------

bool is_ascii_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool equals_ascii_ci(std::string_view word, std::string_view lower) {
  if (word.size() != lower.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_any_of(std::string_view word, std::initializer_list<std::string_view> lower_words) {
  for (const std::string_view lower : lower_words) {
    if (equals_ascii_ci(word, lower)) return true;
  }
  return false;
}

// The first and second words of passive_voice_regex(), as its alternatives name them.
constexpr std::array<std::string_view, 7> PASSIVE_AUXILIARIES = {"is", "are", "was", "were", "be", "been", "being"};

bool is_passive_participle(std::string_view word) {
  // "\w+ed\b" and "\w+en\b": a word character before the ending.
  if (word.size() >= 3) {
    const std::string_view ending = word.substr(word.size() - 2);
    if (equals_ascii_ci(ending, "ed") || equals_ascii_ci(ending, "en")) return true;
  }
  return is_any_of(word, {"made", "done", "said", "seen", "known", "shown", "built", "sent", "left", "found",
                          "told", "thought", "used", "called", "considered", "designed", "intended"});
}

// What can follow an auxiliary in a match: an ASCII whitespace character, or the first byte of
// one of the others (U+0085 and U+00A0, U+1680 and U+180E, U+2000 to U+205F, U+3000).
constexpr std::string_view AFTER_AUXILIARY = " \t\n\v\f\r\xC2\xE1\xE2\xE3";

// Each auxiliary followed by each of those bytes: at least three bytes, so a LiteralPresence can
// find them.
std::vector<std::string> passive_literals() {
  std::vector<std::string> literals;
  for (const std::string_view word : PASSIVE_AUXILIARIES) {
    for (const char after : AFTER_AUXILIARY) literals.push_back(std::string(word) + after);
  }
  return literals;
}

bool is_non_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// In the lower-cased text (or an ASCII text as it stands: the tests here fold ASCII case), where
// one of passive_literals() starts at `start`: whether a match of the pattern may start there, with the auxiliary as a whole word (the pattern's \b), then
// whitespace, then a participle. ASCII characters are judged exactly; a non-ASCII character
// where the judgement needs one (before the auxiliary, in or after the whitespace, at the end
// of the participle) may be a letter or a space, so it lets the place through.
bool passive_pair_at(std::string_view lower, std::size_t start) {
  if (start > 0 && is_ascii_word_char(lower[start - 1])) return false;
  std::size_t i = start;
  while (is_ascii_word_char(lower[i])) ++i;  // the literal's last byte ends the auxiliary
  for (; i < lower.size() && !is_ascii_word_char(lower[i]); ++i) {
    if (is_non_ascii(lower[i])) return true;
    if (!text::is_ascii_white_space(static_cast<unsigned char>(lower[i]))) return false;
  }
  const std::size_t word = i;
  while (i < lower.size() && is_ascii_word_char(lower[i])) ++i;
  if (i < lower.size() && is_non_ascii(lower[i])) return true;
  return is_passive_participle(lower.substr(word, i - word));
}

// U+017F LATIN SMALL LETTER LONG S, which the pattern takes for an 's' (it is lower case
// already, so lower-casing keeps it): an auxiliary written with it is not among the literals.
bool has_long_s(std::string_view lower) { return lower.find("\xC5\xBF") != std::string_view::npos; }

// The scanner's literals: the connectors, the terms, the passive-voice literals. A term written
// again later can never be the first one found: its place holds an empty literal, which is
// never looked for, so its occurrences are not reported twice.
std::vector<std::string> scanner_literals(const std::vector<SentenceScanner::BroadTerm>& terms) {
  std::vector<std::string> all(CONNECTORS.begin(), CONNECTORS.end());
  std::unordered_set<std::string_view> seen;
  for (const SentenceScanner::BroadTerm& term : terms) all.emplace_back(seen.insert(term.text).second ? term.text : "");
  for (std::string& literal : passive_literals()) all.push_back(std::move(literal));
  return all;
}

// Every literal counts, however short: a term of one character is looked for like any other.
constexpr std::size_t MIN_SCANNED_LITERAL = 1;

}  // namespace

SentenceScanner::SentenceScanner(const std::vector<std::string_view>& broad_terms)
    : terms_(broad_terms_of(broad_terms)),
      passive_begin_(CONNECTORS.size() + terms_.size()),
      automaton_(scanner_literals(terms_), MIN_SCANNED_LITERAL) {}

std::size_t SentenceScanner::planned_bytes(const std::vector<std::string_view>& broad_terms) {
  const std::vector<BroadTerm> terms = broad_terms_of(broad_terms);
  return match::LiteralAutomaton::planned_bytes(scanner_literals(terms), MIN_SCANNED_LITERAL) +
         terms.size() * sizeof(BroadTerm);
}

std::size_t SentenceScanner::bytes() const { return automaton_.bytes() + terms_.size() * sizeof(BroadTerm); }

SentenceFacts SentenceScanner::scan(std::string_view sentence, std::string& buffer) const {
  SentenceFacts facts;
  // The lower-cased sentence, or an ASCII sentence as it stands: lower-casing it would change
  // only ASCII letters, which the search, the boundary test and the tests below all fold.
  const bool ascii = is_ascii(sentence);
  std::string_view folded = sentence;
  if (!ascii) {
    text::to_lower(sentence, buffer);
    folded = buffer;
  }
  const bool term_candidate = !terms_.empty() && !folded.empty() && folded.front() != '#' && has_alphabetic(folded);
  std::size_t first_term = terms_.size();
  facts.may_be_passive = !ascii && has_long_s(folded);
  automaton_.for_each_occurrence(folded, [&](std::size_t index, std::size_t start) {
    if (index < CONNECTORS.size()) {
      ++facts.connectors;
    } else if (index < passive_begin_) {
      const std::size_t term = index - CONNECTORS.size();
      if (term_candidate && term < first_term &&
          phrase_boundary_ok(folded, start, start + terms_[term].text.size())) {
        first_term = term;
      }
    } else if (!facts.may_be_passive) {
      facts.may_be_passive = passive_pair_at(folded, start);
    }
    return true;
  });
  if (first_term < terms_.size()) facts.broad_term = terms_[first_term].entry;
  return facts;
}

std::vector<SentenceFacts> scan_sentences(const std::vector<Sentence>& sentences, const SuppressionMap& suppression,
                                          const SentenceScanner& scanner) {
  std::vector<SentenceFacts> facts(sentences.size());
  std::string buffer;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    if (!suppression.in_global_range(sentences[i].start)) facts[i] = scanner.scan(sentences[i].text, buffer);
  }
  return facts;
}

bool may_be_passive(const regex::Subject& subject) {
  if (!subject.valid_utf8()) return true;
  std::string buffer;
  const std::string_view text = subject.text();
  const std::string_view lower = is_ascii(text) ? text : (buffer = text::to_lower(text));
  if (has_long_s(lower)) return true;
  static const LiteralPresence auxiliaries(passive_literals());
  bool found = false;
  auxiliaries.for_each_occurrence(lower, [&](std::size_t, std::size_t start) {
    found = passive_pair_at(lower, start);
    return !found;
  });
  return found;
}

}  // namespace quillmark::rules
