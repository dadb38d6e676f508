// A document that begins with a UTF-8 byte order mark is analysed as the same document without
// it: front matter, a heading or a fence on its first line is still recognised, lines and
// columns are the same, and byte offsets count the mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "config/config.hpp"

namespace quillmark {
namespace {

const std::string BOM = "\xEF\xBB\xBF";

// "category start-end line:column `snippet` message", with the offsets moved by `shift`; `text`
// is the text analysed.
std::vector<std::string> described(const std::vector<Finding>& findings, std::string_view text,
                                   std::size_t shift = 0) {
  std::vector<std::string> out;
  for (const Finding& f : findings) {
    out.push_back(std::string(category_name(f.category)) + " " + std::to_string(f.start + shift) + "-" +
                  std::to_string(f.end + shift) + " " + std::to_string(f.line) + ":" + std::to_string(f.column) +
                  " `" + std::string(f.snippet(text)) + "` " + f.message(text));
  }
  return out;
}

TEST(ByteOrderMark, DocumentIsAnalysedAsWithoutIt) {
  auto created = Analyzer::create(Config::default_value());
  ASSERT_TRUE(created.ok());
  const Analyzer& analyzer = *created.value();
  const std::vector<std::string> texts = {
      "We leverage synergy.\n",
      "---\ntitle: We leverage synergy\n---\n\nPlain words.\n",
      "---\r\ntitle: We leverage synergy\r\n---\r\n\r\nPlain words.\r\n",
      "# Why Would Anyone Leverage This?\n\nPlain words.\n",
      "```\nWe leverage synergy.\n```\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const AnalysisReport plain = analyzer.analyze(text);
    const AnalysisReport marked = analyzer.analyze(BOM + text);
    EXPECT_EQ(described(marked.findings, BOM + text), described(plain.findings, text, BOM.size()));
    EXPECT_EQ(marked.word_count, plain.word_count);
    EXPECT_EQ(marked.category_counts, plain.category_counts);
    auto named = analyzer.analyze_with_profile(BOM + text, "default");
    ASSERT_TRUE(named.ok());
    EXPECT_EQ(described(named.value().findings, BOM + text), described(marked.findings, BOM + text));
  }
  // Front matter after the mark is front matter: nothing in it is reported.
  EXPECT_TRUE(analyzer.analyze(BOM + texts[1]).findings.empty());
  // Only a mark at the very start is passed over.
  EXPECT_FALSE(analyzer.analyze("\n" + BOM + texts[1]).findings.empty());
}

}  // namespace
}  // namespace quillmark
