// CharOracle: the answer to "does this one-character test take character c?", asked of the
// engine itself, so that the linear-time matcher and the engine agree on every character (case
// folding, Unicode properties, the translated classes). The engine is asked once per character
// and test: ASCII answers go to a table, others to a map.
// Oracles are shared: every matcher that needs the same test (the same item with the same case
// flag) holds the same oracle, so a configuration of many patterns compiles each item once.
// Thread safety: accepts() may be called from any number of threads at once; shared() too.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "regex/linear_syntax.hpp"
#include "regex/regex.hpp"

namespace quillmark::regex::detail {

class CharOracle {
 public:
  explicit CharOracle(CharTest test) : test_(std::move(test)) {}
  // The oracle of `test` that the matchers alive share, made when there is none.
  static std::shared_ptr<const CharOracle> shared(const CharTest& test);

  CharOracle(const CharOracle&) = delete;
  CharOracle& operator=(const CharOracle&) = delete;

  // Compiles the engine's test now; false when the engine does not take it.
  bool prepare() const;

  bool accepts(char32_t c) const {
    switch (test_.kind) {
      case CharTest::Kind::Literal: return c == test_.cp;
      case CharTest::Kind::Any: return true;
      case CharTest::Kind::AnyButNewline: return c != '\n';
      case CharTest::Kind::Pcre: break;
    }
    if (c < 0x80) {
      const std::uint8_t known = ascii_[c].load(std::memory_order_relaxed);
      if (known != 0) return known == kYes;
      const bool yes = ask_engine(c);
      ascii_[c].store(yes ? kYes : kNo, std::memory_order_relaxed);
      return yes;
    }
    return ask_cached(c);
  }

  const CharTest& test() const { return test_; }

 private:
  static constexpr std::uint8_t kNo = 1;
  static constexpr std::uint8_t kYes = 2;

  bool ask_cached(char32_t c) const;
  bool ask_engine(char32_t c) const;

  CharTest test_;
  mutable std::once_flag compiled_;
  mutable std::optional<Regex> regex_;
  mutable std::array<std::atomic<std::uint8_t>, 128> ascii_{};  // 0 unknown, kNo, kYes
  mutable std::mutex mutex_;
  mutable std::unordered_map<char32_t, bool> others_;
};

}  // namespace quillmark::regex::detail
