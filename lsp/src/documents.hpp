// The store of open documents and the conversion of findings into protocol diagnostics:
// byte offsets into protocol positions (line, UTF-16 character), severities, codes and the
// message format. Also the test that skips agent instruction files.
// Thread safety: the store is owned by the server state and used on the dispatcher's thread;
// the conversions are pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analyzer/finding.hpp"
#include "protocol.hpp"
#include "settings.hpp"
#include "uri.hpp"

namespace quillmark::lsp {

struct OpenDocument {
  std::string text;  // the whole current text, exactly as the client sent it
  std::int32_t version = 0;
  // The document's URI as the client last sent it, under which a reload publishes.
  std::string sent_uri;
};

// Keyed by the normalised URI text.
using DocumentStore = std::unordered_map<std::string, OpenDocument>;

inline constexpr std::string_view DIAGNOSTIC_SOURCE = "quillmark";

std::uint32_t severity_to_lsp(Severity severity);

// Documents for coding agents (CLAUDE.md, files under .claude/, ...) are not analysed.
bool is_agent_instruction_file(const Uri& uri);

// Protocol positions of byte offsets into one text. Line = line feeds before the offset;
// character = UTF-16 code units from the line start. An offset is clamped to the text, and an
// offset inside a character counts from that character's start. The position at every 64th
// byte is kept, so each offset costs at most 63 bytes of counting, in whatever order they come.
class PositionIndex {
 public:
  explicit PositionIndex(std::string_view text);
  Position at(std::size_t offset) const;

 private:
  std::string_view text_;
  std::vector<Position> blocks_;  // the position at byte 64 * i
};

// The textDocument/publishDiagnostics notification of the findings that `filter` allows, in
// order, written straight from the findings; `text` is the text that was analysed. Each
// diagnostic's message is "[category] message", then " → suggestion" when the finding has one.
std::string diagnostics_message(const Uri& uri, const std::vector<Finding>& findings, const CategoryFilter& filter,
                                std::string_view text, std::optional<std::int32_t> version);

}  // namespace quillmark::lsp
