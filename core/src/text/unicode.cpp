// Unicode properties, lower-casing, and whitespace trimming and splitting.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"

namespace quillmark::text {

namespace tables {

bool in_ranges(const CodePointRange* ranges, std::size_t size, char32_t c) {
  if (size == 0 || c < ranges[0].lo || c > ranges[size - 1].hi) return false;
  // The first range whose upper end is at or above c is the only one that can hold it.
  const CodePointRange* end = ranges + size;
  const CodePointRange* it =
      std::lower_bound(ranges, end, c, [](const CodePointRange& r, char32_t v) { return r.hi < v; });
  return it != end && it->lo <= c;
}

char32_t lower_simple(char32_t c) {
  const LowerRun* end = kLowerRuns + kLowerRunsSize;
  const LowerRun* it =
      std::lower_bound(kLowerRuns, end, c, [](const LowerRun& r, char32_t v) { return r.last < v; });
  if (it == end || c < it->first || (c - it->first) % it->stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + it->delta);
}

std::string_view lower_special(char32_t c) {
  const LowerSpecial* end = kLowerSpecial + kLowerSpecialSize;
  const LowerSpecial* it =
      std::lower_bound(kLowerSpecial, end, c, [](const LowerSpecial& e, char32_t v) { return e.cp < v; });
  if (it == end || it->cp != c) return {};
  return it->utf8;
}

bool is_cased(char32_t c) {
  if (c < 0x80) return detail::is_ascii_letter(c);
  return in_ranges(kCased, kCasedSize, c);
}

bool is_case_ignorable(char32_t c) {
  if (c < 0x80) return c == '\'' || c == '.' || c == ':' || c == '^' || c == '`';
  return in_ranges(kCaseIgnorable, kCaseIgnorableSize, c);
}

}  // namespace tables

namespace detail {

bool is_white_space_non_ascii(char32_t c) { return tables::in_ranges(tables::kWhiteSpace, tables::kWhiteSpaceSize, c); }
bool is_alphabetic_non_ascii(char32_t c) { return tables::in_ranges(tables::kAlphabetic, tables::kAlphabeticSize, c); }
bool is_numeric_non_ascii(char32_t c) { return tables::in_ranges(tables::kNumeric, tables::kNumericSize, c); }
bool is_uppercase_non_ascii(char32_t c) { return tables::in_ranges(tables::kUppercase, tables::kUppercaseSize, c); }

}  // namespace detail

namespace {

constexpr char32_t kCapitalSigma = 0x3A3;

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Index of the first byte >= 0x80 in s, or s.size().
std::size_t ascii_prefix_length(std::string_view s) {
  std::size_t i = 0;
  while (i + 8 <= s.size()) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// Final_Sigma context: skipping case-ignorable characters, is the nearest other character a
// cased one? Looks backward from byte i when backward is set, else forward from byte i.
// Each scan stops at the first character that is not case-ignorable (a sigma is cased), so
// lower-casing stays linear however many sigmas the text holds.
bool cased_beyond_ignorables(std::string_view s, std::size_t i, bool backward) {
  while (backward ? i > 0 : i < s.size()) {
    const Decoded d = backward ? decode_before(s, i) : decode(s, i);
    if (!tables::is_case_ignorable(d.cp)) return tables::is_cased(d.cp);
    i = backward ? i - d.len : i + d.len;
  }
  return false;
}

// Capital sigma at byte i lower-cases to final ς at the end of a word, else to σ.
std::string_view lower_sigma(std::string_view s, std::size_t i) {
  const bool word_final = cased_beyond_ignorables(s, i, true) && !cased_beyond_ignorables(s, i + 2, false);
  return word_final ? "\xCF\x82" : "\xCF\x83";
}

}  // namespace

std::string to_lower(std::string_view s) {
  std::string out;
  to_lower(s, out);
  return out;
}

void to_lower(std::string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    // A run of ASCII characters is lowered in one go.
    const std::size_t run = ascii_prefix_length(s.substr(i));
    if (run > 0) {
      const std::size_t at = out.size();
      out.resize(at + run);
      char* o = out.data() + at;  // a plain pointer, so the loop need not reload the string
      for (std::size_t k = 0; k < run; ++k) o[k] = ascii_lower(s[i + k]);
      i += run;
      continue;
    }
    const Decoded d = decode(s, i);
    if (d.cp == kCapitalSigma) {
      out += lower_sigma(s, i);
    } else if (std::string_view special = tables::lower_special(d.cp); !special.empty()) {
      out += special;
    } else if (const char32_t lower = tables::lower_simple(d.cp); lower != d.cp) {
      append_utf8(out, lower);
    } else {
      out.append(s.data() + i, d.len);
    }
    i += d.len;
  }
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (!is_ascii_white_space(b)) break;
      ++i;
    } else {
      const Decoded d = decode(s, i);
      if (!detail::is_white_space_non_ascii(d.cp)) break;
      i += d.len;
    }
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t i = s.size();
  while (i > 0) {
    const auto b = static_cast<unsigned char>(s[i - 1]);
    if (b < 0x80) {
      if (!is_ascii_white_space(b)) break;
      --i;
    } else {
      const Decoded d = decode_before(s, i);
      if (!detail::is_white_space_non_ascii(d.cp)) break;
      i -= d.len;
    }
  }
  return s.substr(0, i);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::vector<std::string_view> split_whitespace(std::string_view s) {
  std::vector<std::string_view> pieces;
  std::size_t i = 0;
  std::size_t piece_start = 0;
  bool in_piece = false;
  while (i < s.size()) {
    const Decoded d = decode(s, i);
    const bool space = is_white_space(d.cp);
    if (space && in_piece) pieces.push_back(s.substr(piece_start, i - piece_start));
    if (!space && !in_piece) piece_start = i;
    in_piece = !space;
    i += d.len;
  }
  if (in_piece) pieces.push_back(s.substr(piece_start));
  return pieces;
}

std::size_t count_whitespace_separated(std::string_view s) {
  // A piece is counted where it starts: at a byte that is not white space after one that is
  // (or at the start). Runs of eight ASCII bytes are classified at once; the rest go one
  // character at a time.
  std::size_t pieces = 0;
  bool after_space = true;  // whether the last character read was white space
  std::size_t i = 0;
  while (i < s.size()) {
    std::uint64_t word;
    if (i + 8 <= s.size() && swar::load_ascii_word(s, i, word)) {
      // Byte k of `before` holds the flag of byte k - 1: starts are non-space bytes after space.
      const std::uint64_t space = swar::white_space_bytes(word);
      const std::uint64_t before = (space << 8) | (after_space ? 0x80u : 0u);
      pieces += swar::count_bytes(~space & before & swar::kHighBits);
      after_space = (space >> 63) != 0;
      i += 8;
      continue;
    }
    const auto byte = static_cast<unsigned char>(s[i]);
    bool space;
    if (byte < 0x80) {
      space = is_ascii_white_space(byte);
      ++i;
    } else {
      const Decoded d = decode(s, i);
      space = detail::is_white_space_non_ascii(d.cp);
      i += d.len;
    }
    pieces += !space && after_space;
    after_space = space;
  }
  return pieces;
}

}  // namespace quillmark::text
