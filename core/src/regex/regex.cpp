#define PCRE2_CODE_UNIT_WIDTH 8
#include "regex/regex.hpp"

#include <pcre2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "regex/translate.hpp"
#include "text/utf8.hpp"

namespace quillmark::regex {

namespace {

// Limits that real text never reaches but that stop runaway backtracking promptly.
constexpr std::uint32_t kMatchLimit = 10'000'000;     // backtracking steps per start position
constexpr std::uint32_t kDepthLimit = 10'000'000;     // interpreter backtracking depth
constexpr std::uint32_t kHeapLimitKiB = 256 * 1024;   // interpreter backtracking memory
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 8 * 1024 * 1024;  // address space, committed on demand
// Start positions that may go over those limits in one search or one iteration before the rest
// of the text is given up; each costs up to a full match limit of work.
constexpr int kMaxLimitHits = 16;
// A budgeted start that goes over its steps is tried again with this many times more.
constexpr std::uint64_t kBudgetGrowth = 8;
// Windows of start positions in budgeted searches (bytes): a window whose call took less than
// kWindowFast doubles, one that took more than kWindowSlow halves, so that a pattern that scans
// far from each start is searched in small steps between clock checks while the usual pattern
// soon makes one call per 64 KiB of text.
constexpr std::size_t kWindowMin = 64;
constexpr std::size_t kWindowMax = 64 * 1024;
constexpr std::chrono::microseconds kWindowFast{250};
constexpr std::chrono::microseconds kWindowSlow{1000};

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kCompileOptions =
    PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_CIRCUMFLEX | PCRE2_NEVER_BACKSLASH_C |
    PCRE2_USE_OFFSET_LIMIT;

// Per-thread matching scratch: a match context carrying the limits and a JIT stack, and one
// match-data block that grows to the largest capture count seen on this thread.
class ThreadScratch {
 public:
  ThreadScratch() {
    context_ = pcre2_match_context_create(nullptr);
    if (context_ == nullptr) fatal("regex: out of memory creating a match context");
    pcre2_set_depth_limit(context_, kDepthLimit);
    pcre2_set_heap_limit(context_, kHeapLimitKiB);
    jit_stack_ = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
    // Without a stack of our own the JIT falls back to its small built-in one; deep patterns
    // then hit the stack limit and are retried by the interpreter.
    if (jit_stack_ != nullptr) pcre2_jit_stack_assign(context_, nullptr, jit_stack_);
  }
  ~ThreadScratch() {
    pcre2_match_data_free(data_);
    pcre2_jit_stack_free(jit_stack_);
    pcre2_match_context_free(context_);
  }
  ThreadScratch(const ThreadScratch&) = delete;
  ThreadScratch& operator=(const ThreadScratch&) = delete;

  pcre2_match_context* context() const { return context_; }

  pcre2_match_data* data(std::uint32_t pairs) {
    if (data_ == nullptr || pcre2_get_ovector_count(data_) < pairs) {
      pcre2_match_data_free(data_);
      data_ = pcre2_match_data_create(pairs, nullptr);
      if (data_ == nullptr) fatal("regex: out of memory creating match data");
    }
    return data_;
  }

