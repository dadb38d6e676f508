// The searches of a configured pattern on a PatternAccount (pattern_account.hpp).
#include <optional>
#include <string_view>

#include "regex/pattern_account.hpp"
#include "regex/regex.hpp"
#include "regex/regex_impl.hpp"
#include "text/utf8.hpp"

namespace quillmark::regex {

namespace {

constexpr std::size_t kBytesPerUnit = 8;

// A pattern compiled for the engine alone (one whose work at each start is bounded): its search
// is charged, once the engine has answered, a unit for the call and one for every 8 bytes it
// scanned (to the end of its match, or of the text); a spent allowance stops it.
std::optional<Match> engine_search(const Regex::Impl& impl, std::string_view text, std::size_t from,
                                   PatternAccount& budget) {
  std::optional<Match> found;
  pcre2_match_data* data = detail::match_data(impl.pairs);
  const int rc = detail::run(impl.code, text, from, PCRE2_NO_UTF_CHECK, data);
  if (rc > 0) found = Match{pcre2_get_ovector_pointer(data)[0], pcre2_get_ovector_pointer(data)[1]};
  // A failure of the engine (not "no match") leaves the answer unknown: the pattern stops, so
  // that it is reported as stopped rather than as matching nothing.
  if (rc <= 0 && rc != PCRE2_ERROR_NOMATCH) {
    budget.stop();
    return std::nullopt;
  }
  const std::size_t scanned = (found ? found->end : text.size()) - from;
  if (!budget.work().units.spend(1 + scanned / kBytesPerUnit)) {
    budget.stop();
    return std::nullopt;
  }
  return found;
}

// The leftmost match at or after `from` (a character boundary of a valid text); a spent
// allowance or an engine failure stops the pattern.
std::optional<Match> budgeted_search(const Regex::Impl& impl, std::string_view text, std::size_t from,
                                     PatternAccount& budget) {
  if (budget.stopped()) return std::nullopt;
  if (!impl.linear) return engine_search(impl, text, from, budget);
  return impl.linear->search(text, from, budget);
}

bool known_valid_utf8(const Subject& subject) {
  return subject.valid_utf8() || text::is_valid_utf8(subject.text());
}

}  // namespace

bool Regex::is_match(const Subject& subject, PatternAccount& budget) const {
  if (!known_valid_utf8(subject)) return false;  // text that is not valid UTF-8 never matches
  return budgeted_search(*impl_, subject.text(), 0, budget).has_value();
}

void Regex::for_each_match(const Subject& subject, PatternAccount& budget,
                           const std::function<bool(const Match&)>& f) const {
  if (!known_valid_utf8(subject)) return;
  const std::string_view text = subject.text();
  detail::iterate_matches(
      text, [&](std::size_t from) { return budgeted_search(*impl_, text, from, budget); }, f);
}

std::size_t Regex::linear_instructions() const { return impl_->linear ? impl_->linear->instructions() : 0; }

std::size_t Regex::engine_tests() const { return impl_->linear ? impl_->linear->engine_tests() : 0; }

}  // namespace quillmark::regex
