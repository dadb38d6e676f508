#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "documents.hpp"

namespace quillmark::lsp {
namespace {

TEST(PositionIndex, CountsLineFeedsAndUtf16Units) {
  struct Case {
    std::string text;
    std::size_t offset;
    Position expected;
  };
  const Case cases[] = {
      {"a\r\nb", 3, {1, 0}},
      {"a\r\nb", 2, {0, 2}},             // a carriage return is an ordinary character
      {"x\xF0\x9F\x98\x80y", 5, {0, 3}},  // U+1F600 counts two units
      {"x\xF0\x9F\x98\x80y", 6, {0, 4}},
      {"x\xF0\x9F\x98\x80y", 3, {0, 1}},  // inside a character: that character's start
      {"ab", 99, {0, 2}},                // past the end: the end
      {"a\nb\n", 4, {2, 0}},             // just after a final line feed
      {"", 0, {0, 0}},
      {"", 5, {0, 0}},
      {"\xC3\xA9\n\xE2\x86\x92z", 6, {1, 1}},  // two- and three-byte characters count one
      {std::string(64, 'a'), 64, {0, 64}},  // the end of a text of whole blocks
      {std::string(63, 'a') + "\xF0\x9F\x98\x80", 65, {0, 63}},  // a character across two blocks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text) + " @" + std::to_string(c.offset));
    EXPECT_EQ(PositionIndex(c.text).at(c.offset), c.expected);
  }
}

// Offsets in any order, over many blocks, against a count from the start of the text.
TEST(PositionIndex, AgreesWithACountFromTheStart) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += i % 7 == 0 ? "\r\n" : i % 5 == 0 ? "\xF0\x9F\x98\x80" : i % 3 == 0 ? "\xC3\xA9 " : "word ";
  }
  const PositionIndex index(text);
  for (std::size_t i = 0; i < text.size() + 3; ++i) {
    const std::size_t offset = (i * 7919) % (text.size() + 3);
    Position expected;
    std::size_t boundary = std::min(offset, text.size());
    while (boundary < text.size() && (static_cast<unsigned char>(text[boundary]) & 0xC0) == 0x80) --boundary;
    for (std::size_t k = 0; k < boundary; ++k) {
      const auto b = static_cast<unsigned char>(text[k]);
      if (b == '\n') {
        ++expected.line;
        expected.character = 0;
      } else if ((b & 0xC0) != 0x80) {
        expected.character += b >= 0xF0 ? 2 : 1;
      }
    }
    EXPECT_EQ(index.at(offset), expected) << "offset " << offset;
  }
}

Finding finding_of(Category category, Severity severity, std::size_t start, std::size_t end, Wording wording,
                   TextRange quoted = TextRange{}) {
  Finding finding;
  finding.wording = std::move(wording);
  finding.quoted = quoted;
  finding.start = start;
  finding.end = end;
  finding.severity = severity;
  finding.category = category;
  return finding;
}

// The notification written from the findings: each diagnostic in the order of the findings,
// both ends positioned, the message with the category before it, the quoted text of the
// document inside it and the suggestion after an arrow (none without one); a finding of a
// category the filter leaves out is not written.
TEST(DiagnosticsMessage, IsWrittenFromTheFindings) {
  const std::string text = "ab\ncd\xF0\x9F\x98\x80" "ef \"q\"";
  const FindingWording quoting{"Say `", "` less.", "S", std::nullopt};
  const std::vector<Finding> findings = {
      finding_of(Category::RuleOfThree, Severity::Hint, 9, 11, fixed_wording(quoting), TextRange{12, 15}),
      finding_of(Category::Tone, Severity::Error, 0, 4, own_wording("M", std::nullopt)),
      finding_of(Category::Puffery, Severity::Warning, 1, 2, own_wording("Filtered", "S")),
      finding_of(Category::Cadence, Severity::Warning, 4, 4, own_wording("E", "")),
  };
  CategoryFilter filter;
  filter.disable_categories.set(static_cast<std::size_t>(Category::Puffery));
  const std::string message = diagnostics_message(*Uri::parse("file:///a%20b.md"), findings, filter, text, 3);
  EXPECT_EQ(message,
            "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/publishDiagnostics\",\"params\":{\"uri\":\"file:///a%20b.md\","
            "\"diagnostics\":["
            "{\"range\":{\"start\":{\"line\":1,\"character\":4},\"end\":{\"line\":1,\"character\":6}},\"severity\":4,"
            "\"code\":\"RuleOfThree\",\"source\":\"quillmark\",\"message\":\"[rule-of-three] Say `\\\"q\\\"` less. \u2192 S\"},"
            "{\"range\":{\"start\":{\"line\":0,\"character\":0},\"end\":{\"line\":1,\"character\":1}},\"severity\":1,"
            "\"code\":\"Tone\",\"source\":\"quillmark\",\"message\":\"[tone] M\"},"
            "{\"range\":{\"start\":{\"line\":1,\"character\":1},\"end\":{\"line\":1,\"character\":1}},\"severity\":2,"
            "\"code\":\"Cadence\",\"source\":\"quillmark\",\"message\":\"[cadence] E \u2192 \"}"
            "],\"version\":3}}");
  EXPECT_EQ(severity_to_lsp(Severity::Warning), 2u);
  EXPECT_EQ(severity_to_lsp(Severity::Information), 3u);
}

// A published diagnostic takes at most what its finding is charged for besides its record
// (held_bytes): findings of every category, with a message and a suggestion that need escapes
// and a quoted text with control characters, placed far into the text.
TEST(DiagnosticsMessage, EachDiagnosticTakesAtMostWhatItsFindingIsCharged) {
  std::string text(100'000, '\n');
  text += "\x01\"\\\t\xE2\x86\x92 tail";
  const FindingWording wording{"Before \x02 \"", "\\ after", "Fix \x1F \"it\".", std::nullopt};
  const Uri uri = *Uri::parse("file:///a.md");
  const std::size_t empty = diagnostics_message(uri, {}, CategoryFilter{}, text, 1).size();
  for (std::size_t c = 0; c < CATEGORY_COUNT; ++c) {
    const Finding finding = finding_of(static_cast<Category>(c), Severity::Information, 100'000, text.size(),
                                       fixed_wording(wording), TextRange{100'000, text.size()});
    const std::size_t taken = diagnostics_message(uri, {finding}, CategoryFilter{}, text, 1).size() - empty;
    EXPECT_LE(taken + 2 * sizeof(Finding), held_bytes(finding, text)) << category_name(finding.category);
  }
}

TEST(AgentInstructionFiles, AreRecognisedByPath) {
  struct Case {
    const char* uri;
    bool skipped;
  };
  const Case cases[] = {
      {"file:///w/.Claude/notes.md", true},  {"file:///w/docs/CLAUDE.md", true},
      {"file:///w/Agent.md", true},          {"file:///w/x/.codex/a.md", true},
      {"file:///w/SKILL.md", true},          {"file:///w/codex.md", true},
      {"file:///w/AGENTS.md", false},        {"file:///w/.claude.md", false},
      {"file:///w/claude.mdx", false},       {"file:///w/my-claude.md", false},
      {"untitled:CLAUDE.md", true},          // the whole path is the last segment
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(is_agent_instruction_file(*Uri::parse(c.uri)), c.skipped);
  }
}

}  // namespace
}  // namespace quillmark::lsp
