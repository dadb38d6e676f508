// Lookup tables generated from the Unicode Character Database by tools/gen_unicode_tables.py
// (definitions in unicode_tables.cpp), and the lookups over them. Internal to the text module.
// The tables cover non-ASCII code points only: callers answer ASCII inline before asking here.
// Everything is immutable data and pure functions, so it is safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillmark::text::tables {

// An inclusive range of code points [lo, hi]; tables are sorted and non-overlapping.
struct CodePointRange {
  char32_t lo;
  char32_t hi;
};

// Code points first, first + stride, ..., last each lower-case to themselves plus delta.
struct LowerRun {
  char32_t first;
  char32_t last;
  std::uint8_t stride;  // 1 or 2
  std::int32_t delta;
};

// A lower-case mapping to more than one character, as UTF-8.
struct LowerSpecial {
  char32_t cp;
  const char* utf8;
};

extern const char kUnicodeVersion[];

extern const CodePointRange kWhiteSpace[];
extern const std::size_t kWhiteSpaceSize;
extern const CodePointRange kAlphabetic[];
extern const std::size_t kAlphabeticSize;
extern const CodePointRange kUppercase[];
extern const std::size_t kUppercaseSize;
extern const CodePointRange kNumeric[];  // general categories Nd, Nl and No
extern const std::size_t kNumericSize;
extern const CodePointRange kCased[];
extern const std::size_t kCasedSize;
extern const CodePointRange kCaseIgnorable[];
extern const std::size_t kCaseIgnorableSize;

extern const LowerRun kLowerRuns[];
extern const std::size_t kLowerRunsSize;
extern const LowerSpecial kLowerSpecial[];
extern const std::size_t kLowerSpecialSize;

// True when c lies in one of the ranges (binary search).
bool in_ranges(const CodePointRange* ranges, std::size_t size, char32_t c);

// The simple (one-character) lower-case form of a non-ASCII c; c itself when it has none.
char32_t lower_simple(char32_t c);

// The multi-character lower-case form of c as UTF-8, or empty when c has none.
std::string_view lower_special(char32_t c);

// Cased and Case_Ignorable, for any code point (ASCII answered inline). They decide the
// word-final form of capital sigma when lower-casing.
bool is_cased(char32_t c);
bool is_case_ignorable(char32_t c);

}  // namespace quillmark::text::tables