 private:
  pcre2_match_context* context_ = nullptr;
  pcre2_jit_stack* jit_stack_ = nullptr;
  pcre2_match_data* data_ = nullptr;
};

// The calling thread's scratch. MinGW-w64 emulates thread-local storage and frees a thread's
// storage and runs its thread_local destructors from separate thread-exit hooks in no fixed
// order, so a destructor there can run on storage already freed and crash the exiting thread.
// There the scratch is allocated once per thread and not freed when the thread ends (the
// server searches on its main thread only).
ThreadScratch& scratch() {
#ifdef __MINGW32__
  thread_local ThreadScratch* s = new ThreadScratch;
  return *s;
#else
  thread_local ThreadScratch s;
  return s;
#endif
}

std::string error_text(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return "unknown regular expression error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

// Byte offset of the character after the one starting at i (i < s.size()).
std::size_t next_char(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

// The first start position after the window of `window` bytes from `at`, moved on to a
// character boundary; text.size() + 1 when the window takes every start to the end.
std::size_t window_end(std::string_view text, std::size_t at, std::size_t window) {
  if (window >= text.size() - at) return text.size() + 1;
  std::size_t end = at + window;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return end < text.size() ? end : text.size() + 1;
}

std::size_t adjusted_window(std::size_t window, Clock::duration elapsed) {
  if (elapsed < kWindowFast) return std::min(window * 2, kWindowMax);
  if (elapsed > kWindowSlow) return std::max(window / 2, kWindowMin);
  return window;
}

// Whether a start whose try with `steps` took `elapsed` would, tried again with `next` steps at
// the same pace, take more than the budget's time left.
bool next_try_overruns(const Budget& budget, Clock::duration elapsed, std::uint64_t steps, std::uint64_t next) {
  const std::optional<Budget::Time> left = budget.time_remaining();
  if (!left) return false;
  const double scaled = static_cast<double>(std::chrono::duration_cast<Budget::Time>(elapsed).count()) *
                        static_cast<double>(next) / static_cast<double>(steps);
  return scaled > static_cast<double>(left->count());
}

bool is_limit_error(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT;
}

// Compiles an already translated pattern (JIT where it can), or gives the engine's error.
pcre2_code* compile_translated(const std::string& translated, std::uint32_t extra_options, int& error_code,
                               PCRE2_SIZE& error_offset) {
  pcre2_compile_context* ccontext = pcre2_compile_context_create(nullptr);
  if (ccontext == nullptr) fatal("regex: out of memory creating a compile context");
  pcre2_set_newline(ccontext, PCRE2_NEWLINE_LF);
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(),
                                   kCompileOptions | extra_options, &error_code, &error_offset, ccontext);
  pcre2_compile_context_free(ccontext);
  // A pattern the JIT cannot take (or a build without JIT) runs on the interpreter.
  if (code != nullptr) (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return code;
}

}  // namespace

struct Regex::Impl {
  std::string source;
  std::string translated;  // the text the engine compiled
  pcre2_code* code = nullptr;
  std::uint32_t pairs = 1;  // capture groups + 1
  // Whether a search may be split into windows of starts with the same result. \G and the
  // engine's verbs, such as (*COMMIT) and (*SKIP), depend on where a call starts or end the
  // whole call, so a pattern that may hold them (any "\G" or "(*" in its text) is searched in
  // one call over all the starts, as an unbudgeted search is.
  bool windowed = true;
  // The same pattern anchored at the start offset, compiled the first time a search goes over
  // the engine's limits; null when that compilation failed (then the match option anchors).
  mutable std::once_flag anchored_once;
  mutable pcre2_code* anchored = nullptr;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    pcre2_code_free(anchored);
    pcre2_code_free(code);
  }

  // One engine call, each start position allowed `steps` backtracking steps, trying no start
  // after `last_start` (PCRE2_UNSET: every start to the end); a JIT search that runs out of
  // stack is retried on the interpreter, which keeps its backtracking state on the heap,
  // bounded by the heap limit.
  static int run(const pcre2_code* c, std::string_view text, std::size_t from, std::uint32_t options,
                 pcre2_match_data* data, std::uint64_t steps = kMatchLimit, PCRE2_SIZE last_start = PCRE2_UNSET) {
    pcre2_match_context* context = scratch().context();
    pcre2_set_match_limit(context, static_cast<std::uint32_t>(steps));
    pcre2_set_offset_limit(context, last_start);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    int rc = pcre2_match(c, subject, text.size(), from, options, data, context);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      rc = pcre2_match(c, subject, text.size(), from, options | PCRE2_NO_JIT, data, context);
    }
    return rc;
  }

  // A match that starts exactly at `at`.
  int run_anchored(std::string_view text, std::size_t at, std::uint32_t options, pcre2_match_data* data,
                   std::uint64_t steps = kMatchLimit) const {
    std::call_once(anchored_once, [this] {
      int error_code = 0;
      PCRE2_SIZE error_offset = 0;
      anchored = compile_translated(translated, PCRE2_ANCHORED, error_code, error_offset);
    });
    if (anchored != nullptr) return run(anchored, text, at, options, data, steps);
    return run(code, text, at, options | PCRE2_ANCHORED, data, steps);
  }

