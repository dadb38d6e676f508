// Regex: a compiled PCRE2 pattern (UTF + UCP) with the semantics the analyzer relies on:
// Unicode classes and word boundaries, `$` only at the very end without (?m), `(?x)` also
// ignoring blanks inside classes, leftmost-first non-overlapping iteration in which an empty
// match never starts where the previous match ended. Searches that hit the engine's match or
// depth limits end as "no (further) match" rather than failing; so does text that is not
// valid UTF-8. is_match/find/captures check the text's UTF-8 from `from` onward on every call,
// while the for_each_* iterations check it once, so walk all matches with those.
// Thread safety: a compiled Regex is immutable and may be shared by any number of threads;
// per-search scratch space is per call/thread. Copies share the compiled pattern.
#pragma once

#include <cstddef>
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

// Group 0 is the whole match; a group that did not take part is std::nullopt.
using Captures = std::vector<std::optional<Match>>;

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

 private:
  struct Impl;
  explicit Regex(std::shared_ptr<const Impl> impl);
  std::shared_ptr<const Impl> impl_;
};

}  // namespace quillmark::regex
