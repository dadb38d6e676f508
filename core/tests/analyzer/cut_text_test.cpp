// A whole analysis over a text that ends inside a character, as a caller that cuts text at a byte
// offset hands it over: every rule stays inside the text and every finding lies within it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "../text/exact_buffer.hpp"
#include "analyzer/analyzer.hpp"
#include "config/config.hpp"
#include "text/utf8.hpp"

namespace quillmark {
namespace {

TEST(CutText, EveryPrefixIsAnalysedWithinItsBounds) {
  auto analyzer = Analyzer::create(Config::default_value());
  ASSERT_TRUE(analyzer.ok()) << analyzer.error().to_string();
  // Characters of every length at the ends of words, sentences, headings, list items and lines.
  const std::string whole =
      "# Caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x94 r\xC3\xA9sum\xC3\xA9\n"
      "\n"
      "We leverage synergy \xE2\x80\x94 truly \xE2\x80\x9Cgreat\xE2\x80\x9D \xF0\x9F\x9A\x80!\n"
      "It\xE2\x80\x99s not just fast, it\xE2\x80\x99s blazing. \xCE\xA3\xCE\xA3\xCE\xA3\xE3\x80\x80\n"
      "- \xF0\x9F\x98\x80 **Bold** item\xC2\xA0\n"
      "1. \xE2\x80\x83Second \xE6\x97\xA5\xE6\x9C\xAC\n";
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    SCOPED_TRACE(size);
    const testing::ExactBuffer buffer(std::string_view(whole).substr(0, size));
    const AnalysisReport report = analyzer.value()->analyze(buffer.view());
    for (const Finding& f : report.findings) {
      ASSERT_LE(f.start, f.end);
      ASSERT_LE(f.end, size);
    }
  }
}

}  // namespace
}  // namespace quillmark