  // The start `at` tried on a budget: within BUDGET_CHEAP_STEPS for free; when it goes over,
  // again with kBudgetGrowth times the steps (never more than kMatchLimit or what the budget
  // has left), until it completes. Every attempt of such an expensive start is charged all
  // the steps it was allowed, and every attempt its time; an attempt that would overrun the
  // time left at the pace of the one before is not made, and the budget is stopped.
  struct StartOutcome {
    int rc;
    bool expensive;
  };
  StartOutcome run_start_on_budget(std::string_view text, std::size_t at, std::uint32_t options,
                                   pcre2_match_data* data, Budget& budget) const {
    std::uint64_t steps = BUDGET_CHEAP_STEPS;
    while (true) {
      const Clock::time_point started = Clock::now();
      const int rc = run_anchored(text, at, options, data, steps);
      const Clock::duration elapsed = Clock::now() - started;
      budget.spend_time(elapsed);
      const bool over = is_limit_error(rc);
      if (!over && steps == BUDGET_CHEAP_STEPS) return {rc, false};
      budget.spend(steps);
      if (!over || budget.exhausted() || steps >= kMatchLimit) return {rc, true};
      const std::uint64_t next = std::min({steps * kBudgetGrowth, std::uint64_t{kMatchLimit}, budget.remaining()});
      if (next_try_overruns(budget, elapsed, steps, next)) {
        budget.stop();
        return {rc, true};
      }
      steps = next;
    }
  }

  // One call over the window of starts from `at` (budget.window() bytes), each start allowed
  // BUDGET_CHEAP_STEPS; charges its time and adjusts the window to it. `next` is set to the
  // first start after the window.
  int run_window_on_budget(std::string_view text, std::size_t at, std::uint32_t options, pcre2_match_data* data,
                           Budget& budget, std::size_t& next) const {
    next = window_end(text, at, windowed ? budget.window() : text.size());
    const PCRE2_SIZE last_start = next > text.size() ? PCRE2_UNSET : next - 1;
    const Clock::time_point started = Clock::now();
    const int rc = run(code, text, at, options, data, BUDGET_CHEAP_STEPS, last_start);
    const Clock::duration elapsed = Clock::now() - started;
    budget.spend_time(elapsed);
    budget.set_window(adjusted_window(budget.window(), elapsed));
    return rc;
  }

  // One search from `from`; fills the thread's match data, or returns null on no match and on
  // any other matching error (invalid UTF-8 included). A start position at which the engine
  // goes over its limits counts as giving no match and the search goes on one character
  // further, until `limit_hits` (shared by the searches of one iteration) passes kMaxLimitHits.
  // `known_valid` says the text is already known to be valid UTF-8, so the engine skips its check.
  pcre2_match_data* search(std::string_view text, std::size_t from, bool known_valid, int& limit_hits) const {
    pcre2_match_data* data = scratch().data(pairs);
    std::uint32_t options = known_valid ? PCRE2_NO_UTF_CHECK : 0;
    bool stepping = false;   // trying one start at a time after a search went over a limit
    bool hit_here = false;   // the last start tried went over a limit
    for (std::size_t at = from; at <= text.size();) {
      if (!stepping) {
        const int rc = run(code, text, at, options, data);
        if (rc > 0) return data;
        if (!is_limit_error(rc)) return nullptr;
        // Some start at or after `at` went over the limits and every one before it gave no
        // match; the starts are tried one at a time from `at` to find it. The UTF-8 has been
        // checked by now: the engine checks before it matches.
        options |= PCRE2_NO_UTF_CHECK;
        stepping = true;
        hit_here = false;
        continue;
      }
      const int rc = run_anchored(text, at, options, data);
      if (rc > 0) return data;
      if (is_limit_error(rc)) {
        if (++limit_hits > kMaxLimitHits) return nullptr;
        hit_here = true;
      } else if (rc != PCRE2_ERROR_NOMATCH) {
        return nullptr;
      } else if (hit_here) {
        stepping = false;  // past the starts that went over: back to the ordinary search
      }
      if (at >= text.size()) return nullptr;
      at = next_char(text, at);
    }
    return nullptr;
  }

