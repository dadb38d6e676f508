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

// What run_bounded and run_cut give when the budget has moved the pattern on instead of calling.
constexpr int kMovedToLinear = 1 << 30;

// The first character boundary `after` bytes beyond `from`, or text.size() when that reaches
// the end.
std::size_t cut_after(std::string_view text, std::size_t from, std::size_t after) {
  return from > text.size() || after >= text.size() - from ? text.size() : boundary_at_or_after(text, from + after);
}

// Charges an engine call over the starts [at, next) that sees the text up to `end` before it is
// made, so that what the call can do is bounded by what was counted: the bytes it sees, and for
// each start at which a match can begin, the bytes it may read from there: at most the cut, and
// at most the longest match of a pattern that has one; every start of the window may read to
// the cut of a call that needed a wider margin (`each_start`). False, and the pattern moved to
// the linear-time matcher, when the allowance does not cover it.
bool charge(const Regex::Impl& impl, std::string_view text, std::size_t at, std::size_t next, std::size_t end,
            bool each_start, PatternBudget& budget) {
  const std::uint64_t seen = end - at + 1;
  std::uint64_t reads = 0;
  if (each_start) {
    reads = seen * (std::min(next, text.size() + 1) - at);
  } else if (impl.linear && impl.linear->max_match_chars()) {
    const std::uint64_t longest = 4 * static_cast<std::uint64_t>(*impl.linear->max_match_chars()) + 1;
    reads = impl.linear->possible_starts(text, at, next) * std::min(longest, seen);
  }
  if (budget.spend_engine(seen + reads)) return true;
  budget.move_to_linear();
  return false;
}

// One engine call over the starts [at, next) on the text cut at `end`, where no match from
// those starts can read (see LinearMatcher::match_end_bound): the cut changes nothing, so the
// engine runs in its complete mode, skipping starts as fast as it can.
int run_bounded(const Regex::Impl& impl, std::string_view text, std::size_t at, std::size_t next, std::size_t end,
                pcre2_match_data* data, PatternBudget& budget) {
  if (!charge(impl, text, at, next, end, false, budget)) return kMovedToLinear;
  const PCRE2_SIZE last_start = next > text.size() ? PCRE2_UNSET : next - 1;
  return detail::run(impl.code, text.substr(0, end), at, PCRE2_NO_UTF_CHECK, data, budget.limits().steps_per_start,
                     last_start);
}

// Where the engine may cut the text for the starts [at, next): past the bound on where their
// matches end, with room for an assertion there and for "before a final line feed", which
// looks two characters on; none when that bound lies further beyond the window than the
// window is long (or the first margin, if more), which would make the call see too much.
std::optional<std::size_t> safe_cut(const Regex::Impl& impl, std::string_view text, std::size_t at,
                                    std::size_t next, const BudgetLimits& limits) {
  if (next > text.size()) return text.size();
  if (!impl.linear) return std::nullopt;
  const std::size_t bound = impl.linear->match_end_bound(text, next, next + std::max(limits.margin, next - at));
  if (bound == std::string_view::npos) return std::nullopt;
  return cut_after(text, bound, 16);
}

// One engine call over the starts [at, next) of a pattern without a bound on its matches: the
// text is cut a margin after the window, in hard partial mode, so that a call that would read
// past the cut says so and is made again with a wider margin; the cut never changes a result.
int run_cut(const Regex::Impl& impl, std::string_view text, std::size_t at, std::size_t next,
            pcre2_match_data* data, PatternBudget& budget) {
  const BudgetLimits& limits = budget.limits();
  const PCRE2_SIZE last_start = next > text.size() ? PCRE2_UNSET : next - 1;
  for (std::size_t margin = limits.margin;; margin *= 4) {
    const std::size_t end = cut_after(text, next, margin);
    if (!charge(impl, text, at, next, end, margin != limits.margin, budget)) return kMovedToLinear;
    const std::uint32_t options = PCRE2_NO_UTF_CHECK | (end < text.size() ? PCRE2_PARTIAL_HARD : 0);
    const int rc = detail::run(impl.code, text.substr(0, end), at, options, data, limits.steps_per_start, last_start);
    if (rc != PCRE2_ERROR_PARTIAL) return rc;
    // A path reached the cut: see further, up to the widest margin.
    if (margin >= limits.margin_max) {
      budget.move_to_linear();
      return kMovedToLinear;
    }
  }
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
    // Past the bytes no match can begin with, as the engine itself skips them when it is given
    // the whole text (its own skipping is off in partial mode).
    if (impl.linear) at = impl.linear->next_possible_start(text, at, text.size());
    if (at > text.size()) return std::nullopt;
    // Starts [at, next); next is past the end when the window takes every start left.
    const std::size_t next = window >= text.size() - at ? text.size() + 1 : boundary_at_or_after(text, at + window);
    const std::optional<std::size_t> cut = safe_cut(impl, text, at, next, limits);
    const int rc = cut ? run_bounded(impl, text, at, next, *cut, data, budget) : run_cut(impl, text, at, next, data, budget);
    if (rc == kMovedToLinear) return std::nullopt;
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
