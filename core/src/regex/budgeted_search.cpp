// The searches of a configured pattern on a PatternBudget (budget.hpp): windows of starts on
// the engine, then the linear-time matcher.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "regex/budget.hpp"
#include "regex/regex.hpp"
#include "regex/regex_impl.hpp"
#include "text/utf8.hpp"

namespace quillmark::regex {

namespace {

// The first character boundary at or after `i`, at most text.size().
std::size_t boundary_at_or_after(std::string_view text, std::size_t i) {
  if (i >= text.size()) return text.size();
  while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  return i;
}

// Searches on the engine from `at` in windows of starts. Gives the leftmost match, or none when
// there is none; when the budget moves the pattern to the linear-time matcher on the way, gives
// none with `at` at the first start not yet searched.
std::optional<Match> engine_search(const Regex::Impl& impl, std::string_view text, std::size_t& at,
                                   PatternBudget& budget) {
  const BudgetLimits& limits = budget.limits();
  pcre2_match_data* data = detail::match_data(impl.pairs);
  std::size_t window = limits.window_min;
  while (at <= text.size()) {
    // Starts [at, next); next is past the end when the window takes every start left.
    const std::size_t next = window >= text.size() - at ? text.size() + 1 : boundary_at_or_after(text, at + window);
    const PCRE2_SIZE last_start = next > text.size() ? PCRE2_UNSET : next - 1;
    std::size_t margin = limits.margin;
    int rc = 0;
    while (true) {
      // The engine sees the text up to `end`; charged before the call, so what a call can do
      // is bounded by what was counted.
      const std::size_t end =
          next > text.size() || margin >= text.size() - next ? text.size() : boundary_at_or_after(text, next + margin);
      if (!budget.spend_engine(end - at + 1)) {
        budget.move_to_linear();
        return std::nullopt;
      }
      const std::uint32_t options = PCRE2_NO_UTF_CHECK | (end < text.size() ? PCRE2_PARTIAL_HARD : 0);
      rc = detail::run(impl.code, text.substr(0, end), at, options, data, limits.steps_per_start, last_start);
      if (rc != PCRE2_ERROR_PARTIAL) break;
      margin = margin > text.size() / 4 ? text.size() : margin * 4;  // a path reached the cut: see further
    }
    if (rc > 0) {
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
      return Match{ov[0], ov[1]};
    }
    if (detail::is_limit_error(rc)) {
      budget.move_to_linear();
      return std::nullopt;
    }
    if (rc != PCRE2_ERROR_NOMATCH) return std::nullopt;  // an engine failure other than the limits
    at = next;
    window = std::min(window * 2, limits.window_max);
  }
  return std::nullopt;
}

// Searches from `at` on the linear-time matcher; a spent allowance stops the pattern.
std::optional<Match> linear_search(const Regex::Impl& impl, std::string_view text, std::size_t at,
                                   PatternBudget& budget) {
  if (!impl.linear) {
    budget.stop();  // not compiled as a configured pattern: nothing can take the search over
    return std::nullopt;
  }
  const std::optional<Captures> found = impl.linear->search(text, at, std::string_view::npos, budget.linear_work());
  if (found && (*found)[0]) return *(*found)[0];
  if (budget.linear_work().exhausted()) budget.stop();
  return std::nullopt;
}

// The leftmost match at or after `from` (a character boundary of a valid text).
std::optional<Match> budgeted_search(const Regex::Impl& impl, std::string_view text, std::size_t from,
                                     PatternBudget& budget) {
  if (budget.stopped()) return std::nullopt;
  std::size_t at = from;
  if (!budget.on_linear()) {
    std::optional<Match> found = engine_search(impl, text, at, budget);
    if (!budget.on_linear()) return found;
  }
  return linear_search(impl, text, at, budget);
}

bool known_valid_utf8(const Subject& subject) {
  return subject.valid_utf8() || text::is_valid_utf8(subject.text());
}

}  // namespace

bool Regex::is_match(const Subject& subject, PatternBudget& budget) const {
  if (!known_valid_utf8(subject)) return false;  // text that is not valid UTF-8 never matches
  return budgeted_search(*impl_, subject.text(), 0, budget).has_value();
}

void Regex::for_each_match(const Subject& subject, PatternBudget& budget,
                           const std::function<bool(const Match&)>& f) const {
  if (!known_valid_utf8(subject)) return;
  const std::string_view text = subject.text();
  detail::iterate_matches(
      text, [&](std::size_t from) { return budgeted_search(*impl_, text, from, budget); }, f);
}

std::size_t Regex::linear_states() const { return impl_->linear ? impl_->linear->states() : 0; }

}  // namespace quillmark::regex
