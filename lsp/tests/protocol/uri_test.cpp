#include "uri.hpp"

#include <gtest/gtest.h>

namespace quillmark::lsp {
namespace {

TEST(Uri, ParsesAndNormalises) {
  struct Case {
    const char* input;
    const char* normalised;
    const char* path;
  };
  const Case cases[] = {
      {"file:///w/docs/a.md", "file:///w/docs/a.md", "/w/docs/a.md"},
      {"FILE://LocalHost/w/a.md", "file:///w/a.md", "/w/a.md"},
      {"File://Server/Share/A.md", "file://server/Share/A.md", "/Share/A.md"},
      {"file:///c%3A/Work/a.md", "file:///c%3A/Work/a.md", "/c%3A/Work/a.md"},  // escapes kept as sent
      {"file:///w/a b.md", "file:///w/a%20b.md", "/w/a%20b.md"},
      {"file:///w/caf\xC3\xA9.md", "file:///w/caf%C3%A9.md", "/w/caf%C3%A9.md"},
      {"untitled:Untitled-1", "untitled:Untitled-1", "Untitled-1"},
      {"https://User@Example.COM:8080/P?q=1#F", "https://User@example.com:8080/P?q=1#F", "/P"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto uri = Uri::parse(c.input);
    ASSERT_TRUE(uri);
    EXPECT_EQ(uri->str(), c.normalised);
    EXPECT_EQ(uri->path(), c.path);
  }
}

TEST(Uri, RefusesTextWithoutScheme) {
  for (const char* input : {"", "a.md", "/w/a.md", ":x", "1abc:x", "fi le:///x"}) {
    SCOPED_TRACE(input);
    EXPECT_FALSE(Uri::parse(input));
  }
}

TEST(Uri, FileUriToPath) {
  struct Case {
    const char* uri;
    PathStyle style;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"file:///w/docs/a%20b.md", PathStyle::Posix, "/w/docs/a b.md"},
      {"file://localhost/w/a.md", PathStyle::Posix, "/w/a.md"},
      {"file:///", PathStyle::Posix, "/"},
      {"file://server/share/a.md", PathStyle::Posix, std::nullopt},
      {"untitled:Untitled-1", PathStyle::Posix, std::nullopt},
      {"https://example.com/a.md", PathStyle::Posix, std::nullopt},
      {"file:///C:/work/site", PathStyle::Posix, "/C:/work/site"},
      {"file:///C:/work/site", PathStyle::Windows, "C:\\work\\site"},
      {"file:///c%3A/Work/a%20b.md", PathStyle::Windows, "c:\\Work\\a b.md"},
      {"file:///C:", PathStyle::Windows, "C:\\"},
      {"file://server/share/a.md", PathStyle::Windows, "\\\\server\\share\\a.md"},
      {"file:///w/a.md", PathStyle::Windows, std::nullopt},       // no drive letter
      {"file:///C:/a%FF.md", PathStyle::Windows, std::nullopt},   // not UTF-8 once decoded
      {"file:///w/a%FF.md", PathStyle::Posix, "/w/a\xFF.md"},      // bytes are fine on Posix
      {"file:///C:/Users/a/doc.md", PathStyle::Windows, "C:\\Users\\a\\doc.md"},
      {"file:///c%3A/Users/a/doc.md", PathStyle::Windows, "c:\\Users\\a\\doc.md"},
      {"file:///C:/Users/caf%C3%A9/r%C3%A9sum%C3%A9.md", PathStyle::Windows, "C:\\Users\\caf\xC3\xA9\\r\xC3\xA9sum\xC3\xA9.md"},
      {"file:///C:/Users/caf\xC3\xA9/a.md", PathStyle::Windows, "C:\\Users\\caf\xC3\xA9\\a.md"},  // sent unescaped
      {"file://server/share/doc.md", PathStyle::Windows, "\\\\server\\share\\doc.md"},
      {"file:///share/doc.md", PathStyle::Windows, std::nullopt},  // neither drive nor host
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    auto uri = Uri::parse(c.uri);
    ASSERT_TRUE(uri);
    EXPECT_EQ(file_uri_to_path_string(*uri, c.style), c.path);
  }
}

TEST(Uri, RelativePaths) {
  EXPECT_EQ(relative_to("/w/docs/a.md", "/w"), "docs/a.md");
  EXPECT_EQ(relative_to("/w/docs/a.md", "/w/"), "docs/a.md");
  EXPECT_EQ(relative_to("/w//docs/./a.md", "/w"), "docs/a.md");
  EXPECT_EQ(relative_to("/w", "/w"), "");
  EXPECT_EQ(relative_to("/wx/a.md", "/w"), std::nullopt);  // components, not bytes
  EXPECT_EQ(relative_to("/v/a.md", "/w"), std::nullopt);
#ifndef _WIN32
  EXPECT_EQ(relative_to("/W/docs/a.md", "/w"), std::nullopt);  // Posix names keep their letter case
#endif
}

TEST(Uri, PathEqualityIsComponentWise) {
  EXPECT_TRUE(paths_equal("/w/vorne-style.yml", "/w//vorne-style.yml"));
  EXPECT_TRUE(paths_equal("/w/./vorne-style.yml", "/w/vorne-style.yml"));
  EXPECT_FALSE(paths_equal("/w/a/../vorne-style.yml", "/w/vorne-style.yml"));
  EXPECT_FALSE(paths_equal("/w/vorne-style.yml", "/w/a/vorne-style.yml"));
  EXPECT_FALSE(paths_equal("/w/a/vorne-style.yml", "/w/vorne-style.yml"));
#ifndef _WIN32
  EXPECT_FALSE(paths_equal("/w/Vorne-style.yml", "/w/vorne-style.yml"));  // Posix names keep their letter case
#endif
}

#ifdef _WIN32
// Paths on Windows: UTF-8 text in and out (the ANSI code page would lose the "é"), drive letters
// and UNC hosts without their letter case, names with it, either separator.
TEST(WindowsPaths, Utf8SurvivesTheWayThroughAPath) {
  const auto uri = Uri::parse("file:///c%3A/Users/caf%C3%A9/a.md");
  ASSERT_TRUE(uri);
  const auto path = file_uri_to_path(*uri);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->wstring(), L"c:\\Users\\caf\u00e9\\a.md");
  EXPECT_EQ(path_to_display(*path), "c:\\Users\\caf\xC3\xA9\\a.md");
  EXPECT_EQ(path_from_utf8("C:\\caf\xC3\xA9").wstring(), L"C:\\caf\u00e9");
}

TEST(WindowsPaths, ComparedByComponent) {
  EXPECT_TRUE(paths_equal("c:\\ws\\vorne-style.yml", "C:\\ws\\vorne-style.yml"));
  EXPECT_TRUE(paths_equal("C:/ws/vorne-style.yml", "C:\\ws\\vorne-style.yml"));
  EXPECT_TRUE(paths_equal("\\\\Server\\share\\a.yml", "\\\\server\\share\\a.yml"));
  EXPECT_FALSE(paths_equal("D:\\ws\\vorne-style.yml", "C:\\ws\\vorne-style.yml"));
  EXPECT_EQ(relative_to(path_from_utf8("C:\\ws\\docs\\caf\xC3\xA9.md"), "c:\\ws"), "docs/caf\xC3\xA9.md");
  EXPECT_EQ(relative_to("C:\\ws\\docs\\a.md", "c:/ws/"), "docs/a.md");
  EXPECT_EQ(relative_to("\\\\server\\share\\docs\\a.md", "\\\\server\\share"), "docs/a.md");
  EXPECT_EQ(relative_to("D:\\ws\\a.md", "C:\\ws"), std::nullopt);
}

// Windows names do not distinguish letter case: a document lies under a root spelled otherwise,
// and the relative path keeps the document's own spelling.
TEST(WindowsPaths, RootMatchedWithoutLetterCase) {
  EXPECT_EQ(relative_to("c:\\Users\\x\\notes\\docs\\doc.md", "c:\\users\\X\\Notes"), "docs/doc.md");
  EXPECT_EQ(relative_to("C:\\Ws\\Docs\\A.md", "C:\\ws"), "Docs/A.md");
  EXPECT_EQ(relative_to(path_from_utf8("C:\\CAF\xC3\x89\\docs\\a.md"), path_from_utf8("c:\\caf\xC3\xA9")), "docs/a.md");
  EXPECT_EQ(relative_to("\\\\Server\\Share\\docs\\a.md", "\\\\server\\share"), "docs/a.md");
  EXPECT_EQ(relative_to("C:\\Wsx\\a.md", "C:\\ws"), std::nullopt);
  EXPECT_EQ(relative_to("C:\\notes\\a.md", "C:\\users\\notes"), std::nullopt);
}

// The configuration file is the same file under any letter case of its folders and its name,
// as the root is: a save of it reloads however the editor spells it.
TEST(WindowsPaths, EqualWithoutLetterCase) {
  EXPECT_TRUE(paths_equal("c:\\users\\x\\repo\\vorne-style.yml", "C:\\Users\\x\\Repo\\vorne-style.yml"));
  EXPECT_TRUE(paths_equal("C:\\WS\\Vorne-Style.YML", "C:\\ws\\vorne-style.yml"));
  EXPECT_TRUE(paths_equal(path_from_utf8("C:\\CAF\xC3\x89\\vorne-style.yml"), path_from_utf8("c:\\caf\xC3\xA9\\vorne-style.yml")));
  EXPECT_TRUE(paths_equal("\\\\Server\\Share\\Vorne-Style.yml", "\\\\server\\share\\vorne-style.yml"));
  EXPECT_FALSE(paths_equal("C:\\ws\\vorne-style.yaml", "C:\\ws\\vorne-style.yml"));
  EXPECT_FALSE(paths_equal("C:\\ws\\docs\\vorne-style.yml", "C:\\ws\\vorne-style.yml"));
  EXPECT_FALSE(paths_equal("C:\\ws", "C:\\ws\\vorne-style.yml"));
}
#else
// A Posix path is bytes; a Windows path is UTF-16 and holds no bytes that are not UTF-8.
TEST(Uri, DisplayReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(path_to_display("/w/caf\xC3\xA9.md"), "/w/caf\xC3\xA9.md");
  EXPECT_EQ(path_to_display("/w/a\xFF" "b.md"), "/w/a\xEF\xBF\xBD" "b.md");
}
#endif

}  // namespace
}  // namespace quillmark::lsp
