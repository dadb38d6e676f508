// Regex: a compiled PCRE2 pattern (UTF + UCP) with the semantics the analyzer relies on:
// Unicode classes and word boundaries (`\w` any Alphabetic character, mark, decimal digit,
// connector punctuation or join control; `\s` White_Space; see translate.hpp), `$` only at the
// very end without (?m), `(?x)` ignoring every White_Space character and `#` comment, inside
// classes too, leftmost-first non-overlapping iteration in which an empty match never starts
// where the previous match ended. A start position at which the engine goes over its
// backtracking limits counts as giving no match, and the search goes on one character further;
// after 16 such starts in one search or iteration the rest of the text counts as no match (each
// costs a full limit of work). Text that is not valid UTF-8 never matches.
// Searches given a Budget share one allowance of backtracking steps (and optionally of search
// time) instead (see Budget): a pattern that spends it matches nothing more in any search that
// shares it.
// Searches over a plain string_view have the engine check the text's UTF-8:
// is_match/find/captures from `from` onward on every call, the for_each_* iterations once per
// iteration. A Subject checks its text once, so one text searched by many patterns (or pieces
// of it searched many times) is not checked again on each call.
// Thread safety: a compiled Regex is immutable and may be shared by any number of threads;
// per-search scratch space is per call/thread. Copies share the compiled pattern. A Subject is
// a view with a flag, as thread-safe as the text it views.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace quillmark::regex {

struct Match {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const Match&) const = default;
};

// A text to search together with whether it is known to be valid UTF-8. Searches over a valid
// Subject skip the engine's UTF-8 check; any other is searched exactly like the plain
// string_view, check included. It views the text: the text must outlive it.
class Subject {
 public:
  // Checks the text's UTF-8 (one pass).
  explicit Subject(std::string_view text);

  std::string_view text() const { return text_; }
  bool valid_utf8() const { return valid_utf8_; }

  // The piece [pos, pos + count), clamped to the text like string_view::substr (pos must not
  // exceed the size). It stays known valid when the text is and both ends fall on character
  // boundaries; otherwise its searches check it.
  Subject substr(std::size_t pos, std::size_t count = std::string_view::npos) const;

 private:
  Subject(std::string_view text, bool valid_utf8) : text_(text), valid_utf8_(valid_utf8) {}
  std::string_view text_;
  bool valid_utf8_;
};

// Group 0 is the whole match; a group that did not take part is std::nullopt.
using Captures = std::vector<std::optional<Match>>;

// An allowance of work shared by the searches it is given, so that the total work of one
// pattern over many searches is bounded. It is counted in backtracking steps (the engine's
// match-limit units), deterministically: the same searches over the same text always spend the
// same steps. A start position is first tried within BUDGET_CHEAP_STEPS and costs no steps; one
// that needs more is tried again with eight times the steps, and again, up to the 10,000,000
// steps of an unbudgeted search, and is charged every step it was allowed.
// Steps do not measure everything: the engine's compiled code runs a repeat of a single
// character class without counting steps, so a start can scan thousands of characters for one
// step. A budget may therefore also hold an allowance of search time, a backstop measured with a
// monotonic clock: every engine call on the budget is timed, and the searches look for starts in
// windows of start positions, one call each, sized so that each call takes about a millisecond,
// checking the time between calls (a pattern that may hold \G or a verb such as (*COMMIT),
// whose result depends on where a call starts, is searched in one call). A start that needs
// more steps is not tried again when the last try, scaled to the steps of the next, would take
// more time than is left. One call is never interrupted, so the time can be overrun by one.
// Once either allowance is spent the budget is exhausted: the search in progress ends without a
// further match and every later search given the budget matches nothing. A search that stays
// within the allowances gives exactly what the unbudgeted search gives.
// Thread safety: a Budget belongs to one thread at a time.
inline constexpr std::uint64_t BUDGET_CHEAP_STEPS = 1'000;

class Budget {
 public:
  using Time = std::chrono::nanoseconds;

