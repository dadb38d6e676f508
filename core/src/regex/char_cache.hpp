// CharCache: the answers that one analysis has had from the engine-decided character tests for
// characters past ASCII (ASCII answers are tabled in each CharOracle when it is built). A
// miss asks the engine and is charged to the analysis's work; a hit costs a lookup. One cache
// belongs to one analysis and starts empty, so what is cached, and so what is charged, depends
// on the configuration and the text alone. It holds at most kCapacity / 2 answers (in 576 KiB)
// and is emptied when it fills.
// Where a key lands in the table is scrambled with a seed drawn at random for each cache, so
// that no text can pile its characters onto one run of slots and make lookups long: the seed
// changes how fast a lookup is, never whether it hits.
// Thread safety: belongs to one thread at a time.
#pragma once

#include <algorithm>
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

  // The answers held.
  std::size_t size() const { return used_; }

  void insert(std::uint64_t test, char32_t c, bool yes) {
    if (keys_.empty()) {
      keys_.assign(kCapacity, 0);
      yes_.assign(kCapacity, 0);
      seed_ = random_seed();
    } else if (used_ >= kCapacity / 2) {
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
  // The key and the seed mixed through every bit (the finaliser of splitmix64).
  std::size_t slot_of(std::uint64_t key) const {
    std::uint64_t z = key ^ seed_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<std::size_t>(z) & (kCapacity - 1);
  }
  static std::uint64_t random_seed();

  std::vector<std::uint64_t> keys_;  // 0: empty
  std::vector<std::uint8_t> yes_;
  std::size_t used_ = 0;
  std::uint64_t seed_ = 0;
};

}  // namespace quillmark::regex
