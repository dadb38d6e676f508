#include "analyzer/positions.hpp"

#include <algorithm>
#include <cstring>

#include "text/utf8.hpp"

namespace quillmark {
namespace {

// Characters in a byte stretch: every byte that does not continue a multi-byte sequence starts
// one. Counting lead bytes rather than decoding (text::char_count counts them) also lets a
// stretch be counted in pieces cut at any byte, which the block counts of LineIndex rely on.
std::size_t count_chars(std::string_view s) { return text::char_count(s); }

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

bool is_word_char(char32_t c) {
  return c == U'\'' || c == U'-' || c == U'_' || text::is_alphanumeric(c);
}

bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != prefix[i]) return false;  // the suffixes are lower case
  }
  return true;
}

// Block size of LineIndex's running character counts: a column costs at most one line-start
// lookup plus counting fewer than 2 * BLOCK bytes, however long the line.
constexpr std::size_t BLOCK = 256;

}  // namespace

LineCol line_col(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const auto feeds = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last_feed = before.rfind('\n');
  const std::size_t line_start = last_feed == std::string_view::npos ? 0 : last_feed + 1;
  return LineCol{feeds + 1, 1 + count_chars(before.substr(line_start))};
}

LineIndex::LineIndex(std::string_view text) : text_(text) {
  line_starts_.push_back(0);
  for (const char* p = text.data(), *end = text.data() + text.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr;) {
    ++p;
    line_starts_.push_back(static_cast<std::size_t>(p - text.data()));
    if (p == end) break;
  }
  block_chars_.reserve(text.size() / BLOCK + 1);
  std::size_t chars = 0;
  for (std::size_t b = 0; b * BLOCK <= text.size(); ++b) {
    block_chars_.push_back(chars);
    chars += count_chars(text.substr(b * BLOCK, BLOCK));
  }
}

std::size_t LineIndex::chars_before(std::size_t offset) const {
  const std::size_t block = offset / BLOCK;
  return block_chars_[block] + count_chars(text_.substr(block * BLOCK, offset - block * BLOCK));
}

std::size_t LineIndex::line_of(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  // Number of line starts at or before the offset.
  return static_cast<std::size_t>(std::upper_bound(line_starts_.begin(), line_starts_.end(), offset) -
                                  line_starts_.begin());
}

LineCol LineIndex::line_col(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  const std::size_t line = line_of(offset);
  const std::size_t line_start = line_starts_[line - 1];
  const std::size_t chars = offset - line_start <= 2 * BLOCK
                                ? count_chars(text_.substr(line_start, offset - line_start))
                                : chars_before(offset) - chars_before(line_start);
  return LineCol{line, 1 + chars};
}

std::size_t line_start_offset(std::string_view text, std::size_t k) {
  // Every line before line k ends with its terminator, whose last byte is a line feed, so the
  // start of line k is just after the k-th line feed.
  std::size_t offset = 0;
  for (std::size_t line = 0; line < k; ++line) {
    const std::size_t feed = text.find('\n', offset);
    if (feed == std::string_view::npos) return text.size();
    offset = feed + 1;
  }
  return offset;
}

bool is_ordered_list_marker(std::string_view text) {
  if (text.empty()) return false;
  const text::Decoded first = text::decode(text, 0);
  if (!is_ascii_digit(first.cp)) return false;
  std::size_t i = first.len;
  if (i >= text.size()) return false;
  while (i < text.size()) {
    const text::Decoded d = text::decode(text, i);
    if (d.cp == U'.' || d.cp == U')') return true;
    if (!is_ascii_digit(d.cp) && !text::is_white_space(d.cp)) return false;
    i += d.len;
  }
  return false;
}

bool phrase_boundary_ok(std::string_view text, std::size_t start, std::size_t end) {
  if (start > 0 && is_word_char(text::decode_before(text, start).cp)) return false;
  if (end >= text.size()) return true;
  const char32_t after = text::decode(text, end).cp;
  if (!is_word_char(after)) return true;
  if (!is_ascii_letter(after)) return false;
  const std::string_view rest = text.substr(end);
  for (const std::string_view suffix : BOUNDARY_SUFFIXES) {
    if (!starts_with_ascii_ci(rest, suffix)) continue;
    if (suffix.size() == rest.size() || !is_word_char(text::decode(rest, suffix.size()).cp)) return true;
  }
  return false;
}

std::vector<Paragraph> split_paragraphs(std::string_view text) {
  std::vector<Paragraph> paragraphs;
  std::size_t start = 0;
  std::size_t search = 0;
  for (std::size_t feed; (feed = text.find('\n', search)) != std::string_view::npos;) {
    // A second line ending right after this one, with or without its carriage return.
    std::size_t next = feed + 1;
    if (next < text.size() && text[next] == '\r') ++next;
    if (next >= text.size() || text[next] != '\n') {
      search = feed + 1;
      continue;
    }
    // The first line ending's carriage return, when it has one, goes with the cut too.
    const std::size_t cut = feed > start && text[feed - 1] == '\r' ? feed - 1 : feed;
    paragraphs.push_back(Paragraph{text.substr(start, cut - start), start});
    start = search = next + 1;
  }
  paragraphs.push_back(Paragraph{text.substr(start), start});
  return paragraphs;
}

}  // namespace quillmark
