// LinearMatcher: a matcher for the documented pattern language whose time is linear in the
// text times the size of the pattern's program, whatever the pattern. It gives exactly the
// span of the match that Regex gives for every pattern it accepts: the pattern is read by the
// engine's lexical rules (linear_syntax.hpp), counted repeats are expanded and empty loop
// iterations stopped as the engine does (linear_program.hpp), and every one-character test is
// decided by the engine itself (char_oracle.hpp). The search is a Pike VM: threads advance
// one character at a time in priority order, so the first thread to reach the end is the
// engine's leftmost-first match. Only the whole match is tracked (no capture groups), so a
// thread is two words and the scratch of a search is in proportion to the program.
// Patterns with constructs that need backtracking are refused at compile (see parse_linear).
// Work: a search charges its pattern's SearchWork one unit for the call, one per position, per
// thread stepped and per state visited (each a bounded number of instructions, whatever the
// pattern), a unit per 8 bytes skipped where no match can start and one per start refused there,
// and CharOracle::ask_cost() for each engine call of a character test that the analysis has not
// asked before.
// Thread safety: a compiled matcher is immutable and may be shared by any number of threads;
// copies share the compiled program. Searches use scratch space of the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "regex/pattern_account.hpp"
#include "regex/regex.hpp"
#include "regex/translate.hpp"
#include "regex/work.hpp"
#include "util/result.hpp"

namespace quillmark::regex {

// What the engine says of a pattern it compiled, which the parse must agree with: its capture
// groups, and the highest group a backreference names (0 for none).
struct EngineCounts {
  std::uint32_t captures = 0;
  std::uint32_t backrefs = 0;
};

class LinearMatcher {
 public:
  // Parses and checks `pattern`, which the engine compiled from `translation` (the pattern's
  // translation) and counted as `counts`. The error names the construct outside the language
  // and its offset, counted from byte `shown_from` of the pattern (where the text the user
  // wrote begins), or says the matcher would track more than `max_states` states.
  static Result<LinearMatcher, std::string> compile(std::string_view pattern, const detail::Translation& translation,
                                                    EngineCounts counts, std::size_t max_states,
                                                    std::size_t shown_from = 0);
  // The same for a pattern not compiled yet: translated and compiled by the engine here (once,
  // for its counts); refused when the engine does not take it.
  static Result<LinearMatcher, std::string> compile(std::string_view pattern, std::size_t max_states,
                                                    std::size_t shown_from = 0);

  // The program's size: its instructions, counted repeats expanded.
  std::size_t instructions() const;
  // The distinct character tests that the engine decides (each prepared once, see CharOracle).
  std::size_t engine_tests() const;
  // Bytes of the engine's compiled code that the matcher holds: its character tests (each
  // counted here though matchers may share it) and its prefix search, with JIT.
  std::size_t compiled_size() const;

  // The leftmost-first match starting at or after `from`, exactly as Regex::find(text, from)
  // gives it, counted on `budget`. `text` is valid UTF-8 and `from` is on a character boundary;
  // the text before `from` is context (\b, ^ in multi-line mode). Gives nullopt when there is no
  // such match, or when the pattern stops (budget.stopped()): the work ran out
  // (budget.work().units.exhausted()) or the engine failed in the prefix search.
  std::optional<Match> search(std::string_view text, std::size_t from, PatternAccount& budget) const;

 private:
  struct Impl;
  explicit LinearMatcher(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

}  // namespace quillmark::regex
