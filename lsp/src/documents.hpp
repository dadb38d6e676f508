// The store of open documents and the conversion of findings into protocol diagnostics:
// byte offsets into protocol positions (line, UTF-16 character), severities, codes and the
// message format. Also the test that skips agent instruction files.
// Thread safety: the store is owned by the server state and used on the dispatcher's thread;
// the conversions are pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analyzer/finding.hpp"
#include "protocol.hpp"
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

// Line = line feeds before the offset; character = UTF-16 code units from the line start. The
// offset is clamped to the text, and an offset inside a character counts from that character's
// start.
Position offset_to_position(std::string_view text, std::size_t offset);

// The positions of many offsets from one forward walk over the text (the offsets are visited in
// sorted order), so a document with many findings is not rescanned per finding.
std::vector<Position> offsets_to_positions(std::string_view text, const std::vector<std::size_t>& offsets);

// "[category] message", then " → suggestion" when the finding has one.
Diagnostic finding_to_diagnostic(const Finding& finding, Position start, Position end);

// finding_to_diagnostic for each finding, in order, with positions computed against `text`.
std::vector<Diagnostic> findings_to_diagnostics(const std::vector<const Finding*>& findings, std::string_view text);

}  // namespace quillmark::lsp
