#include <gtest/gtest.h>

#include "documents.hpp"

namespace quillmark::lsp {
namespace {

TEST(OffsetToPosition, CountsLineFeedsAndUtf16Units) {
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text) + " @" + std::to_string(c.offset));
    EXPECT_EQ(offset_to_position(c.text, c.offset), c.expected);
  }
}

TEST(OffsetToPosition, OneWalkGivesTheSamePositionsAsSingleLookups) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += i % 7 == 0 ? "\r\n" : i % 5 == 0 ? "\xF0\x9F\x98\x80" : i % 3 == 0 ? "\xC3\xA9 " : "word ";
  }
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < text.size() + 3; i += 3) offsets.push_back((i * 7919) % (text.size() + 3));
  const auto positions = offsets_to_positions(text, offsets);
  ASSERT_EQ(positions.size(), offsets.size());
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    EXPECT_EQ(positions[i], offset_to_position(text, offsets[i])) << "offset " << offsets[i];
  }
}

TEST(FindingToDiagnostic, BuildsMessageCodeSeverityAndSource) {
  Finding finding;
  finding.message = "M";
  finding.category = Category::RuleOfThree;
  finding.severity = Severity::Hint;
  finding.suggestion = "S";

  Diagnostic d = finding_to_diagnostic(finding, {0, 1}, {0, 4});
  EXPECT_EQ(d.message, "[rule-of-three] M \u2192 S");
  EXPECT_EQ(d.code, "RuleOfThree");
  EXPECT_EQ(d.source, "quillmark");
  EXPECT_EQ(d.severity, 4u);
  EXPECT_EQ(d.range, (Range{{0, 1}, {0, 4}}));

  finding.suggestion = "";
  EXPECT_EQ(finding_to_diagnostic(finding, {}, {}).message, "[rule-of-three] M \u2192 ");
  finding.suggestion.reset();
  EXPECT_EQ(finding_to_diagnostic(finding, {}, {}).message, "[rule-of-three] M");

  EXPECT_EQ(severity_to_lsp(Severity::Error), 1u);
  EXPECT_EQ(severity_to_lsp(Severity::Warning), 2u);
  EXPECT_EQ(severity_to_lsp(Severity::Information), 3u);
}

TEST(FindingsToDiagnostics, KeepsFindingOrderAndComputesBothEnds) {
  const std::string text = "ab\ncd\xF0\x9F\x98\x80" "ef";
  Finding late;
  late.start = 9;
  late.end = 11;
  Finding early;
  early.start = 0;
  early.end = 4;
  const auto diagnostics = findings_to_diagnostics({&late, &early}, text);
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[0].range, (Range{{1, 4}, {1, 6}}));
  EXPECT_EQ(diagnostics[1].range, (Range{{0, 0}, {1, 1}}));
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
