/*
 * Tests the building of a suppression map from a document. The map covers off/on regions, ignore
 * directives with category lists, ignore-line directives, front matter, fenced code, code spans
 * and web addresses. Table cases check the global ranges, the per-category ranges and the ignored
 * line numbers, and is_suppressed is checked at edge offsets. IntervalIndex is compared with a
 * linear scan on random, block-crossing and sorted-run inputs. reference_build repeats every
 * building step plainly and in the same order, so exact range lists can be compared on random
 * texts. A reference regex engine checks the ignore directive scanner against
 * inline_ignore_regex().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../regex/engine_reference.hpp"
#include "analyzer/patterns.hpp"
#include "analyzer/suppression.hpp"
#include "text/utf8.hpp"

namespace quillmark {
namespace {

using Ranges = std::vector<ByteRange>;

// Keeps only the categories whose optional holds a list, so each case needs to name only the
// categories it expects.
std::map<Category, Ranges> category_map(const SuppressionMap& map) {
  std::map<Category, Ranges> out;
  for (std::size_t c = 0; c < CATEGORY_COUNT; ++c) {
    if (map.category_ranges()[c]) out[static_cast<Category>(c)] = *map.category_ranges()[c];
  }
  return out;
}

// A set ignores the order of the line numbers, so the cases compare them without that order
// mattering.
std::set<std::size_t> line_set(const SuppressionMap& map) {
  return {map.ignored_lines().begin(), map.ignored_lines().end()};
}

TEST(SuppressionMapTest, BuildsRangesAndLines) {
  struct Case {
    const char* what;
    std::string text;
    Ranges global;
    std::map<Category, Ranges> categories;
    std::set<std::size_t> lines;
  };
  // The off directive is 16 bytes long, which fixes ranges such as {3, 19} for "abc" + off; an off
  // with no matching on runs to the end of the text.
  const std::string off = "<!-- qzr:off -->";
  const Case cases[] = {
      {"shorter than an off directive", "<!-- qzr:off --", {}, {}, {}},
      {"off directive ending the text", "abc" + off, {{3, 19}}, {}, {}},
      {"off inside off, closed by the first on", off + "x" + off + "y<!-- qzr:on -->z", {{0, 49}}, {}, {}},
      {"off without spaces or in capitals", "<!--qzr:off--> <!-- QZR:OFF --> <!-- qzr:on -->", {}, {}, {}},
      {"on without off", "<!-- qzr:on --> text", {}, {}, {}},
      {"ignore naming two categories",
       "<!-- qzr:ignore puffery, weasel -->\ntext\n<!-- qzr:end-ignore -->\nafter",
       {},
       {{Category::Puffery, {{0, 64}}}, {Category::Weasel, {{0, 64}}}},
       {}},
      {"aliases, and a name given twice",
       "<!-- qzr:ignore cta, emdash, tone, tone -->x",
       {},
       {{Category::CallToAction, {{0, 44}}}, {Category::EmDash, {{0, 44}}}, {Category::Tone, {{0, 44}, {0, 44}}}},
       {}},
      {"ignore naming no category", "<!-- qzr:ignore everything -->\nx\n<!-- qzr:end-ignore -->", {{0, 56}}, {}, {}},
      {"capital letter in the list", "<!-- qzr:ignore Puffery -->x", {}, {}, {}},
      {"ignore with one blank and no list", "<!-- qzr:ignore -->x", {}, {}, {}},
      {"ignore with two blanks and no list", "<!-- qzr:ignore  -->x", {{0, 21}}, {}, {}},
      {"two ignores, one end-ignore",
       "<!-- qzr:ignore tone -->a<!-- qzr:ignore cadence -->b<!-- qzr:end-ignore -->c",
       {},
       {{Category::Tone, {{0, 76}}}, {Category::Cadence, {{25, 76}}}},
       {}},
      {"end-ignore without ignore", "<!-- qzr:end-ignore --> x", {}, {}, {}},
      {"ignore-line after text", "a\nb\nc <!-- qzr:ignore-line -->\nd", {}, {}, {3}},
      {"ignore-line alone on its line", "a\nb\n  <!-- qzr:ignore-line -->  \nd", {}, {}, {3, 4}},
      {"ignore-line alone, CRLF", "a\r\n<!-- qzr:ignore-line -->\r\nd", {}, {}, {2, 3}},
      {"ignore-line with extra blanks inside", "a\nb\n<!--  qzr:ignore-line  -->\nd", {}, {}, {3}},
      {"front matter", "---\ntitle: x\n---\nBody", {{0, 17}}, {}, {}},
      {"front matter closed by dots, CRLF", "---\r\ntitle: x\r\n...\r\nBody", {{0, 20}}, {}, {}},
      {"front matter never closed", "---\ntitle: x\nBody", {}, {}, {}},
      {"dots do not open front matter", "...\ntitle: x\n...\nBody", {}, {}, {}},
      {"fence closed by the other fence kind", "```\ncode\n~~~\nafter", {{0, 13}}, {}, {}},
      {"fence never closed", "text\n  ```rust\ncode", {{5, 19}}, {}, {}},
      {"two code spans", "a `x` b `y`", {{2, 5}, {8, 11}}, {}, {}},
      {"backtick without partner on its line", "a `x\nb` c", {}, {}, {}},
      {"double backticks cover only the pairs", "``code``", {{0, 2}, {6, 8}}, {}, {}},
      {"three backticks cover nothing", "a ```b` c", {}, {}, {}},
      {"web address inside a code span", "see `https://x.io` and https://y.io/z", {{4, 18}, {23, 37}}, {}, {}},
      {"web addresses", "[a](https://x.io/p) and www.example.com.", {{4, 18}, {24, 40}}, {}, {}},
      {"directives inside fenced code still work",
       "```\n<!-- qzr:ignore-line -->\n```\nx",
       {{0, 33}},
       {},
       {2, 3}},
      {"off directive inside a code span", "`" + off + "`", {{1, 18}, {0, 18}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SuppressionMap map = build_suppression_map(c.text);
    EXPECT_EQ(map.global_ranges(), c.global);
    EXPECT_EQ(category_map(map), c.categories);
    EXPECT_EQ(line_set(map), c.lines);
  }
}

TEST(SuppressionMapTest, IsSuppressed) {
  // Tone is ignored in [0, 48); the code span covers [50, 53).
  const SuppressionMap map = build_suppression_map("<!-- qzr:ignore tone -->x<!-- qzr:end-ignore -->y `c`");
  struct Case {
    std::size_t offset;
    Category category;
    bool expected;
  };
  // Ranges are half-open: 47 is inside the tone range and 48 is not. The code span is a global
  // range, so offsets 50 to 52 are suppressed for every category.
  const Case cases[] = {
      {24, Category::Tone, true},      {24, Category::Puffery, false}, {47, Category::Tone, true},
      {48, Category::Tone, false},     {49, Category::Tone, false},    {50, Category::Puffery, true},
      {52, Category::Tone, true},      {53, Category::Tone, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map.is_suppressed(c.offset, c.category), c.expected) << c.offset << " " << category_name(c.category);
  }
  // in_global_range sees only global ranges, so the tone range at 24 does not count here.
  EXPECT_TRUE(map.in_global_range(50));
  EXPECT_FALSE(map.in_global_range(24));
  EXPECT_FALSE(map.is_line_ignored(1));
}

// Small random ranges, including empty ones, which contain no offset at all.
TEST(IntervalIndexTest, AgreesWithALinearScan) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    Ranges ranges;
    const int count = static_cast<int>(rng() % 8);
    for (int i = 0; i < count; ++i) {
      const std::size_t start = rng() % 40;
      ranges.emplace_back(start, start + rng() % 6);  // empty ranges included
    }
    const IntervalIndex index(ranges);
    for (std::size_t offset = 0; offset < 50; ++offset) {
      bool inside = false;
      for (const ByteRange& r : ranges) inside = inside || (r.first <= offset && offset < r.second);
      ASSERT_EQ(index.contains(offset), inside) << "round " << round << " offset " << offset;
    }
  }
}

// The building steps written as plainly as possible (byte-by-byte scans, linear range tests),
// to check the indexed build against.
struct ReferenceMap {
  // Global ranges are kept in the order the steps append them. The category array is indexed by
  // the Category value, with an empty optional for a category that is never named. Line numbers
  // count from one.
  Ranges global;
  std::array<std::optional<Ranges>, CATEGORY_COUNT> categories;
  std::set<std::size_t> lines;
};

// Half-open test against every range in turn, with no index.
bool inside_any(const Ranges& ranges, std::size_t offset) {
  for (const ByteRange& r : ranges) {
    if (r.first <= offset && offset < r.second) return true;
  }
  return false;
}

// Ranges spread over many of the index's blocks: long ones crossing block edges, crowds of
// short ones inside one block, and offsets up to past the last end.
TEST(IntervalIndexTest, AgreesWithALinearScanAcrossBlocks) {
  std::mt19937 rng(29);
  for (int round = 0; round < 100; ++round) {
    Ranges ranges;
    const int count = static_cast<int>(rng() % 60);
    for (int i = 0; i < count; ++i) {
      const std::size_t start = rng() % 3000;
      // About one range in four is long, up to 700 bytes; the rest are shorter than 3 bytes.
      const std::size_t length = rng() % 4 == 0 ? rng() % 700 : rng() % 3;
      ranges.emplace_back(start, start + length);
    }
    const IntervalIndex index(ranges);
    // Offsets run to 3800, past the largest possible end of 3699, so contains is also checked
    // where no range can reach.
    for (std::size_t offset = 0; offset < 3800; ++offset) {
      ASSERT_EQ(index.contains(offset), inside_any(ranges, offset)) << "round " << round << " offset " << offset;
    }
  }
}

// The ranges arrive as sorted runs, one per building step; a few runs are merged, many sorted.
TEST(IntervalIndexTest, AgreesWithALinearScanOverSortedRuns) {
  std::mt19937 rng(17);
  for (int round = 0; round < 200; ++round) {
    Ranges ranges;
    const int runs = 1 + static_cast<int>(rng() % 30);
    for (int run = 0; run < runs; ++run) {
      Ranges piece;
      const int count = static_cast<int>(rng() % 6);
      for (int i = 0; i < count; ++i) {
        const std::size_t start = rng() % 200;
        piece.emplace_back(start, start + rng() % 9);
      }
      std::sort(piece.begin(), piece.end());
      ranges.insert(ranges.end(), piece.begin(), piece.end());
    }
    const IntervalIndex index(ranges);
    for (std::size_t offset = 0; offset < 215; ++offset) {
      ASSERT_EQ(index.contains(offset), inside_any(ranges, offset)) << "round " << round << " offset " << offset;
    }
  }
}

struct RefLine {
  std::string_view content;
  std::size_t start;
  std::size_t next;
};

// Cuts at each line feed. The content drops one trailing carriage return, and next is the offset
// just after the line feed. A last line without a line feed ends at text.size(), and a text that
// ends in a line feed gives no empty last line.
std::vector<RefLine> reference_lines(std::string_view text) {
  std::vector<RefLine> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    std::string_view content = text.substr(start, i - start);
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    lines.push_back({content, start, i + 1});
    start = i + 1;
  }
  if (start < text.size()) lines.push_back({text.substr(start), start, text.size()});
  return lines;
}

// Every ignore directive of the text with its groups, as the engine matches inline_ignore_regex().
std::vector<regex::Captures> inline_ignore_captures(std::string_view text) {
  // Built once from the pattern's source. A missing result fails the test and counts as no
  // directives.
  static const regex::reference::EngineReference engine(inline_ignore_regex().source());
  std::optional<std::vector<regex::Captures>> all = engine.all_captures(text);
  EXPECT_TRUE(all) << "no start goes over the engine's limits";
  return all.value_or(std::vector<regex::Captures>{});
}

// The steps run in the same order as the indexed build. Code spans and web addresses skip anything
// already inside a global range, so the earlier steps decide which backticks and addresses are
// already covered; reordering the steps would change the expected lists.
ReferenceMap reference_build(std::string_view text) {
  ReferenceMap map;
  const std::size_t n = text.size();
  // Each exact 16-byte off pairs with the first 15-byte on after it. An off inside an open region
  // is passed over because p jumps past that on. For example, in off + "x" + off + "y<!-- qzr:on
  // -->z" the on starts at 34, giving {0, 49}.
  for (std::size_t p = 0; p + 16 <= n;) {
    if (text.substr(p, 16) != "<!-- qzr:off -->") {
      ++p;
      continue;
    }
    std::size_t q = p + 16;
    while (q + 15 <= n && text.substr(q, 15) != "<!-- qzr:on -->") ++q;
    // With no on left, the region runs to the end and the scan stops, so any later off adds
    // nothing.
    if (q + 15 > n) {
      map.global.emplace_back(p, n);
      break;
    }
    map.global.emplace_back(p, q + 15);
    p = q + 15;
  }
  for (const regex::Captures& caps : inline_ignore_captures(text)) {
    const std::size_t start = caps[0]->start;
    const std::size_t after = caps[0]->end;
    // The range runs from the directive to the end of the first end-ignore after it, or to the end
    // of the text. For that reason two ignores sharing one end-ignore give tone {0, 76} and
    // cadence {25, 76}.
    const auto end_match = end_ignore_regex().find(text.substr(after));
    const ByteRange range{start, end_match ? after + end_match->end : n};
    bool named = false;
    std::string_view list = text.substr(caps[1]->start, caps[1]->end - caps[1]->start);
    std::size_t piece_start = 0;
    // Cuts the captured list at commas and trims each piece, skipping empty pieces. The pass at i
    // == list.size() handles the last piece.
    for (std::size_t i = 0; i <= list.size(); ++i) {
      if (i < list.size() && list[i] != ',') continue;
      const std::string_view piece = text::trim(list.substr(piece_start, i - piece_start));
      piece_start = i + 1;
      if (piece.empty()) continue;
      if (auto category = category_from_name(piece)) {
        auto& ranges = map.categories[static_cast<std::size_t>(*category)];
        if (!ranges) ranges.emplace();
        ranges->push_back(range);
        named = true;
      }
    }
    // A directive naming no known category suppresses everything: "everything" gives the global
    // range {0, 56}.
    if (!named) map.global.push_back(range);
  }
  const std::vector<RefLine> lines = reference_lines(text);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // Only an exact, trimmed directive alone on its line also marks line k + 2, so "<!--
    // qzr:ignore-line  -->" marks only its own line.
    if (!ignore_line_regex().is_match(lines[k].content)) continue;
    map.lines.insert(k + 1);
    if (text::trim(lines[k].content) == "<!-- qzr:ignore-line -->") map.lines.insert(k + 2);
  }
  // Front matter opens only on a first line "---" and closes at the first later line "---" or
  // "...". Its range ends after that line's line feed; when nothing closes it, no range is added.
  if (!lines.empty() && text::trim(lines[0].content) == "---") {
    for (std::size_t k = 1; k < lines.size(); ++k) {
      const std::string_view t = text::trim(lines[k].content);
      if (t == "---" || t == "...") {
        map.global.emplace_back(0, lines[k].next);
        break;
      }
    }
  }
  // Either fence kind opens a block and either kind closes it; the range runs from the start of
  // the opening line to just past the closing line.
  std::vector<std::size_t> fence_starts;  // holds the opening fence while a block is open
  for (const RefLine& line : lines) {
    const std::string_view rest = text::trim_start(line.content);
    if (!rest.starts_with("```") && !rest.starts_with("~~~")) continue;
    if (fence_starts.empty()) {
      fence_starts.push_back(line.start);
    } else {
      map.global.emplace_back(fence_starts.back(), line.next);
      fence_starts.clear();
    }
  }
  // An unclosed fence runs to the end of the text.
  if (!fence_starts.empty()) map.global.emplace_back(fence_starts.back(), n);
  // A backtick inside a global range is passed over. Three backticks in a row are skipped
  // together, and a single backtick pairs with the next backtick on its line. For "``code``" this
  // gives {0, 2} and {6, 8}.
  for (std::size_t i = 0; i < n;) {
    if (text[i] != '`' || inside_any(map.global, i)) {
      ++i;
    } else if (i + 2 < n && text[i + 1] == '`' && text[i + 2] == '`') {
      i += 3;
    } else {
      std::size_t j = i + 1;
      while (j < n && text[j] != '`' && text[j] != '\n') ++j;
      if (j < n && text[j] == '`') {
        map.global.emplace_back(i, j + 1);
        i = j + 1;
      } else {
        ++i;
      }
    }
  }
  // A web address is added only when its start is not already covered; returning true keeps the
  // matching going.
  url_regex().for_each_match(text, [&](const regex::Match& m) {
    if (!inside_any(map.global, m.start)) map.global.emplace_back(m.start, m.end);
    return true;
  });
  return map;
}

// The exact lists are compared, so the order and any duplicates must match the reference too.
TEST(SuppressionMapTest, AgreesWithThePlainBuildOnGeneratedTexts) {
  const std::vector<std::string> pieces = {
      "<!-- qzr:off -->", "<!-- qzr:on -->", "<!-- qzr:ignore tone -->", "<!-- qzr:ignore puffery, bogus -->",
      "<!-- qzr:ignore x -->", "<!-- qzr:end-ignore -->", "<!-- qzr:ignore-line -->", "```", "~~~", "`", "``",
      "---", "...", "\n", "\n", "\r\n", " ", "word", "https://a.io/x", "www.b.org", "(", ")", "\xC3\xA9",
  };
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::size_t count = rng() % 40;
    for (std::size_t i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
    SCOPED_TRACE(text);
    const SuppressionMap map = build_suppression_map(text);
    const ReferenceMap expected = reference_build(text);
    ASSERT_EQ(map.global_ranges(), expected.global);
    ASSERT_EQ(map.category_ranges(), expected.categories);
    ASSERT_EQ(line_set(map), expected.lines);
    // Offsets run to text.size() inclusive and cover every category.
    for (std::size_t offset = 0; offset <= text.size(); ++offset) {
      for (std::size_t c = 0; c < CATEGORY_COUNT; ++c) {
        const auto& ranges = expected.categories[c];
        const bool suppressed = inside_any(expected.global, offset) || (ranges && inside_any(*ranges, offset));
        ASSERT_EQ(map.is_suppressed(offset, static_cast<Category>(c)), suppressed) << offset << " " << c;
      }
    }
  }
}

// The directive scanner gives exactly the pattern's matches and category lists. The texts
// follow the directive's shape ("<!--", blanks, "qzr:ignore", blanks, a list, blanks, "-->"),
// each part sometimes left out or replaced by one of the characters that matter to the scanner.
TEST(IgnoreDirectiveTest, AgreesWithThePattern) {
  // The blanks include non-ASCII white space and the empty string, so a part can vanish entirely.
  const std::vector<std::string> blanks = {" ", "  ", "\t", "\n", "\u3000" /* IDEOGRAPHIC SPACE */,
                                           "\u0085" /* NEXT LINE */, ""};
  const std::vector<std::string> lists = {"puffery", "tone", "a", "q,z", "-", ",", "cta, emdash", "x-y", ""};
  const std::vector<std::string> noise = {
      "<", "!", "-", " ", "\n", "a", "q", "z", "r", ":", "i", "g", "n", "o", "e", ",", ">", "A",
      "<!--", "qzr:ignore", "qzr:ignore-line", "qzr:end-ignore", "-->", "--",
      "\u180e" /* MONGOLIAN VOWEL SEPARATOR: no White_Space */, "\u00e9",
  };
  std::mt19937 rng(23);
  auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
  // One part in eight is swapped for noise, giving broken or near-miss directives.
  auto part = [&](const std::string& wanted) { return rng() % 8 == 0 ? pick(noise) : wanted; };
  // Turns a function that takes a callback into a vector of captures; the callback returns true to
  // keep scanning.
  auto collect = [](const std::function<void(const std::function<bool(const regex::Captures&)>&)>& run) {
    std::vector<regex::Captures> out;
    run([&](const regex::Captures& caps) {
      out.push_back(caps);
      return true;
    });
    return out;
  };
  std::size_t matched = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (std::size_t directive = rng() % 4; directive > 0; --directive) {
      for (std::size_t k = rng() % 3; k > 0; --k) text += pick(noise);
      text += part("<!--") + part(pick(blanks)) + part("qzr:ignore");
      for (std::size_t k = rng() % 5; k > 0; --k) text += part(rng() % 2 ? pick(blanks) : pick(lists));
      text += part(pick(blanks)) + part("-->");
    }
    const regex::Subject subject(text);
    const std::vector<regex::Captures> expected = inline_ignore_captures(text);
    const auto actual = collect([&](const auto& f) { for_each_ignore_directive(subject, f); });
    ASSERT_EQ(actual, expected) << text;
    matched += expected.size();
  }
  // Guards against a generator that only ever produced texts with no match.
  EXPECT_GT(matched, 5000u);  // the texts do exercise matches

  // Invalid UTF-8 matches nothing, as for the pattern.
  const regex::Subject invalid("<!-- qzr:ignore tone -->\xff");
  EXPECT_TRUE(collect([&](const auto& f) { for_each_ignore_directive(invalid, f); }).empty());
}

// A long run of whitespace in a list that never closes, with a directive after it.
TEST(IgnoreDirectiveTest, LongWhitespaceRun) {
  const std::string text = "<!-- qzr:ignore puffery" + std::string(50'000, ' ') + "X <!-- qzr:ignore  tone-->";
  std::vector<regex::Captures> found;
  for_each_ignore_directive(regex::Subject(text), [&](const regex::Captures& caps) {
    found.push_back(caps);
    return true;
  });
  const std::size_t at = text.find("<!-- qzr:ignore  tone");
  ASSERT_EQ(found.size(), 1u);
  // Only the second directive matches. "<!-- qzr:ignore " is 16 bytes, and the list group starts
  // after both blanks at at + 17 and stops before the final "-->".
  EXPECT_EQ(found[0][0], (regex::Match{at, text.size()}));
  EXPECT_EQ(found[0][1], (regex::Match{at + 17, text.size() - 3}));
}

}  // namespace
}  // namespace quillmark
