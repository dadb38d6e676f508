// Quote style and the document statistics run on their own over a context: curly quotation
// marks, the five-sentence gate, the shared document-level position with its suppression and
// ignored-line tests, the single-precision values as printed, and the deterministic choice of
// the repeated opening.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analyzer/analysis_context.hpp"
#include "analyzer/analyzer.hpp"
#include "analyzer/patterns.hpp"
#include "analyzer/rules/quote_and_statistics_rules.hpp"
#include "analyzer/rules/sentence_scan.hpp"
#include "config/config.hpp"
#include "rule_harness.hpp"

namespace quillmark {
namespace {

using testing::Rule;

// Builds a fresh analyzer from the default configuration with only quote_style changed, and runs
// the single rule under the default profile.
std::vector<testing::PlainFinding> run_rule(Rule rule, const std::string& text,
                              QuoteMarkStyle quote_style = QuoteMarkStyle::Straight) {
  return testing::run_rules({rule}, text, [quote_style](Config& config) { config.quote_style = quote_style; });
}

// "start-end line:column: message"
std::string describe(const testing::PlainFinding& f) {
  return std::to_string(f.start) + "-" + std::to_string(f.end) + " " + std::to_string(f.line) + ":" +
         std::to_string(f.column) + ": " + f.message;
}

std::vector<std::string> describe_all(const std::vector<testing::PlainFinding>& findings) {
  std::vector<std::string> out;
  for (const testing::PlainFinding& f : findings) out.push_back(describe(f));
  return out;
}

// ---- Quote style ---------------------------------------------------------------------------

TEST(QuoteStyle, FlagsEachCurlyMark) {
  const std::string text = "She said \u201chi\u201d.\nIt\u2019s `it\u2019s` \u2018ok\u2019 \u201e\u201f \u00abno\u00bb";
  const std::vector<testing::PlainFinding> findings = run_rule(rules::check_quote_style, text);
  const std::vector<std::string> expected = {
      "9-12 1:10: Curly quotation detected; prefer straight quotes",
      "14-17 1:13: Curly quotation detected; prefer straight quotes",
      "21-24 2:3: Curly quotation detected; prefer straight quotes",
      "35-38 2:13: Curly quotation detected; prefer straight quotes",
      "40-43 2:16: Curly quotation detected; prefer straight quotes",
  };
  EXPECT_EQ(describe_all(findings), expected);
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings[0].snippet, "\u201c");
  EXPECT_EQ(findings[0].suggestion, std::optional<std::string>("Replace with ' or \"."));
  EXPECT_EQ(findings[0].severity, Severity::Hint);
  EXPECT_EQ(findings[0].category, Category::QuoteStyle);
  EXPECT_EQ(findings[3].snippet, "\u2018");
  EXPECT_EQ(findings[4].snippet, "\u2019");
}

TEST(QuoteStyle, OffSuppressedOrIgnored) {
  // With QuoteMarkStyle::Any the rule reports nothing. An ignore block naming quote-style drops
  // the mark after it.
  EXPECT_TRUE(run_rule(rules::check_quote_style, "\u201chi\u201d", QuoteMarkStyle::Any).empty());
  EXPECT_TRUE(run_rule(rules::check_quote_style, "<!-- qzr:ignore quote-style -->\u201chi\u201d").empty());
  // The ignore-line directive drops the first line's finding only. The directive is 24 bytes, so
  // after "“hi " (6 bytes) and the newline, "b" sits at byte 31 and the mark at 32-35, column 2.
  EXPECT_EQ(describe_all(run_rule(rules::check_quote_style, "\u201chi <!-- qzr:ignore-line -->\nb\u2019")),
            std::vector<std::string>{"32-35 2:2: Curly quotation detected; prefer straight quotes"});
  // Other characters of the same lead byte pass; a quotation mark that ends the text is found.
  EXPECT_EQ(describe_all(run_rule(rules::check_quote_style, "a\u2014b\u2026c\u2019")),
            std::vector<std::string>{"9-12 1:6: Curly quotation detected; prefer straight quotes"});
}

// ---- Document statistics -------------------------------------------------------------------

const char* const FIRST_WORDS[] = {"Alpha", "Bravo", "Charlie", "Delta",  "Echo",     "Foxtrot", "Golf",
                                   "Hotel", "India", "Juliet",  "Kilo",   "Lima",     "Mike",    "November",
                                   "Oscar", "Papa",  "Quebec",  "Romeo",  "Sierra",   "Tango"};

// One sentence of `words` words with a first word of its own, so that no two share an opening.
std::string sentence(std::size_t index, std::size_t words) {
  // index picks from FIRST_WORDS, so it must stay below its 20 entries; sentences() therefore
  // takes at most 20 counts.
  std::string out = FIRST_WORDS[index];
  for (std::size_t i = 1; i < words; ++i) out += " x";
  return out + ".";
}

// Sentences of the given word counts, separated by spaces.
std::string sentences(const std::vector<std::size_t>& word_counts) {
  std::string out;
  for (std::size_t i = 0; i < word_counts.size(); ++i) {
    if (i != 0) out += " ";
    out += sentence(i, word_counts[i]);
  }
  return out;
}

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string uniform(const char* cv) {
  return std::string("Suspiciously uniform sentence lengths (CV=") + cv +
         "). AI-generated text typically has low variance.";
}
std::string passive(const char* percent) {
  return std::string("High passive voice density (") + percent + "% of sentences). Consider using active voice.";
}
std::string opening(const std::string& words, const char* percent) {
  return "Repetitive sentence opening `" + words + "...` used in " + percent + "% of sentences.";
}

struct StatisticsCase {
  const char* name;
  std::string text;
  std::vector<std::string> expected_messages;
};

// The uniformity figure is the spread over the mean of the measured lengths. For {4,5,...} the
// mean is 4.5 and the spread 0.5, giving 0.11. For {4,6,...} it is 1 / 5 = 0.2, which is not below
// the limit. Eight measured sentences are reported, seven are not. One- and two-word sentences and
// headings are not measured. A bullet "- a b" counts three words with its dash.
TEST(DocumentStatistics, Cases) {
  // Passive density must be above half, over at least six sentences. 4 of 6 is 66.67, printed 67;
  // 3 of 6 is silent; 5 of 8 is 62.5, printed 62 with the tie to even; 5 of 5 is silent. A
  // repeated opening needs more than two fifths and at least four repeats. 5 of 12 is 41.67,
  // printed 42; 4 of 10 and 3 of 5 are silent.
  const std::vector<StatisticsCase> cases = {
      {"four sentences get nothing", "It was made. It was made. It was made. It was made.", {}},
      {"eight sentences of five words", sentences({5, 5, 5, 5, 5, 5, 5, 5}), {uniform("0.00")}},
      {"seven sentences of five words", sentences({5, 5, 5, 5, 5, 5, 5}), {}},
      {"sentences of one or two words are not measured", sentences({5, 5, 5, 5, 5, 5, 5, 2, 1, 2}), {}},
      {"a two-word bullet counts with its dash",
       sentences({3, 3, 3, 3, 3, 3, 3}) + "\n- a b\n",
       {uniform("0.00")}},
      {"a heading is never measured", "# One two three\n" + sentences({3, 3, 3, 3, 3, 3, 3}), {}},
      {"low but non-zero spread", sentences({4, 5, 4, 5, 4, 5, 4, 5}), {uniform("0.11")}},
      {"a spread of exactly one fifth is not uniform", sentences({4, 6, 4, 6, 4, 6, 4, 6}), {}},
      // In single precision the spread comes out just below the limit (in double it is 0.2).
      {"single-precision spread just below one fifth", sentences({22, 25, 24, 28, 12, 29, 21, 25, 24}),
       {uniform("0.20")}},
      {"four passive of six", "Mail was sent. Bravo ran. It is done. Tests were written. Delta ran. Pie was eaten.",
       {passive("67")}},
      {"exactly half passive", "Mail was sent. Bravo ran. It is done. Tests were written. Delta ran. Echo ran.", {}},
      {"five passive of eight, a tie rounded to even",
       "Mail was sent. Bravo ran. It is done. Tests were written. Delta ran. Pie was eaten. "
       "Golf ran. Work was built.",
       {passive("62")}},
      {"five passive of five is too few sentences",
       "Mail was sent. It is done. Tests were written. Pie was eaten. Work was built.",
       {}},
      {"five of twelve openings in any capitalisation",
       "We think. WE THINK. Bravo ran. we Think. Delta ran. Echo ran. We THINK. Golf ran. "
       "Hotel ran. India ran. We think. Kilo ran.",
       {opening("we think.", "42")}},
      {"four of ten is not above two fifths",
       "We think. We think. We think. We think. Echo ran. Foxtrot ran. Golf ran. Hotel ran. India ran. Juliet ran.",
       {}},
      {"three of five is too few repeats", "We think. We think. We think. Delta ran. Echo ran.", {}},
      {"list items and headings count for no opening",
       "# We think\n- We think\n* We think\nWe think. We think. We think. We think. Alpha ran.",
       {opening("we think.", "80")}},
      {"of two qualifying openings the first to appear wins",
       "Bravo go. Alpha go. Bravo go. Alpha go. Bravo go. Alpha go. Bravo go. Alpha go. Bravo go. Alpha go. Zed ran.",
       {opening("bravo go.", "45")}},
  };
  // The opening key is the first two words lower-cased with their punctuation kept, such as "we
  // think.". Headings and list items are left out of both the repeats and the total, so the list
  // case gives 4 of 5 = 80. With Bravo and Alpha at 5 of 11 each (45), the one seen first is
  // named.
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const testing::PlainFinding& f : run_rule(rules::check_document_statistics, c.text)) got.push_back(f.message);
    EXPECT_EQ(got, c.expected_messages) << c.name;
  }
}

