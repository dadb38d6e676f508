// The syntax tree of a pattern for the linear-time matcher, and the parser that builds it.
// The parser reads the pattern the way the engine does: it parses the pattern's translation
// (translate.hpp), the text the engine compiles, with the engine's own lexical rules
// (quantifier forms, escapes, classes, \Q...\E, comments, inline flags), so both agree on
// every token. The translator's rewrites that hold lookarounds (\b, \B, and a class holding
// \W) are recognised by the piece of the pattern they replace and taken as what they mean: a
// word boundary, or one character.
// Everything that needs backtracking (backreferences, lookaround, atomic groups, possessive
// repeats, \G, \K, verbs, recursion, conditionals, callouts, branch reset, \X, \R, \C) is
// refused with a message that names it and its offset in the written pattern.
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "regex/translate.hpp"
#include "util/result.hpp"

namespace quillmark::regex::detail {

// A test of one character. A `Pcre` test is decided by the engine itself: `text` is a one-
// character item in the engine's syntax (a class, an escape such as \d or \p{..}, a literal
// as \x{..}), matched with case-insensitivity as `caseless` says.
struct CharTest {
  enum class Kind : std::uint8_t { Literal, Any, AnyButNewline, Pcre };
  Kind kind = Kind::Literal;
  char32_t cp = 0;  // Literal
  std::string text;  // Pcre
  bool caseless = false;
  bool operator==(const CharTest&) const = default;
};

enum class AssertKind : std::uint8_t {
  TextStart,       // \A, ^ without (?m)
  TextEnd,         // \z, $ without (?m)
  EndOrFinalLF,    // \Z
  LineStart,       // ^ with (?m): the start or after any line feed
  LineEnd,         // $ with (?m): the end or before any line feed
  WordBoundary,    // \b
  NotWordBoundary  // \B
};

inline constexpr std::uint32_t kUnbounded = 0xFFFFFFFF;

struct Node {
  enum class Kind : std::uint8_t { Empty, Char, Assert, Group, Concat, Alternate, Repeat };
  Kind kind = Kind::Empty;
  std::uint32_t test = 0;        // Char: index in Syntax::tests; Assert on words: the word test
  AssertKind assertion = AssertKind::TextStart;
  std::uint32_t capture = 0;     // Group: capture number, 0 for none
  std::uint32_t min = 0;         // Repeat
  std::uint32_t max = 0;         // Repeat: kUnbounded for no limit
  bool greedy = true;            // Repeat
  std::vector<Node> children;    // Group and Repeat: one; Concat, Alternate: any
};

struct Syntax {
  Node root;
  std::vector<CharTest> tests;  // distinct tests
  std::uint32_t captures = 0;   // capture groups (without the whole match)
};

// Parses `pattern` through `translation`, its translation, which the engine has accepted. The
// error names the construct outside the language and its offset, counted from byte
// `shown_from` of the pattern (where the text the user wrote begins).
Result<Syntax, std::string> parse_linear(std::string_view pattern, const Translation& translation,
                                         std::size_t shown_from = 0);

}  // namespace quillmark::regex::detail
