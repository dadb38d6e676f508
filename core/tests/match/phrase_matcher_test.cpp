#include "match/phrase_matcher.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quillmark::match {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> phrases;
  std::string text;
  std::vector<PhraseMatch> expected;
};

TEST(PhraseMatcher, StandardNonOverlappingSemantics) {
  const std::vector<Case> cases = {
      // The match that ends first wins, even when a longer phrase starts at the same place.
      {"shorter ends first", {"delve", "delve into"}, "delve into", {{0, 5, 0}}},
      {"inner phrase ends first", {"landscape", "the landscape of"}, "the landscape of", {{4, 13, 0}}},
      // Of phrases ending at the same byte, the longest.
      {"longest of those ending together", {"landscape", "navigate the landscape"}, "navigate the landscape",
       {{0, 22, 1}}},
      {"longest via the failure chain", {"he", "she", "his", "hers"}, "ushers", {{1, 4, 1}}},
      {"suffix phrase inside a longer prefix", {"abcd", "bc"}, "abce", {{1, 3, 1}}},
      {"dictionary link two levels down", {"abcde", "bcd", "c"}, "abcde", {{2, 3, 2}}},
      // After a match the scan restarts at the root.
      {"restart after a match", {"aa"}, "aaaaa", {{0, 2, 0}, {2, 4, 0}}},
      {"no match inside a reported one", {"abc", "bcd"}, "abcd", {{0, 3, 0}}},
      // ASCII letters fold; every other byte must be equal.
      {"ascii case folding", {"delve"}, "We DELVE, Delve.", {{3, 8, 0}, {10, 15, 0}}},
      {"non-ascii letters are exact", {"café"}, "CAFÉ Café", {{6, 11, 0}}},
      {"non-ascii phrase", {"é"}, "e É é", {{5, 7, 0}}},
      {"digits and punctuation exact", {"a-1"}, "A-1 a_1", {{0, 3, 0}}},
      // Phrases equal up to ASCII case report the first of them.
      {"duplicates keep the first", {"Delve", "delve"}, "delve", {{0, 5, 0}}},
      // Empty phrases never match; the others still do.
      {"empty phrase ignored", {"", "b"}, "ab", {{1, 2, 1}}},
      {"only empty phrases", {"", ""}, "abc", {}},
      {"no phrases", {}, "abc", {}},
      {"empty text", {"a"}, "", {}},
  };
  for (const Case& c : cases) {
    const PhraseMatcher m(c.phrases);
    EXPECT_EQ(m.find_all(c.text), c.expected) << c.name;
    EXPECT_EQ(m.phrase_count(), c.phrases.size()) << c.name;
  }
}

// What a matcher holds is known before it is built: phrases equal up to ASCII case, empty ones
// and ones that share prefixes count as the trie holds them.
TEST(PhraseMatcher, PlannedBytesAreTheBytesHeld) {
  std::mt19937 rng(3);
  std::vector<std::string> random;
  for (int i = 0; i < 2000; ++i) {
    std::string phrase(1 + rng() % 20, ' ');
    for (char& c : phrase) c = "abcABC \xc3\xa9-"[rng() % 10];
    random.push_back(phrase);
  }
  const std::vector<std::vector<std::string>> lists = {
      {}, {""}, {"delve", "Delve", "delve into", "DELVE INTO the", "", "caf\xc3\xa9"}, random};
  for (const auto& phrases : lists) {
    EXPECT_EQ(PhraseMatcher::planned_bytes(phrases), PhraseMatcher(phrases).bytes()) << phrases.size() << " phrases";
  }
}

TEST(PhraseMatcher, StopsWhenCallbackSaysSo) {
  const PhraseMatcher m({"a"});
  int seen = 0;
  m.for_each("aaaa", [&](const PhraseMatch&) { return ++seen < 2; });
  EXPECT_EQ(seen, 2);
}

// A direct transcription of the semantics: from the scan position, find the first end byte at
// which some phrase ends (starting no earlier than the scan position), take the longest such
// phrase (the first listed on a tie), report it and continue from its end.
std::vector<PhraseMatch> reference(const std::vector<std::string>& phrases, const std::string& text) {
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  auto equal_at = [&](const std::string& p, std::size_t start) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      if (fold(p[k]) != fold(text[start + k])) return false;
    }
    return true;
  };
  std::vector<PhraseMatch> out;
  std::size_t pos = 0;
  for (std::size_t end = 1; end <= text.size(); ++end) {
    std::optional<PhraseMatch> best;
    for (std::size_t i = 0; i < phrases.size(); ++i) {
      const std::string& p = phrases[i];
      if (p.empty() || p.size() > end - pos || !equal_at(p, end - p.size())) continue;
      if (!best || p.size() > best->end - best->start) best = PhraseMatch{end - p.size(), end, i};
    }
    if (best) {
      out.push_back(*best);
      pos = end;
    }
  }
  return out;
}

// Many short, heavily overlapping phrases over a small alphabet exercise the failure links and
// output inheritance far more than prose does.
TEST(PhraseMatcher, AgreesWithReferenceOnRandomOverlappingPhrases) {
  std::mt19937 rng(12345);
  const std::string alphabet = "abAB ";
  auto random_string = [&](std::size_t max_len) {
    std::string s(std::uniform_int_distribution<std::size_t>(0, max_len)(rng), ' ');
    for (char& c : s) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> phrases;
    const int count = std::uniform_int_distribution<int>(1, 12)(rng);
    for (int i = 0; i < count; ++i) phrases.push_back(random_string(5));
    const std::string text = random_string(60);
    const PhraseMatcher m(phrases);
    ASSERT_EQ(m.find_all(text), reference(phrases, text)) << "round " << round << " text \"" << text << "\"";
  }
}

// One pass for several matchers finds exactly what each finds alone, for every group size (a
// list longer than one pass takes covers two) and matchers that can never match.
TEST(PhraseMatcher, ScanningTogetherFindsWhatEachFindsAlone) {
  std::mt19937 rng(777);
  const std::string alphabet = "abAB \xc3\xa9";
  auto random_string = [&](std::size_t max_len) {
    std::string s(std::uniform_int_distribution<std::size_t>(0, max_len)(rng), ' ');
    for (char& c : s) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
    return s;
  };
  for (std::size_t count = 0; count <= 9; ++count) {
    std::vector<PhraseMatcher> matchers;
    for (std::size_t k = 0; k < count; ++k) {
      std::vector<std::string> phrases;
      if (k % 4 != 3) {  // every fourth matcher has no phrase
        for (int i = 0; i < 6; ++i) phrases.push_back(random_string(4));
      }
      matchers.emplace_back(phrases);
    }
    std::vector<const PhraseMatcher*> pointers;
    for (const PhraseMatcher& m : matchers) pointers.push_back(&m);
    for (int round = 0; round < 20; ++round) {
      const std::string text = random_string(200);
      const auto together = PhraseMatcher::find_all_each(pointers, text);
      ASSERT_EQ(together.size(), count);
      for (std::size_t k = 0; k < count; ++k) {
        ASSERT_EQ(together[k], matchers[k].find_all(text))
            << count << " matchers, matcher " << k << ", text \"" << text << "\"";
      }
    }
  }
}

}  // namespace
}  // namespace quillmark::match
