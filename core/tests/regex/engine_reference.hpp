// EngineReference: the matches of a pattern as PCRE2's interpreter gives them with each start
// tried on its own (anchored there), iterated by Regex's rules: the leftmost-first semantics,
// free of the engine's start-up optimisations (which take some patterns for anchored that are
// not, such as '(?:x|^){0}b') and of its JIT's faults. The tests and the regex fuzz target
// check the searches the server runs against it. Slow (a call per start): for small texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex.hpp"
#include "regex/regex_impl.hpp"
#include "regex/translate.hpp"
#include "text/utf8.hpp"

namespace quillmark::regex::reference {

class EngineReference {
 public:
  // `pattern` as Regex::compile takes it (a configured pattern: its source()).
  explicit EngineReference(const std::string& pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = detail::compile_engine(detail::translate_pattern(pattern).text, PCRE2_ANCHORED, 0, error, offset);
    if (code_ != nullptr) pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &groups_);
  }
  ~EngineReference() { pcre2_code_free(code_); }
  EngineReference(const EngineReference&) = delete;
  EngineReference& operator=(const EngineReference&) = delete;

  bool compiled() const { return code_ != nullptr; }

  // Every match with its groups; none when a start goes over the engine's backtracking limits,
  // whose outcome no other matcher can reproduce. Text that is not valid UTF-8 never matches.
  std::optional<std::vector<Captures>> all_captures(std::string_view text) const {
    std::vector<Captures> out;
    if (!text::is_valid_utf8(text)) return out;
    bool over = false;
    std::optional<Captures> last;
    detail::iterate_matches(
        text,
        [&](std::size_t from) -> std::optional<Match> {
          const std::optional<std::optional<Captures>> found = find(text, from);
          if (!found) over = true;
          last = found ? *found : std::nullopt;
          return last ? (*last)[0] : std::nullopt;
        },
        [&](const Match&) {
          out.push_back(*last);
          return true;
        });
    if (over) return std::nullopt;
    return out;
  }

  // The same, the whole matches only.
  std::optional<std::vector<Match>> all(std::string_view text) const {
    const std::optional<std::vector<Captures>> found = all_captures(text);
    if (!found) return std::nullopt;
    std::vector<Match> out;
    for (const Captures& caps : *found) out.push_back(*caps[0]);
    return out;
  }

  // The leftmost match at or after `from` (a character boundary of a valid text) with its
  // groups: none inside when there is no match, none when a start goes over the limits.
  std::optional<std::optional<Captures>> find(std::string_view text, std::size_t from) const {
    pcre2_match_data* data = detail::match_data(groups_ + 1);
    for (std::size_t at = from; at <= text.size();) {
      const int rc = detail::run(code_, text, at, PCRE2_NO_UTF_CHECK, data);
      if (rc > 0) return read(data);
      if (rc != PCRE2_ERROR_NOMATCH) return std::nullopt;
      if (at == text.size()) break;
      at = detail::next_char(text, at);
    }
    return std::optional<Captures>();
  }

 private:
  Captures read(pcre2_match_data* data) const {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    Captures caps(groups_ + 1);
    for (std::uint32_t g = 0; g <= groups_; ++g) {
      if (ov[2 * g] != PCRE2_UNSET) caps[g] = Match{ov[2 * g], ov[2 * g + 1]};
    }
    return caps;
  }

  pcre2_code* code_ = nullptr;
  std::uint32_t groups_ = 0;
};

}  // namespace quillmark::regex::reference
