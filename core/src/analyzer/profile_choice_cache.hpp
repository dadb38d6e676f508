// ProfileChoiceCache: the profile chosen for each document path, remembered so that a document
// edited again and again has its path matched against the globs once. It is bounded: once it
// holds MAX_PATHS paths, or MAX_PATH_BYTES bytes of them, it is emptied and starts again, so a
// stream of distinct paths cannot grow it without end. What it holds never changes an answer,
// only whether the globs are matched again.
// Thread safety: every member may be called from any number of threads at once (one mutex).
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillmark {

class ProfileChoiceCache {
 public:
  static constexpr std::size_t MAX_PATHS = 4096;
  static constexpr std::size_t MAX_PATH_BYTES = std::size_t{1} << 20;

  // The name remembered for `path`, or nullptr.
  const std::string* find(std::string_view path) const;
  // Remembers `name` (which must outlive the cache) for `path`.
  void insert(std::string_view path, const std::string& name);
  std::size_t size() const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  mutable std::mutex mutex_;
  std::unordered_map<std::string, const std::string*, Hash, std::equal_to<>> names_;
  std::size_t path_bytes_ = 0;
};

}  // namespace quillmark
