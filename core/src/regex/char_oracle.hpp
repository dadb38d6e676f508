// CharOracle: the answer to "does this one-character test take character c?", asked of the
// engine itself, so that the linear-time matcher and the engine agree on every character (case
// folding, Unicode properties, the translated classes). A test the engine decides is compiled
// once (for the engine's interpreter: one call on a one-character text is all it runs) and its
// answers for ASCII are tabled when it is prepared; other characters are asked of the engine
// through the analysis's CharCache (char_cache.hpp), each call charged ask_cost() units.
// The engine tests a character against a compiled item part by part (a class under (?i) holds
// one part for every run of other cases, so a 500-byte class can compile to 13 to 30 KB), so a
// call is charged for its compiled size: a fixed share for the call and a unit for every
// kCodeBytesPerUnit bytes of code. A whole search on such tests takes 4 to 6 ns a unit, 10 on a
// loaded machine, the slowest being classes of property tests such as \d (BM_ClassTestUnits in
// bench/pattern_work_bench.cpp).
// Oracles are shared: every matcher that needs the same test (the same item with the same case
// flag) holds the same oracle, so a configuration of many patterns prepares each item once.
// Thread safety: after prepare(), every member may be called from any number of threads at
// once; shared() too.
#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "regex/linear_syntax.hpp"

namespace quillmark::regex::detail {

class CharOracle {
 public:
  explicit CharOracle(CharTest test);
  ~CharOracle();
  // The oracle of `test` that the matchers alive share, made when there is none.
  static std::shared_ptr<const CharOracle> shared(const CharTest& test);

  CharOracle(const CharOracle&) = delete;
  CharOracle& operator=(const CharOracle&) = delete;

  // Compiles the engine's test and tables its ASCII answers (once); false when the engine does
  // not take the item alone. Must have succeeded before any other call.
  bool prepare() const;

  // Whether the engine decides characters past ASCII (with ask_engine); all others are answered
  // by accepts_directly.
  bool asks_engine() const { return test_.kind == CharTest::Kind::Pcre; }
  // The answer for an ASCII character, or for any character of a test the engine does not decide.
  bool accepts_directly(char32_t c) const {
    switch (test_.kind) {
      case CharTest::Kind::Literal: return c == test_.cp;
      case CharTest::Kind::Any: return true;
      case CharTest::Kind::AnyButNewline: return c != '\n';
      case CharTest::Kind::Pcre: break;
    }
    return c < 0x80 && ascii_[c];
  }
  // One engine call on the one-character text `c`.
  bool ask_engine(char32_t c) const;
  // What one ask_engine costs, in the linear-time matcher's work units (about one state visit
  // each): kCallUnits for the call and one for every kCodeBytesPerUnit bytes of compiled code.
  std::uint64_t ask_cost() const { return ask_cost_; }
  // Bytes of the engine's compiled code for the test (0 for a test the engine does not decide),
  // and of the item alone, without what every such test holds (the anchors around it).
  std::size_t compiled_size() const { return compiled_size_; }
  std::size_t item_size() const { return item_size_; }

  static constexpr std::uint64_t kCallUnits = 32;
  static constexpr std::size_t kCodeBytesPerUnit = 16;

  // A number no other oracle of this process has, for the CharCache.
  std::uint64_t serial() const { return serial_; }
  const CharTest& test() const { return test_; }

 private:
  CharTest test_;
  std::uint64_t serial_;
  mutable std::once_flag prepared_;
  mutable pcre2_code* code_ = nullptr;
  mutable std::size_t compiled_size_ = 0;
  mutable std::size_t item_size_ = 0;
  mutable std::uint64_t ask_cost_ = 0;
  mutable std::array<bool, 128> ascii_{};
};

}  // namespace quillmark::regex::detail
