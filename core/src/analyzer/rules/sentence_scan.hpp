// One pass over each sentence for what three rules need to know of it: how many connectors it
// holds (connector glut), the first broad term it names on word boundaries (broad terms), and
// whether the passive-voice pattern can match it (document statistics). All three are searches
// for short lower-case literals in the lower-cased sentence, so one automaton over the union
// of the literals finds them together, and the analysis context keeps the result for the
// rules that run later.
// Thread safety: pure functions over the values they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/rules/literal_prefilter.hpp"
#include "analyzer/sentences.hpp"
#include "config/config.hpp"
#include "match/literal_automaton.hpp"
#include "regex/regex.hpp"

namespace quillmark {

class SuppressionMap;

namespace rules {

inline constexpr std::uint32_t NO_BROAD_TERM = std::numeric_limits<std::uint32_t>::max();

struct SentenceFacts {
  // Occurrences of the connectors (sentence_rules.hpp) in the lower-cased sentence, each
  // connector counted on its own.
  std::uint32_t connectors = 0;
  // Index in the broad-term list of the first entry, in list order, whose trimmed text occurs
  // in the lower-cased sentence on word boundaries; NO_BROAD_TERM when none does, and for a
  // sentence the rule passes over (lower-cased, it starts with '#' or holds no letter).
  std::uint32_t broad_term = NO_BROAD_TERM;
  // False only when passive_voice_regex() cannot match the sentence (see may_be_passive).
  bool may_be_passive = true;
};

// The three searches as one LiteralAutomaton over the connectors, then the broad terms, then
// the passive-voice literals: a pass over a sentence costs its length and the occurrences it
// finds, however many terms there are. It depends on the profile's broad terms only, so the
// analyzer builds one per profile. It views the term list it is built from, which must outlive
// it.
class SentenceScanner {
 public:
  // `broad_terms` views texts that must outlive the scanner.
  explicit SentenceScanner(const std::vector<std::string_view>& broad_terms);

  // The bytes a scanner over `broad_terms` holds, counted without building it: bytes() of
  // the scanner built from the same list.
  static std::size_t planned_bytes(const std::vector<std::string_view>& broad_terms);
  std::size_t bytes() const;

  // The facts of one sentence; `buffer` is scratch space reused from one call to the next.
  SentenceFacts scan(std::string_view sentence, std::string& buffer) const;

  struct BroadTerm {
    std::string_view text;  // the entry trimmed, not empty
    std::uint32_t entry;    // its index in the list
  };

 private:
  // Declared before automaton_, which is built from them.
  std::vector<BroadTerm> terms_;  // in list order
  std::size_t passive_begin_ = 0;  // index of the first passive-voice literal
  match::LiteralAutomaton automaton_;
};

// The facts of every sentence, in order. A sentence that starts inside a global suppression
// range, which every rule passes over, is not scanned: its facts are the defaults.
std::vector<SentenceFacts> scan_sentences(const std::vector<Sentence>& sentences, const SuppressionMap& suppression,
                                          const SentenceScanner& scanner);

// The passive-voice prefilter on its own: false only when passive_voice_regex() cannot match
// the text. Every match is a whole word "is", "are", "was", "were", "be", "been" or "being",
// whitespace, and then a word the pattern names or one ending in "ed" or "en". In ASCII text,
// where the pattern's word characters and letter cases are the ASCII ones, this looks for such
// a pair of words; text with any other character (or not known valid) is left to the pattern.
bool may_be_passive(const regex::Subject& text);

}  // namespace rules
}  // namespace quillmark
