// List rules, each run by itself over a fresh analysis context: list length, emoji-led bullets
// and bold-led bullets, with what counts as an item, what ends a list, positions, snippets and
// suppression.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analyzer/analysis_context.hpp"
#include "analyzer/analyzer.hpp"
#include "analyzer/rules/list_rules.hpp"
#include "config/config.hpp"
#include "rule_harness.hpp"

namespace quillmark {
namespace {

using testing::Rule;

using testing::severity_name;

// "category severity start-end line:column `snippet` message => suggestion"
std::string describe(const testing::PlainFinding& f) {
  // The suggestion comes last, after " => ", and only when the finding has one.
  std::string out = std::string(category_name(f.category)) + " " + severity_name(f.severity) + " " +
                    std::to_string(f.start) + "-" + std::to_string(f.end) + " " + std::to_string(f.line) + ":" +
                    std::to_string(f.column) + " `" + f.snippet + "` " + f.message;
  if (f.suggestion) out += " => " + *f.suggestion;
  return out;
}

struct RuleCase {
  const char* name;
  std::string text;
  std::vector<std::string> expected;
  std::function<void(Config&)> change = nullptr;
};

// Each rule is passed on its own, so findings from the other list rules cannot enter a row's
// expected list.
void run_cases(Rule rule, const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    std::vector<std::string> found;
    for (const testing::PlainFinding& f : testing::run_rules({rule}, c.text, c.change)) found.push_back(describe(f));
    EXPECT_EQ(found, c.expected) << c.name;
  }
}

// n lines "- item1" .. "- itemn", each ended by a line feed.
std::string items(int n, const std::string& prefix = "- item") {
  // Each line "- itemK\n" is 8 bytes for K below 10, so items(8) is 64 bytes and a list of eight
  // spans 0-63, without the last line feed.
  std::string out;
  for (int i = 1; i <= n; ++i) out += prefix + std::to_string(i) + "\n";
  return out;
}

// `s` must not be empty, because pop_back on an empty string is undefined. Dropping the final line
// feed makes the text match a snippet that ends at its last item.
std::string without_last_feed(std::string s) {
  s.pop_back();
  return s;
}

TEST(ListRules, ItemRecognition) {
  // A marker must be followed by a space or by the end of the line. So "1." and "12) a" are items,
  // but "-", "-a" and a letter marker such as "a." are not.
  EXPECT_TRUE(rules::is_list_line("- a"));
  EXPECT_TRUE(rules::is_list_line("  * a"));
  EXPECT_TRUE(rules::is_list_line("12) a"));
  EXPECT_TRUE(rules::is_list_line("1."));
  EXPECT_FALSE(rules::is_list_line("-a"));
  EXPECT_FALSE(rules::is_list_line("-"));
  EXPECT_FALSE(rules::is_list_line("a. b"));

  // Repeated ordered markers and a leading number are stripped too: "3) 1. 2. x" gives "x" and "1.
  // 2024 plans" gives "plans". "- " gives an empty item. "1." gives no item text at all, even
  // though is_list_line accepts it.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"- a", "a"},
      {"\t*   spaced", "spaced"},
      {"- ", ""},
      {"1. 2024 plans", "plans"},
      {"3) 1. 2. x", "x"},
      {"1.", std::nullopt},
      {"7. ) 8", std::nullopt},
      {"-word", std::nullopt},
      {"plain text", std::nullopt},
      {"# heading", std::nullopt},
  };
  for (const auto& [line, expected] : cases) {
    const auto item = rules::list_item_text(line);
    // Copies the returned text into a std::string, so both sides compare as optional strings and a
    // present-but-empty item stays distinct from nullopt.
    EXPECT_EQ(item ? std::optional<std::string>(std::string(*item)) : std::nullopt, expected) << line;
  }
}

// Sets the profile's bullet limit. nullopt switches the length check off.
auto max_items(std::optional<std::uint64_t> limit) {
  return [limit](Config& c) { c.profile_defaults.max_bullet_items = limit; };
}

