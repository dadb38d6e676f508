#include "match/literal_automaton.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quillmark::match {
namespace {

std::string folded(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

using Occurrences = std::vector<std::pair<std::size_t, std::size_t>>;

// Every (literal, start) by a direct search of the folded text, literals shorter than
// `min_length` left out.
Occurrences searched(const std::vector<std::string>& literals, const std::string& text, std::size_t min_length) {
  const std::string lower = folded(text);
  Occurrences out;
  for (std::size_t index = 0; index < literals.size(); ++index) {
    const std::string& literal = literals[index];
    if (literal.empty() || literal.size() < min_length) continue;
    for (std::size_t at = lower.find(literal); at != std::string::npos; at = lower.find(literal, at + 1)) {
      out.emplace_back(index, at);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

Occurrences reported(const LiteralAutomaton& automaton, const std::string& text) {
  Occurrences out;
  automaton.for_each_occurrence(text, [&](std::size_t index, std::size_t start) {
    out.emplace_back(index, start);
    return true;
  });
  std::sort(out.begin(), out.end());
  return out;
}

// Checks both scans over random texts with literals planted in them, some in capitals.
void check_against_search(const std::vector<std::string>& literals, const std::string& alphabet, std::size_t min_length,
                          std::mt19937& rng, int rounds) {
  const LiteralAutomaton automaton(literals, min_length);
  auto random_text = [&](std::size_t max) {
    std::string s(rng() % (max + 1), ' ');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  std::size_t total = 0;
  for (int round = 0; round < rounds; ++round) {
    std::string text = random_text(20);
    for (int k = 0; k < 4; ++k) {
      std::string planted = literals[rng() % literals.size()];
      if (rng() % 2 == 0) {
        for (char& c : planted) {
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        }
      }
      text += planted + random_text(6);
    }
    const Occurrences expected = searched(literals, text, min_length);
    ASSERT_EQ(reported(automaton, text), expected) << text;
    std::vector<bool> found(literals.size(), false);
    automaton.mark_present(text, found);
    for (std::size_t index = 0; index < literals.size(); ++index) {
      const bool occurs = std::any_of(expected.begin(), expected.end(), [&](const auto& o) { return o.first == index; });
      ASSERT_EQ(found[index], occurs) << "literal \"" << literals[index] << "\" in \"" << text << "\"";
    }
    total += expected.size();
  }
  EXPECT_GT(total, static_cast<std::size_t>(rounds));
}

TEST(LiteralAutomaton, SmallSetsAgreeWithADirectSearch) {
  std::mt19937 rng(7);
  // Literals that overlap themselves and each other, repeat, hold capitals (which never occur
  // in the folded text), bytes outside ASCII, and bytes that differ from letters in bit 5 only.
  const std::vector<std::string> literals = {"aba",  "abab", "bab",  "aaa",  "ab a", "b\xc3\xa9", "bb", "ba",
                                             "aba",  "Aba",  "@ab",  "`ab",  "a",    "",          "bab", "abababa",
                                             "[a]",  "{a}",  "\xc3\xa9\xc3\xa9"};
  for (const std::size_t min_length : {std::size_t{0}, std::size_t{3}}) {
    const LiteralAutomaton automaton(literals, min_length);
    EXPECT_TRUE(automaton.dense());
    check_against_search(literals, "abAB a@`[]{}\xc3\xa9", min_length, rng, 2000);
  }
}

TEST(LiteralAutomaton, LargeSetsAgreeWithADirectSearch) {
  // Too many states for the dense table: the scans run on the sparse form.
  std::mt19937 rng(11);
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789 .,-";
  std::vector<std::string> literals;
  for (int i = 0; i < 2000; ++i) {
    std::string literal(3 + rng() % 40, ' ');
    for (char& c : literal) c = alphabet[rng() % 6];  // mostly sharing prefixes and suffixes
    if (i % 2 == 0) {
      for (char& c : literal) c = alphabet[rng() % alphabet.size()];
    }
    literals.push_back(literal);
  }
  literals.push_back(literals[5]);
  ASSERT_FALSE(LiteralAutomaton(literals, 3).dense());
  check_against_search(literals, alphabet.substr(0, 6) + "ABC", 3, rng, 150);
}

// What an automaton holds is known before it is built, in the dense form and the sparse one,
// with equal, empty and too-short literals among the others.
TEST(LiteralAutomaton, PlannedBytesAreTheBytesHeld) {
  std::mt19937 rng(5);
  std::vector<std::string> large;
  for (int i = 0; i < 8'000; ++i) {
    std::string literal(1 + rng() % 60, ' ');
    for (char& c : literal) c = static_cast<char>('a' + rng() % 20);
    large.push_back(literal);
  }
  const std::vector<std::vector<std::string>> lists = {
      {}, {""}, {"aba", "abab", "aba", "", "b", "b\xc3\xa9", "zz"}, large};
  for (const auto& literals : lists) {
    for (const std::size_t min_length : {std::size_t{1}, std::size_t{3}}) {
      const LiteralAutomaton automaton(literals, min_length);
      EXPECT_EQ(LiteralAutomaton::planned_bytes(literals, min_length), automaton.bytes())
          << literals.size() << " literals, dense " << automaton.dense();
    }
  }
  EXPECT_FALSE(LiteralAutomaton(large, 1).dense());
}

TEST(LiteralAutomaton, LongTextsAgreeWithADirectSearch) {
  // Long texts are scanned in several stretches at once: literals planted across every place
  // where one stretch could end and the next begin, a long one among them.
  std::mt19937 rng(3);
  const std::string alphabet = "abc ";
  std::vector<std::string> literals = {"abca", "cab", "aaa", "bcb c", std::string(300, 'a') + "b", "cc"};
  const LiteralAutomaton automaton(literals, 3);
  ASSERT_TRUE(automaton.dense());
  for (const std::size_t size : {std::size_t{20'000}, std::size_t{65'536}, std::size_t{100'003}}) {
    for (const bool long_one : {false, true}) {
      std::string text(size, ' ');
      for (char& c : text) c = alphabet[rng() % alphabet.size()];
      for (std::size_t quarter = 1; quarter < 4; ++quarter) {
        const std::size_t boundary = size / 4 * quarter;
        if (long_one) {
          const std::string& literal = literals[4];
          // Starting 10, 150 and 300 bytes before: the last ends on the boundary's first byte.
          const std::size_t before[] = {10, 150, 300};
          text.replace(boundary - before[quarter - 1], literal.size(), literal);
          continue;
        }
        for (std::size_t index = quarter - 1; index < literals.size(); index += 3) {
          if (index == 4) continue;
          const std::string& literal = literals[index];
          text.replace(boundary - 1 - rng() % (literal.size() - 1), literal.size(), literal);
        }
      }
      const Occurrences expected = searched(literals, text, 3);
      EXPECT_EQ(reported(automaton, text), expected) << size;
      std::vector<bool> found(literals.size(), false);
      automaton.mark_present(text, found);
      for (std::size_t index = 0; index < literals.size(); ++index) {
        EXPECT_EQ(found[index], std::any_of(expected.begin(), expected.end(), [&](const auto& o) { return o.first == index; }));
      }
      if (long_one) {
        EXPECT_TRUE(found[4]);
      }
    }
  }
}

TEST(LiteralAutomaton, StopsWhenAskedAndWhenAllAreFound) {
  const LiteralAutomaton automaton({"abc", "bcd", "abc"}, 3);
  std::size_t calls = 0;
  automaton.for_each_occurrence("abcd abcd", [&](std::size_t, std::size_t) { return ++calls < 2; });
  EXPECT_EQ(calls, 2u);
  std::vector<bool> found(3, false);
  automaton.mark_present("xx ABC yy", found);
  EXPECT_EQ(found, (std::vector<bool>{true, false, true}));
  const LiteralAutomaton empty({"ab", ""}, 3);
  std::vector<bool> none(2, false);
  empty.mark_present("ab", none);
  EXPECT_EQ(none, (std::vector<bool>{false, false}));
}

}  // namespace
}  // namespace quillmark::match
