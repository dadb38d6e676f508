// Regex: a compiled PCRE2 pattern (UTF + UCP) with the semantics the analyzer relies on:
// Unicode classes and word boundaries (`\w` any Alphabetic character, mark, decimal digit,
// connector punctuation or join control; `\s` White_Space; see translate.hpp), `$` only at the
// very end without (?m), `(?x)` ignoring every White_Space character and `#` comment, inside
// classes too, leftmost-first non-overlapping iteration in which an empty match never starts
// where the previous match ended. A start position at which the engine goes over its
// backtracking limits counts as giving no match, and the search goes on one character further;
// after 16 such starts in one search or iteration the rest of the text counts as no match (each
// costs a full limit of work). Text that is not valid UTF-8 never matches.
// Configured patterns (compile_configured) are searched on a PatternAccount (pattern_account.hpp), on the
// linear-time matcher: the same results, with the work of the search counted and bounded (a
// plain search of one runs on the engine's interpreter, its code compiled on first use). A
// pattern compiled with compile() can be searched on a budget too, on the engine, each search
// charged for the bytes it scans: only for patterns whose work at each start is bounded.
// Searches over a plain string_view have the engine check the text's UTF-8:
// is_match/find from `from` onward on every call, the for_each_match/find_all iterations once
// per iteration. A Subject checks its text once, so one text searched by many patterns (or pieces
// of it searched many times) is not checked again on each call.
// Thread safety: a compiled Regex is immutable and may be shared by any number of threads;
// per-search scratch space is per call/thread. Copies share the compiled pattern. A Subject is
// a view with a flag, as thread-safe as the text it views.
#pragma once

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

class PatternAccount;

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

// Why a configured pattern was refused. `reason` names the construct or the bound (offsets
// count in the pattern as written); `message` is the reason with the pattern quoted as
// quote_pattern quotes it, for a message that does not quote the pattern itself.
struct PatternError {
  std::string reason;
  std::string message;
};

// A pattern as messages quote it: in backticks, cut to its first 100 bytes (at a character
// boundary) with "..." after the closing backtick when it is longer, so that no message
// carries a long pattern whole.
std::string quote_pattern(std::string_view written);

// Group 0 is the whole match; a group that did not take part is std::nullopt.
using Captures = std::vector<std::optional<Match>>;

class Regex {
 public:
  // Compiles `pattern`; the error is the engine's message (with the offset it names).
  static Result<Regex, std::string> compile(std::string_view pattern);
  // Compiles a pattern from the configuration, as written there: case-insensitive (its
  // source() is "(?i)" + `written`), for the linear-time matcher (linear.hpp), which refuses
  // constructs that need backtracking and patterns that expand to more than `max_states`
  // states, and patterns longer than `max_bytes`. The error names the construct or the bound
  // and counts offsets in `written`.
  static Result<Regex, PatternError> compile_configured(std::string_view written, std::size_t max_states,
                                                        std::size_t max_bytes);

  // The pattern text as given to compile().
  const std::string& source() const;
  // Bytes of compiled code: the engine's, with its JIT code, or for a configured pattern the
  // linear-time matcher's (its character tests and its prefix search).
  std::size_t compiled_size() const;
  // Instructions of the linear-time matcher's program; 0 for a pattern not compiled as
  // configured.
  std::size_t linear_instructions() const;
  // Distinct character tests the engine decides for the linear-time matcher (each prepared at
  // compile); 0 for a pattern not compiled as configured.
  std::size_t engine_tests() const;

  // True when the pattern matches anywhere in `text`.
  bool is_match(std::string_view text) const;

  // Leftmost-first match starting at or after byte `from` (context before `from` is visible
  // to \b and ^ in multi-line mode).
  std::optional<Match> find(std::string_view text, std::size_t from = 0) const;

  // Successive non-overlapping matches, left to right. `f` returns false to stop early.
  void for_each_match(std::string_view text, const std::function<bool(const Match&)>& f) const;
  std::vector<Match> find_all(std::string_view text) const;

  // The same searches over a Subject: identical results, without re-checking a valid text.
  bool is_match(const Subject& subject) const;
  std::optional<Match> find(const Subject& subject, std::size_t from = 0) const;
  void for_each_match(const Subject& subject, const std::function<bool(const Match&)>& f) const;
  std::vector<Match> find_all(const Subject& subject) const;

  // The same searches for a configured pattern, counted on `budget` (see pattern_account.hpp):
  // the same results unless the pattern stops, after which they match nothing more.
  bool is_match(const Subject& subject, PatternAccount& budget) const;
  void for_each_match(const Subject& subject, PatternAccount& budget, const std::function<bool(const Match&)>& f) const;

  struct Impl;

 private:
  explicit Regex(std::shared_ptr<const Impl> impl);
  static Result<Regex, std::string> compile_with(std::string_view pattern, std::optional<std::size_t> max_states);

  // The searches behind both forms; `known_valid` skips the engine's UTF-8 check.
  std::optional<Match> find_in(std::string_view text, std::size_t from, bool known_valid) const;
  void for_each_match_in(std::string_view text, bool known_valid, const std::function<bool(const Match&)>& f) const;
  std::vector<Match> find_all_in(std::string_view text, bool known_valid) const;

  std::shared_ptr<const Impl> impl_;
};

}  // namespace quillmark::regex
