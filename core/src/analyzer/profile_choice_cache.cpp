/*
 * Remembers the profile name chosen for each path under one mutex; an insert that would pass
 * MAX_PATHS or MAX_PATH_BYTES first empties the whole map.
 */
#include "analyzer/profile_choice_cache.hpp"

namespace quillmark {

const std::string* ProfileChoiceCache::find(std::string_view path) const {
  const std::lock_guard lock(mutex_);
  const auto found = names_.find(path);
  return found == names_.end() ? nullptr : found->second;
}

void ProfileChoiceCache::insert(std::string_view path, const std::string& name) {
  if (path.size() > MAX_PATH_BYTES) return;
  const std::lock_guard lock(mutex_);
  if (names_.size() >= MAX_PATHS || path_bytes_ + path.size() > MAX_PATH_BYTES) {
    names_.clear();
    path_bytes_ = 0;
  }
  // A path already present keeps its first name, and only a new key adds to the byte count.
  if (names_.emplace(std::string(path), &name).second) path_bytes_ += path.size();
}

std::size_t ProfileChoiceCache::size() const {
  const std::lock_guard lock(mutex_);
  return names_.size();
}

}  // namespace quillmark
