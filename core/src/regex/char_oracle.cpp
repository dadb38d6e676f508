#include "regex/char_oracle.hpp"

#include <map>
#include <string>
#include <tuple>

#include "regex/translate.hpp"
#include "text/utf8.hpp"
#include "util/result.hpp"

namespace quillmark::regex::detail {

std::shared_ptr<const CharOracle> CharOracle::shared(const CharTest& test) {
  using Key = std::tuple<CharTest::Kind, char32_t, std::string, bool>;
  static std::mutex mutex;
  static std::map<Key, std::weak_ptr<const CharOracle>> oracles;
  std::lock_guard<std::mutex> lock(mutex);
  const Key key{test.kind, test.cp, test.text, test.caseless};
  if (const auto it = oracles.find(key); it != oracles.end()) {
    if (auto oracle = it->second.lock()) return oracle;
  }
  // Forget the oracles no matcher holds any more (the map stays in proportion to those alive).
  if (oracles.size() >= 64 && oracles.size() % 64 == 0) {
    std::erase_if(oracles, [](const auto& entry) { return entry.second.expired(); });
  }
  auto oracle = std::make_shared<const CharOracle>(test);
  oracles[key] = oracle;
  return oracle;
}

bool CharOracle::prepare() const {
  if (test_.kind != CharTest::Kind::Pcre) return true;
  std::call_once(compiled_, [this] {
    // The item alone, anchored at both ends of a one-character text, with its case flag.
    const std::string pattern = std::string(test_.caseless ? "(?i)" : "(?-i)") + "\\A(?:" + test_.text + ")\\z";
    // The item is engine syntax already: it must come through the translation unchanged.
    if (translate_pattern(pattern).text != pattern) return;
    auto compiled = Regex::compile(pattern);
    if (compiled) regex_.emplace(std::move(compiled).value());
  });
  return regex_.has_value();
}

bool CharOracle::ask_engine(char32_t c) const {
  if (!prepare()) fatal("linear matcher: a character test the engine does not compile");
  std::string one;
  text::append_utf8(one, c);
  return regex_->find(one).has_value();
}

bool CharOracle::ask_cached(char32_t c) const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto it = others_.find(c); it != others_.end()) return it->second;
  }
  const bool yes = ask_engine(c);
  std::lock_guard<std::mutex> lock(mutex_);
  others_.emplace(c, yes);
  return yes;
}

}  // namespace quillmark::regex::detail