  // The same search on a budget: windows of starts (run_window_on_budget), each start allowed
  // BUDGET_CHEAP_STEPS; the engine gives in one window exactly the leftmost match a search over
  // the whole text gives there. When a start goes over, the starts of its window are tried one
  // at a time on the budget (run_start_on_budget) up to the next start that is cheap and gives
  // no match. A start that goes over kMatchLimit gives no match, as above; a spent budget ends
  // the search with no match (a match found by the call that spent it is still given).
  pcre2_match_data* search_on_budget(std::string_view text, std::size_t from, bool known_valid,
                                     Budget& budget) const {
    if (budget.exhausted()) return nullptr;
    pcre2_match_data* data = scratch().data(pairs);
    std::uint32_t options = known_valid ? PCRE2_NO_UTF_CHECK : 0;
    bool stepping = false;  // trying one start at a time after a start went over the cheap steps
    bool hit_here = false;  // the last start tried was expensive
    for (std::size_t at = from; at <= text.size();) {
      if (!stepping) {
        std::size_t next = 0;
        const int rc = run_window_on_budget(text, at, options, data, budget, next);
        if (rc > 0) return data;
        if (rc == PCRE2_ERROR_NOMATCH) {
          if (budget.exhausted()) return nullptr;
          options |= PCRE2_NO_UTF_CHECK;  // the engine checks the text to its end before it matches
          at = next;
          continue;
        }
        if (!is_limit_error(rc)) return nullptr;
        options |= PCRE2_NO_UTF_CHECK;
        stepping = true;
        hit_here = false;
        continue;
      }
      const StartOutcome outcome = run_start_on_budget(text, at, options, data, budget);
      if (outcome.rc > 0) return data;
      if (budget.exhausted()) return nullptr;
      if (outcome.rc != PCRE2_ERROR_NOMATCH && !is_limit_error(outcome.rc)) return nullptr;
      if (outcome.expensive) {
        hit_here = true;
      } else if (hit_here) {
        stepping = false;  // past the expensive starts: back to the windowed search
      }
      if (at >= text.size()) return nullptr;
      at = next_char(text, at);
    }
    return nullptr;
  }

  // The iteration underlying for_each_match and for_each_captures. Unless it is known valid,
  // the text's UTF-8 is checked once by the first search; later searches skip the check so
  // iterating stays linear. After an empty match the next search starts one character further
  // on, and an empty match that starts where the previous match ended is passed over.
  // With a budget, every search spends it.
  template <typename OnMatch>
  void iterate(std::string_view text, bool known_valid, Budget* budget, OnMatch on_match) const {
    std::size_t from = 0;
    std::optional<std::size_t> last_end;
    int limit_hits = 0;
    while (from <= text.size()) {
      pcre2_match_data* data = budget != nullptr ? search_on_budget(text, from, known_valid, *budget)
                                                 : search(text, from, known_valid, limit_hits);
      if (data == nullptr) return;
      known_valid = true;
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
      const std::size_t start = ov[0];
      const std::size_t end = ov[1];
      if (start == end && last_end == end) {
        if (start >= text.size()) return;
        from = next_char(text, start);
        continue;
      }
      if (!on_match(data)) return;
      last_end = end;
      if (start == end) {
        if (end >= text.size()) return;
        from = next_char(text, end);
      } else {
        from = end;
      }
    }
  }

