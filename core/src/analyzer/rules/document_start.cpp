// The emoji set and the position of document-level findings, shared by several rule families.
#include <algorithm>
#include <vector>

#include "analyzer/rules/heading_rules.hpp"
#include "analyzer/suppression.hpp"
#include "text/utf8.hpp"

namespace quillmark {

bool is_emoji(char32_t c) {
  return std::find(EMOJI_CODE_POINTS.begin(), EMOJI_CODE_POINTS.end(), c) != EMOJI_CODE_POINTS.end();
}

std::optional<std::size_t> document_start_offset(std::string_view text, const SuppressionMap& suppression) {
  if (text.empty()) return 0;
  // Visit the global ranges by start: a range that begins at or before the candidate offset and
  // reaches past it moves the candidate to its end (then on to a character start); the first
  // range that begins after the candidate leaves it, and every later range, uncovered.
  std::vector<ByteRange> ranges = suppression.global_ranges();
  std::sort(ranges.begin(), ranges.end());
  std::size_t offset = 0;
  for (const ByteRange& range : ranges) {
    if (range.first > offset) break;
    if (range.second <= offset) continue;
    offset = range.second;
    while (offset < text.size() && !text::is_char_boundary(text, offset)) ++offset;
    if (offset >= text.size()) return std::nullopt;
  }
  if (offset >= text.size()) return std::nullopt;
  return offset;
}

}  // namespace quillmark
