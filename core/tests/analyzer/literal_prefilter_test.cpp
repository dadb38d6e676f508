// The template prefilter: the literal requirements it reads off patterns, and its one promise:
// a pattern that matches a text is never filtered out.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "analyzer/rules/literal_prefilter.hpp"
#include "config/config.hpp"
#include "regex/regex.hpp"

namespace quillmark::rules {
namespace {

using Sets = std::vector<std::vector<std::string>>;

struct RequirementCase {
  const char* pattern;
  bool readable;
  Sets all_of;
  std::optional<std::vector<std::string>> starts_with = std::nullopt;
};

TEST(LiteralPrefilter, RequirementsReadOffPatterns) {
  const std::vector<RequirementCase> cases = {
      {"(?i)\\bit is worth noting\\b", true, {{"it is worth noting"}}},
      {"(?i)^in conclusion", true, {}, std::vector<std::string>{"in conclusion"}},
      {"(?i)(?m)^subject:", true, {{"subject:"}}},
      {"(?i)\\bnot (?:just|only)\\b.+\\bbut (?:also|rather)\\b", true,
       {{"not just", "not only"}, {"but also", "but rather"}}},
      {"(?i)\\bplay(?:s)? a role\\b", true, {{"plays a role", "play a role"}}},
      {"(?i)\\bkey takeaways?\\b", true, {{"key takeaways", "key takeaway"}}},
      {"(?i)\\bi (?:do not|don't) have access\\b", true, {{"i do not have access", "i don't have access"}}},
      {"(?i)\\bno [^,.;]+, no [^,.;]+, just [^,.;]+", true, {{"no "}, {", no "}, {", just "}}},
      {"Abc+d", true, {{"abc"}}},
      {"x{2}yzw", true, {{"yzw"}}},
      {"\\.NET core", true, {{".net core"}}},
      {"^\\s*hello", true, {{"hello"}}},
      {"(?<name>foo|bar)baz", true, {{"foobaz", "barbaz"}}},
      {"abc(?=def)ghi", true, {{"abc"}, {"ghi"}}},
      {"abc|def", false, {}},
      {"(?x)abc def", false, {}},
      {"(?i:(?x) a b c)", false, {}},
      {"abc\\x41def", false, {}},
      {"[[:alpha:]]abcdef", false, {}},
      {"ab", false, {}},
      {"abc*d", false, {}},
      {"(?#note)abcdef", false, {}},
      {"", false, {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.pattern);
    const auto requirement = literal_requirement(test.pattern);
    ASSERT_EQ(requirement.has_value(), test.readable);
    if (!requirement) continue;
    EXPECT_EQ(requirement->all_of, test.all_of);
    EXPECT_EQ(requirement->starts_with, test.starts_with);
  }
}

TEST(LiteralPrefilter, NeverFiltersOutAMatchingPattern) {
  std::vector<std::string> patterns = Config::default_value().templates.ban;
  for (auto& pattern : patterns) pattern = "(?i)" + pattern;
  for (const char* extra : {"(?i)^key", "(?i)(?m)^subject:", "(?i)\\bkey takeaways?\\b", "x{2}yzw", "abc+d",
                            "(?i)(?:zzz)?[a-z]+ing\\b", "(?i)\\bplays?\\b"}) {
    patterns.emplace_back(extra);
  }
  const std::vector<std::string> texts = {
      "",
      "In conclusion, this works.",
      "Overall it is fine. It is worth noting that it ships. IT IS IMPORTANT TO NOTE this.",
      "This is not only fast but also cheap. No bugs, no crashes, just code.",
      "Re: the plan\nSubject: hello\nsubject: again",
      "As an AI language model I cannot access that. I don't have access. I do not have the ability.",
      "In this article we look ahead. This post covers a lot. Key takeaways: none. Key takeaway.",
      "In today's fast-paced world and in today\u2019s ever-evolving world, in an ever-evolving landscape.",
      "\u212Aey takeaways are listed here.",   // KELVIN SIGN matches k without regard to case
      "\u017Fubject: line",                    // LONG S matches s without regard to case
      "\u212Aey first.",
      "xxyzw and abccd are here; she plays.",
      "Let me know if you have any questions. Feel free to reach out. Let's dive in.",
      "At the end of the day, challenges and opportunities, despite these challenges, looking ahead.",
      "The following sections will cover future outlook and future prospects.",
      "A plain sentence about parsers and tokens.",
  };
  std::vector<regex::Regex> compiled;
  std::vector<std::string_view> sources;
  for (const auto& pattern : patterns) {
    auto regex = regex::Regex::compile(pattern);
    ASSERT_TRUE(regex.ok()) << pattern;
    compiled.push_back(regex.value());
  }
  for (const auto& regex : compiled) sources.push_back(regex.source());

  std::size_t filtered = 0;
  for (const auto& text : texts) {
    const std::vector<bool> may_match = patterns_that_may_match(sources, text);
    ASSERT_EQ(may_match.size(), compiled.size());
    for (std::size_t i = 0; i < compiled.size(); ++i) {
      if (compiled[i].is_match(text)) {
        EXPECT_TRUE(may_match[i]) << compiled[i].source() << " on: " << text;
      }
      filtered += may_match[i] ? 0 : 1;
    }
  }
  EXPECT_GT(filtered, texts.size() * compiled.size() / 2);  // the filter does filter
}

// may_match is exactly what the requirements say of the text: every set of alternatives has one
// that occurs (up to ASCII case, or through a case partner of 'k' or 's', or too short to be
// looked for), and the text starts with one of the prefixes of an anchored pattern. Checked by
// a direct search over the built-in templates and many long templates that share their pieces.
TEST(LiteralPrefilter, MayMatchIsTheRequirementsOverADirectSearch) {
  std::vector<std::string> patterns = Config::default_value().templates.ban;
  for (auto& pattern : patterns) pattern = "(?i)" + pattern;
  for (int i = 0; i < 300; ++i) {
    patterns.push_back("(?i)zzz" + std::string(static_cast<std::size_t>(20 + i % 7), 'a') + "q" +
                       std::to_string(i % 50) + "(?:ks|x)");
  }
  for (const char* extra : {"(?i)^key", "(?i)^(?:sub|ob)ject", "abc+d", "(?i)\\bplays?\\b"}) patterns.emplace_back(extra);
  std::vector<std::string_view> sources(patterns.begin(), patterns.end());
  const PatternPrefilter prefilter(sources);

  auto fold = [](std::string s) {
    for (char& c : s) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return s;
  };
  std::mt19937 rng(5);
  const std::vector<std::string> pieces = {"zzz", "aaaaaaa", "AAA", "q1", "Q7", "ks", "x", " ", "in conclusion",
                                           "Key", "subject", "\u212A", "\u017F", "abccd", "plays", "it is worth noting"};
  std::size_t skipped = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (std::size_t k = rng() % 30; k > 0; --k) text += pieces[rng() % pieces.size()];
    const CasePartners partners = CasePartners::of(text);
    const std::string lower = fold(text);
    const std::vector<bool> got = prefilter.may_match(text);
    ASSERT_EQ(got.size(), patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      bool expected = true;
      if (const auto requirement = literal_requirement(patterns[i])) {
        for (const auto& alternatives : requirement->all_of) {
          expected = expected && std::any_of(alternatives.begin(), alternatives.end(), [&](const std::string& a) {
                       return a.size() < 3 || lower.find(a) != std::string::npos || partners.may_match(a);
                     });
        }
        if (expected && requirement->starts_with) {
          const auto& prefixes = *requirement->starts_with;
          expected = std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) {
            return starts_with_folded(text, p) || partners.may_match(p);
          });
        }
      }
      ASSERT_EQ(got[i], expected) << patterns[i] << " on: " << text;
      skipped += expected ? 0 : 1;
    }
  }
  EXPECT_GT(skipped, 1000u);
}

