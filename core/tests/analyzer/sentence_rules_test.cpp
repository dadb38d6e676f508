// Sentence rules, each run on its own over a fresh analysis context: counts against limits,
// the walks that carry state from sentence to sentence (question lead, cadence, repetition),
// the broad-term search with its boundary test, suppression at the sentence start, and the
// exact shape of every rule's findings.
#include "analyzer/rules/sentence_rules.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analyzer/analysis_context.hpp"
#include "analyzer/analyzer.hpp"
#include "config/config.hpp"
#include "rule_harness.hpp"

namespace quillmark {
namespace {

using testing::Rule;
using Change = testing::ConfigChange;

// Runs one rule in a fresh context; change, when given, edits the default configuration before the
// analyzer is built.
std::vector<testing::PlainFinding> run_rule(Rule rule, const std::string& text, const Change& change = nullptr) {
  return testing::run_rules({rule}, text, change);
}

// "start-end line:column message"
std::vector<std::string> brief(const std::vector<testing::PlainFinding>& findings) {
  std::vector<std::string> out;
  for (const testing::PlainFinding& f : findings) {
    out.push_back(std::to_string(f.start) + "-" + std::to_string(f.end) + " " + std::to_string(f.line) + ":" +
                  std::to_string(f.column) + " " + f.message);
  }
  return out;
}

// Edits profile_defaults, which is what the harness's "default" profile is compiled from.
Change profile_rules(std::function<void(ProfileRules&)> edit) {
  return [edit = std::move(edit)](Config& config) { edit(config.profile_defaults); };
}

// Only "then" counts as a cadence opening, and the third sentence in a row is the first one
// reported. The match ignores case, as the "THEN" case shows.
const Change THEN_CADENCE = profile_rules([](ProfileRules& r) {
  r.cadence_starts = {"then"};
  r.cadence_limit = 2;
});

struct RuleCase {
  const char* name;
  Rule rule;
  std::string text;
  std::vector<std::string> expected;
  Change change = nullptr;
};

// The case name is printed on failure, so one failing case does not hide the others.
void run_cases(const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    EXPECT_EQ(brief(run_rule(c.rule, c.text, c.change)), c.expected) << c.name;
  }
}

TEST(SentenceRules, ConnectorGlut) {
  const auto rule = rules::check_connectors;
  // "enthusiasm" holds "thus", so "Thus the enthusiasm grew." counts 2 connectors. "thusthus"
  // counts 2 because a match resumes after its end. A code span does not hide connectors when the
  // sentence starts outside it, but a sentence that starts inside one is skipped.
  run_cases({
      {"a connector inside a word counts", rule, "Thus the enthusiasm grew.",
       {"0-25 1:1 Sentence uses 2 connectors; limit is 1."}},
      {"one connector is within the limit", rule, "However, it works.", {}},
      {"capitals and multi-word connectors", rule, "AS A RESULT, however, we act.",
       {"0-29 1:1 Sentence uses 2 connectors; limit is 1."}},
      {"repeats count without overlap", rule, "Fine.\nthusthus.", {"6-15 2:1 Sentence uses 2 connectors; limit is 1."}},
      {"limit 0 reports a single connector", rule, "However. Plain text.",
       {"0-8 1:1 Sentence uses 1 connectors; limit is 0."},
       [](Config& c) { c.limits.connectors_per_sentence = 0; }},
      {"only the sentence start is tested for suppression", rule, "However `moreover` thus.",
       {"0-24 1:1 Sentence uses 3 connectors; limit is 1."}},
      {"a sentence starting in a code span is passed over", rule, "`x` however moreover.", {}},
      {"a sentence in an ignore block is passed over", rule,
       "<!-- qzr:ignore connector-glut -->However moreover.<!-- qzr:end-ignore -->", {}},
  });
}

TEST(SentenceRules, SentenceLength) {
  const auto rule = rules::check_sentence_length;
  const auto limit = [](std::optional<std::uint64_t> value) {
    return profile_rules([value](ProfileRules& r) { r.max_sentence_length = value; });
  };
  run_cases({
      {"limit 0 reports every sentence", rule, "One two. Three.",
       {"0-8 1:1 Sentence length 2 exceeds limit of 0 words.", "9-15 1:10 Sentence length 1 exceeds limit of 0 words."},
       limit(0)},
      {"exactly the limit is fine, one more is not", rule, "One two three. One two three four.",
       {"15-34 1:16 Sentence length 4 exceeds limit of 3 words."}, limit(3)},
      {"runs split at any Unicode whitespace", rule, "a\u00A0b\u3000c\nd!", {"0-11 1:1 Sentence length 4 exceeds limit of 3 words."},
       limit(3)},
      {"punctuation alone is a word", rule, "a - b.", {"0-6 1:1 Sentence length 3 exceeds limit of 2 words."},
       limit(2)},
      {"no limit, no rule", rule, "One two three four.", {}, limit(std::nullopt)},
  });
}

TEST(SentenceRules, QuestionLead) {
  const auto rule = rules::check_question_lead;
  const auto limit = [](std::optional<std::uint64_t> value) {
    return profile_rules([value](ProfileRules& r) { r.question_lead_limit = value; });
  };
  run_cases({
      {"heading passed over, run reported at its first question", rule, "# Intro\n\nWhy now? Why here? We explain.",
       {"9-17 3:1 Intro uses 2 consecutive questions; limit is 1."}},
      {"the walk ends at the first statement", rule, "We start. Why? How?", {}},
      {"a lone question mark and a bullet are passed over", rule, "?\n\n- item\nWhy now? Why here?",
       {"10-18 4:1 Intro uses 2 consecutive questions; limit is 1."}},
      {"count equal to the limit is fine", rule, "Why? How? Done.", {}, limit(2)},
      {"count above the limit", rule, "Why? How? When? Done.",
       {"0-4 1:1 Intro uses 3 consecutive questions; limit is 2."}, limit(2)},
      {"suppressed sentences are passed over, not counted", rule,
       "<!-- qzr:ignore tone -->\n\nWhy?\n\n<!-- qzr:end-ignore -->\n\nHow? What? Done.",
       {"57-61 7:1 Intro uses 2 consecutive questions; limit is 1."}},
      {"no limit, no rule", rule, "Why? How? When?", {}, limit(std::nullopt)},
  });
}

TEST(SentenceRules, MidSentenceQuestions) {
  const auto rule = rules::check_mid_sentence_questions;
  // The range runs from the question mark to the first letter after the blank: in "Is it ready?
  // yes." that is 11-14. In "Ça va?" "Ç" is 2 bytes but one column, so the mark is at byte 6 and
  // column 6. The range 6-11 crosses the line break.
  run_cases({
      {"question mark, space, lower-case letter", rule, "Is it ready? yes.", {"11-14 1:12 Mid-sentence question detected."}},
      {"a capital after the question mark", rule, "Is it ready? Yes.", {}},
      {"across a line break, columns in characters", rule, "Ça va?\n  oui. Or? no.",
       {"6-11 1:6 Mid-sentence question detected.", "17-20 2:10 Mid-sentence question detected."}},
      {"inside a code span", rule, "Run `a? b` now.", {}},
  });

  // The snippet is the whole sentence that holds the question mark, not the range.
  const std::vector<testing::PlainFinding> findings = run_rule(rule, "Intro. Is it ready? yes.");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].snippet, "Is it ready?");
}