std::string too_long(const std::string& range, const std::string& snippet, int count, int limit) {
  return "structure hint " + range + " `" + snippet + "` List contains " + std::to_string(count) +
         " items; limit is " + std::to_string(limit) + ". => Break long lists into sub-sections.";
}

TEST(ListRules, ListLength) {
  run_cases(rules::check_list_length,
            {
                {"eight items then a blank line",
                 items(8) + "\nAfter.",
                 {too_long("0-63 1:1", without_last_feed(items(8)), 8, 7)}},
                {"seven items", items(7) + "\nAfter.", {}},
                {"at the end of the text the snippet is empty", items(8), {too_long("0-63 1:1", "", 8, 7)}},
                {"a blank line makes two lists", items(7) + "\n" + items(7), {}},
                {"a later list is placed at its first item",
                 "Intro\n\n" + items(3) + "Text",
                 {too_long("7-30 3:1", without_last_feed(items(3)), 3, 2)},
                 max_items(2)},
                {"indented, starred and ordered items count, a bare number too; a dash before a word ends",
                 "  - a\n* b\n1. c\n2) d\n3.\n-e\n",
                 {too_long("0-22 1:1", "  - a\n* b\n1. c\n2) d\n3.", 5, 4)},
                 max_items(4)},
                {"limit 0 reports a single item", "- a\nText", {too_long("0-3 1:1", "- a", 1, 0)}, max_items(0)},
                {"unset is off", items(20) + "x", {}, max_items(std::nullopt)},
                {"carriage-return line feeds are not part of the lines",
                 "- a\r\n- b\r\nx",
                 {too_long("0-8 1:1", "- a\n- b", 2, 1)},
                 max_items(1)},
                // The item on line 3 starts in the off region: it neither counts nor ends the
                // list, and the snippet still takes as many lines as were counted from the first.
                {"an item starting in a suppressed region is passed over",
                 "- a\n- b <!-- qzr:off -->\n- c <!-- qzr:on -->\n- d\nx",
                 {too_long("0-48 1:1", "- a\n- b <!-- qzr:off -->\n- c <!-- qzr:on -->", 3, 2)},
                 max_items(2)},
                {"an ignore block naming structure passes items over",
                 "- a <!-- qzr:ignore structure -->\n- b\n- c <!-- qzr:end-ignore -->\n- d\n- e\nx",
                 {too_long("0-73 1:1", "- a <!-- qzr:ignore structure -->\n- b\n- c <!-- qzr:end-ignore -->", 3, 2)},
                 max_items(2)},
                {"a finding on an ignored line is dropped",
                 "- a <!-- qzr:ignore-line -->\n- b\nx",
                 {},
                 max_items(1)},
            });
}

// Builds the expected line for one emoji-led bullet; the range and snippet cover that single line.
std::string emoji(const std::string& range, const std::string& snippet) {
  return "formatting hint " + range + " `" + snippet +
         "` Emoji-led bullet detected. => Use plain text bullets to reduce stylized noise.";
}

TEST(ListRules, EmojiBullets) {
  run_cases(rules::check_emoji_bullets,
            {
                {"an item that opens with an emoji", "- \U0001F680 Launch", {emoji("0-13 1:1", "- \U0001F680 Launch")}},
                {"an emoji later in the item", "- Launch \U0001F680", {}},
                {"digits, full stops and spaces are skipped",
                 "1. 2. \u2B50 Star\n",
                 {emoji("0-14 1:1", "1. 2. \u2B50 Star")}},
                {"no space needed after an ordered marker", "1.\u2728x", {emoji("0-6 1:1", "1.\u2728x")}},
                {"leading whitespace is kept; the line is placed at its start",
                 "Intro\n  * \U0001F525 hot\r\n",
                 {"formatting hint 6-18 2:1 `  * \U0001F525 hot` Emoji-led bullet detected. => Use plain text bullets "
                  "to reduce stylized noise."}},
                {"a dash without its space is no bullet", "-\U0001F680 go", {}},
                {"a heading is not a bullet", "# \U0001F680 Heading", {}},
                {"an emoji outside the set", "- \u2764 love", {}},
                {"a line starting in an ignore block for formatting",
                 "<!-- qzr:ignore formatting -->\n- \U0001F680 a\n<!-- qzr:end-ignore -->\n- \U0001F680 b",
                 {"formatting hint 64-72 4:1 `- \U0001F680 b` Emoji-led bullet detected. => Use plain text bullets "
                  "to reduce stylized noise."}},
                {"an ignored line", "- \U0001F680 a <!-- qzr:ignore-line -->", {}},
            });
}

