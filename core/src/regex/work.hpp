// WorkCounter: a deterministic allowance of counted work units.
// Thread safety: belongs to one thread at a time.
#pragma once

#include <cstdint>

namespace quillmark::regex {

class WorkCounter {
 public:
  explicit WorkCounter(std::uint64_t units) : remaining_(units) {}

  // Takes `units` off; false once the allowance is spent (then exhausted() stays true).
  bool spend(std::uint64_t units) {
    if (exhausted_ || units >= remaining_) {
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

}  // namespace quillmark::regex
