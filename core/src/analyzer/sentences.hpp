// Sentence segmentation: the whole text cut into trimmed sentences with their byte offsets.
// Headings, bullet and ordered list items and blank lines end a sentence at their line end.
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace quillmark {

struct Sentence {
  std::string_view text;   // trimmed, never empty; a view into the text that was split
  std::size_t start = 0;   // byte offset of the first character of text
  bool operator==(const Sentence&) const = default;
};

// The sentences view `text`, which must outlive them.
std::vector<Sentence> split_sentences(std::string_view text);

// Index (in the list) of the sentence with start <= offset < start + text.size(), if any.
// Sentences do not overlap and are in document order, so this is a binary search.
std::optional<std::size_t> containing_sentence(const std::vector<Sentence>& sentences, std::size_t offset);

}  // namespace quillmark
