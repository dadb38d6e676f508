// Text positions and line helpers: byte offsets -> 1-based line and character column,
// line starts, ordered-list markers, phrase word boundaries and paragraph splitting.
// LineIndex answers line_col in O(log n) after one linear build per analysis.
// Thread safety: pure functions; a LineIndex is immutable after construction.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmark {

struct LineCol {
  std::size_t line = 1;    // 1-based
  std::size_t column = 1;  // 1-based, in characters
  bool operator==(const LineCol&) const = default;
};

// Reference form: scans from the start of the text.
LineCol line_col(std::string_view text, std::size_t offset);

// Line starts (offsets just after each line feed) of one text, built once.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);
  // Same result as line_col(text, offset).
  LineCol line_col(std::size_t offset) const;
  // 1-based line number of an offset.
  std::size_t line_of(std::size_t offset) const;
  // The text indexed, and the offsets at which its lines start: 0, then one past every line
  // feed (so a text that ends with a line feed ends with an empty line).
  std::string_view text() const { return text_; }
  const std::vector<std::size_t>& line_starts() const { return line_starts_; }

 private:
  // Characters in text_[0, offset).
  std::size_t chars_before(std::size_t offset) const;

  std::string_view text_;
  std::vector<std::size_t> line_starts_;
  // Characters before each block of 256 bytes, so columns on very long lines stay cheap.
  std::vector<std::size_t> block_chars_;
};

// Offset of the first byte of line k (0-based), lines split at "\n" or "\r\n".
std::size_t line_start_offset(std::string_view text, std::size_t k);

bool is_ordered_list_marker(std::string_view text);

inline constexpr std::array<std::string_view, 6> BOUNDARY_SUFFIXES = {"s", "es", "ed", "ing", "ly", "d"};
bool phrase_boundary_ok(std::string_view text, std::size_t start, std::size_t end);

struct Paragraph {
  std::string_view text;
  std::size_t start = 0;
};
// The text cut at every blank line: a line ending directly followed by another, each a line
// feed with or without a carriage return before it, so files saved with CR LF line endings are
// cut where LF files are. The two line endings belong to no paragraph; a third one starts the
// next paragraph. Every piece between cuts is a paragraph, empty ones included, with its start
// in the original text.
std::vector<Paragraph> split_paragraphs(std::string_view text);

}  // namespace quillmark
