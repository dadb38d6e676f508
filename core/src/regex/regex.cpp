#include "regex/regex.hpp"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "regex/regex_impl.hpp"
#include "regex/translate.hpp"
#include "text/utf8.hpp"
#include "util/per_thread.hpp"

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

constexpr std::uint32_t kCompileOptions =
    PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_CIRCUMFLEX | PCRE2_NEVER_BACKSLASH_C;

// Per-thread matching scratch: a match context carrying the limits and a JIT stack, and one
// match-data block that grows to the largest capture count seen on this thread.
class ThreadScratch {
 public:
  ThreadScratch() {
    context_ = pcre2_match_context_create(nullptr);
    if (context_ == nullptr) fatal("regex: out of memory creating a match context");
    pcre2_set_match_limit(context_, kMatchLimit);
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

// The calling thread's scratch. The server searches on its background worker's thread and
// builds analyzers there (which asks the engine for the character tests' answers); the first
// analyzer, of the compiled-in configuration, is built on its main thread.
ThreadScratch& scratch() { return per_thread<ThreadScratch>(); }

std::string error_text(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return "unknown regular expression error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

}  // namespace

namespace detail {

pcre2_code* compile_engine(const std::string& translated, std::uint32_t extra_options, std::uint32_t jit_modes,
                           int& error_code, PCRE2_SIZE& error_offset) {
  pcre2_compile_context* ccontext = pcre2_compile_context_create(nullptr);
  if (ccontext == nullptr) fatal("regex: out of memory creating a compile context");
  pcre2_set_newline(ccontext, PCRE2_NEWLINE_LF);
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(),
                                   kCompileOptions | extra_options, &error_code, &error_offset, ccontext);
  pcre2_compile_context_free(ccontext);
  // A pattern the JIT cannot take (or a build without JIT) runs on the interpreter.
  if (code != nullptr && jit_modes != 0) (void)pcre2_jit_compile(code, jit_modes);
  return code;
}

}  // namespace detail

namespace {

// A match that starts exactly at `at`.
int run_anchored(const Regex::Impl& impl, std::string_view text, std::size_t at, std::uint32_t options,
                 pcre2_match_data* data) {
  std::call_once(impl.anchored_once, [&impl] {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    impl.anchored = detail::compile_engine(impl.translated, PCRE2_ANCHORED, PCRE2_JIT_COMPLETE, error_code, error_offset);
  });
  if (impl.anchored != nullptr) return detail::run(impl.anchored, text, at, options, data);
  return detail::run(impl.engine_code(), text, at, options | PCRE2_ANCHORED, data);
}

// One search from `from`; fills the thread's match data, or returns null on no match and on any
// other matching error (invalid UTF-8 included). A start position at which the engine goes over
// its limits counts as giving no match and the search goes on one character further, until
// `limit_hits` (shared by the searches of one iteration) passes kMaxLimitHits. `known_valid`
// says the text is already known to be valid UTF-8, so the engine skips its check.
pcre2_match_data* search(const Regex::Impl& impl, std::string_view text, std::size_t from, bool known_valid,
                         int& limit_hits) {
  pcre2_match_data* data = detail::match_data(impl.pairs);
  std::uint32_t options = known_valid ? PCRE2_NO_UTF_CHECK : 0;
  bool stepping = false;   // trying one start at a time after a search went over a limit
  bool hit_here = false;   // the last start tried went over a limit
  const pcre2_code* code = impl.engine_code();
  for (std::size_t at = from; at <= text.size();) {
    if (!stepping) {
      const int rc = detail::run(code, text, at, options, data);
      if (rc > 0) return data;
      if (!detail::is_limit_error(rc)) return nullptr;
      // Some start at or after `at` went over the limits and every one before it gave no
      // match; the starts are tried one at a time from `at` to find it. The UTF-8 has been
      // checked by now: the engine checks before it matches.
      options |= PCRE2_NO_UTF_CHECK;
      stepping = true;
      hit_here = false;
      continue;
    }
    const int rc = run_anchored(impl, text, at, options, data);
    if (rc > 0) return data;
    if (detail::is_limit_error(rc)) {
      if (++limit_hits > kMaxLimitHits) return nullptr;
      hit_here = true;
    } else if (rc != PCRE2_ERROR_NOMATCH) {
      return nullptr;
    } else if (hit_here) {
      stepping = false;  // past the starts that went over: back to the ordinary search
    }
    if (at >= text.size()) return nullptr;
    at = detail::next_char(text, at);
  }
  return nullptr;
}

pcre2_match_data* search_once(const Regex::Impl& impl, std::string_view text, std::size_t from, bool known_valid) {
  int limit_hits = 0;
  return search(impl, text, from, known_valid, limit_hits);
}

Match span_of(pcre2_match_data* data) {
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
  return Match{ov[0], ov[1]};
}

}  // namespace

namespace detail {

EngineCounts engine_counts(const pcre2_code* code) {
  EngineCounts counts;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &counts.captures);
  pcre2_pattern_info(code, PCRE2_INFO_BACKREFMAX, &counts.backrefs);
  return counts;
}

std::size_t code_size(const pcre2_code* code) {
  std::size_t size = 0;
  std::size_t jit_size = 0;
  pcre2_pattern_info(code, PCRE2_INFO_SIZE, &size);
  pcre2_pattern_info(code, PCRE2_INFO_JITSIZE, &jit_size);
  return size + jit_size;
}

pcre2_match_data* match_data(std::uint32_t pairs) { return scratch().data(pairs); }

int run(const pcre2_code* code, std::string_view text, std::size_t from, std::uint32_t options,
        pcre2_match_data* data) {
  pcre2_match_context* context = scratch().context();
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  int rc = pcre2_match(code, subject, text.size(), from, options, data, context);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    rc = pcre2_match(code, subject, text.size(), from, options | PCRE2_NO_JIT, data, context);
  }
  return rc;
}

}  // namespace detail

