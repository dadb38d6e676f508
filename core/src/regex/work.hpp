// WorkCounter: a deterministic allowance of counted work. The searches that take one charge it
// in units fixed by their input alone (never by time), so whether an allowance runs out depends
// on the pattern and the text, not on the machine or its load.
// SearchWork: what the configured-pattern work of one analysis shares: one allowance, charged by
// the linear-time matcher's searches, the engine searches of the compiled-in templates and the
// findings the patterns report, and the engine's answers to character tests past ASCII
// (char_cache.hpp).
// Thread safety: a WorkCounter or SearchWork belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "regex/char_cache.hpp"

namespace quillmark::regex {

class WorkCounter {
 public:
  explicit WorkCounter(std::uint64_t units) : remaining_(units) {}

  // Takes `units` off the allowance. When they are more than is left the allowance is spent:
  // false, and exhausted() stays true from then on (every later spend fails too).
  bool spend(std::uint64_t units) {
    if (exhausted_) return false;
    if (units > remaining_) {
      remaining_ = 0;
      exhausted_ = true;
      return false;
    }
    remaining_ -= units;
    return true;
  }

  bool exhausted() const { return exhausted_; }
  std::uint64_t remaining() const { return remaining_; }

 private:
  std::uint64_t remaining_;
  bool exhausted_ = false;
};

struct SearchWork {
  explicit SearchWork(std::uint64_t units_in) : units(units_in) {}
  WorkCounter units;
  CharCache chars;
};

}  // namespace quillmark::regex
