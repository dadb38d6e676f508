// LinearMatcher: a matcher for the documented pattern language whose time is linear in the
// text times the size of the pattern's program, whatever the pattern. It gives exactly the
// match (span and captures) that Regex gives for every pattern it accepts: the pattern is read
// by the engine's lexical rules (linear_syntax.hpp), counted repeats are expanded and empty
// loop iterations stopped as the engine does (linear_program.hpp), and every one-character
// test is decided by the engine itself (char_oracle.hpp). The search is a Pike VM: threads
// with their own capture slots advance one character at a time in priority order, so the first
// thread to reach the end is the engine's leftmost-first match.
// Patterns with constructs that need backtracking are refused at compile (see parse_linear).
// Thread safety: a compiled matcher is immutable and may be shared by any number of threads;
// copies share the compiled program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "regex/regex.hpp"
#include "regex/work.hpp"
#include "util/result.hpp"

namespace quillmark::regex {

class LinearMatcher {
 public:
  // Parses and checks `pattern` (as written by the user, already accepted by the engine through
  // the translation). The error names the construct outside the language and its offset, or
  // says the program would have more than `max_states` states.
  static Result<LinearMatcher, std::string> compile(std::string_view pattern, std::size_t max_states);

  // The program's size: its instructions, counted repeats expanded.
  std::size_t states() const;
  // Capture groups + 1.
  std::size_t group_count() const;
  // The most characters a match can take; none when it has no bound (a repeat without maximum).
  std::optional<std::size_t> max_match_chars() const;
  // A byte offset that no match beginning before `from` ends after (a match may still look at
  // the character there, as an assertion does): found from max_match_chars, or from the
  // characters that the pattern's loops cannot take, of which a match holds only a few; npos
  // when that offset lies beyond `limit`.
  std::size_t match_end_bound(std::string_view text, std::size_t from, std::size_t limit) const;

  // The leftmost-first match whose start lies in [from, last_start] (npos: no limit), exactly
  // as Regex::captures(text, from) gives it when restricted to those starts. `text` is valid
  // UTF-8 and `from` and `last_start` are on character boundaries; the text before `from` is
  // context (\b, ^ in multi-line mode). Spends `work`: one unit per position, per thread
  // stepped and per state visited (a start skipped without a thread costs a unit per 8 bytes).
  // Gives nullopt when there is no such match or when the work ran out (then work.exhausted()).
  std::optional<Captures> search(std::string_view text, std::size_t from, std::size_t last_start,
                                 WorkCounter& work) const;

  // The first position in [from, last] (a byte offset; `last` at most text.size()) whose byte
  // can begin a match, judged by the pattern's possible first characters; last + 1 when none
  // can. A pattern that can match without consuming anything may begin anywhere: `from`.
  std::size_t next_possible_start(std::string_view text, std::size_t from, std::size_t last) const;
  // How many positions in [from, to) (to at most text.size() + 1) can begin a match, by the
  // same judgement.
  std::size_t possible_starts(std::string_view text, std::size_t from, std::size_t to) const;

  // Successive non-overlapping matches, left to right, by Regex's rules: after an empty match
  // the next search starts one character further on, and an empty match where the previous
  // match ended is passed over. `f` returns false to stop early. Returns false when the work
  // ran out before the iteration was done.
  bool for_each_captures(std::string_view text, WorkCounter& work,
                         const std::function<bool(const Captures&)>& f) const;

 private:
  struct Impl;
  explicit LinearMatcher(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

}  // namespace quillmark::regex
