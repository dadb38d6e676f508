// PhraseMatcher: a multi-phrase literal matcher (Aho-Corasick automaton).
// ASCII letters compare without regard to case; every other byte must be equal.
// Standard match semantics: the match that ends first is reported, and of several phrases
// ending at that byte the longest; iteration is non-overlapping (the scan restarts from the
// root after each match). Empty phrases never match. Building and scanning are linear.
// A scan is one table lookup per byte, each waiting on the one before; find_all_each runs
// several matchers in one pass so that their lookups overlap.
// Thread safety: immutable after construction; scans may run concurrently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::match {

struct PhraseMatch {
  std::size_t start = 0;    // end minus the byte length of the phrase
  std::size_t end = 0;      // exclusive
  std::size_t phrase = 0;   // index of the phrase in the list the matcher was built from
  bool operator==(const PhraseMatch&) const = default;
};

class PhraseMatcher {
 public:
  explicit PhraseMatcher(const std::vector<std::string>& phrases);

  // Calls `f` for each match in order; `f` returns false to stop.
  void for_each(std::string_view text, const std::function<bool(const PhraseMatch&)>& f) const;
  std::vector<PhraseMatch> find_all(std::string_view text) const;

  // Every match of each matcher, found in a single pass over the text: result i equals
  // matchers[i]->find_all(text). The matchers' lookups do not depend on one another, so the
  // processor overlaps them and the pass costs little more than one matcher's scan.
  static std::vector<std::vector<PhraseMatch>> find_all_each(std::span<const PhraseMatcher* const> matchers,
                                                             std::string_view text);

  std::size_t phrase_count() const { return phrase_lengths_.size(); }

  // The bytes a matcher over `phrases` holds, counted without building it: its transition
  // table (states x byte classes) and its per-state and per-phrase words. bytes() of the
  // matcher built from the same phrases.
  static std::size_t planned_bytes(const std::vector<std::string>& phrases);
  std::size_t bytes() const;

 private:
  static constexpr std::uint32_t MATCH_FLAG = 0x80000000u;

  // The match that ends at byte `end` on entering state `s` (flagged: a phrase ends there).
  PhraseMatch match_at(std::uint32_t s, std::size_t end) const {
    const std::uint32_t phrase = output_[(s & ~MATCH_FLAG) / class_count_];
    return PhraseMatch{end - phrase_lengths_[phrase], end, phrase};
  }
  // find_all_each for exactly N matchers, their states held side by side.
  template <std::size_t N>
  static void scan_together(const PhraseMatcher* const* matchers, std::string_view text,
                            std::vector<PhraseMatch>* out);

  std::vector<std::uint32_t> phrase_lengths_;
  // Dense DFA over byte classes (see phrase_matcher.cpp). State ids are premultiplied by
  // class_count_; a transition into a state at which a phrase ends has MATCH_FLAG set.
  std::vector<std::uint32_t> transitions_;
  std::vector<std::uint32_t> output_;  // per state (id / class_count_): phrase index reported there
  std::uint8_t byte_class_[256] = {};
  std::size_t class_count_ = 0;
  bool can_match_ = false;  // some phrase is not empty
};

}  // namespace quillmark::match