  // A single search with its own allowance of limit hits.
  pcre2_match_data* search_once(std::string_view text, std::size_t from, bool known_valid) const {
    int limit_hits = 0;
    return search(text, from, known_valid, limit_hits);
  }
};

Regex::Regex(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

Result<Regex, std::string> Regex::compile(std::string_view pattern) {
  detail::Translation translation = detail::translate_pattern(pattern);
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = compile_translated(translation.text, 0, error_code, error_offset);
  if (code == nullptr) {
    // The offset refers to the translated text; map it back so it names the written pattern.
    const std::size_t offset = detail::original_offset(translation, error_offset);
    return make_error(error_text(error_code) + " at offset " + std::to_string(offset));
  }

  auto impl = std::make_shared<Impl>();
  impl->source = std::string(pattern);
  impl->translated = std::move(translation.text);
  impl->code = code;
  std::uint32_t groups = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
  impl->pairs = groups + 1;
  impl->windowed = pattern.find("\\G") == std::string_view::npos && pattern.find("(*") == std::string_view::npos;
  return Regex(std::move(impl));
}

const std::string& Regex::source() const { return impl_->source; }

namespace {

Captures read_captures(pcre2_match_data* data, std::uint32_t pairs) {
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
  Captures caps(pairs);
  for (std::uint32_t g = 0; g < pairs; ++g) {
    if (ov[2 * g] != PCRE2_UNSET) caps[g] = Match{ov[2 * g], ov[2 * g + 1]};
  }
  return caps;
}

}  // namespace

Subject::Subject(std::string_view text) : text_(text), valid_utf8_(text::is_valid_utf8(text)) {}

Subject Subject::substr(std::size_t pos, std::size_t count) const {
  const std::string_view piece = text_.substr(pos, count);
  const bool on_boundaries = text::is_char_boundary(text_, pos) && text::is_char_boundary(text_, pos + piece.size());
  return Subject(piece, valid_utf8_ && on_boundaries);
}

bool Regex::is_match(std::string_view text) const { return impl_->search_once(text, 0, false) != nullptr; }

bool Regex::is_match(const Subject& subject) const {
  return impl_->search_once(subject.text(), 0, subject.valid_utf8()) != nullptr;
}

bool Regex::is_match(const Subject& subject, Budget& budget) const {
  return impl_->search_on_budget(subject.text(), 0, subject.valid_utf8(), budget) != nullptr;
}

std::optional<Match> Regex::find(std::string_view text, std::size_t from) const {
  return find_in(text, from, false);
}

std::optional<Match> Regex::find(const Subject& subject, std::size_t from) const {
  return find_in(subject.text(), from, subject.valid_utf8());
}

std::optional<Match> Regex::find_in(std::string_view text, std::size_t from, bool known_valid) const {
  if (!text::is_char_boundary(text, from)) return std::nullopt;
  pcre2_match_data* data = impl_->search_once(text, from, known_valid);
  if (data == nullptr) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
  return Match{ov[0], ov[1]};
}

std::optional<Captures> Regex::captures(std::string_view text, std::size_t from) const {
  return captures_in(text, from, false);
}

std::optional<Captures> Regex::captures(const Subject& subject, std::size_t from) const {
  return captures_in(subject.text(), from, subject.valid_utf8());
}

std::optional<Captures> Regex::captures_in(std::string_view text, std::size_t from, bool known_valid) const {
  if (!text::is_char_boundary(text, from)) return std::nullopt;
  pcre2_match_data* data = impl_->search_once(text, from, known_valid);
  if (data == nullptr) return std::nullopt;
  return read_captures(data, impl_->pairs);
}

void Regex::for_each_match(std::string_view text, const std::function<bool(const Match&)>& f) const {
  for_each_match_in(text, false, nullptr, f);
}

void Regex::for_each_match(const Subject& subject, const std::function<bool(const Match&)>& f) const {
  for_each_match_in(subject.text(), subject.valid_utf8(), nullptr, f);
}

void Regex::for_each_match(const Subject& subject, Budget& budget, const std::function<bool(const Match&)>& f) const {
  for_each_match_in(subject.text(), subject.valid_utf8(), &budget, f);
}

void Regex::for_each_match_in(std::string_view text, bool known_valid, Budget* budget,
                              const std::function<bool(const Match&)>& f) const {
  impl_->iterate(text, known_valid, budget, [&](pcre2_match_data* data) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    const Match m{ov[0], ov[1]};  // copied out: `f` may run other searches on this thread
    return f(m);
  });
}

void Regex::for_each_captures(std::string_view text, const std::function<bool(const Captures&)>& f) const {
  for_each_captures_in(text, false, f);
}

void Regex::for_each_captures(const Subject& subject, const std::function<bool(const Captures&)>& f) const {
  for_each_captures_in(subject.text(), subject.valid_utf8(), f);
}

void Regex::for_each_captures_in(std::string_view text, bool known_valid,
                                 const std::function<bool(const Captures&)>& f) const {
  const std::uint32_t pairs = impl_->pairs;
  impl_->iterate(text, known_valid, nullptr, [&](pcre2_match_data* data) { return f(read_captures(data, pairs)); });
}

std::vector<Match> Regex::find_all(std::string_view text) const { return find_all_in(text, false); }

std::vector<Match> Regex::find_all(const Subject& subject) const {
  return find_all_in(subject.text(), subject.valid_utf8());
}

std::vector<Match> Regex::find_all_in(std::string_view text, bool known_valid) const {
  std::vector<Match> out;
  for_each_match_in(text, known_valid, nullptr, [&](const Match& m) {
    out.push_back(m);
    return true;
  });
  return out;
}

}  // namespace quillmark::regex
