// Protocol records and their JSON mapping: the parameters of the methods the server implements
// (decoded strictly by type; a decoding failure names the offending member) and the records it
// sends (encoded to JSON). Only the members the server uses are kept, with the required ones
// checked, so that a message that does not fit its method is refused instead of half-read.
// Thread safety: value types and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "uri.hpp"
#include "util/result.hpp"

namespace quillmark::lsp {

using Json = nlohmann::json;

// Compact JSON text; strings that are not UTF-8 are repaired rather than refused.
std::string dump_json(const Json& value);

struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  bool operator==(const Position&) const = default;
};

struct Range {
  Position start;
  Position end;
  bool operator==(const Range&) const = default;
};

// A diagnostic as the server publishes it.
struct Diagnostic {
  Range range;
  std::uint32_t severity = 1;
  std::string code;
  std::string source;
  std::string message;
  bool operator==(const Diagnostic&) const = default;
};

// A diagnostic as a client sends it back (code actions): the JSON exactly as sent, plus the
// members the server reads.
struct ClientDiagnostic {
  Json raw;
  Range range;
  std::optional<std::string> source;
};

struct WorkspaceFolder {
  Uri uri;
  std::string name;
};

struct InitializeParams {
  std::optional<Uri> root_uri;
  std::optional<std::vector<WorkspaceFolder>> workspace_folders;
  Json initialization_options;  // null when absent
};

struct DidOpenParams {
  Uri uri;
  std::int32_t version = 0;
  std::string text;
};

struct DidChangeParams {
  Uri uri;
  std::int32_t version = 0;
  std::optional<std::string> last_text;  // the text of the last content change, if any
};

struct TextDocumentParams {  // didClose, didSave
  Uri uri;
};

struct CodeActionParams {
  Uri uri;
  std::vector<ClientDiagnostic> diagnostics;
};

struct DidChangeConfigurationParams {
  Json settings;
};

struct DidChangeWatchedFilesParams {
  std::vector<Uri> uris;
};

// Decoders fail with a short text naming what did not fit. They take the parameters by mutable
// reference so that large strings (document texts) are moved out instead of copied.
Result<InitializeParams, std::string> decode_initialize(Json& params);
Result<DidOpenParams, std::string> decode_did_open(Json& params);
Result<DidChangeParams, std::string> decode_did_change(Json& params);
Result<TextDocumentParams, std::string> decode_text_document(Json& params);
Result<CodeActionParams, std::string> decode_code_action(Json& params);
Result<DidChangeConfigurationParams, std::string> decode_did_change_configuration(Json& params);
Result<DidChangeWatchedFilesParams, std::string> decode_did_change_watched_files(Json& params);

// The same decoding for a notification that is still queued, reading only what a look ahead
// needs and leaving the parameters as they are (they are decoded again when the message runs).
// The document that a didOpen, didChange, didSave or didClose names, when its parameters decode,
// and whether the notification sets its whole text (a didOpen, a didChange with a change).
struct PeekedDocument {
  Uri uri;
  bool sets_text = false;
};
std::optional<PeekedDocument> peek_document(std::string_view method, Json& params);
// Whether the parameters of a didChangeConfiguration decode.
bool peek_did_change_configuration(Json& params);
// The URIs of a didChangeWatchedFiles whose parameters decode.
std::optional<std::vector<Uri>> peek_watched_files(Json& params);

Json to_json(const Position& position);
Json to_json(const Range& range);
// The parameters of window/logMessage and window/showMessage.
Json message_params(int type, std::string_view message);

// Writes a whole textDocument/publishDiagnostics notification as JSON text, a diagnostic at a
// time, directly rather than through a JSON value tree: a large document can carry millions of
// diagnostics, and building a tree of maps for them costs more than the analysis. Room for the
// whole message is reserved once, so a long message is never copied as it grows.
class DiagnosticsWriter {
 public:
  // What add() writes besides its three strings as JSON string literals, at most (with
  // positions of ten digits); `room` of the constructor is the sum of that and those literals'
  // sizes (json_string_size) over the diagnostics to come.
  static constexpr std::size_t FRAME_BYTES = 163;

  DiagnosticsWriter(const Uri& uri, std::size_t room);
  void add(const Range& range, std::uint32_t severity, std::string_view code, std::string_view source,
           std::string_view message);
  std::string finish(std::optional<std::int32_t> version) &&;

 private:
  std::string out_;
  bool first_ = true;
};

// The notification of a list of diagnostics, through DiagnosticsWriter.
std::string publish_diagnostics_message(const Uri& uri, const std::vector<Diagnostic>& diagnostics,
                                        std::optional<std::int32_t> version);

// Appends `text` as a JSON string literal; bytes that are not UTF-8 become U+FFFD.
void append_json_string(std::string& out, std::string_view text);
// The size of what append_json_string appends for `text`, exact for UTF-8 text and at least
// that size for other text.
std::size_t json_string_size(std::string_view text);

}  // namespace quillmark::lsp