TEST(SentenceRules, Cadence) {
  const auto rule = rules::check_cadence;
  run_cases({
      {"reported from the (limit + 1)-th sentence of a run", rule, "Then a. Then b. Then c. Then d.",
       {"16-23 1:17 Cadence repeats opening `Then` more than 2 times in a row.",
        "24-31 1:25 Cadence repeats opening `Then` more than 2 times in a row."},
       THEN_CADENCE},
      {"punctuation is trimmed, the word is named as written", rule,
       "Then a. then, b. \u201CTHEN c.",
       {"17-27 1:18 Cadence repeats opening `THEN` more than 2 times in a row."}, THEN_CADENCE},
      {"another opening breaks the run", rule, "Then a. Then b. So c. Then d.", {}, THEN_CADENCE},
      {"a heading breaks the run", rule, "Then a. Then b.\n# Then\nThen c.", {}, THEN_CADENCE},
      {"a suppressed sentence neither breaks nor extends the run", rule,
       "Then a.\n\n<!-- qzr:ignore cadence -->\n\nThen b.\n\n<!-- qzr:end-ignore -->\n\nThen c. Then d.",
       {"80-87 9:9 Cadence repeats opening `Then` more than 2 times in a row."}, THEN_CADENCE},
      {"the default openings", rule, "We go. We stay. We leave.",
       {"16-25 1:17 Cadence repeats opening `We` more than 2 times in a row."}},
      {"no openings, no rule", rule, "We go. We stay. We leave.", {},
       profile_rules([](ProfileRules& r) { r.cadence_starts.clear(); })},
  });
}

