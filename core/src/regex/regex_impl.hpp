// Internal to the regex module: the compiled form behind Regex and the PCRE2 calls shared by the
// plain searches (regex.cpp) and the searches on a counted allowance (budgeted_search.cpp).
// Thread safety: as Regex; the scratch space is per thread.
#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "regex/linear.hpp"
#include "regex/regex.hpp"

namespace quillmark::regex {

namespace detail {

// Compiles an already translated pattern with the options every Regex has (plus
// `extra_options`), or gives null with the engine's error; `jit_modes` are the JIT modes to
// compile for (none: the interpreter only).
pcre2_code* compile_engine(const std::string& translated, std::uint32_t extra_options, std::uint32_t jit_modes,
                           int& error_code, PCRE2_SIZE& error_offset);

// Bytes of a compiled pattern, its JIT code included.
std::size_t code_size(const pcre2_code* code);

// The capture groups of a compiled pattern and the highest group a backreference names.
EngineCounts engine_counts(const pcre2_code* code);

// The calling thread's match data, grown to at least `pairs` pairs.
pcre2_match_data* match_data(std::uint32_t pairs);

// One engine call within the backtracking limits of every search; a JIT search that runs out
// of stack is retried on the interpreter, which keeps its backtracking state on the heap.
int run(const pcre2_code* code, std::string_view text, std::size_t from, std::uint32_t options,
        pcre2_match_data* data);

inline bool is_limit_error(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT;
}

// Byte offset of the character after the one starting at i (i < s.size()).
inline std::size_t next_char(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

// Leftmost-first non-overlapping iteration over `text`: search(from) gives the leftmost match
// at or after `from`, on_match(match) takes it and returns false to stop. After an empty match
// the next search starts one character further on, and an empty match that starts where the
// previous match ended is passed over.
template <typename Search, typename OnMatch>
void iterate_matches(std::string_view text, Search search, OnMatch on_match) {
  std::size_t from = 0;
  std::optional<std::size_t> last_end;
  while (from <= text.size()) {
    const std::optional<Match> found = search(from);
    if (!found) return;
    const Match m = *found;
    if (m.start == m.end && last_end == m.end) {
      if (m.start >= text.size()) return;
      from = next_char(text, m.start);
      continue;
    }
    if (!on_match(m)) return;
    last_end = m.end;
    if (m.start == m.end) {
      if (m.end >= text.size()) return;
      from = next_char(text, m.end);
    } else {
      from = m.end;
    }
  }
}

}  // namespace detail

struct Regex::Impl {
  std::string source;
  std::string translated;  // the text the engine compiles
  // The engine's code; null for a configured pattern, whose searches run on `linear`.
  pcre2_code* code = nullptr;
  std::uint32_t pairs = 1;  // capture groups + 1
  // For configured patterns: the same pattern on the linear-time matcher, which their counted
  // searches run on.
  std::optional<LinearMatcher> linear;
  // The code a plain search of a configured pattern runs on (for the engine's interpreter),
  // compiled the first time one asks for it: the server never does, so it holds none.
  mutable std::once_flag plain_once;
  mutable pcre2_code* plain = nullptr;
  // The same pattern anchored at the start offset, compiled the first time a plain search goes
  // over the engine's limits; null when that compilation failed (then the match option anchors).
  mutable std::once_flag anchored_once;
  mutable pcre2_code* anchored = nullptr;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    pcre2_code_free(anchored);
    pcre2_code_free(plain);
    pcre2_code_free(code);
  }

  // The code the plain searches run on.
  const pcre2_code* engine_code() const;
};

}  // namespace quillmark::regex
