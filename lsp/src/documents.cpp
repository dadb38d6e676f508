#include "documents.hpp"

#include <algorithm>
#include <array>
#include <numeric>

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
void advance(std::string_view text, std::size_t from, std::size_t to, Position& position) {
  for (std::size_t i = from; i < to; ++i) {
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

Position offset_to_position(std::string_view text, std::size_t offset) {
  Position position;
  advance(text, 0, floor_boundary(text, offset), position);
  return position;
}

std::vector<Position> offsets_to_positions(std::string_view text, const std::vector<std::size_t>& offsets) {
  std::vector<std::size_t> order(offsets.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
  std::vector<Position> positions(offsets.size());
  Position position;
  std::size_t cursor = 0;
  for (std::size_t index : order) {
    const std::size_t target = floor_boundary(text, offsets[index]);
    advance(text, cursor, target, position);
    cursor = target;
    positions[index] = position;
  }
  return positions;
}

Diagnostic finding_to_diagnostic(const Finding& finding, Position start, Position end) {
  Diagnostic diagnostic;
  diagnostic.range = {start, end};
  diagnostic.severity = severity_to_lsp(finding.severity);
  diagnostic.code = std::string(category_code_name(finding.category));
  diagnostic.source = std::string(DIAGNOSTIC_SOURCE);
  diagnostic.message.push_back('[');
  diagnostic.message += category_name(finding.category);
  diagnostic.message += "] ";
  diagnostic.message += finding.message;
  if (finding.suggestion) {
    diagnostic.message += " \u2192 ";
    diagnostic.message += *finding.suggestion;
  }
  return diagnostic;
}

std::vector<Diagnostic> findings_to_diagnostics(const std::vector<const Finding*>& findings, std::string_view text) {
  std::vector<std::size_t> offsets;
  offsets.reserve(findings.size() * 2);
  for (const Finding* finding : findings) {
    offsets.push_back(finding->start);
    offsets.push_back(finding->end);
  }
  const auto positions = offsets_to_positions(text, offsets);
  std::vector<Diagnostic> diagnostics;
  diagnostics.reserve(findings.size());
  for (std::size_t i = 0; i < findings.size(); ++i) {
    diagnostics.push_back(finding_to_diagnostic(*findings[i], positions[2 * i], positions[2 * i + 1]));
  }
  return diagnostics;
}

}  // namespace quillmark::lsp