TEST(DocumentStatistics, FindingFieldsAndOrder) {
  // Eight uniform sentences, all passive and all opening alike: all three statistics, in order.
  const std::string text = repeat("It was made here. ", 8);
  const std::vector<testing::PlainFinding> findings = run_rule(rules::check_document_statistics, text);
  const std::string snippet = "Document-level analysis";
  const std::vector<testing::PlainFinding> expected = {
      {uniform("0.00"), snippet, std::string("Vary your sentence lengths for more natural rhythm."), 1, 1, 0, 100,
       Severity::Warning, Category::Tone},
      {passive("100"), snippet, std::string("Rewrite passive constructions as active statements."), 1, 1, 0, 100,
       Severity::Hint, Category::Tone},
      {opening("it was", "100"), snippet, std::string("Vary your sentence openings for better flow."), 1, 1, 0, 100,
       Severity::Hint, Category::Cadence},
  };
  EXPECT_EQ(findings, expected);
}

TEST(DocumentStatistics, Position) {
  // Eight five-word sentences with distinct openings, which trigger only the uniformity finding.
  const std::string body = sentences({5, 5, 5, 5, 5, 5, 5, 5});
  struct PositionCase {
    const char* name;
    std::string text;
    std::vector<std::string> expected;
  };
  // The off comment is 16 bytes, then the x, then the 15-byte on comment, so the statistics range
  // starts at byte 32, column 33, and runs 100 bytes to 132.
  const std::string off = "<!-- qzr:off -->x<!-- qzr:on -->";
  // Five repeats are 90 bytes, so the range ends at 90. In the second case byte 99 is the lead
  // byte of "é" and byte 100 its second byte, so a range capped at 100 stops at 99. With a tone
  // block the directive adds a ninth sentence, so 8 of 9 gives 89.
  const std::vector<PositionCase> cases = {
      {"short text: the range ends at the text's end", repeat("It was made here. ", 5),
       {"0-90 1:1: " + opening("it was", "100")}},
      {"a range that would end inside a character ends before it",
       repeat("It was made here. ", 5) + "It was ca\xC3\xA9 here. ",
       {"0-99 1:1: " + passive("83"), "0-99 1:1: " + opening("it was", "100")}},
      {"after a leading off region", off + "\n\n" + body,
       {"32-132 1:33: " + uniform("0.00")}},
      {"inside an off region to the end", "<!-- qzr:off -->\n" + body, {}},
      {"an ignore-line directive on the first line stops all three",
       "It was made here. <!-- qzr:ignore-line -->\n" + repeat("It was made here. ", 8), {}},
      // The directive is a sentence of its own, counted where it is not suppressed.
      {"an ignore block for tone leaves the repeated opening",
       "<!-- qzr:ignore tone -->\n\n" + repeat("It was made here. ", 8),
       {"0-100 1:1: " + opening("it was", "89")}},
      {"an ignore block for cadence leaves the tone statistics",
       "<!-- qzr:ignore cadence -->\n\n" + repeat("It was made here. ", 8),
       {"0-100 1:1: " + uniform("0.00"), "0-100 1:1: " + passive("89")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe_all(run_rule(rules::check_document_statistics, c.text)), c.expected) << c.name;
  }
}

TEST(DocumentStatistics, SentenceWordCounts) {
  const std::string text =
      "# A heading of words\n- a b\nOne two.\nOne two three four.\n<!-- qzr:ignore tone -->Five six seven.";
  Config config = Config::default_value();
  auto analyzer = Analyzer::create(config).value();
  // Builds a context directly so that the word counts can be read before any rule runs.
  AnalysisContext context(*analyzer, analyzer->compiled_profiles().at("default"), text);
  // The heading is left out; "- a b" counts 3 words with its dash; "One two." is too short; "Five
  // six seven." lies under a tone ignore. That leaves {3, 4}.
  EXPECT_EQ(rules::sentence_word_counts(context.sentences, context.suppression), (std::vector<std::size_t>{3, 4}));
}

TEST(FixedDecimal, RoundsTheExactSinglePrecisionValue) {
  struct Case {
    float value;
    int decimals;
    const char* expected;
  };
  // The value is rounded with ties to even. 62.5 gives 62, and 63.5 and 87.5 round up to the even
  // 64 and 88. 0.125 and 0.375 are exact in a float, so they round to the even 0.12 and 0.38.
  const std::vector<Case> cases = {
      {62.5f, 0, "62"},
      {63.5f, 0, "64"},
      {87.5f, 0, "88"},
      {0.125f, 2, "0.12"},
      {0.375f, 2, "0.38"},
      {4.0f / 6.0f * 100.0f, 0, "67"},
      {5.0f / 12.0f * 100.0f, 0, "42"},
      {0.0f, 2, "0.00"},
      {0.005f, 2, "0.00"},  // the float lies just below 0.005
      {0.025f, 2, "0.03"},  // and this one just above 0.025
      {100.0f, 0, "100"},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::fixed_decimal(c.value, c.decimals), c.expected) << c.value;
}

// The passive-voice prefilter never rules out a sentence the pattern matches, and on ASCII
// text, which it reads exactly, it says what the pattern says. Random sentences
// over auxiliaries, participles and near misses in every case, with ASCII and other blanks and
// punctuation between them.
TEST(DocumentStatistics, PassivePrefilterAgreesWithThePattern) {
  // Besides auxiliaries and participles in mixed case, the list holds near misses (suffix-only
  // words, underscore-joined and digit-led words) and words with non-ASCII letters next to or
  // inside ASCII ones.
  const std::vector<std::string> words = {
      "is",   "IS",     "Is",    "are",   "were",  "was",   "be",     "BE",      "been",    "being",  "made",
      "done", "said",   "seen",  "known", "shown", "built", "sent",   "left",    "found",   "told",   "thought",
      "used", "called", "considered", "designed", "intended", "created", "Taken", "ed", "en", "xed", "bed",
      "this", "his",    "_is",   "is_",   "madee", "9en",   "i\u017f", "\u00e9ed", "caf\u00e9", "ta\u212aen",
      "\u212anown", "\u00e9is", "be\u0301", "IS\u00e9"};
  const std::vector<std::string> gaps = {" ", " ", " ", "  ", "\t", "\n", "\v", "\f", "\r", "\u00a0", "\u2003",
                                         "\u0085", "\u3000", "\u2019", ".", ",", "-", "'", "", "_"};
  // A fixed seed makes every run draw the same 20000 texts, so a failure can be reproduced from
  // the printed text.
  std::mt19937 rng(31);
  std::size_t matches = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t count = 1 + rng() % 6;
    for (std::size_t k = 0; k < count; ++k) text += words[rng() % words.size()] + gaps[rng() % gaps.size()];
    const regex::Subject subject(text);
    const bool match = passive_voice_regex().is_match(subject);
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // On non-ASCII text with no match the prefilter may still say yes; in every other case it must
    // agree with the pattern.
    if (match || ascii) {
      ASSERT_EQ(rules::may_be_passive(subject), match) << text;
    }
    matches += match;
  }
  // Makes sure the random texts hit the pattern often enough for the check against matches to mean
  // something.
  EXPECT_GT(matches, 2000u);
}

}  // namespace
}  // namespace quillmark
