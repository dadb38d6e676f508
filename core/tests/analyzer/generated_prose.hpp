// A large Markdown document for tests, the same on every run: headings, paragraphs of prose
// with adverbs, intensifiers and the odd long sentence, lists, code fences and a few non-ASCII
// words, from a fixed pseudo-random sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillmark::testing {

inline std::string generated_prose(std::size_t bytes) {
  static const std::vector<std::string> words = {
      "the",     "report",  "really",   "quickly", "shows",  "a",       "very",    "clear",   "result",
      "quite",   "often",   "we",       "build",   "tools",  "that",    "simply",  "work",    "caf\u00e9",
      "na\u00efve", "data",  "is",       "written", "by",     "people",  "only",    "rarely",  "stra\u00dfe",
      "of",      "and",     "to",       "in",      "lonely", "family",  "it",      "must",    "be",
      "tested",  "carefully", "zebra", "crossing", "license", "usage",  "K\u00f6nig", "\u212aelvin"};
  std::uint32_t state = 12345;
  auto next = [&state](std::uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % bound;
  };
  std::string text;
  while (text.size() < bytes) {
    switch (next(10)) {
      case 0:
        text += std::string(1 + next(3), '#') + " Section " + words[next(words.size())] + "\n\n";
        break;
      case 1:
        for (std::uint32_t i = 0, n = 1 + next(5); i < n; ++i) text += "- " + words[next(words.size())] + " item\n";
        text += "\n";
        break;
      case 2:
        text += "```\ncode " + words[next(words.size())] + "\n```\n\n";
        break;
      default: {
        // A paragraph of sentences; one sentence in twelve runs long with commas only.
        for (std::uint32_t s = 0, n = 1 + next(6); s < n; ++s) {
          const std::uint32_t length = next(12) == 0 ? 60 + next(40) : 4 + next(14);
          for (std::uint32_t w = 0; w < length; ++w) {
            text += (w == 0 ? "" : (next(9) == 0 ? ", " : " ")) + words[next(words.size())];
          }
          text += next(7) == 0 ? "! " : ". ";
        }
        text += "\n\n";
      }
    }
  }
  return text;
}

}  // namespace quillmark::testing