Regex::Regex(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

Result<Regex, std::string> Regex::compile(std::string_view pattern) {
  return compile_with(pattern, std::nullopt);
}

std::string quote_pattern(std::string_view written) {
  constexpr std::size_t kShown = 100;
  if (written.size() <= kShown) return "`" + std::string(written) + "`";
  return "`" + std::string(written.substr(0, text::floor_char_boundary(written, kShown))) + "`...";
}

Result<Regex, PatternError> Regex::compile_configured(std::string_view written, std::size_t max_states,
                                                      std::size_t max_bytes) {
  if (written.size() > max_bytes) {
    const std::string size = std::to_string(written.size()) + " bytes, more than " + std::to_string(max_bytes);
    return make_error(
        PatternError{"pattern is too long: " + size, "pattern " + quote_pattern(written) + " is too long: " + size});
  }
  auto compiled = compile_with(written, max_states);
  if (!compiled) {
    std::string reason = std::move(compiled.error());
    std::string message = reason + " in pattern " + quote_pattern(written);
    return make_error(PatternError{std::move(reason), std::move(message)});
  }
  return std::move(compiled.value());
}

Result<Regex, std::string> Regex::compile_with(std::string_view pattern, std::optional<std::size_t> max_states) {
  // A configured pattern is matched case-insensitively: it is compiled as "(?i)" + what was
  // written, and its errors count offsets in what was written.
  const std::string source = max_states ? "(?i)" + std::string(pattern) : std::string(pattern);
  const std::size_t shown_from = max_states ? 4 : 0;
  detail::Translation translation = detail::translate_pattern(source);
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  // A configured pattern is compiled here once, for the engine's verdict and counts; its
  // searches run on the linear-time matcher.
  pcre2_code* code = detail::compile_engine(translation.text, 0, max_states ? 0 : PCRE2_JIT_COMPLETE, error_code,
                                            error_offset);
  if (code == nullptr) {
    // The offset refers to the translated text; map it back so it names the written pattern.
    const std::size_t offset = detail::original_offset(translation, error_offset);
    return make_error(error_text(error_code) + " at offset " + std::to_string(offset > shown_from ? offset - shown_from : 0));
  }
  const EngineCounts counts = detail::engine_counts(code);
  auto impl = std::make_shared<Impl>();
  impl->pairs = counts.captures + 1;
  if (max_states) {
    pcre2_code_free(code);
    auto linear = LinearMatcher::compile(source, translation, counts, *max_states, shown_from);
    if (!linear) return make_error(std::move(linear.error()));
    impl->linear.emplace(std::move(linear.value()));
  } else {
    impl->code = code;
  }
  impl->source = source;
  impl->translated = std::move(translation.text);
  return Regex(std::move(impl));
}

const pcre2_code* Regex::Impl::engine_code() const {
  if (code != nullptr) return code;
  std::call_once(plain_once, [this] {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    plain = detail::compile_engine(translated, 0, 0, error_code, error_offset);
    if (plain == nullptr) fatal("regex: a pattern the engine compiled before does not compile again");
  });
  return plain;
}

const std::string& Regex::source() const { return impl_->source; }

std::size_t Regex::compiled_size() const {
  return impl_->linear ? impl_->linear->compiled_size() : detail::code_size(impl_->code);
}

Subject::Subject(std::string_view text) : text_(text), valid_utf8_(text::is_valid_utf8(text)) {}

Subject Subject::substr(std::size_t pos, std::size_t count) const {
  const std::string_view piece = text_.substr(pos, count);
  const bool on_boundaries = text::is_char_boundary(text_, pos) && text::is_char_boundary(text_, pos + piece.size());
  return Subject(piece, valid_utf8_ && on_boundaries);
}

bool Regex::is_match(std::string_view text) const { return search_once(*impl_, text, 0, false) != nullptr; }

bool Regex::is_match(const Subject& subject) const {
  return search_once(*impl_, subject.text(), 0, subject.valid_utf8()) != nullptr;
}

std::optional<Match> Regex::find(std::string_view text, std::size_t from) const {
  return find_in(text, from, false);
}

std::optional<Match> Regex::find(const Subject& subject, std::size_t from) const {
  return find_in(subject.text(), from, subject.valid_utf8());
}

std::optional<Match> Regex::find_in(std::string_view text, std::size_t from, bool known_valid) const {
  if (!text::is_char_boundary(text, from)) return std::nullopt;
  pcre2_match_data* data = search_once(*impl_, text, from, known_valid);
  if (data == nullptr) return std::nullopt;
  return span_of(data);
}

void Regex::for_each_match(std::string_view text, const std::function<bool(const Match&)>& f) const {
  for_each_match_in(text, false, f);
}

void Regex::for_each_match(const Subject& subject, const std::function<bool(const Match&)>& f) const {
  for_each_match_in(subject.text(), subject.valid_utf8(), f);
}

// Unless it is known valid, the text's UTF-8 is checked once by the first search; later
// searches skip the check so iterating stays linear. The span is copied out of the thread's
// match data before `f` runs: `f` may run other searches on this thread.
void Regex::for_each_match_in(std::string_view text, bool known_valid,
                              const std::function<bool(const Match&)>& f) const {
  int limit_hits = 0;
  detail::iterate_matches(
      text,
      [&](std::size_t from) -> std::optional<Match> {
        pcre2_match_data* data = search(*impl_, text, from, known_valid, limit_hits);
        if (data == nullptr) return std::nullopt;
        known_valid = true;
        return span_of(data);
      },
      [&](const Match& m) { return f(m); });
}

std::vector<Match> Regex::find_all(std::string_view text) const { return find_all_in(text, false); }

std::vector<Match> Regex::find_all(const Subject& subject) const {
  return find_all_in(subject.text(), subject.valid_utf8());
}

std::vector<Match> Regex::find_all_in(std::string_view text, bool known_valid) const {
  std::vector<Match> out;
  for_each_match_in(text, known_valid, [&](const Match& m) {
    out.push_back(m);
    return true;
  });
  return out;
}

}  // namespace quillmark::regex
