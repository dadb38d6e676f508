/*
 * Supplies the random seeds that scatter CharCache slots, drawn from one generator seeded once
 * from std::random_device.
 */
#include "regex/char_cache.hpp"

#include <mutex>
#include <random>

namespace quillmark::regex {

std::uint64_t CharCache::random_seed() {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  // Caches on different threads share this generator, so each draw is made under the lock.
  std::lock_guard<std::mutex> lock(mutex);
  return generator();
}

}  // namespace quillmark::regex
