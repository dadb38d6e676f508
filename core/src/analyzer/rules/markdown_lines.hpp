// Line walking for the rules that look at whole lines (headings, sections, code fences): the
// lines of a text with their start offsets, read off its line index, and the reading of a heading
// line into its level and title.
// Thread safety: pure functions over the text they are given.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "analyzer/positions.hpp"
#include "text/utf8.hpp"

namespace quillmark::rules {

// One line: its content without the terminator ("\n" or "\r\n"), its 0-based index, the offset
// of its first byte and the offset just after its terminator (the next line's start, or the
// text length for a last line without a line feed).
struct TextLine {
  std::string_view content;
  std::size_t index = 0;
  std::size_t start = 0;
  std::size_t next = 0;
};

// Calls f(TextLine) for each line of the indexed text, in order. Lines end at line feeds; a
// carriage return is removed only when a line feed follows it; a last piece without a line feed
// is a line, an empty remainder after a final line feed is not. The lines are read off the
// index, so the walk does not search the text for line feeds again.
template <typename F>
void for_each_line(const LineIndex& lines, F&& f) {
  const std::string_view text = lines.text();
  const std::vector<std::size_t>& starts = lines.line_starts();
  for (std::size_t index = 0; index < starts.size() && starts[index] < text.size(); ++index) {
    const std::size_t start = starts[index];
    const bool has_feed = index + 1 < starts.size();
    const std::size_t next = has_feed ? starts[index + 1] : text.size();
    std::string_view content = text.substr(start, next - start - (has_feed ? 1 : 0));
    if (has_feed && !content.empty() && content.back() == '\r') content.remove_suffix(1);
    f(TextLine{content, index, start, next});
  }
}

// A line whose text, leading whitespace skipped, begins with "#": the number of "#" at the very
// start of the line (0 for an indented line) and the rest of the line after them, trimmed. An
// indented line keeps its "#" marks in the title; a line of "#" marks alone has an empty title.
struct HeadingLine {
  std::size_t level = 0;
  std::string_view title;
};

inline std::optional<HeadingLine> read_heading_line(std::string_view line) {
  const std::string_view content = text::trim_start(line);
  if (content.empty() || content.front() != '#') return std::nullopt;
  const std::size_t level = std::min(line.find_first_not_of('#'), line.size());
  return HeadingLine{level, text::trim(line.substr(level))};
}

}  // namespace quillmark::rules
