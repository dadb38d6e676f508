// CharCache: the answers that one analysis has had from the engine-decided character tests for
// characters past ASCII (ASCII answers are tabled in each CharOracle when it is built). A
// miss asks the engine and is charged to the analysis's work; a hit costs a lookup. One cache
// belongs to one analysis and starts empty, so what is cached, and so what is charged, depends
// on the configuration and the text alone. It holds at most kCapacity answers (about 1 MiB)
// and is emptied when it fills.
// Thread safety: belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillmark::regex {

class CharCache {
 public:
  static constexpr std::size_t kCapacity = std::size_t{1} << 16;

  // The answer of test `test` (a CharOracle's serial) for `c`, if cached.
  std::optional<bool> find(std::uint64_t test, char32_t c) const {
    if (keys_.empty()) return std::nullopt;
    const std::uint64_t key = key_of(test, c);
    for (std::size_t i = slot_of(key);; i = (i + 1) & (kCapacity - 1)) {
      if (keys_[i] == key) return yes_[i] != 0;
      if (keys_[i] == 0) return std::nullopt;
    }
  }

  void insert(std::uint64_t test, char32_t c, bool yes) {
    if (keys_.empty()) {
      keys_.assign(kCapacity, 0);
      yes_.assign(kCapacity, 0);
    } else if (used_ >= kCapacity / 4 * 3) {
      std::fill(keys_.begin(), keys_.end(), 0);
      used_ = 0;
    }
    const std::uint64_t key = key_of(test, c);
    std::size_t i = slot_of(key);
    while (keys_[i] != 0 && keys_[i] != key) i = (i + 1) & (kCapacity - 1);
    if (keys_[i] == 0) ++used_;
    keys_[i] = key;
    yes_[i] = yes ? 1 : 0;
  }

 private:
  // Code points take 21 bits; the serial the rest (never 0, so 0 marks an empty slot).
  static std::uint64_t key_of(std::uint64_t test, char32_t c) { return (test + 1) << 21 | c; }
  static std::size_t slot_of(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 48) & (kCapacity - 1);
  }

  std::vector<std::uint64_t> keys_;  // 0: empty
  std::vector<std::uint8_t> yes_;
  std::size_t used_ = 0;
};

}  // namespace quillmark::regex
