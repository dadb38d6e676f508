// TextTable: the distinct texts of the profiles' lists, each held once, and the lists as ids
// into it. An extends chain repeats every inherited entry in every profile of the chain, and a
// list may name an entry many times, so a resolved or compiled profile holds four bytes per
// entry however long the entry, and copying a profile's lists copies ids.
// Thread safety: filled on one thread while an analyzer is built; read-only afterwards.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillmark {

using TextId = std::uint32_t;
using TextIds = std::vector<TextId>;

class TextTable {
 public:
  // The id of `text`, added on first sight.
  TextId intern(std::string text);
  const std::string& operator[](TextId id) const { return texts_[id]; }
  std::size_t size() const { return texts_.size(); }
  // Frees the index intern() looks texts up in, once nothing more will be added.
  void seal() { std::unordered_map<std::string_view, TextId>().swap(ids_); }

 private:
  std::deque<std::string> texts_;  // a deque: the index's views stay valid as it grows
  std::unordered_map<std::string_view, TextId> ids_;
};

}  // namespace quillmark
