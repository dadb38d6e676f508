#include "match/glob_set.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark::match {
namespace {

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
    ASSERT_FALSE(g.ok()) << c.glob;
    EXPECT_EQ(g.error(), c.error) << c.glob;
  }
}

TEST(Glob, KeepsItsText) { EXPECT_EQ(parse_ok("docs/**").text(), "docs/**"); }

TEST(GlobSet, MatchesWhenAnyGlobMatches) {
  auto set = GlobSet::build({parse_ok("docs/*.md"), parse_ok("api/**")});
  ASSERT_TRUE(set.ok());
  EXPECT_FALSE(set->empty());
  EXPECT_TRUE(set->is_match("docs/a.md"));
  EXPECT_TRUE(set->is_match("api/v1/x.md"));
  EXPECT_FALSE(set->is_match("src/a.md"));

  auto none = GlobSet::build({});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(none->is_match("anything"));
}

}  // namespace
}  // namespace quillmark::match
