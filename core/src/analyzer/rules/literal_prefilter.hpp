// A prefilter for running many regular expressions over one text. Most configured template
// patterns can only match where certain literal text stands ("in this article" or "in this
// post"), and most documents contain none of it. One pass over the text tells which literals
// occur, so a pattern whose literals are absent is not run at all. Skipping never changes a
// result: a pattern is skipped only when it provably cannot match.
// Thread safety: pure functions; a LiteralPresence or PatternPrefilter is immutable after
// construction and may be shared by concurrent scans.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "match/literal_automaton.hpp"

namespace quillmark::rules {

// What a text must contain for a pattern to match. Strings are lower-case ASCII and compare
// with the text's ASCII letters folded to lower case.
struct LiteralRequirement {
  // Each entry is a set of alternatives of which at least one must occur in the text.
  std::vector<std::vector<std::string>> all_of;
  // When set, the text must begin with one of these (a pattern anchored at the very start).
  std::optional<std::vector<std::string>> starts_with;
};

// The requirement read off a pattern, or nothing when the pattern uses syntax that this reader
// does not follow (verbose mode, top-level alternation, escapes with arguments, comments, verbs,
// POSIX classes, ...) or yields no literal of at least three characters.
std::optional<LiteralRequirement> literal_requirement(std::string_view pattern);

// Case-insensitive patterns also match 'k' against U+212A KELVIN SIGN and 's' against U+017F
// LATIN SMALL LETTER LONG S, which an ASCII comparison misses. Which of the two a text holds.
struct CasePartners {
  bool kelvin = false;
  bool long_s = false;
  static CasePartners of(std::string_view text);
  // True when a literal with the matching letter must be taken as possibly present.
  bool may_match(std::string_view literal) const;
};

// Finds which of a set of literals occur in a text, in one pass over the text. Literals are at
// least three bytes long (shorter ones count as present), their ASCII letters in lower case;
// the text's ASCII letters are folded to lower case, and every other byte must be equal.
// A pass costs the text's length plus what it finds (match::LiteralAutomaton), however many
// literals there are and however much they share.
class LiteralPresence {
 public:
  explicit LiteralPresence(const std::vector<std::string>& literals);
  // `partners` must be CasePartners::of(text); it is computed only when needed.
  std::vector<bool> scan(std::string_view text, const std::function<CasePartners()>& partners) const;

  // Calls f(index, start) for every occurrence in `text`, up to ASCII case, of every literal of
  // at least three characters, overlapping occurrences included; `f` returns false to stop.
  // Occurrences come in the order of their ends, not of their starts. No case partners here:
  // only ASCII letters are folded.
  void for_each_occurrence(std::string_view text, const std::function<bool(std::size_t, std::size_t)>& f) const {
    automaton_.for_each_occurrence(text, f);
  }

 private:
  // What scan needs to know of each literal besides whether it occurs.
  struct Traits {
    bool too_short = false;  // not indexed: taken as present
    bool has_k = false;      // may match through U+212A KELVIN SIGN
    bool has_s = false;      // may match through U+017F LATIN SMALL LETTER LONG S
  };

  std::vector<Traits> traits_;
  match::LiteralAutomaton automaton_;
};

// Whether the text, with ASCII letters folded, begins with `literal`.
bool starts_with_folded(std::string_view text, std::string_view literal);

// The literal requirements of a fixed list of patterns, read once, with all their literals
// indexed together; may_match then costs one pass over a text. Equal patterns are read once,
// and each requirement keeps at most MAX_REQUIREMENT_BYTES of literals (a longer one keeps
// prefixes of its literals, or fewer of its sets: weaker, never wrong), so that what the
// prefilter holds stays in proportion to the distinct patterns.
class PatternPrefilter {
 public:
  static constexpr std::size_t MAX_REQUIREMENT_BYTES = 512;

  // An empty source stands for a pattern that is never filtered out.
  explicit PatternPrefilter(const std::vector<std::string_view>& sources);
  // For each pattern, in the order given, whether it may match `text`: false only when the
  // text lacks the literals that every match of the pattern needs.
  std::vector<bool> may_match(std::string_view text) const;
  // The same for the patterns at `slots` (places in the list given), in that order.
  std::vector<bool> may_match(std::string_view text, const std::vector<std::uint32_t>& slots) const;

 private:
  static constexpr std::uint32_t NO_REQUIREMENT = 0xFFFFFFFFu;

  // A requirement with its literals in the presence's list: the alternatives of its sets stand
  // one set after another from first_literal on.
  struct Requirement {
    std::uint32_t first_literal = 0;
    std::vector<std::uint32_t> set_sizes;
    std::optional<std::vector<std::string>> starts_with;
  };

  // Builds requirements_ and slots_; returns the literals of the requirements, in order.
  std::vector<std::string> read(const std::vector<std::string_view>& sources);
  bool satisfied(const Requirement& requirement, const std::vector<bool>& present, std::string_view text,
                 const std::function<CasePartners()>& partners) const;

  std::vector<std::uint32_t> slots_;  // per pattern: its requirement, or NO_REQUIREMENT
  std::vector<Requirement> requirements_;
  LiteralPresence presence_;
};

// The same for a list read just for this text.
std::vector<bool> patterns_that_may_match(const std::vector<std::string_view>& sources, std::string_view text);

}  // namespace quillmark::rules
