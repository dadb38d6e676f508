// TextTable: the distinct texts of the profiles' lists, each held once, and the lists as ids
// into it. An extends chain repeats every inherited entry in every profile of the chain, and a
// list may name an entry many times, so a resolved or compiled profile holds four bytes per
// entry however long the entry, and copying a profile's lists copies ids. The texts stand back
// to back in one buffer, found again through an open-addressed index of ids: a text costs its
// bytes and some 16 bytes more.
// Thread safety: filled on one thread while an analyzer is built; read-only afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

using TextId = std::uint32_t;
using TextIds = std::vector<TextId>;

class TextTable {
 public:
  // The id of `text`, added on first sight.
  TextId intern(std::string_view text);
  // The id of `text`, if it was added.
  std::optional<TextId> find(std::string_view text) const;
  // The text of `id`; the view lasts until the next intern().
  std::string_view operator[](TextId id) const {
    const Span& span = spans_[id];
    return std::string_view(bytes_).substr(span.offset, span.length);
  }
  std::size_t size() const { return spans_.size(); }

 private:
  struct Span {
    std::uint32_t offset;
    std::uint32_t length;
  };
  static constexpr TextId EMPTY = UINT32_MAX;

  // The slot where `text` is, or the empty one where it would go.
  std::size_t slot_of(std::string_view text) const;
  void grow();

  std::string bytes_;
  std::vector<Span> spans_;  // by id
  std::vector<TextId> slots_;  // a power of two of them, at most half in use
};

}  // namespace quillmark
