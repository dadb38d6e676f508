#include "analyzer/text_table.hpp"

#include <cstdint>
#include <utility>

#include "util/result.hpp"

namespace quillmark {

TextId TextTable::intern(std::string text) {
  if (const auto found = ids_.find(text); found != ids_.end()) return found->second;
  // The resolved-entry bound keeps the distinct texts far below this.
  if (texts_.size() >= UINT32_MAX) fatal("text table: too many texts");
  const auto id = static_cast<TextId>(texts_.size());
  ids_.emplace(texts_.emplace_back(std::move(text)), id);
  return id;
}

}  // namespace quillmark
