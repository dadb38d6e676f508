// Heading rules: which lines are headings, the four per-heading checks and their order, the
// heading count, required and banned headings, and the position of document-level findings.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analyzer/analysis_context.hpp"
#include "analyzer/analyzer.hpp"
#include "analyzer/rules/heading_rules.hpp"
#include "config/config.hpp"
#include "rule_harness.hpp"
#include "text/utf8.hpp"

namespace quillmark {
namespace {

using testing::ConfigChange;

using testing::severity_name;

// "category severity start-end line:column `snippet` message"
std::string describe(const testing::PlainFinding& f) {
  // Severity is part of the string because heading findings mix levels. In the rows below,
  // per-heading checks give hints, while the heading count, required headings and banned headings
  // give warnings.
  return std::string(category_name(f.category)) + " " + severity_name(f.severity) + " " + std::to_string(f.start) +
         "-" + std::to_string(f.end) + " " + std::to_string(f.line) + ":" + std::to_string(f.column) + " `" +
         f.snippet + "` " + f.message;
}

// The findings of the heading block alone, under the default profile of `change`d defaults.
std::vector<testing::PlainFinding> heading_findings(const std::string& text, const ConfigChange& change) {
  // Only the heading block runs, so findings from other rule blocks cannot show up in the expected
  // lists.
  return testing::run_rules({rules::check_heading_rules}, text, change);
}

// Keeps the findings in the order the rules returned them, since the rows check that order.
std::vector<std::string> described(const std::vector<testing::PlainFinding>& findings) {
  std::vector<std::string> out;
  for (const testing::PlainFinding& f : findings) out.push_back(describe(f));
  return out;
}

// Depth, rhetorical and sentence-case checks off, so each case shows only the rule it switches
// on (the emoji check has no switch; titles without emoji keep it silent).
ConfigChange only(const ConfigChange& change) {
  // The lambda captures `change` by value, so it outlives the caller's argument. The switch-offs
  // run first and `change` runs last, so a row can turn one of them back on. A null `change`
  // leaves only the switch-offs.
  return [change](Config& c) {
    c.heading_style = HeadingStyle::Any;
    c.profile_defaults.max_heading_depth = std::nullopt;
    c.profile_defaults.forbid_rhetorical_headings = false;
    if (change) change(c);
  };
}

// Unlike the evidence table, `change` has no default, so each row states its own configuration.
struct HeadingCase {
  const char* name;
  std::string text;
  ConfigChange change;
  std::vector<std::string> expected;
};

// Each row runs on its own, and its label is printed when its described findings differ from the
// expected ones.
void run_cases(const std::vector<HeadingCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(described(heading_findings(c.text, c.change)), c.expected) << c.name;
  }
}

TEST(HeadingRules, WhichLinesAreHeadings) {
  // Every heading beyond a limit of 0 is counted in the message, so n names how many lines were
  // taken as headings; the depth limit of 0 shows each heading's level.
  const ConfigChange count = only([](Config& c) { c.profile_defaults.max_headings = 0; });
  // "  ### Indented" counts as a heading under `count` but is silent under `depth`. Its level is
  // 0, and a level of 0 never exceeds a limit of 0.
  const ConfigChange depth = only([](Config& c) { c.profile_defaults.max_heading_depth = 0; });
  // "a\r\n" is 3 bytes, so "# Title" spans 3-10, with the carriage return before the line feed
  // left out. A trailing "\r" with no line feed stays in the line, giving 0-8 and a snippet that
  // ends in "\r".
  run_cases({
      {"marks alone, a lone mark and prose are no headings", "####\n#\nword # here\n", count, {}},
      {"no space after the marks", "#NoSpace\n", depth,
       {"structure hint 0-8 1:1 `#NoSpace` Heading depth 1 exceeds limit 0."}},
      {"an indented heading has level 0", "  ### Indented\n", depth, {}},
      {"an indented heading is still a heading", "  ### Indented\n", count,
       {"structure warning 0-14 1:1 `  ### Indented` Document has 1 headings; limit is 0."}},
      {"an indented run of marks alone is a heading titled by its marks", " ##\n", count,
       {"structure warning 0-3 1:1 ` ##` Document has 1 headings; limit is 0."}},
      {"a heading in a fenced block is no heading", "```\n# comment\n```\n# Real\n", count,
       {"structure warning 18-24 4:1 `# Real` Document has 1 headings; limit is 0."}},
      {"a heading inside an off region is no heading", "<!-- qzr:off -->\n# Hidden\n", count, {}},
      {"a setext heading is no heading", "Title\n=====\n", count, {}},
      {"carriage returns stay out of the line and its length", "a\r\n# Title\r\nb\r\n", count,
       {"structure warning 3-10 2:1 `# Title` Document has 1 headings; limit is 0."}},
      {"a lone carriage return at the end is part of the line", "# Title\r", count,
       {"structure warning 0-8 1:1 `# Title\r` Document has 1 headings; limit is 0."}},
  });
}

TEST(HeadingRules, PerHeadingChecks) {
  const ConfigChange depth2 = only([](Config& c) { c.profile_defaults.max_heading_depth = 2; });
  const ConfigChange depth3 = only([](Config& c) { c.profile_defaults.max_heading_depth = 3; });
  const ConfigChange rhetorical = only([](Config& c) { c.profile_defaults.forbid_rhetorical_headings = true; });
  const ConfigChange sentence_case = only([](Config& c) { c.heading_style = HeadingStyle::SentenceCase; });
  const ConfigChange title_case = only([](Config& c) { c.heading_style = HeadingStyle::TitleCase; });
  // In these rows a rhetorical title must end in "?": "Why? Because" is silent. Sentence case
  // fires once two words count as capitalised, meaning their first letter is upper case and no
  // later letter is. So "APIs", "API" and "iPhone" do not count, and "A Tale" fires. In "# Launch
  // 🚀🔥✨" the emoji take 4, 4 and 3 bytes after the 9-byte "# Launch ", giving 0-20.
  run_cases({
      {"too deep", "### Deep\n", depth2, {"structure hint 0-8 1:1 `### Deep` Heading depth 3 exceeds limit 2."}},
      {"at the limit", "### Deep\n", depth3, {}},
      {"rhetorical", "## Why now?\n", rhetorical,
       {"structure hint 0-11 1:1 `## Why now?` Rhetorical heading detected: `Why now?`"}},
      {"rhetorical switched off", "## Why now?\n", only(nullptr), {}},
      {"question mark inside the title", "## Why? Because\n", rhetorical, {}},
      {"three emoji give one finding", "# Launch 🚀🔥✨\n", only(nullptr),
       {"formatting hint 0-20 1:1 `# Launch 🚀🔥✨` Emoji found in heading: `Launch 🚀🔥✨`"}},
      {"a pictograph outside the set", "# Unicorn 🦄\n", only(nullptr), {}},
      {"two capitalised words", "# Getting Started\n", sentence_case,
       {"formatting hint 0-17 1:1 `# Getting Started` Heading should be sentence case: `Getting Started`"}},
      {"a word with a later capital is not capitalised", "# Getting started with APIs\n", sentence_case, {}},
      {"an acronym is not capitalised", "# Use the API\n", sentence_case, {}},
      {"one word", "# Overview\n", sentence_case, {}},
      {"one capitalised word", "# iPhone Setup\n", sentence_case, {}},
      {"capitals outside ASCII", "# Élan Vital\n", sentence_case,
       {"formatting hint 0-13 1:1 `# Élan Vital` Heading should be sentence case: `Élan Vital`"}},
      {"a one-letter word is capitalised", "# A Tale\n", sentence_case,
       {"formatting hint 0-8 1:1 `# A Tale` Heading should be sentence case: `A Tale`"}},
      {"title case asks nothing", "# Getting Started\n", title_case, {}},
      {"an indented title keeps its marks", "  ## Why now?\n", rhetorical,
       {"structure hint 0-13 1:1 `  ## Why now?` Rhetorical heading detected: `## Why now?`"}},
  });
}

TEST(HeadingRules, PerHeadingOrderAndSuppression) {
  const ConfigChange all = [](Config& c) {
    c.heading_style = HeadingStyle::SentenceCase;
    c.profile_defaults.max_heading_depth = 2;
    c.profile_defaults.forbid_rhetorical_headings = true;
    c.profile_defaults.max_headings = 1;
  };
  // Row one: the first heading draws depth, rhetorical, emoji and sentence-case findings in that
  // order. The count warning comes after every per-heading finding, placed on the heading past the
  // limit (21-33). Row three: the directive is 25 bytes and "### Why?\n" is 9, so "### How?"
  // starts at 34. The ignored heading still counts toward 2. Row four: "# Two" is the first
  // heading past the limit and sits in a structure-suppressed region, so the count finding is
  // dropped and does not move on to "# Three".
  run_cases({
      {"checks per heading in order, then the count",
       "### Why Launch 🚀?\n# Next Steps\n",
       all,
       {"structure hint 0-20 1:1 `### Why Launch 🚀?` Heading depth 3 exceeds limit 2.",
        "structure hint 0-20 1:1 `### Why Launch 🚀?` Rhetorical heading detected: `Why Launch 🚀?`",
        "formatting hint 0-20 1:1 `### Why Launch 🚀?` Emoji found in heading: `Why Launch 🚀?`",
        "formatting hint 0-20 1:1 `### Why Launch 🚀?` Heading should be sentence case: `Why Launch 🚀?`",
        "formatting hint 21-33 2:1 `# Next Steps` Heading should be sentence case: `Next Steps`",
        "structure warning 21-33 2:1 `# Next Steps` Document has 2 headings; limit is 1."}},
      {"an ignore block for structure leaves the formatting checks",
       "<!-- qzr:ignore structure -->\n### Why Launch?\n",
       all,
       {"formatting hint 30-45 2:1 `### Why Launch?` Heading should be sentence case: `Why Launch?`"}},
      {"ignored lines drop their findings, the next heading is still judged",
       "<!-- qzr:ignore-line -->\n### Why?\n### How?\n",
       all,
       {"structure hint 34-42 3:1 `### How?` Heading depth 3 exceeds limit 2.",
        "structure hint 34-42 3:1 `### How?` Rhetorical heading detected: `How?`",
        "structure warning 34-42 3:1 `### How?` Document has 2 headings; limit is 1."}},
      {"a suppressed first heading beyond the limit silences the count",
       "# One\n<!-- qzr:ignore structure -->\n# Two\n# Three\n",
       only([](Config& c) { c.profile_defaults.max_headings = 1; }),
       {}},
  });
}

TEST(HeadingRules, HeadingCount) {
  const ConfigChange limit2 = only([](Config& c) { c.profile_defaults.max_headings = 2; });
  // "# A\n# B\n" is 8 bytes, so the count warning sits on the third heading at 8-11. With only the
  // switch-offs applied, three headings draw no count finding.
  run_cases({
      {"three headings over a limit of two", "# A\n# B\n# C\n", limit2,
       {"structure warning 8-11 3:1 `# C` Document has 3 headings; limit is 2."}},
      {"at the limit", "# A\n# B\n", limit2, {}},
      {"no limit", "# A\n# B\n# C\n", only(nullptr), {}},
  });
}

TEST(HeadingRules, RequiredHeadings) {
  const auto required = [](std::vector<std::string> entries) {
    return only([entries](Config& c) { c.profile_defaults.required_headings = entries; });
  };
  run_cases({
      {"a heading of that title", "# Overview\n", required({"overview"}), {}},
      {"a longer title does not count", "# Overview and scope\n", required({"overview"}),
       {"structure warning 0-0 1:1 `` Required heading `overview` is missing."}},
      {"no headings: at the start of the text", "Just text.\n", required({"overview"}),
       {"structure warning 0-0 1:1 `` Required heading `overview` is missing."}},
      {"each missing entry, all at one place", "# Intro\n", required({"overview", "usage", "intro"}),
       {"structure warning 0-0 1:1 `` Required heading `overview` is missing.",
        "structure warning 0-0 1:1 `` Required heading `usage` is missing."}},
      {"after the front matter", "---\ntitle: x\n---\nBody\n", required({"overview"}),
       {"structure warning 17-17 4:1 `` Required heading `overview` is missing."}},
      {"a text entirely in an off region", "<!-- qzr:off -->\n# Intro\n", required({"overview"}), {}},
      {"an empty text", "", required({"overview"}),
       {"structure warning 0-0 1:1 `` Required heading `overview` is missing."}},
      {"the start on an ignored line", "Text <!-- qzr:ignore-line -->\n", required({"overview"}), {}},
      {"the start suppressed for structure", "<!-- qzr:ignore structure -->\nText\n", required({"overview"}), {}},
      {"titles compare lower-cased", "# ÜBER UNS\n", required({"über uns"}), {}},
  });
}

TEST(HeadingRules, BannedHeadings) {
  const auto banned = [](std::vector<std::string> entries) {
    return only([entries](Config& c) { c.profile_defaults.banned_headings = entries; });
  };
  // Each pattern is shown with "(?i)" in front and matched without regard to case against one
  // whole line, heading marks included. The message quotes the trimmed line, while the snippet and
  // range keep the leading spaces. Findings come grouped by pattern in configured order, then by
  // heading.
  run_cases({
      {"matched with its marks, without regard to case", "## Draft notes\nDraft notes\n", banned({"^#+\\s*draft"}),
       {"structure warning 0-14 1:1 `## Draft notes` Heading `## Draft notes` matches disallowed pattern "
        "`(?i)^#+\\s*draft`."}},
      {"the message trims the line, the snippet does not", "  # WIP\n", banned({"wip$"}),
       {"structure warning 0-7 1:1 `  # WIP` Heading `# WIP` matches disallowed pattern `(?i)wip$`."}},
      {"grouped by pattern, a heading matched twice reported twice", "# Draft\n# Todo draft\n",
       banned({"todo", "draft"}),
       {"structure warning 8-20 2:1 `# Todo draft` Heading `# Todo draft` matches disallowed pattern `(?i)todo`.",
        "structure warning 0-7 1:1 `# Draft` Heading `# Draft` matches disallowed pattern `(?i)draft`.",
        "structure warning 8-20 2:1 `# Todo draft` Heading `# Todo draft` matches disallowed pattern "
        "`(?i)draft`."}},
      {"the pattern sees one line only", "# Draft\nnotes\n", banned({"draft\\nnotes"}), {}},
      {"suppressed for structure", "<!-- qzr:ignore structure -->\n# Draft\n", banned({"draft"}), {}},
  });
}

TEST(HeadingRules, SeveritiesCategoriesAndSuggestions) {
  const ConfigChange all = [](Config& c) {
    c.heading_style = HeadingStyle::SentenceCase;
    c.profile_defaults.max_heading_depth = 1;
    c.profile_defaults.forbid_rhetorical_headings = true;
    c.profile_defaults.max_headings = 0;
    c.profile_defaults.required_headings = {"usage"};
    c.profile_defaults.banned_headings = {"why"};
  };
  // The single heading "## Why Launch 🚀?" trips all seven checks at once. It is at depth 2 against
  // a limit of 1, ends in "?", has an emoji, has two capitalised words, is one heading against a
  // limit of 0, leaves "usage" missing and matches "why".
  const std::vector<testing::PlainFinding> findings = heading_findings("## Why Launch 🚀?\n", all);
  std::vector<std::optional<std::string>> suggestions;
  for (const testing::PlainFinding& f : findings) suggestions.push_back(f.suggestion);
  // The suggestions come in the order the checks run: depth, rhetorical, emoji, sentence case,
  // count, required, banned.
  const std::vector<std::optional<std::string>> expected = {
      "Flatten heading structure or use fewer levels.",
      "Use a declarative heading.",
      "Remove emoji from headings.",
      "Lowercase the remaining words.",
      "Consolidate sections or reduce heading depth.",
      "Add the required section heading.",
      "Rename or remove the heading.",
  };
  EXPECT_EQ(suggestions, expected);
}

// The first character offset outside every global range, checked against a walk that tests
// every character.
TEST(HeadingRules, DocumentStartOffset) {
  // Reference walk: steps by whole UTF-8 characters via text::decode, so it never tests an offset
  // inside a multi-byte character. It returns the first offset outside every global range, 0 for
  // empty text, and nullopt when every character is covered.
  const auto reference = [](std::string_view text, const SuppressionMap& map) -> std::optional<std::size_t> {
    if (text.empty()) return 0;
    for (std::size_t i = 0; i < text.size(); i += text::decode(text, i).len) {
      if (!map.in_global_range(i)) return i;
    }
    return std::nullopt;
  };
  struct Case {
    std::string text;
    std::optional<std::size_t> expected;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"plain", 0},
      {"<!-- qzr:off -->", std::nullopt},
      {"<!-- qzr:off -->x<!-- qzr:on -->", std::nullopt},
      {"`a``b`c", 6},  // two touching code spans
      {"`a` b", 3},
      {"`a`é", 3},
      {"---\na\n---\n<!-- qzr:off -->b<!-- qzr:on -->rest", 42},  // front matter, then an off region
      {"<!-- qzr:off -->`x`<!-- qzr:on -->", std::nullopt},        // a code span inside an off region
      {"<!-- qzr:ignore x -->`y` https://e.org\n<!-- qzr:end-ignore -->z", 62},
      {"<!-- qzr:ignore puffery -->text", 0},  // category ranges do not count
  };
  // Worked cases. Two touching code spans cover bytes 0-5 of "`a``b`c", so the answer is 6. Front
  // matter is 10 bytes, the off directive 16, "b" 1 and the on directive 15, so "rest" begins at
  // 42. The closing directive counts as part of the range.
  for (const auto& c : cases) {
    const SuppressionMap map = build_suppression_map(c.text);
    // Each case is checked twice, once against its fixed answer and once against the reference
    // walk. A disagreement with either is reported.
    EXPECT_EQ(document_start_offset(c.text, map), c.expected) << c.text;
    EXPECT_EQ(document_start_offset(c.text, map), reference(c.text, map)) << c.text;
  }
}

TEST(HeadingRules, EmojiSet) {
  // Every code point listed in EMOJI_CODE_POINTS must be recognised. The second list holds code
  // points that must not be, including U+FE0F, the 🦄 from the per-heading row and a plain letter.
  for (char32_t c : EMOJI_CODE_POINTS) EXPECT_TRUE(is_emoji(c));
  for (char32_t c : {U'\uFE0F', U'\U0001F3FB', U'\U0001F984', U'a', U'\u26A2'}) EXPECT_FALSE(is_emoji(c));
}

}  // namespace
}  // namespace quillmark