TEST(SentenceRules, BroadTerms) {
  const auto rule = rules::check_broad_terms;
  const auto terms = [](StringList list) {
    return profile_rules([list = std::move(list)](ProfileRules& r) { r.broad_terms = list; });
  };
  // "Platforms" passes with its s suffix. "The platform and solution." names solution, so solution
  // comes before platform in the default list. "Écoles" lowers to start with "éco" followed by l,
  // which is no boundary; the search then resumes one character on, not one byte, and finds the
  // standalone "éco". İ lowers to more bytes than it takes, yet the range stays 0-19. Entries are
  // matched trimmed but named as written, and for a repeated trimmed term the first entry is
  // named.
  run_cases({
      {"a listed term", rule, "Our platform grows.", {"0-19 1:1 Broad term `platform` detected without specifics."}},
      {"a boundary suffix is accepted", rule, "Two Platforms.", {"0-14 1:1 Broad term `platform` detected without specifics."}},
      {"other endings and word characters before are not", rule, "A platformer. A sub-platform. A x_platform.", {}},
      {"a specific sentence is never reported", rule, "Our platform v1.2 ships.", {}},
      {"the first term in list order wins", rule, "The platform and solution.",
       {"0-26 1:1 Broad term `solution` detected without specifics."}},
      {"headings are passed over", rule, "# Our platform\nThe platform.",
       {"15-28 2:1 Broad term `platform` detected without specifics."}},
      {"the message keeps the entry untrimmed", rule, "A plan here.",
       {"0-12 1:1 Broad term `  plan ` detected without specifics."}, terms({"  plan ", "  "})},
      {"a sentence without letters is passed over", rule, "42 42. 42 is it.",
       {"7-16 1:8 Broad term `42` detected without specifics."}, terms({"42"})},
      {"non-ASCII term: the search resumes at the next character", rule, "Écoles éco. Écoles.",
       {"0-13 1:1 Broad term `éco` detected without specifics."}, terms({"éco"})},
      {"lower-casing that changes the length keeps the sentence range", rule, "\u0130stanbul platform.",
       {"0-19 1:1 Broad term `platform` detected without specifics."}},
      {"terms of one and two characters among longer ones, in list order", rule, "An ab test. A b.",
       {"0-11 1:1 Broad term `test` detected without specifics.", "12-16 1:13 Broad term `b` detected without specifics."},
       terms({"test", "ab", "b"})},
      {"no terms, no rule", rule, "Our platform grows.", {}, terms({})},
      {"a term written twice is reported as its first entry", rule, "A big plan. A plan.",
       {"0-11 1:1 Broad term `big plan` detected without specifics.",
        "12-19 1:13 Broad term ` plan` detected without specifics."},
       terms({"big plan", " plan", "plan", "big plan"})},
  });
}

TEST(SentenceRules, Repetition) {
  const auto rule = rules::check_repetition;
  const auto limit = [](std::uint64_t value) {
    return profile_rules([value](ProfileRules& r) { r.max_duplicate_sentences = value; });
  };
  // Copies compare after ASCII lower-casing, dropping punctuation and collapsing blanks, so all
  // three first sentences agree and the second and third are reported. "we ship it" normalises to
  // 10 bytes and "abcdefghijk" to 11, both too short; 12 bytes count. The default limit reports
  // the second copy, and limit 0 turns the rule off.
  run_cases({
      {"copies after the first are reported", rule,
       "We shipped the release today. we shipped the release, today\n\nWe  shipped\tthe release today!",
       {"30-59 1:31 Sentence repeats earlier phrasing.", "61-91 3:1 Sentence repeats earlier phrasing."}},
      {"with limit 2 the third copy is the first reported", rule,
       "Alpha beta gamma. Alpha beta gamma. Alpha beta gamma.", {"36-53 1:37 Sentence repeats earlier phrasing."},
       limit(2)},
      {"11 normalised bytes are too short to count", rule, "We ship it. We ship it. Abcdefghijk. Abcdefghijk.", {}},
      {"12 normalised bytes count", rule, "Abcdefghijkl. Abcdefghijkl.", {"14-27 1:15 Sentence repeats earlier phrasing."}},
      {"a spaced dash separates words, a joining one does not", rule,
       "Alpha - beta gamma. Alpha beta gamma. Alpha-beta gamma.", {"20-37 1:21 Sentence repeats earlier phrasing."}},
      {"non-ASCII capitals are not lowered", rule, "\u00C9cole ouverte aujourd'hui. \u00E9cole ouverte aujourd'hui.",
       {}},
      {"a suppressed copy is not counted", rule,
       "<!-- qzr:ignore repetition -->\n\nWe shipped the release today.\n\n<!-- qzr:end-ignore -->\n\n"
       "We shipped the release today.",
       {}},
      {"limit 0, no rule", rule, "Alpha beta gamma. Alpha beta gamma.", {}, limit(0)},
  });
}