// Sets the per-list bold-lead limit. A limit of 0 switches the check off.
auto bold_limit(std::uint64_t limit) {
  return [limit](Config& c) { c.limits.bold_lead_bullets_per_list = limit; };
}

std::string bold_lead(const std::string& range, const std::string& snippet, int count, int limit) {
  return "formatting hint " + range + " `" + snippet + "` List uses " + std::to_string(count) +
         " bold-led bullets; limit is " + std::to_string(limit) + ". => Use plain bullets or reduce bold lead-ins.";
}

TEST(ListRules, BoldLeadBullets) {
  run_cases(rules::check_bold_lead_bullets,
            {
                {"reaching the limit is enough",
                 "- **a** x\n- **b** y\n- **c** z\n",
                 {bold_lead("0-29 1:1", "- **a** x\n- **b** y\n- **c** z", 3, 3)}},
                {"two bold items", "- **a**\n- **b**\n- c\n", {}},
                {"low lines count the same and plain items stay in the list",
                 "Intro\n1. __a__\n2. plain\n3. __c__\n4. **d**",
                 {bold_lead("6-41 2:1", "1. __a__\n2. plain\n3. __c__\n4. **d**", 3, 3)}},
                {"a blank line ends the list", "- **a**\n- **b**\n\n- **c**", {}},
                {"a line without item text ends the list", "- **a**\n- **b**\ntext\n- **c**", {}},
                {"an ordered marker alone ends the list", "- **a**\n- **b**\n1.\n- **c**", {}},
                {"a bullet with nothing after it keeps the list open",
                 "- **a**\n- **b**\n- \n- **c**",
                 {bold_lead("0-26 1:1", "- **a**\n- **b**\n- \n- **c**", 3, 3)}},
                // The directive keeps the list open; the line after it is ignored, so its item is
                // stored but not counted, and the directive line itself is not stored.
                {"a directive line keeps the list open",
                 "- **a**\n- **b**\n<!-- qzr:ignore-line -->\n- **c**\n- **d**\n",
                 {bold_lead("0-56 1:1", "- **a**\n- **b**\n- **c**\n- **d**", 3, 3)}},
                {"another comment line ends the list", "- **a**\n- **b**\n<!-- note -->\n- **c**\n", {}},
                {"an item on an ignored line is not counted",
                 "- **a**\n- **b** <!-- qzr:ignore-line -->\n- **c**",
                 {}},
                {"a line starting in a suppressed region ends the list",
                 "- **a**\n- **b** <!-- qzr:off -->\n- **c**<!-- qzr:on -->\n- **d**",
                 {}},
                {"ten items quote their first eight lines",
                 items(10, "- **b**"),
                 {bold_lead("0-90 1:1", without_last_feed(items(8, "- **b**")), 10, 3)}},
                {"limit 0 is off", items(10, "- **b**"), {}, bold_limit(0)},
                {"the limit is the configuration's",
                 "- **a**\n",
                 {bold_lead("0-7 1:1", "- **a**", 1, 1)},
                 bold_limit(1)},
                {"two lists, two findings",
                 "- **a**\n\n* __b__",
                 {bold_lead("0-7 1:1", "- **a**", 1, 1), bold_lead("9-16 3:1", "* __b__", 1, 1)},
                 bold_limit(1)},
            });
}

}  // namespace
}  // namespace quillmark
