#include "documents.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "text/utf8.hpp"

namespace quillmark::lsp {

namespace {

// Moves an offset inside a multi-byte character back to that character's first byte.
std::size_t floor_boundary(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) --offset;
  return offset;
}

// Advances `position` over text[from, to): line feeds start a new line; every other character
// adds its UTF-16 length (lead bytes of four-byte sequences count 2, continuation bytes 0).
// Byte by byte, so `from` and `to` may fall inside a character; eight bytes at a time where
// they can.
void advance(std::string_view text, std::size_t from, std::size_t to, Position& position) {
  std::size_t i = from;
  for (; i + 8 <= to; i += 8) {
    const std::uint64_t word = text::swar::load_word(text, i);
    // The top bit of each byte that counts a unit: one that is not a continuation byte
    // (10xxxxxx), and again one that leads a four-byte sequence (1111xxxx).
    std::uint64_t counted = ~(word & ~(word << 1)) & text::swar::kHighBits;
    std::uint64_t second = word & (word << 1) & (word << 2) & (word << 3) & text::swar::kHighBits;
    const std::uint64_t feeds = text::swar::bytes_equal(word, '\n');
    if (feeds != 0) {
      // Only the bytes after the last line feed count on the new line.
      const int after = 64 - std::countl_zero(feeds);  // the first bit of the byte after it
      const std::uint64_t rest = after >= 64 ? 0 : ~std::uint64_t{0} << after;
      position.line += static_cast<std::uint32_t>(text::swar::count_bytes(feeds));
      position.character = 0;
      counted &= rest;
      second &= rest;
    }
    position.character += static_cast<std::uint32_t>(text::swar::count_bytes(counted) + text::swar::count_bytes(second));
  }
  for (; i < to; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      ++position.line;
      position.character = 0;
    } else if ((b & 0xC0) != 0x80) {
      position.character += b >= 0xF0 ? 2 : 1;
    }
  }
}

}  // namespace

std::uint32_t severity_to_lsp(Severity severity) {
  static constexpr std::array<std::uint32_t, 4> TABLE = {1, 2, 4, 3};
  return TABLE[static_cast<std::size_t>(severity) & 3];
}

bool is_agent_instruction_file(const Uri& uri) {
  const std::string path = text::to_lower(uri.path());
  if (path.find("/.claude/") != std::string::npos || path.find("/.codex/") != std::string::npos) return true;
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  return name == "claude.md" || name == "skill.md" || name == "agent.md" || name == "codex.md";
}

namespace {
constexpr std::size_t POSITION_BLOCK = 64;
}  // namespace

PositionIndex::PositionIndex(std::string_view text) : text_(text) {
  blocks_.reserve(text.size() / POSITION_BLOCK + 1);
  Position position;
  for (std::size_t from = 0;; from += POSITION_BLOCK) {
    blocks_.push_back(position);
    if (text.size() - from < POSITION_BLOCK) break;
    advance(text, from, from + POSITION_BLOCK, position);
  }
}

Position PositionIndex::at(std::size_t offset) const {
  // Counting goes byte by byte, so a block may start inside a character.
  const std::size_t target = floor_boundary(text_, offset);
  const std::size_t block = target / POSITION_BLOCK;
  Position position = blocks_[block];
  advance(text_, block * POSITION_BLOCK, target, position);
  return position;
}

namespace {

// Calls `f` with each piece of a finding's diagnostic message in turn: "[category] message",
// then " → suggestion" when the finding has one.
template <typename F>
void for_each_message_piece(const Finding& finding, std::string_view text, F&& f) {
  f(std::string_view("["));
  f(category_name(finding.category));
  f(std::string_view("] "));
  f(std::string_view(finding.wording->before));
  f(finding.quoted.of(text));
  f(std::string_view(finding.wording->after));
  if (const auto suggestion = finding.suggestion()) {
    f(std::string_view(" \u2192 "));
    f(*suggestion);
  }
}

// The size of a finding's diagnostic message as a JSON string, from its pieces: exact for UTF-8
// text, at least that size for other text (json_string_size).
std::size_t message_json_size(const Finding& finding, std::string_view text) {
  std::size_t size = 2;
  for_each_message_piece(finding, text, [&](std::string_view piece) { size += json_string_size(piece) - 2; });
  return size;
}

}  // namespace

std::string diagnostics_message(const Uri& uri, const std::vector<Finding>& findings, const CategoryFilter& filter,
                                std::string_view text, std::optional<std::int32_t> version) {
  std::size_t room = 0;
  for (const Finding& finding : findings) {
    if (!filter.allows(finding)) continue;
    room += DiagnosticsWriter::FRAME_BYTES + json_string_size(category_code_name(finding.category)) +
            json_string_size(DIAGNOSTIC_SOURCE) + message_json_size(finding, text);
  }
  const PositionIndex positions(text);
  DiagnosticsWriter writer(uri, room);
  // Each message is put together in one buffer, used again for the next, and written from there.
  std::string message;
  for (const Finding& finding : findings) {
    if (!filter.allows(finding)) continue;
    message.clear();
    for_each_message_piece(finding, text, [&](std::string_view piece) { message.append(piece); });
    writer.add(Range{positions.at(finding.start), positions.at(finding.end)}, severity_to_lsp(finding.severity),
               category_code_name(finding.category), DIAGNOSTIC_SOURCE, message);
  }
  return std::move(writer).finish(version);
}

}  // namespace quillmark::lsp
