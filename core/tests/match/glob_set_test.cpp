/*
 * Tests `Glob` parsing and whole-path matching, and `GlobSet` building and matching. Table-driven
 * cases pin down the syntax and the exact parse-error texts. A seeded random run checks agreement
 * with `oracle::compile_glob`. Further cases bound matching cost on star-heavy and very long
 * globs, and cover input that is not UTF-8. `parse_ok` is the shared helper that turns a glob
 * expected to parse into a `Glob`.
 */
#include "match/glob_set.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "glob_oracle.hpp"

namespace quillmark::match {
namespace {

// Records a non-fatal failure naming the glob and its parse error, so a bad table entry is
// reported with its own text.
Glob parse_ok(const std::string& glob) {
  auto g = Glob::parse(glob);
  if (!g) ADD_FAILURE() << "glob " << glob << " failed: " << g.error();
  return std::move(g).value();
}

TEST(Glob, MatchesWholePaths) {
  struct Case {
    std::string glob;
    std::string path;
    bool expected;
  };
  // `{"?.md", "é.md", true}` shows that `?` takes a whole UTF-8 character: é is two bytes, yet the
  // path has one character before ".md".
  const std::vector<Case> cases = {
      // `*` and `?` also match "/"; matching is case-sensitive and covers the whole path.
      {"*.md", "README.md", true}, {"*.md", "docs/a.md", true}, {"*.md", "a.mdx", false},
      {"*.md", "a.MD", false}, {"docs/*.md", "docs/api/x.md", true}, {"docs/*.md", "src/docs/a.md", false},
      {"?.md", "a.md", true}, {"?.md", "é.md", true}, {"?.md", "ab.md", false}, {"?.md", "/.md", true},
      {"*", "a\nb", true}, {"", "", true}, {"", "a", false},
      // `**` as a whole component spans directories.
      {"**/foo", "foo", true}, {"**/foo", "a/foo", true}, {"**/foo", "a/b/foo", true},
      {"**/foo", "afoo", false}, {"**/foo", "foo/x", false},
      {"foo/**", "foo/a", true}, {"foo/**", "foo/a/b", true}, {"foo/**", "foo", false},
      {"foo/**", "foobar/a", false},
      {"a/**/b", "a/b", true}, {"a/**/b", "a/x/b", true}, {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "ab", false}, {"a/**/b", "a/xb", false},
      {"**", "", true}, {"**", "any/path/at/all", true},
      // Elsewhere `**` acts like `*`.
      {"a**b", "axxb", true}, {"a**b", "a/x/b", true}, {"**b", "a/b", true},
      // Classes.
      {"[abc].txt", "b.txt", true}, {"[abc].txt", "d.txt", false},
      {"[a-c]x", "bx", true}, {"[a-c]x", "dx", false}, {"[a-c]x", "Bx", false},
      {"[!a]x", "bx", true}, {"[!a]x", "ax", false}, {"[!a]x", "/x", true},
      {"[^a]x", "bx", true}, {"[^a]x", "ax", false},
      {"[]]x", "]x", true}, {"[!]]x", "]x", false}, {"[!]]x", "ax", true},
      {"[a-]", "-", true}, {"[-a]", "-", true}, {"[\\]]", "]", true},
      {"[*?]", "*", true}, {"[*?]", "a", false}, {"[à-é]", "è", true}, {"[à-é]", "a", false},
      // Alternation, with wildcards inside.
      {"{*.md,*.txt}", "a.md", true}, {"{*.md,*.txt}", "a/b.txt", true}, {"{*.md,*.txt}", "a.rs", false},
      {"docs/{api,guide}/*.md", "docs/guide/x.md", true}, {"docs/{api,guide}/*.md", "docs/other/x.md", false},
      {"{a,}b", "b", true}, {"{a,}b", "ab", true}, {"a,b", "a,b", true},
      // Escapes and characters that are special in regular expressions stay literal.
      {"\\*.md", "*.md", true}, {"\\*.md", "a.md", false}, {"\\{a\\}", "{a}", true},
      {"a.md", "abmd", false}, {"a+b", "a+b", true}, {"a+b", "aab", false}, {"(x)|y", "(x)|y", true},
      {"$a^", "$a^", true}, {"tab\there", "tab\there", true},
  };
  // EXPECT rather than ASSERT keeps the loop going, so every failing case is reported with its
  // glob and path.
  for (const Case& c : cases) {
    const Glob g = parse_ok(c.glob);
    EXPECT_EQ(g.is_match(c.path), c.expected) << "glob \"" << c.glob << "\" path \"" << c.path << "\"";
  }
}

TEST(Glob, ReportsParseErrors) {
  struct Case {
    std::string glob;
    std::string error;
  };
  // `[]` and `[!]` count as unclosed because a `]` right after the opening bracket (or after `!`)
  // is taken as a literal member, as the `[]]x` match case shows.
  const std::vector<Case> cases = {
      {"[abc", "unclosed character class; missing ']'"},
      {"[]", "unclosed character class; missing ']'"},
      {"[!]", "unclosed character class; missing ']'"},
      {"[a\\", "unclosed character class; missing ']'"},
      {"[z-a]", "invalid character range z-a"},
      {"[é-a]", "invalid character range é-a"},
      {"{a,b", "unclosed alternate group; missing '}'"},
      {"a}", "unopened alternate group; missing '{'"},
      {"{a,{b}}", "nested alternate groups are not allowed"},
      {"abc\\", "dangling '\\'"},
  };
  for (const Case& c : cases) {
    auto g = Glob::parse(c.glob);
    // ASSERT stops at the first glob that unexpectedly parses, so `error()` is only read on a
    // failed parse.
    ASSERT_FALSE(g.ok()) << c.glob;
    EXPECT_EQ(g.error(), c.error) << c.glob;
  }
}

// Random globs and paths over the characters that mean something to a glob, compared with the
// former translation into a regular expression: the same globs refused with the same texts,
// and the same paths matched.
TEST(Glob, AgreesWithTheFormerTranslation) {
  const std::vector<std::string> glob_pieces = {"*", "**", "?", "/", "/**/", "**/", "/**", "[", "]", "!", "^", "-",
                                                "{", "}", ",", "\\", "a", "b", "\xC3\xA9", ".", "x", "a-b", "\n"};
  const std::vector<std::string> path_pieces = {"a", "b", "/", "\xC3\xA9", ".", "x", "-", "]", "*", ",", "{", "\n", "!"};
  // The fixed seed makes every run draw the same globs and paths, so a failure can be reproduced.
  std::mt19937 rng(13);
  // Concatenates a uniformly drawn count of pieces, from zero to `max` inclusive, each piece drawn
  // uniformly.
  auto pick = [&](const std::vector<std::string>& pieces, std::size_t max) {
    std::string out;
    const std::size_t n = std::uniform_int_distribution<std::size_t>(0, max)(rng);
    for (std::size_t k = 0; k < n; ++k) out += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    return out;
  };
  std::vector<std::string> paths;
  for (int k = 0; k < 40; ++k) paths.push_back(pick(path_pieces, 8));
  int accepted = 0;
  int matched = 0;
  for (int round = 0; round < 20'000; ++round) {
    const std::string glob = pick(glob_pieces, 8);
    const auto former = oracle::compile_glob(glob);
    const auto parsed = Glob::parse(glob);
    // Both must accept or both refuse before the error texts are compared. On refusal, only the
    // message is checked and no paths are tried.
    ASSERT_EQ(parsed.ok(), former.ok()) << "glob \"" << glob << "\"";
    if (!former) {
      EXPECT_EQ(parsed.error(), former.error()) << "glob \"" << glob << "\"";
      continue;
    }
    ++accepted;
    // Paths made of the glob's own characters too, so that most globs match some of them.
    std::vector<std::string> own = paths;
    for (int k = 0; k < 10; ++k) {
      std::string path = glob;
      for (char& c : path) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '{' || c == '}' || c == ',' || c == '\\') c = 'a';
      }
      own.push_back(path.substr(0, std::uniform_int_distribution<std::size_t>(0, path.size())(rng)) + pick(path_pieces, 2));
    }
    for (const std::string& path : own) {
      const bool expected = former->is_match(path);
      ASSERT_EQ(parsed->is_match(path), expected) << "glob \"" << glob << "\" path \"" << path << "\"";
      matched += expected ? 1 : 0;
    }
  }
  // Guards against a vacuous run: more than a quarter of the 20,000 globs must parse, and more
  // than 5,000 path checks must match.
  EXPECT_GT(accepted, 5'000);
  EXPECT_GT(matched, 5'000);
}

TEST(Glob, StarsAndQuestionMarksCostTheirLengthsOnly) {
  // Each `*?` pair can take any share of the path: a backtracking matcher tries them all.
  const std::string path = "docs/guide/getting-started.md";
  std::string stars;
  // Twelve `*?` pairs need at least 12 characters. The 29-character path ends in 'd', so the "d"
  // glob matches and the "e" glob cannot.
  for (int k = 0; k < 12; ++k) stars += "*?";
  EXPECT_FALSE(parse_ok(stars + "e").is_match(path));
  EXPECT_TRUE(parse_ok(stars + "d").is_match(path));
  EXPECT_FALSE(parse_ok(stars + stars + stars + "d").is_match(path));  // needs 36 characters
  std::vector<Glob> globs;
  // `i % 7` gives 6 to 12 pairs, so each glob needs 7 to 13 characters ending in 'e'. The path
  // fails all of them, while its 30-character form ending in 'e' satisfies every one.
  for (int i = 0; i < 100; ++i) globs.push_back(parse_ok(stars.substr(0, 2 * (6 + i % 7)) + "e"));
  auto set = GlobSet::build(std::move(globs));
  ASSERT_TRUE(set.ok());
  EXPECT_FALSE(set->is_match(path));
  EXPECT_TRUE(set->is_match("docs/guide/getting-started.mde"));
}

TEST(Glob, LongGlobsAndLongAlternationChains) {
  // Longer than the former regular expressions could be; ten thousand groups that may each
  // be empty in a row.
  const std::string letters(100'000, 'a');
  // A 100,000-character literal must match exactly its own length: one extra 'a' fails.
  EXPECT_TRUE(parse_ok(letters).is_match(letters));
  EXPECT_FALSE(parse_ok(letters).is_match(letters + "a"));
  std::string groups;
  // Each `{a,}` group stands for an optional 'a', so up to 10,000 leading a's may precede the 'b'.
  // Three hundred fit, and a final 'c' fails however the groups are chosen.
  for (int k = 0; k < 10'000; ++k) groups += "{a,}";
  const Glob g = parse_ok(groups + "b");
  EXPECT_TRUE(g.is_match("b"));
  EXPECT_TRUE(g.is_match(std::string(300, 'a') + "b"));
  EXPECT_FALSE(g.is_match(std::string(300, 'a') + "c"));
}

TEST(Glob, TextThatIsNotUtf8) {
  // A glob that is not valid UTF-8 is refused (after its syntax, which is read first); a path
  // that is not matches nothing.
  struct Case {
    std::string glob;
    std::string error;
  };
  // Offsets count from byte 0 to the first byte that cannot start or continue a valid sequence. A
  // lone lead byte `\xC3` fails at 0, and the surrogate encoding `\xED\xA0\x80` fails at its first
  // byte.
  const std::vector<Case> cases = {
      {"a\xFF", "invalid UTF-8 at byte 1"},
      {"ab\x80*", "invalid UTF-8 at byte 2"},
      {"\xC3", "invalid UTF-8 at byte 0"},
      {"x\xED\xA0\x80", "invalid UTF-8 at byte 1"},
      {"[\xC3]", "unclosed character class; missing ']'"},
  };
  for (const Case& c : cases) {
    auto g = Glob::parse(c.glob);
    ASSERT_FALSE(g.ok()) << c.glob;
    EXPECT_EQ(g.error(), c.error) << c.glob;
  }
  // An invalid path is refused even by `*`, which accepts any valid path.
  EXPECT_FALSE(parse_ok("*").is_match("a\xFF"));
  auto set = GlobSet::build({parse_ok("*")});
  ASSERT_TRUE(set.ok());
  // A truncated é fails in a set as well, while the complete two-byte é matches.
  EXPECT_FALSE(set->is_match("\xC3"));
  EXPECT_TRUE(set->is_match("\xC3\xA9"));
}

// `text()` returns the glob source exactly as it was given to `parse`.
TEST(Glob, KeepsItsText) { EXPECT_EQ(parse_ok("docs/**").text(), "docs/**"); }

TEST(GlobSet, MatchesWhenAnyGlobMatches) {
  auto set = GlobSet::build({parse_ok("docs/*.md"), parse_ok("api/**")});
  ASSERT_TRUE(set.ok());
  EXPECT_FALSE(set->empty());
  EXPECT_TRUE(set->is_match("docs/a.md"));
  EXPECT_TRUE(set->is_match("api/v1/x.md"));
  EXPECT_FALSE(set->is_match("src/a.md"));

  // An empty list still builds successfully: the set reports `empty()` and matches no path.
  auto none = GlobSet::build({});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(none->is_match("anything"));
}

}  // namespace
}  // namespace quillmark::match
