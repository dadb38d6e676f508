// Line walking for the rules that look at whole lines (headings, sections, code fences): the
// lines of a text with their start offsets, found in one pass, and the reading of a heading
// line into its level and title.
// Thread safety: pure functions over the text they are given.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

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

// Calls f(TextLine) for each line in order. Lines end at line feeds; a carriage return is
// removed only when a line feed follows it; a last piece without a line feed is a line, an
// empty remainder after a final line feed is not. The start offsets are kept as a running sum,
// so they equal line_start_offset(text, index) without walking the text again.
template <typename F>
void for_each_line(std::string_view text, F&& f) {
  std::size_t start = 0;
  for (std::size_t index = 0; start < text.size(); ++index) {
    const std::size_t feed = text.find('\n', start);
    const bool has_feed = feed != std::string_view::npos;
    const std::size_t content_end = has_feed ? feed : text.size();
    std::string_view content = text.substr(start, content_end - start);
    if (has_feed && !content.empty() && content.back() == '\r') content.remove_suffix(1);
    const std::size_t next = has_feed ? feed + 1 : text.size();
    f(TextLine{content, index, start, next});
    start = next;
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