  // `time`: the search time allowed; none for no limit on time, only on steps.
  explicit Budget(std::uint64_t steps, std::optional<Time> time = std::nullopt) : remaining_(steps), time_(time) {}

  std::uint64_t remaining() const { return remaining_; }
  bool exhausted() const { return exhausted_; }
  // The search time left; none when time is not limited.
  std::optional<Time> time_remaining() const { return time_; }

  // Takes `steps` off the allowance (all that is left when it is less); at nothing left the
  // budget is exhausted.
  void spend(std::uint64_t steps) {
    remaining_ -= steps < remaining_ ? steps : remaining_;
    if (remaining_ == 0) exhausted_ = true;
  }

  // Takes `elapsed` off the time allowance, if there is one; at nothing left the budget is
  // exhausted.
  void spend_time(Time elapsed) {
    if (!time_) return;
    *time_ = elapsed < *time_ ? *time_ - elapsed : Time::zero();
    if (*time_ == Time::zero()) exhausted_ = true;
  }

  // Exhausts the budget at once.
  void stop() { exhausted_ = true; }

  // The number of start positions (in bytes) the next windowed engine call may try; the
  // searches adjust it to the time their calls take.
  std::size_t window() const { return window_; }
  void set_window(std::size_t bytes) { window_ = bytes; }

 private:
  std::uint64_t remaining_;
  std::optional<Time> time_;
  bool exhausted_ = false;
  std::size_t window_ = 256;
};

class Regex {
 public:
  // Compiles `pattern`; the error is the engine's message (with the offset it names).
  static Result<Regex, std::string> compile(std::string_view pattern);

  // The pattern text as given to compile().
  const std::string& source() const;

  // True when the pattern matches anywhere in `text`.
  bool is_match(std::string_view text) const;

  // Leftmost-first match starting at or after byte `from` (context before `from` is visible
  // to \b and ^ in multi-line mode).
  std::optional<Match> find(std::string_view text, std::size_t from = 0) const;

  // The same, with the capture groups.
  std::optional<Captures> captures(std::string_view text, std::size_t from = 0) const;

  // Successive non-overlapping matches, left to right. `f` returns false to stop early.
  void for_each_match(std::string_view text, const std::function<bool(const Match&)>& f) const;
  void for_each_captures(std::string_view text, const std::function<bool(const Captures&)>& f) const;
  std::vector<Match> find_all(std::string_view text) const;

  // The same searches over a Subject: identical results, without re-checking a valid text.
  bool is_match(const Subject& subject) const;
  std::optional<Match> find(const Subject& subject, std::size_t from = 0) const;
  std::optional<Captures> captures(const Subject& subject, std::size_t from = 0) const;
  void for_each_match(const Subject& subject, const std::function<bool(const Match&)>& f) const;
  void for_each_captures(const Subject& subject, const std::function<bool(const Captures&)>& f) const;
  std::vector<Match> find_all(const Subject& subject) const;

  // The same searches, spending `budget` (see Budget).
  bool is_match(const Subject& subject, Budget& budget) const;
  void for_each_match(const Subject& subject, Budget& budget, const std::function<bool(const Match&)>& f) const;

 private:
  struct Impl;
  explicit Regex(std::shared_ptr<const Impl> impl);

  // The searches behind both forms; `known_valid` skips the engine's UTF-8 check.
  std::optional<Match> find_in(std::string_view text, std::size_t from, bool known_valid) const;
  std::optional<Captures> captures_in(std::string_view text, std::size_t from, bool known_valid) const;
  void for_each_match_in(std::string_view text, bool known_valid, Budget* budget,
                         const std::function<bool(const Match&)>& f) const;
  void for_each_captures_in(std::string_view text, bool known_valid,
                            const std::function<bool(const Captures&)>& f) const;
  std::vector<Match> find_all_in(std::string_view text, bool known_valid) const;

  std::shared_ptr<const Impl> impl_;
};

}  // namespace quillmark::regex
