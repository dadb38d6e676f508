/*
 * Tests the sentence splitter in three ways. A table of hand-written texts gives the expected
 * sentences, each as its trimmed text and the byte offset of its first byte. A plain segmentation
 * defined here must give the same result as the splitter on two thousand random texts built from
 * markup-heavy pieces. Texts cut inside a multi-byte character must still yield sentences that end
 * inside the cut. containing_sentence is checked on the sentences of one short text, including
 * offsets between sentences.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analyzer/positions.hpp"
#include "analyzer/sentences.hpp"
#include "text/utf8.hpp"
#include "../text/exact_buffer.hpp"

namespace quillmark {
namespace {

using Sentences = std::vector<Sentence>;

// The label is used only in the failure message; each expected sentence is compared both for its
// text and for its start offset.
TEST(SplitSentencesTest, Segmentation) {
  struct Case {
    const char* what;
    std::string text;
    Sentences expected;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"whitespace only", " \n\t\r\n ", {}},
      {"two short sentences", "A. B.", {{"A.", 0}, {"B.", 3}}},
      {"heading then body", "# Title\nBody text", {{"# Title", 0}, {"Body text", 8}}},
      {"wrapped prose stays one sentence", "line one\nline two", {{"line one\nline two", 0}}},
      {"blank line separates", "para one\n\npara two", {{"para one", 0}, {"para two", 10}}},
      {"bullets", "- a\n- b\n* c", {{"- a", 0}, {"- b", 4}, {"* c", 8}}},
      {"prose before a bullet", "Some text\n- item", {{"Some text", 0}, {"- item", 10}}},
      {"prose after a bullet", "- item\nmore", {{"- item", 0}, {"more", 7}}},
      {"ordered item with a full stop", "1. Item", {{"1.", 0}, {"Item", 3}}},
      {"ordered item with a parenthesis", "1) Item", {{"1) Item", 0}}},
      {"ordered item ends at its line", "1) Item\nnext", {{"1) Item", 0}, {"next", 8}}},
      {"a column of numbers is prose", "1\n2\n3", {{"1\n2\n3", 0}}},
      {"number before an ordered item", "12\n3) x", {{"12", 0}, {"3) x", 3}}},
      {"indented", "   Indented.", {{"Indented.", 3}}},
      {"no terminator at the end", "First. Second", {{"First.", 0}, {"Second", 7}}},
      {"terminators followed by non-blanks", "v1.2 is out?! Yes", {{"v1.2 is out?!", 0}, {"Yes", 14}}},
      {"abbreviations are not recognised", "e.g. this", {{"e.g.", 0}, {"this", 5}}},
      {"fenced code joins the prose", "Intro\n```\ncode\n```\nEnd", {{"Intro\n```\ncode\n```\nEnd", 0}}},
      {"carriage returns", "one\r\ntwo.\r\n\r\nthree", {{"one\r\ntwo.", 0}, {"three", 13}}},
      {"Unicode whitespace", "\xC2\xA0Hi.\xE2\x80\x83There", {{"Hi.", 2}, {"There", 8}}},
      {"blank line made of spaces", "a\n   \nb", {{"a", 0}, {"b", 6}}},
      {"trailing whitespace to the end", "a\n  ", {{"a", 0}}},
      {"heading in a later buffer", "Done. # Next\nbody", {{"Done.", 0}, {"# Next", 6}, {"body", 13}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_sentences(c.text), c.expected) << c.what;
  }
}

TEST(ContainingSentenceTest, FindsTheSentenceAroundAnOffset) {
  const Sentences sentences = split_sentences("A. B.");
  struct Case {
    std::size_t offset;
    std::optional<std::size_t> expected;
  };
  // For "A. B." the sentences cover [0, 2) and [3, 5). Offset 2 is the space and offset 5 is the
  // end of the text, so both give nullopt: a sentence's end offset is not inside it.
  const Case cases[] = {{0, 0}, {1, 0}, {2, std::nullopt}, {3, 1}, {4, 1}, {5, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(containing_sentence(sentences, c.offset), c.expected) << c.offset;
  EXPECT_EQ(containing_sentence({}, 0), std::nullopt);
}

// The segmentation as plainly as possible: the buffer is re-examined at every line feed.
bool begins_block(std::string_view s) {
  return s.starts_with('#') || s.starts_with("- ") || s.starts_with("* ") || is_ordered_list_marker(s);
}

// Walks the text one decoded character at a time, growing a buffer that starts at the first
// character after the last flush. A terminator followed by white space or by the end of the text
// flushes the buffer. A line feed flushes when the buffer began a block, when the text ends, when
// a blank line follows, when only white space remains, or when the next line begins a block.
Sentences reference_split(std::string_view text) {
  Sentences out;
  std::size_t first = 0;
  std::string_view buffer;
  auto flush = [&] {
    const std::string_view front = text::trim_start(buffer);
    const std::string_view trimmed = text::trim(buffer);
    // The start skips the leading white space. For example, a buffer "  Hi." beginning at 10 has
    // front "Hi." of size 3 and buffer size 5, so the sentence starts at 10 + 2 = 12.
    if (!trimmed.empty()) out.push_back({trimmed, first + (buffer.size() - front.size())});
    buffer = {};
  };
  for (std::size_t i = 0; i < text.size();) {
    const text::Decoded d = text::decode(text, i);
    // The first character after a flush fixes where the buffer begins, even if it is white space;
    // flush drops that white space later.
    if (buffer.empty()) first = i;
    buffer = text.substr(first, i + d.len - first);
    const std::size_t next = i + d.len;
    if (d.cp == '.' || d.cp == '!' || d.cp == '?') {
      // "v1.2" stays whole because '2' after the full stop is not white space; a terminator at the
      // very end of the text always flushes.
      if (next == text.size() || text::is_white_space(text::decode(text, next).cp)) flush();
    } else if (d.cp == '\n') {
      bool brk = begins_block(text::trim_start(buffer)) || next == text.size();
      std::size_t j = next;
      // Passes over the white space after the line feed; a second line feed in that run means a
      // blank line, even one made of spaces, and ends the sentence.
      while (!brk && j < text.size() && text::is_white_space(text::decode(text, j).cp)) {
        if (text[j] == '\n') brk = true;
        j += text::decode(text, j).len;
      }
      // Nothing but white space to the end also ends the sentence, so trailing blanks never start
      // a sentence of their own.
      if (!brk && j == text.size()) brk = true;
      if (!brk) {
        std::string_view line = text.substr(j);
        line = line.substr(0, line.find('\n'));
        // The size test tells whether find hit a line feed; only then is a trailing carriage
        // return dropped, so "- x\r\n" is seen as "- x" by begins_block.
        if (line.size() < text.size() - j && line.ends_with('\r')) line.remove_suffix(1);
        brk = begins_block(line);
      }
      if (brk) flush();
    }
    i = next;
  }
  // Whatever is still buffered after the last character becomes the final sentence.
  flush();
  return out;
}

TEST(SplitSentencesTest, AgreesWithThePlainSegmentationOnGeneratedTexts) {
  const std::vector<std::string> pieces = {"# ", "#", "- ", "-", "* ", "1", "23", "2.", "3)", ".", "!", "?", " ",
                                           " ", "\n", "\n", "\r\n", "\n\n", "word", "\xC3\xA9", "\xC2\xA0", "\t"};
  // The fixed seed gives the same texts on every run, so the printed failing text can be replayed.
  std::mt19937 rng(5);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const std::size_t count = rng() % 30;
    for (std::size_t i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
    const Sentences got = split_sentences(text);
    ASSERT_EQ(got, reference_split(text)) << '"' << text << '"';
    // Each sentence must also be the exact bytes of the text at its start offset.
    for (const Sentence& s : got) ASSERT_EQ(text.substr(s.start, s.text.size()), s.text);
  }
}

// A text cut inside its last character: the sentences stay inside it, and the cut bytes end the
// last sentence like any other character that is not white space.
TEST(SplitSentencesTest, StaysInsideATextCutInsideACharacter) {
  const std::string_view whole = "One caf\xC3\xA9. Two \xE2\x80\x83\xF0\x9F\x98\x80.\n- item \xE3\x80\x80";
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    SCOPED_TRACE(size);
    const testing::ExactBuffer buffer(whole.substr(0, size));
    const std::string_view cut = buffer.view();
    const Sentences got = split_sentences(cut);
    for (const Sentence& s : got) ASSERT_LE(s.start + s.text.size(), size);
    // When the cut lands inside a character, its bytes count as non-white-space, so the last
    // sentence must run exactly to the cut.
    if (!text::is_char_boundary(whole, size)) {
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got.back().start + got.back().text.size(), size);
    }
  }
}

}  // namespace
}  // namespace quillmark