TEST(SentenceRules, FindingShape) {
  struct Shape {
    Rule rule;
    std::string text;
    Category category;
    Severity severity;
    std::string snippet;
    std::string suggestion;
  };
  // 28 copies of "w " plus "end." make 29 words.
  std::string long_sentence;  // 29 words, one over the default limit
  for (int i = 0; i < 28; ++i) long_sentence += "w ";
  long_sentence += "end.";
  const std::vector<Shape> shapes = {
      {rules::check_connectors, "Intro.\nThus, however.", Category::ConnectorGlut, Severity::Warning, "Thus, however.",
       "Split the sentence or drop extra connectors."},
      {rules::check_sentence_length, long_sentence, Category::SentenceLength, Severity::Hint, long_sentence,
       "Split into shorter sentences."},
      {rules::check_question_lead, "Why? How?", Category::Tone, Severity::Hint, "Why?",
       "Replace question lead with a concise statement."},
      {rules::check_mid_sentence_questions, "Why? now.", Category::Tone, Severity::Hint, "Why?",
       "Rewrite as a statement or split into two sentences."},
      {rules::check_cadence, "We a. We b. We c.", Category::Cadence, Severity::Hint, "We c.",
       "Vary sentence openings to avoid monotony."},
      {rules::check_broad_terms, "A vision.", Category::BroadTerm, Severity::Hint, "A vision.",
       "Replace with a concrete description."},
      {rules::check_repetition, "Alpha beta gamma. Alpha beta gamma.", Category::Repetition, Severity::Warning,
       "Alpha beta gamma.", "Introduce new detail or remove duplicates."},
  };
  // Each shape must yield exactly one finding, and that finding is checked for category, severity,
  // snippet and suggestion.
  for (const Shape& shape : shapes) {
    const std::vector<testing::PlainFinding> findings = run_rule(shape.rule, shape.text);
    ASSERT_EQ(findings.size(), 1u) << shape.text;
    const testing::PlainFinding& f = findings[0];
    EXPECT_EQ(f.category, shape.category) << shape.text;
    EXPECT_EQ(f.severity, shape.severity) << shape.text;
    EXPECT_EQ(f.snippet, shape.snippet) << shape.text;
    EXPECT_EQ(f.suggestion, shape.suggestion) << shape.text;
  }
}

TEST(SentenceRules, IgnoredLineDropsOnlyItsFinding) {
  const std::vector<testing::PlainFinding> findings =
      run_rule(rules::check_connectors, "Thus thus. <!-- qzr:ignore-line -->\n\nHowever moreover.");
  EXPECT_EQ(brief(findings), std::vector<std::string>{"37-54 3:1 Sentence uses 2 connectors; limit is 1."});
}

TEST(SentenceRules, NoSentencesNoFindings) {
  for (const std::string text : {"", " \n\n\t "}) {
    for (Rule rule : {rules::check_connectors, rules::check_sentence_length, rules::check_question_lead,
                      rules::check_mid_sentence_questions, rules::check_cadence, rules::check_broad_terms,
                      rules::check_repetition}) {
      // A length limit of 0 would report any sentence at all, so an empty result shows that no
      // sentence was found.
      EXPECT_TRUE(run_rule(rule, text, profile_rules([](ProfileRules& r) { r.max_sentence_length = 0; })).empty());
    }
  }
}

TEST(SentenceRules, TrimNonAlphanumeric) {
  // Letters and Numeric characters at either end are kept and everything else is stripped from
  // both ends; inner characters are never touched, so "don't" keeps its apostrophe.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"--", ""},
      {"\u201CThen,\u201D", "Then"},
      {"(1)", "1"},
      {"\u00A1Ol\u00E9!", "Ol\u00E9"},
      {"a", "a"},
      {"\u0663!", "\u0663"},         // ARABIC-INDIC DIGIT THREE is Numeric
      {"'don't'", "don't"},          // inner characters stay
      {"\u2014\u00BD\u2014", "\u00BD"},  // VULGAR FRACTION ONE HALF is Numeric
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(rules::trim_non_alphanumeric(input), expected) << input;
  }
}

}  // namespace
}  // namespace quillmark
