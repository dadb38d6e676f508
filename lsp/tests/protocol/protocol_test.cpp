/*
 * Tests the JSON writing helpers by parsing what they produce back with Json, and the decode
 * functions that check LSP params and turn them into typed values. Decoders take a non-const Json
 * reference and return a result whose ok() tells whether the params fit; tests copy params before
 * each call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol.hpp"
#include "text/utf8.hpp"

namespace quillmark::lsp {
namespace {

// Each text is appended as a JSON string and parsed back, so escaping is checked by round trip
// rather than by exact bytes.
TEST(JsonWriter, EscapesAndRepairsStrings) {
  struct Case {
    std::string text;
    std::string expected;  // the string once parsed back
  };
  // A stray 0xFF and a lead byte 0xC3 cut off at the end each come back as one U+FFFD, whose UTF-8
  // bytes are EF BF BD.
  const Case cases[] = {
      {"plain", "plain"},
      {"quote \" backslash \\ slash /", "quote \" backslash \\ slash /"},
      {"tab\tnl\ncr\r\x01\x1f", "tab\tnl\ncr\r\x01\x1f"},
      {"arrow \u2192 emoji \U0001F600", "arrow \u2192 emoji \U0001F600"},
      {"bad \xFF byte \xC3", "bad \xEF\xBF\xBD byte \xEF\xBF\xBD"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    std::string out;
    append_json_string(out, c.text);
    const Json parsed = Json::parse(out);
    EXPECT_EQ(parsed.get<std::string>(), c.expected);
  }
}

// The room reserved for a string: its exact size for UTF-8 text, with what to escape at every
// place in and across eight-byte words, and at least its size for other text.
TEST(JsonWriter, SizeOfAStringAsWritten) {
  std::vector<std::string> texts = {"", "plain", "bad \xFF byte \xC3", "\xC3", "arrow \u2192 emoji \U0001F600"};
  // Each special character is placed after 0 to 19 'a's and followed by 'b's up to 20 other bytes,
  // so it falls at each offset inside and across eight-byte words: at 7 it is the last byte of the
  // first word, at 8 the first byte of the second, and the three-byte arrow straddles a word
  // border at some offsets.
  for (const std::string special : {"\"", "\\", "\n", "\t", "\x01", "\x1f", "\x7f", "\u2192"}) {
    for (std::size_t at = 0; at < 20; ++at) texts.push_back(std::string(at, 'a') + special + std::string(19 - at, 'b'));
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    std::string out;
    append_json_string(out, text);
    // Only valid UTF-8 must be sized exactly; where bytes get replaced, json_string_size need only
    // be an upper bound.
    if (text::is_valid_utf8(text)) {
      EXPECT_EQ(json_string_size(text), out.size());
    } else {
      EXPECT_GE(json_string_size(text), out.size());
    }
  }
}

TEST(JsonWriter, PublishDiagnosticsMessage) {
  // The fields are range {{1,2},{3,4}}, severity 2, code, source and message, matching the
  // expected JSON below.
  const Diagnostic d{{{1, 2}, {3, 4}}, 2, "Tone", "quillmark", "[tone] \"x\" \u2192 y"};
  // A negative version goes out as given.
  const Json with_version = Json::parse(publish_diagnostics_message(*Uri::parse("file:///a%20b.md"), {d, d}, -3));
  const Json diagnostic = {{"range", {{"start", {{"line", 1}, {"character", 2}}}, {"end", {{"line", 3}, {"character", 4}}}}},
                           {"severity", 2},
                           {"code", "Tone"},
                           {"source", "quillmark"},
                           {"message", "[tone] \"x\" \u2192 y"}};
  EXPECT_EQ(with_version, (Json{{"jsonrpc", "2.0"},
                                {"method", "textDocument/publishDiagnostics"},
                                {"params", {{"uri", "file:///a%20b.md"}, {"diagnostics", {diagnostic, diagnostic}}, {"version", -3}}}}));
  // Without a version the "version" key is left out entirely, and an empty list still gives an
  // empty "diagnostics" array.
  const Json without = Json::parse(publish_diagnostics_message(*Uri::parse("file:///a.md"), {}, std::nullopt));
  EXPECT_EQ(without["params"], (Json{{"uri", "file:///a.md"}, {"diagnostics", Json::array()}}));
  // The URI goes out as the client sent it, not in its normalised form.
  for (const char* sent : {"file:///a b/caf\xC3\xA9.md", "FILE://LOCALHOST/a.md"}) {
    const Json message = Json::parse(publish_diagnostics_message(*Uri::parse(sent), {}, std::nullopt));
    EXPECT_EQ(message["params"]["uri"], sent);
  }
}

// Every case changes one thing from a valid didOpen document, so each refusal comes from that one
// change.
TEST(Decoding, RefusesParamsThatDoNotFit) {
  const Json doc = {{"uri", "file:///a.md"}, {"languageId", "markdown"}, {"version", 1}, {"text", "x"}};
  auto with = [&doc](const char* key, Json value) {
    Json changed = doc;
    changed[key] = std::move(value);
    return changed;
  };
  struct Case {
    const char* name;
    Json params;
    // The lambdas below capture nothing, so they convert to this plain function pointer.
    bool (*decodes)(Json&);
  };
  auto open = [](Json& p) { return decode_did_open(p).ok(); };
  auto change = [](Json& p) { return decode_did_change(p).ok(); };
  auto init = [](Json& p) { return decode_initialize(p).ok(); };
  auto watched = [](Json& p) { return decode_did_change_watched_files(p).ok(); };
  auto configuration = [](Json& p) { return decode_did_change_configuration(p).ok(); };
  // The second case shows that a version of 2 to the power 40 is refused.
  const Case refused[] = {
      {"open: null params", nullptr, open},
      {"open: version too large", {{"textDocument", with("version", 1LL << 40)}}, open},
      {"open: text is a number", {{"textDocument", with("text", 3)}}, open},
      {"open: uri without scheme", {{"textDocument", with("uri", "/a.md")}}, open},
      {"change: no contentChanges", {{"textDocument", {{"uri", "file:///a.md"}, {"version", 1}}}}, change},
      {"change: bad range", {{"textDocument", {{"uri", "file:///a.md"}, {"version", 1}}}, {"contentChanges", {{{"text", "x"}, {"range", 5}}}}}, change},
      {"initialize: no capabilities", Json::object(), init},
      {"initialize: rootUri not a string", {{"capabilities", Json::object()}, {"rootUri", 5}}, init},
      {"initialize: folder without name", {{"capabilities", Json::object()}, {"workspaceFolders", {{{"uri", "file:///w"}}}}}, init},
      {"watched: type missing", {{"changes", {{{"uri", "file:///w"}}}}}, watched},
      {"configuration: settings missing", Json::object(), configuration},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // A copy, because a decoder takes a non-const reference and may move from it.
    Json params = c.params;
    EXPECT_FALSE(c.decodes(params));
  }
  // Settings present as null are accepted; only a missing "settings" key is refused.
  Json settings_null = {{"settings", nullptr}};
  EXPECT_TRUE(configuration(settings_null));
}

TEST(Decoding, DidChangeKeepsOnlyTheLastText) {
  // A ranged change to "first" followed by a whole-text change to "second"; only the last text is
  // kept.
  Json params = {{"textDocument", {{"uri", "file:///a.md"}, {"version", 7}}},
                 {"contentChanges", {{{"text", "first"}, {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 1}}}}}}, {{"text", "second"}}}}};
  auto decoded = decode_did_change(params);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->version, 7);
  EXPECT_EQ(decoded->last_text, "second");

  // No changes at all still decodes, with no last text.
  Json empty = {{"textDocument", {{"uri", "file:///a.md"}, {"version", 7}}}, {"contentChanges", Json::array()}};
  EXPECT_EQ(decode_did_change(empty)->last_text, std::nullopt);
}

// The decoded diagnostic keeps its raw JSON, including "data" and a numeric "code", next to the
// parsed range and source.
TEST(Decoding, CodeActionKeepsDiagnosticsAsSent) {
  const Json diagnostic = {{"range", {{"start", {{"line", 2}, {"character", 0}}}, {"end", {{"line", 2}, {"character", 1}}}}},
                           {"message", "m"},
                           {"source", "quillmark"},
                           {"code", 5},
                           {"data", {{"anything", {1, 2}}}}};
  Json params = {{"textDocument", {{"uri", "file:///a.md"}}},
                 {"range", diagnostic["range"]},
                 {"context", {{"diagnostics", {diagnostic}}}}};
  auto decoded = decode_code_action(params);
  ASSERT_TRUE(decoded.ok());
  ASSERT_EQ(decoded->diagnostics.size(), 1u);
  EXPECT_EQ(decoded->diagnostics[0].raw, diagnostic);
  EXPECT_EQ(decoded->diagnostics[0].range.start.line, 2u);
  EXPECT_EQ(decoded->diagnostics[0].source, "quillmark");
}

}  // namespace
}  // namespace quillmark::lsp