// A requirement longer than MAX_REQUIREMENT_BYTES keeps prefixes of its literals, or fewer of
// its sets: it still lets through every text the pattern matches, and still filters.
TEST(LiteralPrefilter, LongRequirementsAreCutSoundly) {
  const std::string tail(1000, 'x');
  const std::vector<std::string> patterns = {
      "(?:a|b)(?:c|d)(?:e|f)(?:g|h)(?:i|j)" + tail,  // 32 alternatives of 1,005 bytes
      "zzz" + tail + "q",
      "^(?:ab|cd)" + tail + "[0-9]" + std::string(600, 'y'),
      "k" + tail,
  };
  const std::vector<std::string_view> sources(patterns.begin(), patterns.end());
  const PatternPrefilter prefilter(sources);
  struct Case {
    std::string text;
    std::vector<bool> may_match;
  };
  const std::vector<Case> cases = {
      {"bdfhj" + tail, {true, false, false, false}},
      {"AcEgI" + tail.substr(0, 40), {true, false, false, false}},  // only the cut literal is there
      {"bdfhj" + tail.substr(0, 10), {false, false, false, false}},
      {"zzz" + tail + "q", {false, true, false, false}},
      {"cd" + tail + "7" + std::string(600, 'y'), {false, false, true, false}},
      {"-cd" + tail + "7" + std::string(600, 'y'), {false, false, false, false}},
      {"\u212A" + tail, {false, false, false, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prefilter.may_match(c.text), c.may_match) << c.text.substr(0, 20);
    std::vector<bool> expected_slots = {c.may_match[3], c.may_match[0], c.may_match[3]};
    EXPECT_EQ(prefilter.may_match(c.text, {3, 0, 3}), expected_slots) << c.text.substr(0, 20);
  }
}

// LiteralPresence finds exactly the literals that occur in the text up to ASCII case: checked
// against a direct search, with literals looked for through a piece anywhere inside them and
// bytes that differ only in bit 5 ('@' and '`', '[' and '{') standing side by side.
TEST(LiteralPrefilter, PresenceAgreesWithADirectSearch) {
  auto fold = [](std::string s) {
    for (char& c : s) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return s;
  };
  std::mt19937 rng(99);
  const std::string alphabet = "abzqAZQ @`[{ 0";
  auto random_string = [&](std::size_t min_len, std::size_t max_len) {
    std::string s(std::uniform_int_distribution<std::size_t>(min_len, max_len)(rng), ' ');
    for (char& c : s) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
    return s;
  };
  const CasePartners none;
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> literals;
    for (int i = 0; i < 6; ++i) literals.push_back(fold(random_string(1, 6)));
    // Half the literals are planted in the text, some in capitals.
    std::string text = random_string(0, 10);
    for (int i = 0; i < 3; ++i) {
      std::string planted = literals[rng() % literals.size()];
      if (rng() % 2 == 0) {
        for (char& c : planted) {
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        }
      }
      text += planted + random_string(0, 10);
    }
    const std::vector<bool> found = LiteralPresence(literals).scan(text, [&] { return none; });
    ASSERT_EQ(found.size(), literals.size());
    for (std::size_t i = 0; i < literals.size(); ++i) {
      const bool expected = literals[i].size() < 3 || fold(text).find(literals[i]) != std::string::npos;
      EXPECT_EQ(found[i], expected) << "literal \"" << literals[i] << "\" in \"" << text << "\"";
    }
  }
}

