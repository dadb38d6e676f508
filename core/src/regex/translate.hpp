// Pattern translation for the PCRE2 layer. The analyzer's patterns are written for an engine
// whose classes and verbose mode differ from PCRE2's own; before compiling, a pattern is
// rewritten so that PCRE2 gives exactly that engine's meaning:
//  - `\w` is any Unicode word character (Alphabetic, marks, decimal digits, connector
//    punctuation, Join_Control), where PCRE2's is letters, numbers and '_'; `\W` its
//    complement, also inside a class; `\b` and `\B` are boundaries of that `\w`.
//  - `\s` is White_Space, where PCRE2's also takes U+180E; `\S` its complement.
//  - Verbose mode `(?x)` ignores every White_Space character and `#` comments up to the end
//    of the line everywhere, inside classes too. The translator strips them itself and drops
//    the 'x' from the flag groups, so PCRE2 never applies its own (narrower) verbose rules.
// `\d` needs nothing: with UCP it already is any decimal digit (Nd). Escaped text, \Q...\E
// quotes, POSIX classes such as [:alpha:] and `(?#...)` comments are left as they are.
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::regex::detail {

// One stretch of the translated text and the stretch of the pattern it came from: a verbatim
// copy, or a replacement (an escape, a flag group, a class wrapped whole).
struct TranslatedPiece {
  std::size_t out = 0;     // start in the translated text
  std::size_t in = 0;      // start in the pattern
  std::size_t in_len = 0;  // length in the pattern
  bool verbatim = false;   // copied byte for byte (so the translated length is in_len too)
};

struct Translation {
  std::string text;                     // the pattern handed to PCRE2
  std::vector<TranslatedPiece> pieces;  // in order; text the pattern drops has no piece
  std::size_t pattern_size = 0;
};

Translation translate_pattern(std::string_view pattern);

// The engine's test for a POSIX class ([:alpha:], also [.x.] and [=x=], which it rejects) at
// the '[' at i inside a class: the terminator must close with ']' before any ']' or a second
// opening. Returns the end of the POSIX class, or i when there is none.
std::size_t posix_class_end(std::string_view pattern, std::size_t i);

// Maps an offset in the translated text (such as the engine's error offset) back to the
// pattern: exact inside a verbatim piece; at the start of a replacement, the start of the text
// it replaced, inside it the end of that text; the pattern's end at the end.
std::size_t original_offset(const Translation& translation, std::size_t translated_offset);

}  // namespace quillmark::regex::detail
