#include "regex/char_oracle.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "regex/regex_impl.hpp"
#include "regex/translate.hpp"
#include "text/utf8.hpp"
#include "util/result.hpp"

namespace quillmark::regex::detail {

namespace {

std::atomic<std::uint64_t> next_serial{0};

// The item of a one-character test, anchored at both ends of a one-character text.
std::string test_pattern(std::string_view item, bool caseless) {
  return std::string(caseless ? "(?i)" : "(?-i)") + "\\A(?:" + std::string(item) + ")\\z";
}

// The bytes of compiled code of a test around an empty item.
std::size_t empty_test_size() {
  static const std::size_t size = [] {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = compile_engine(test_pattern("", false), 0, 0, error_code, error_offset);
    if (code == nullptr) fatal("linear matcher: the engine does not compile an empty character test");
    const std::size_t bytes = code_size(code);
    pcre2_code_free(code);
    return bytes;
  }();
  return size;
}

}  // namespace

CharOracle::CharOracle(CharTest test) : test_(std::move(test)), serial_(next_serial.fetch_add(1)) {}

CharOracle::~CharOracle() { pcre2_code_free(code_); }

std::shared_ptr<const CharOracle> CharOracle::shared(const CharTest& test) {
  using Key = std::tuple<CharTest::Kind, char32_t, std::string, bool>;
  static std::mutex mutex;
  static std::map<Key, std::weak_ptr<const CharOracle>> oracles;
  // The size at which the oracles no matcher holds any more are forgotten: twice what was left
  // after the last sweep, so sweeping costs a constant per oracle made.
  static std::size_t sweep_at = 64;
  std::lock_guard<std::mutex> lock(mutex);
  const Key key{test.kind, test.cp, test.text, test.caseless};
  if (const auto it = oracles.find(key); it != oracles.end()) {
    if (auto oracle = it->second.lock()) return oracle;
  }
  if (oracles.size() >= sweep_at) {
    std::erase_if(oracles, [](const auto& entry) { return entry.second.expired(); });
    sweep_at = std::max<std::size_t>(64, 2 * oracles.size());
  }
  auto oracle = std::make_shared<const CharOracle>(test);
  oracles[key] = oracle;
  return oracle;
}

bool CharOracle::prepare() const {
  if (test_.kind != CharTest::Kind::Pcre) return true;
  std::call_once(prepared_, [this] {
    const std::string pattern = test_pattern(test_.text, test_.caseless);
    // The item is engine syntax already: it must come through the translation unchanged.
    if (translate_pattern(pattern).text != pattern) return;
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    code_ = compile_engine(pattern, 0, 0, error_code, error_offset);
    if (code_ == nullptr) return;
    compiled_size_ = code_size(code_);
    item_size_ = compiled_size_ - std::min(compiled_size_, empty_test_size());
    ask_cost_ = kCallUnits + compiled_size_ / kCodeBytesPerUnit;
    for (char32_t c = 0; c < 0x80; ++c) ascii_[c] = ask_engine(c);
  });
  return code_ != nullptr;
}

bool CharOracle::ask_engine(char32_t c) const {
  if (code_ == nullptr) fatal("linear matcher: a character test the engine does not compile");
  std::string one;
  text::append_utf8(one, c);
  const int rc = run(code_, one, 0, PCRE2_NO_UTF_CHECK, match_data(1));
  // One item on a one-character text cannot reach the engine's limits: any other answer than a
  // match or none means the engine is broken, and no answer could be trusted.
  if (rc <= 0 && rc != PCRE2_ERROR_NOMATCH) fatal("linear matcher: the engine failed on a character test");
  return rc > 0;
}

}  // namespace quillmark::regex::detail
