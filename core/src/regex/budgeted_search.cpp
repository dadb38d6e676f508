// The searches of a configured pattern on a PatternBudget (budget.hpp).
#include <optional>
#include <string_view>

#include "regex/budget.hpp"
#include "regex/regex.hpp"
#include "regex/regex_impl.hpp"
#include "text/utf8.hpp"

namespace quillmark::regex {

namespace {

// The leftmost match at or after `from` (a character boundary of a valid text); a spent
// allowance stops the pattern.
std::optional<Match> budgeted_search(const Regex::Impl& impl, std::string_view text, std::size_t from,
                                     PatternBudget& budget) {
  if (budget.stopped()) return std::nullopt;
  if (!impl.linear) {
    budget.stop();  // not compiled as a configured pattern: it cannot be counted
    return std::nullopt;
  }
  std::optional<Match> found = impl.linear->search(text, from, std::string_view::npos, budget.work());
  if (!found && budget.work().units.exhausted()) budget.stop();
  return found;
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

std::size_t Regex::engine_tests() const { return impl_->linear ? impl_->linear->engine_tests() : 0; }

bool Regex::counted() const { return impl_->linear.has_value(); }

}  // namespace quillmark::regex