// for_each_occurrence reports every occurrence up to ASCII case, overlapping ones included,
// exactly once: literals built to overlap themselves and each other, in random texts.
TEST(LiteralPrefilter, OccurrencesAgreeWithADirectSearch) {
  std::mt19937 rng(41);
  const std::string alphabet = "abAB a\xc3\xa9";
  const std::vector<std::string> literals = {"aba", "abab", "bab", "aaa", "ab a", "b\xc3\xa9", "bb", "ba"};
  const LiteralPresence presence(literals);
  std::size_t total = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text(rng() % 40, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    std::vector<std::pair<std::size_t, std::size_t>> got;
    presence.for_each_occurrence(text, [&](std::size_t index, std::size_t start) {
      got.emplace_back(index, start);
      return true;
    });
    std::sort(got.begin(), got.end());
    std::string folded = text;
    for (char& c : folded) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    std::vector<std::pair<std::size_t, std::size_t>> expected;
    for (std::size_t index = 0; index < literals.size(); ++index) {
      if (literals[index].size() < 3) continue;  // too short to be indexed
      const std::string& literal = literals[index];
      for (std::size_t at = folded.find(literal); at != std::string::npos; at = folded.find(literal, at + 1)) {
        expected.emplace_back(index, at);
      }
    }
    ASSERT_EQ(got, expected) << text;
    total += got.size();
  }
  EXPECT_GT(total, 3000u);
}

}  // namespace
}  // namespace quillmark::rules
