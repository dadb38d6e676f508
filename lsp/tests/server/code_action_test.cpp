#include <gtest/gtest.h>

#include "fake_client.hpp"
#include "server.hpp"

namespace quillmark::lsp {
namespace {

using testing::FakeClient;

const char* URI = "file:///w/a.md";

Json diagnostic(std::uint32_t line, Json source = "quillmark") {
  Json d = {{"range", {{"start", {{"line", line}, {"character", 1}}}, {"end", {{"line", line}, {"character", 2}}}}},
            {"message", "[tone] x"},
            {"code", "Tone"},
            {"data", {{"kept", true}}}};
  if (!source.is_null()) d["source"] = source;
  return d;
}

class CodeActions : public ::testing::Test {
 protected:
  void open(std::string text) { state.documents[URI] = OpenDocument{std::move(text), 1, URI}; }

  Json request(std::vector<Json> diagnostics, const char* uri = URI) {
    Json params = {{"textDocument", {{"uri", uri}}},
                   {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                   {"context", {{"diagnostics", diagnostics}, {"only", {"refactor"}}}}};
    auto decoded = decode_code_action(params);
    EXPECT_TRUE(decoded.ok());
    return state.on_code_action(decoded.value());
  }

  FakeClient client;
  ServerState state{client};
};

TEST_F(CodeActions, OffersBothFixesPerOwnDiagnostic) {
  open("one\ntwo\nthree\nHello!\n");
  const Json d = diagnostic(3);
  const Json actions = request({d});
  ASSERT_TRUE(actions.is_array());
  ASSERT_EQ(actions.size(), 2u);
  const auto insert_at = [](std::uint32_t line, std::uint32_t character) {
    return Json{{"start", {{"line", line}, {"character", character}}}, {"end", {{"line", line}, {"character", character}}}};
  };
  const Json expected_first = {
      {"title", "Ignore this line (Quillmark)"},
      {"kind", "quickfix"},
      {"diagnostics", {d}},
      {"edit", {{"changes", {{URI, {{{"range", insert_at(3, 6)}, {"newText", " <!-- qzr:ignore-line -->"}}}}}}}},
      {"isPreferred", false}};
  const Json expected_second = {
      {"title", "Disable Quillmark from here"},
      {"kind", "quickfix"},
      {"diagnostics", {d}},
      {"edit", {{"changes", {{URI, {{{"range", insert_at(3, 0)}, {"newText", "<!-- qzr:off -->\n"}}}}}}}},
      {"isPreferred", false}};
  EXPECT_EQ(actions[0], expected_first);
  EXPECT_EQ(actions[1], expected_second);
}

// The off directive goes on a line of its own before the diagnostic's line, ended as the
// document ends its lines, so a CR LF document keeps one kind of line ending.
TEST_F(CodeActions, DisableFromHereEndsItsLineAsTheDocumentDoes) {
  struct Case {
    std::string text;
    std::uint32_t line;
    std::string ending;
  };
  const Case cases[] = {
      {"one\r\ntwo\r\n", 1, "\r\n"},
      {"one\ntwo\n", 1, "\n"},
      {"one\r\ntwo", 1, "\r\n"},      // the last line has no ending: the one before it counts
      {"one\r\ntwo\r\n", 2, "\r\n"},  // after the final line ending
      {"one\r\n", 7, "\r\n"},         // a stale line past the text
      {"one\ntwo\r\n", 0, "\n"},        // mixed: the diagnostic's own line decides
      {"one\ntwo\r\n", 1, "\r\n"},
      {"\r\n\n", 1, "\n"},
      {"one", 0, "\n"},                 // no line ending anywhere
      {"one\r", 0, "\n"},              // a lone carriage return ends no line
      {"", 0, "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text) + " line " + std::to_string(c.line));
    open(c.text);
    const Json actions = request({diagnostic(c.line)});
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1]["edit"]["changes"][URI][0]["newText"], "<!-- qzr:off -->" + c.ending);
  }
}

TEST_F(CodeActions, NullWhenNothingApplies) {
  open("text\n");
  EXPECT_TRUE(request({}).is_null());
  EXPECT_TRUE(request({diagnostic(0, "other")}).is_null());
  EXPECT_TRUE(request({diagnostic(0, "Quillmark")}).is_null());
  EXPECT_TRUE(request({diagnostic(0, "quillmark ")}).is_null());
  EXPECT_TRUE(request({diagnostic(0, nullptr)}).is_null());
  EXPECT_TRUE(request({diagnostic(0)}, "file:///w/not-open.md").is_null());
}

TEST_F(CodeActions, TwoDiagnosticsOnOneLineGiveFourActions) {
  open("text\n");
  EXPECT_EQ(request({diagnostic(0), diagnostic(0, "other"), diagnostic(0)}).size(), 4u);
}

TEST_F(CodeActions, LineLengthInUtf16Units) {
  struct Case {
    std::string text;
    std::uint32_t line;
    std::uint32_t length;
  };
  const Case cases[] = {
      {"ab\r\ncd", 0, 2},               // the carriage return of a CRLF ending is not counted
      {"ab\r", 0, 3},                   // a lone carriage return is part of the line
      {"\xF0\x9F\x98\x80\n", 0, 2},     // one astral character
      {"caf\xC3\xA9\n", 0, 4},
      {"text\n", 1, 0},                 // after a final line feed there is no line
      {"text", 5, 0},                   // beyond the text
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    open(c.text);
    EXPECT_EQ(state.line_utf16_len(*Uri::parse(URI), c.line), c.length);
  }
  EXPECT_EQ(state.line_utf16_len(*Uri::parse("file:///w/none.md"), 0), 0u);
}

}  // namespace
}  // namespace quillmark::lsp
