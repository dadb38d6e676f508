// The two suppression quick fixes offered for each of the server's own diagnostics.

#include <optional>

#include "server.hpp"

namespace quillmark::lsp {

namespace {

constexpr std::string_view IGNORE_LINE_TITLE = "Ignore this line (Quillmark)";
constexpr std::string_view DISABLE_FROM_HERE_TITLE = "Disable Quillmark from here";
constexpr std::string_view IGNORE_LINE_TEXT = " <!-- qzr:ignore-line -->";
constexpr std::string_view DISABLE_FROM_HERE_DIRECTIVE = "<!-- qzr:off -->";

// The offset where line `line` starts (lines end at line feeds); none when the text holds fewer
// line feeds than that.
std::optional<std::size_t> line_start(std::string_view text, std::uint32_t line) {
  std::size_t start = 0;
  for (std::uint32_t i = 0; i < line; ++i) {
    const std::size_t newline = text.find('\n', start);
    if (newline == std::string_view::npos) return std::nullopt;
    start = newline + 1;
  }
  return start;
}

// The line ending for a line inserted before line `line`, so that a document written with CR LF
// endings keeps them: the ending of that line, or, for a line without one (the last line, or a
// line past the text), the ending of the nearest line before it; a line feed when the text has
// no line ending at all.
std::string_view line_ending_before(std::string_view text, std::uint32_t line) {
  const std::size_t start = line_start(text, line).value_or(text.size());
  std::size_t newline = text.find('\n', start);
  if (newline == std::string_view::npos && start > 0) newline = text.rfind('\n', start - 1);
  return newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

// A quick fix that inserts `new_text` at `at`, made for one diagnostic as the client sent it.
Json insertion_action(std::string_view title, const Uri& uri, const Json& diagnostic, Position at,
                      std::string_view new_text) {
  const Json edit = {{"range", to_json(Range{at, at})}, {"newText", new_text}};
  return {{"title", title},
          {"kind", "quickfix"},
          {"diagnostics", Json::array({diagnostic})},
          {"edit", {{"changes", {{uri.as_sent(), Json::array({edit})}}}}},
          {"isPreferred", false}};
}

}  // namespace

Json ServerState::on_code_action(const CodeActionParams& params) const {
  const auto entry = documents.find(params.uri.str());
  if (entry == documents.end()) return nullptr;
  const std::string_view text = entry->second.text;
  Json actions = Json::array();
  for (const ClientDiagnostic& diagnostic : params.diagnostics) {
    if (!diagnostic.source || *diagnostic.source != DIAGNOSTIC_SOURCE) continue;
    const std::uint32_t line = diagnostic.range.start.line;
    const std::uint32_t length = line_utf16_len(params.uri, line);
    actions.push_back(insertion_action(IGNORE_LINE_TITLE, params.uri, diagnostic.raw, {line, length}, IGNORE_LINE_TEXT));
    const std::string directive_line =
        std::string(DISABLE_FROM_HERE_DIRECTIVE) + std::string(line_ending_before(text, line));
    actions.push_back(insertion_action(DISABLE_FROM_HERE_TITLE, params.uri, diagnostic.raw, {line, 0}, directive_line));
  }
  if (actions.empty()) return nullptr;
  return actions;
}

std::uint32_t ServerState::line_utf16_len(const Uri& uri, std::uint32_t line) const {
  const auto entry = documents.find(uri.str());
  if (entry == documents.end()) return 0;
  const std::string_view text = entry->second.text;
  const auto found = line_start(text, line);
  if (!found) return 0;  // no such line
  const std::size_t start = *found;
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) {
    end = text.size();  // the last line, without a terminator (empty after a final line feed)
  } else if (end > start && text[end - 1] == '\r') {
    --end;
  }
  std::uint32_t units = 0;
  for (std::size_t i = start; i < end; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace quillmark::lsp
