/*
 * Decodes LSP parameters from JSON into typed structs and writes outgoing JSON by hand. Each
 * decode function checks shapes member by member and returns the first problem as a message naming
 * the member path; several move strings out of the Json rather than copying, and the peek
 * functions put them back so the queued parameters stay as they were. On the output side,
 * append_json_string escapes text with a word-at-a-time scan, json_string_size predicts how many
 * bytes it writes, and DiagnosticsWriter uses those sizes to reserve a whole publishDiagnostics
 * message before appending it.
 */
#include "protocol.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <iterator>
#include <limits>

#include "text/utf8.hpp"

namespace quillmark::lsp {

namespace {

using Error = Err<std::string>;

Error fail(std::string what) { return make_error(std::move(what)); }

// The member `key` of an object, or null when it is absent.
Json* member(Json& object, std::string_view key) {
  // The pointer refers into the object, so it stays usable only while that object is not
  // restructured.
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool is_absent_or_null(const Json* value) { return value == nullptr || value->is_null(); }

// The JSON library keeps non-negative integers as unsigned, so those are range-checked first;
// fractions give nothing, even 1.0.
std::optional<std::int64_t> as_int64(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    // Example: 9223372036854775808 (2^63) exceeds the int64 maximum and gives nothing.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::int32_t> as_int32(const Json& value) {
  const auto n = as_int64(value);
  if (!n || *n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*n);
}

std::optional<std::uint32_t> as_uint32(const Json& value) {
  const auto n = as_int64(value);
  // Example: -1 and 4294967296 are both refused; 0 and 4294967295 pass.
  if (!n || *n < 0 || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

// what names the member in the message, so a failure reads as, for example, "textDocument.uri must
// be a URI string".
Result<Uri, std::string> decode_uri(Json* value, std::string_view what) {
  if (value == nullptr || !value->is_string()) return fail(std::string(what) + " must be a URI string");
  auto uri = Uri::parse(value->get_ref<const std::string&>());
  if (!uri) return fail(std::string(what) + " is not a valid URI");
  return std::move(*uri);
}

Result<Position, std::string> decode_position(Json* value, std::string_view what) {
  if (value == nullptr || !value->is_object()) return fail(std::string(what) + " must be a position");
  Json* line = member(*value, "line");
  Json* character = member(*value, "character");
  // A missing member is refused with the same message as a mistyped one.
  const auto l = line ? as_uint32(*line) : std::nullopt;
  const auto c = character ? as_uint32(*character) : std::nullopt;
  if (!l || !c) return fail(std::string(what) + " must have unsigned line and character");
  return Position{*l, *c};
}

Result<Range, std::string> decode_range(Json* value, std::string_view what) {
  if (value == nullptr || !value->is_object()) return fail(std::string(what) + " must be a range");
  auto start = decode_position(member(*value, "start"), std::string(what) + ".start");
  if (!start) return fail(std::move(start).error());
  auto end = decode_position(member(*value, "end"), std::string(what) + ".end");
  if (!end) return fail(std::move(end).error());
  return Range{*start, *end};
}

// The textDocument member: an object with a URI.
Result<Json*, std::string> text_document(Json& params) {
  if (!params.is_object()) return fail("params must be an object");
  Json* doc = member(params, "textDocument");
  if (doc == nullptr || !doc->is_object()) return fail("textDocument must be an object");
  return doc;
}

Result<std::int32_t, std::string> decode_version(Json& doc) {
  Json* version = member(doc, "version");
  const auto v = version ? as_int32(*version) : std::nullopt;
  if (!v) return fail("textDocument.version must be a 32-bit integer");
  return *v;
}

// severity and code are checked only for shape and are not stored separately; the whole object is
// kept as the first member, with the decoded range and source beside it.
Result<ClientDiagnostic, std::string> decode_client_diagnostic(Json& value) {
  if (!value.is_object()) return fail("diagnostic must be an object");
  auto range = decode_range(member(value, "range"), "diagnostic.range");
  if (!range) return fail(std::move(range).error());
  Json* message = member(value, "message");
  if (message == nullptr || !message->is_string()) return fail("diagnostic.message must be a string");
  Json* severity = member(value, "severity");
  // A null severity, like a null code or source, counts as absent.
  if (!is_absent_or_null(severity) && !as_int32(*severity)) return fail("diagnostic.severity must be an integer");
  Json* code = member(value, "code");
  if (!is_absent_or_null(code) && !code->is_string() && !as_int32(*code)) {
    return fail("diagnostic.code must be a string or an integer");
  }
  ClientDiagnostic diagnostic{value, *range, std::nullopt};
  Json* source = member(value, "source");
  if (!is_absent_or_null(source)) {
    if (!source->is_string()) return fail("diagnostic.source must be a string");
    diagnostic.source = source->get<std::string>();
  }
  return diagnostic;
}

}  // namespace

// Compact output with no indentation and no ASCII-only escaping; invalid UTF-8 is replaced rather
// than raising an exception during dump.
std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// processId is validated but not kept. A null rootUri or workspaceFolders counts as absent.
Result<InitializeParams, std::string> decode_initialize(Json& params) {
  if (!params.is_object()) return fail("params must be an object");
  Json* capabilities = member(params, "capabilities");
  if (capabilities == nullptr || !capabilities->is_object()) return fail("capabilities must be an object");
  Json* process_id = member(params, "processId");
  if (!is_absent_or_null(process_id) && !as_int64(*process_id)) return fail("processId must be an integer or null");

  InitializeParams out;
  Json* root_uri = member(params, "rootUri");
  if (!is_absent_or_null(root_uri)) {
    auto uri = decode_uri(root_uri, "rootUri");
    if (!uri) return fail(std::move(uri).error());
    out.root_uri = std::move(*uri);
  }
  Json* folders = member(params, "workspaceFolders");
  if (!is_absent_or_null(folders)) {
    if (!folders->is_array()) return fail("workspaceFolders must be an array or null");
    // Engaged before the loop, so an empty array yields an empty list while an absent member
    // leaves the optional empty.
    out.workspace_folders.emplace();
    for (Json& folder : *folders) {
      if (!folder.is_object()) return fail("workspace folder must be an object");
      auto uri = decode_uri(member(folder, "uri"), "workspaceFolders[].uri");
      if (!uri) return fail(std::move(uri).error());
      Json* name = member(folder, "name");
      if (name == nullptr || !name->is_string()) return fail("workspaceFolders[].name must be a string");
      out.workspace_folders->push_back({std::move(*uri), name->get<std::string>()});
    }
  }
  // Moved out, so params no longer holds the options afterwards; a present null is moved as well.
  if (Json* options = member(params, "initializationOptions")) out.initialization_options = std::move(*options);
  return out;
}

Result<DidOpenParams, std::string> decode_did_open(Json& params) {
  auto doc = text_document(params);
  if (!doc) return fail(std::move(doc).error());
  auto uri = decode_uri(member(**doc, "uri"), "textDocument.uri");
  if (!uri) return fail(std::move(uri).error());
  auto version = decode_version(**doc);
  if (!version) return fail(std::move(version).error());
  Json* language = member(**doc, "languageId");
  if (language == nullptr || !language->is_string()) return fail("textDocument.languageId must be a string");
  Json* text = member(**doc, "text");
  if (text == nullptr || !text->is_string()) return fail("textDocument.text must be a string");
  // The text is moved out of params rather than copied; peek_document puts it back.
  return DidOpenParams{std::move(*uri), *version, std::move(text->get_ref<std::string&>())};
}

Result<DidChangeParams, std::string> decode_did_change(Json& params) {
  auto doc = text_document(params);
  if (!doc) return fail(std::move(doc).error());
  auto uri = decode_uri(member(**doc, "uri"), "textDocument.uri");
  if (!uri) return fail(std::move(uri).error());
  auto version = decode_version(**doc);
  if (!version) return fail(std::move(version).error());
  Json* changes = member(params, "contentChanges");
  if (changes == nullptr || !changes->is_array()) return fail("contentChanges must be an array");
  // Every change is checked, ranged or not, although only the last text is kept; the range is
  // decoded only to validate it.
  for (Json& change : *changes) {
    if (!change.is_object()) return fail("content change must be an object");
    Json* text = member(change, "text");
    if (text == nullptr || !text->is_string()) return fail("contentChanges[].text must be a string");
    Json* range = member(change, "range");
    if (!is_absent_or_null(range)) {
      auto decoded = decode_range(range, "contentChanges[].range");
      if (!decoded) return fail(std::move(decoded).error());
    }
  }
  DidChangeParams out{std::move(*uri), *version, std::nullopt};
  // Takes the last change's text, ranged or whole; an empty contentChanges leaves last_text empty,
  // which peek_document reports as setting no text.
  if (!changes->empty()) out.last_text = std::move(changes->back()["text"].get_ref<std::string&>());
  return out;
}

Result<TextDocumentParams, std::string> decode_text_document(Json& params) {
  auto doc = text_document(params);
  if (!doc) return fail(std::move(doc).error());
  auto uri = decode_uri(member(**doc, "uri"), "textDocument.uri");
  if (!uri) return fail(std::move(uri).error());
  return TextDocumentParams{std::move(*uri)};
}

Result<CodeActionParams, std::string> decode_code_action(Json& params) {
  auto doc = text_document(params);
  if (!doc) return fail(std::move(doc).error());
  auto uri = decode_uri(member(**doc, "uri"), "textDocument.uri");
  if (!uri) return fail(std::move(uri).error());
  auto range = decode_range(member(params, "range"), "range");
  if (!range) return fail(std::move(range).error());
  Json* context = member(params, "context");
  if (context == nullptr || !context->is_object()) return fail("context must be an object");
  Json* diagnostics = member(*context, "diagnostics");
  if (diagnostics == nullptr || !diagnostics->is_array()) return fail("context.diagnostics must be an array");
  CodeActionParams out{std::move(*uri), {}};
  for (Json& value : *diagnostics) {
    auto diagnostic = decode_client_diagnostic(value);
    if (!diagnostic) return fail(std::move(diagnostic).error());
    out.diagnostics.push_back(std::move(*diagnostic));
  }
  return out;
}

Result<DidChangeConfigurationParams, std::string> decode_did_change_configuration(Json& params) {
  if (!params.is_object()) return fail("params must be an object");
  Json* settings = member(params, "settings");
  if (settings == nullptr) return fail("settings is missing");
  // Any JSON value is accepted as settings, null included, and is moved out of params.
  return DidChangeConfigurationParams{std::move(*settings)};
}

Result<DidChangeWatchedFilesParams, std::string> decode_did_change_watched_files(Json& params) {
  if (!params.is_object()) return fail("params must be an object");
  Json* changes = member(params, "changes");
  if (changes == nullptr || !changes->is_array()) return fail("changes must be an array");
  DidChangeWatchedFilesParams out;
  for (Json& change : *changes) {
    if (!change.is_object()) return fail("file event must be an object");
    auto uri = decode_uri(member(change, "uri"), "changes[].uri");
    if (!uri) return fail(std::move(uri).error());
    Json* type = member(change, "type");
    // The event type is only checked to be a 32-bit integer; it is not kept.
    if (type == nullptr || !as_int32(*type)) return fail("changes[].type must be an integer");
    out.uris.push_back(std::move(*uri));
  }
  return out;
}

std::optional<PeekedDocument> peek_document(std::string_view method, Json& params) {
  // The decoders move the document text out; it is put back where it came from.
  if (method == "textDocument/didOpen") {
    auto decoded = decode_did_open(params);
    if (!decoded) return std::nullopt;
    // Restores the text moved out by decode_did_open, so the queued parameters read as before.
    params["textDocument"]["text"] = std::move(decoded->text);
    return PeekedDocument{std::move(decoded->uri), true};
  }
  if (method == "textDocument/didChange") {
    auto decoded = decode_did_change(params);
    if (!decoded) return std::nullopt;
    const bool sets_text = decoded->last_text.has_value();
    // Only the last change's text was moved out, so only that one is restored.
    if (sets_text) params["contentChanges"].back()["text"] = std::move(*decoded->last_text);
    return PeekedDocument{std::move(decoded->uri), sets_text};
  }
  // These decoders take nothing out of params, so nothing needs restoring.
  if (method == "textDocument/didSave" || method == "textDocument/didClose") {
    auto decoded = decode_text_document(params);
    if (!decoded) return std::nullopt;
    return PeekedDocument{std::move(decoded->uri), false};
  }
  return std::nullopt;
}

bool peek_did_change_configuration(Json& params) {
  auto decoded = decode_did_change_configuration(params);
  if (!decoded) return false;
  // Moves settings back into the member it was taken from.
  params["settings"] = std::move(decoded->settings);
  return true;
}

std::optional<std::vector<Uri>> peek_watched_files(Json& params) {
  auto decoded = decode_did_change_watched_files(params);  // takes nothing out
  if (!decoded) return std::nullopt;
  return std::move(decoded->uris);
}

Json to_json(const Position& position) { return {{"line", position.line}, {"character", position.character}}; }

Json to_json(const Range& range) { return {{"start", to_json(range.start)}, {"end", to_json(range.end)}}; }

namespace {

// The bytes of a word that a JSON string must escape: control characters, quotation marks and
// backslashes.
std::uint64_t escaped_bytes(std::uint64_t word) {
  // A nonzero result flags each byte to escape; plain_run_end divides the index of the lowest set
  // bit by 8 to find the first such byte in the word.
  return text::swar::control_bytes(word) | text::swar::bytes_equal(word, '"') | text::swar::bytes_equal(word, '\\');
}

// The end of the run of bytes from `i` on that need no escaping in UTF-8 text; for other text
// a byte past ASCII ends it too.
std::size_t plain_run_end(std::string_view text, std::size_t i, bool valid) {
  // The word-at-a-time path runs only for valid UTF-8, where bytes from 0x80 need no escaping.
  // Example: a '"' at byte 3 of the word at i = 0 sets its lowest flag bit between 24 and 31, and
  // the run ends at 3.
  if (valid) {
    for (; i + 8 <= text.size(); i += 8) {
      const std::uint64_t escaped = escaped_bytes(text::swar::load_word(text, i));
      if (escaped != 0) return i + static_cast<std::size_t>(std::countr_zero(escaped)) / 8;
    }
  }
  // Finishes the last fewer-than-eight bytes, or all of the text when it is not valid UTF-8.
  for (; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == '"' || b == '\\' || (b >= 0x80 && !valid)) break;
  }
  return i;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  // Validated once for the whole text; the result picks the fast scan and decides whether bytes
  // from 0x80 are copied as they are.
  const bool valid = text::is_valid_utf8(text);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    // Copy the run of bytes that need no escaping in one piece.
    const std::size_t run = plain_run_end(text, i, valid);
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      // Only reached for text that is not UTF-8: keep well-formed sequences, replace the rest.
      const std::size_t len = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
      // Kept only when those bytes alone form valid UTF-8; otherwise one byte is replaced and
      // scanning resumes at the very next byte.
      if (len != 0 && i + len <= text.size() && text::is_valid_utf8(text.substr(i, len))) {
        out.append(text, i, len);
        i += len;
      } else {
        // One bad byte becomes a three-byte sequence, the growth json_string_size allows for.
        out += "\xEF\xBF\xBD";
        ++i;
      }
      continue;
    }
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out += HEX[b >> 4];
        out += HEX[b & 0xF];
    }
    ++i;
  }
  out += '"';
}

namespace {

// What append_json_string adds to each byte of UTF-8 text: five bytes for a control character
// written as \u00XX, one for one written with a backslash, none for any other.
constexpr std::array<unsigned char, 256> make_escape_extras() {
  std::array<unsigned char, 256> extras{};
  for (unsigned b = 0; b < 0x20; ++b) extras[b] = 5;
  // The two-byte escapes override the 5 set above for \n, \r, \t, \b and \f; '"' and '\\' lie
  // above 0x1F, so only this loop sets them.
  for (unsigned b : {'\n', '\r', '\t', '\b', '\f', '"', '\\'}) extras[b] = 1;
  return extras;
}
constexpr std::array<unsigned char, 256> ESCAPE_EXTRAS = make_escape_extras();

}  // namespace

std::size_t json_string_size(std::string_view text) {
  // Two quotes plus one byte per input byte; escapes only add to this.
  std::size_t size = 2 + text.size();
  std::uint64_t high = 0;
  std::size_t i = 0;
  // Eight bytes at a time: most words hold nothing to escape.
  for (; i + 8 <= text.size(); i += 8) {
    const std::uint64_t word = text::swar::load_word(text, i);
    // Every byte is ORed in, so the UTF-8 validation below is skipped when the text holds no high
    // bytes.
    high |= word;
    if (escaped_bytes(word) == 0) continue;
    for (std::size_t k = i; k < i + 8; ++k) size += ESCAPE_EXTRAS[static_cast<unsigned char>(text[k])];
  }
  for (; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    size += ESCAPE_EXTRAS[b];
    high |= b;
  }
  // Text that is not UTF-8 has each of its other bytes written in three at most.
  if ((high & text::swar::kHighBits) != 0 && !text::is_valid_utf8(text)) {
    // Adds two for each high byte: a replaced byte grows from one to three, while a well-formed
    // sequence is counted more than it writes. Example: a lone 0xFF gives 2 + 1 + 2 = 5, exactly
    // what append_json_string writes.
    for (const char c : text) size += static_cast<unsigned char>(c) >= 0x80 ? 2 : 0;
  }
  return size;
}

namespace {

void append_number(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 decimal digits, so 24 bytes always hold the output.
  char digits[24];
  const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
  out.append(digits, written.ptr);
}

void append_position(std::string& out, const Position& position) {
  using namespace std::string_view_literals;
  out += "{\"line\":"sv;
  append_number(out, position.line);
  out += ",\"character\":"sv;
  append_number(out, position.character);
  out += '}';
}

}  // namespace

DiagnosticsWriter::DiagnosticsWriter(const Uri& uri, std::size_t room) {
  // 160 bytes cover the fixed text around the URI; reserve is only a capacity hint, so a low
  // estimate just costs a reallocation.
  out_.reserve(160 + json_string_size(uri.as_sent()) + room);
  out_ += "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/publishDiagnostics\",\"params\":{\"uri\":";
  append_json_string(out_, uri.as_sent());
  out_ += ",\"diagnostics\":[";
}

void DiagnosticsWriter::add(const Range& range, std::uint32_t severity, std::string_view code,
                            std::string_view source, std::string_view message) {
  using namespace std::string_view_literals;
  // first_ decides whether a separating comma comes first; the range opens here and its inner
  // object closes before severity.
  out_ += first_ ? "{\"range\":{\"start\":"sv : ",{\"range\":{\"start\":"sv;
  first_ = false;
  append_position(out_, range.start);
  out_ += ",\"end\":"sv;
  append_position(out_, range.end);
  out_ += "},\"severity\":"sv;
  append_number(out_, severity);
  out_ += ",\"code\":"sv;
  // code, source and message are always written as strings, even when empty.
  append_json_string(out_, code);
  out_ += ",\"source\":"sv;
  append_json_string(out_, source);
  out_ += ",\"message\":"sv;
  append_json_string(out_, message);
  out_ += '}';
}

// Callable only on an rvalue, so the writer cannot be used once its buffer has been moved out. The
// closing brackets end the diagnostics array, then params and the message; version is left out
// when empty.
std::string DiagnosticsWriter::finish(std::optional<std::int32_t> version) && {
  out_ += ']';
  if (version) {
    out_ += ",\"version\":";
    out_ += std::to_string(*version);
  }
  out_ += "}}";
  return std::move(out_);
}

std::string publish_diagnostics_message(const Uri& uri, const std::vector<Diagnostic>& diagnostics,
                                        std::optional<std::int32_t> version) {
  // The sizes are summed first so the writer reserves once: FRAME_BYTES per diagnostic plus the
  // escaped size of each of its strings.
  std::size_t room = 0;
  for (const Diagnostic& d : diagnostics) {
    room += DiagnosticsWriter::FRAME_BYTES + json_string_size(d.code) + json_string_size(d.source) +
            json_string_size(d.message);
  }
  DiagnosticsWriter writer(uri, room);
  for (const Diagnostic& d : diagnostics) writer.add(d.range, d.severity, d.code, d.source, d.message);
  return std::move(writer).finish(version);
}

// The params shared by window/logMessage and window/showMessage.
Json message_params(int type, std::string_view message) { return {{"type", type}, {"message", message}}; }

}  // namespace quillmark::lsp
