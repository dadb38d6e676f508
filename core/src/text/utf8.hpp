// UTF-8 walking and Unicode text helpers used on every hot path of the analyzer.
// All functions are pure and thread-safe. Inputs are valid UTF-8 unless a function says
// otherwise (use is_valid_utf8 at the edges: files, protocol messages).
// The ASCII path is inlined and table-free; non-ASCII characters go to the generated tables.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::text {

struct Decoded {
  char32_t cp;      // the scalar value
  std::size_t len;  // its length in bytes (1-4)
};

// Decodes the character that starts at byte i (i < s.size(), on a character boundary). A
// sequence cut short by the end of `s` decodes as U+FFFD of the bytes that remain, so no caller
// reads past the end whatever text it is given.
inline Decoded decode(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  const std::size_t len = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  if (s.size() - i < len) return {0xFFFD, s.size() - i};
  const auto at = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  if (len == 2) return {((b0 & 0x1F) << 6) | at(1), 2};
  if (len == 3) return {((b0 & 0x0F) << 12) | (at(1) << 6) | at(2), 3};
  return {((b0 & 0x07) << 18) | (at(1) << 12) | (at(2) << 6) | at(3), 4};
}

// Decodes the character that ends at byte i (0 < i <= s.size(), on a character boundary); a
// sequence cut short at i decodes as U+FFFD of the bytes before i.
Decoded decode_before(std::string_view s, std::size_t i);

// True when byte i starts a character or i == s.size().
inline bool is_char_boundary(std::string_view s, std::size_t i) {
  if (i >= s.size()) return i == s.size();
  return (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// Moves i back to the start of the character that contains it (i itself when on a boundary).
std::size_t floor_char_boundary(std::string_view s, std::size_t i);

bool is_valid_utf8(std::string_view s);

// Number of Unicode scalar values.
std::size_t char_count(std::string_view s);
// Number of UTF-16 code units (characters at or above U+10000 count 2).
std::size_t utf16_length(std::string_view s);

void append_utf8(std::string& out, char32_t cp);

inline bool is_ascii_white_space(unsigned char b) { return b == ' ' || (b >= 9 && b <= 13); }

namespace detail {
// Table lookups for code points at or above U+0080 (unicode.cpp, over the generated tables).
bool is_white_space_non_ascii(char32_t c);
bool is_alphabetic_non_ascii(char32_t c);
bool is_numeric_non_ascii(char32_t c);
bool is_uppercase_non_ascii(char32_t c);
inline bool is_ascii_letter(char32_t c) { return ((c | 0x20) - U'a') < 26; }
}  // namespace detail

// Unicode properties (Unicode Character Database, see tools/gen_unicode_tables.py).
// White_Space
inline bool is_white_space(char32_t c) {
  return c < 0x80 ? is_ascii_white_space(static_cast<unsigned char>(c)) : detail::is_white_space_non_ascii(c);
}
// Alphabetic
inline bool is_alphabetic(char32_t c) {
  return c < 0x80 ? detail::is_ascii_letter(c) : detail::is_alphabetic_non_ascii(c);
}
// General category Nd, Nl or No
inline bool is_numeric(char32_t c) {
  return c < 0x80 ? (c - U'0') < 10 : detail::is_numeric_non_ascii(c);
}
// Uppercase
inline bool is_uppercase(char32_t c) {
  return c < 0x80 ? (c - U'A') < 26 : detail::is_uppercase_non_ascii(c);
}
inline bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return detail::is_ascii_letter(c) || (c - U'0') < 10;
  return detail::is_alphabetic_non_ascii(c) || detail::is_numeric_non_ascii(c);
}

// Eight ASCII bytes at a time, for the counting loops. A byte mask has the high bit of each
// byte set where that byte has a property. The words hold the bytes in text order from the
// lowest byte up, as a little-endian load gives them (load_ascii_word swaps elsewhere).
namespace swar {

inline constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// s[i, i + 8) as a word; false, with `word` unspecified, when one of the bytes is not ASCII.
inline bool load_ascii_word(std::string_view s, std::size_t i, std::uint64_t& word) {
  std::memcpy(&word, s.data() + i, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return (word & kHighBits) == 0;
}

// Every step below stays inside its byte: the bytes are below 0x80, so no sum or difference
// carries into the next one.

// The bytes that are ASCII white space: a space, or one of U+0009 to U+000D.
inline std::uint64_t white_space_bytes(std::uint64_t word) {
  const std::uint64_t not_blank = (word ^ (' ' * kEachByte)) + 0x7F * kEachByte;  // byte != ' '
  const std::uint64_t at_least_tab = (word | kHighBits) - 0x09 * kEachByte;       // byte >= 9
  const std::uint64_t at_most_cr = (0x0D * kEachByte | kHighBits) - word;         // byte <= 13
  return (~not_blank | (at_least_tab & at_most_cr)) & kHighBits;
}

// The bytes that are ASCII letters.
inline std::uint64_t letter_bytes(std::uint64_t word) {
  const std::uint64_t folded = word | (0x20 * kEachByte);                    // lower case
  const std::uint64_t at_least_a = (folded | kHighBits) - 'a' * kEachByte;  // byte >= 'a'
  const std::uint64_t at_most_z = ('z' * kEachByte | kHighBits) - folded;    // byte <= 'z'
  return at_least_a & at_most_z & kHighBits;
}

// The number of bytes set in a byte mask: moved to the bottom of their bytes, the bits add up
// in the top byte of the product.
inline std::size_t count_bytes(std::uint64_t mask) { return static_cast<std::size_t>(((mask >> 7) * kEachByte) >> 56); }

// The functions below take any bytes, not only ASCII: each masks the top bit off before adding.
inline constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;

// The bytes equal to `byte`.
inline std::uint64_t bytes_equal(std::uint64_t word, unsigned char byte) {
  const std::uint64_t t = word ^ (byte * kEachByte);
  return ~(((t & kLowBits) + kLowBits) | t) & kHighBits;
}

// The bytes below 0x20 (the C0 control characters).
inline std::uint64_t control_bytes(std::uint64_t word) {
  return ~(((word & kLowBits) + 0x60 * kEachByte) | word) & kHighBits;
}

// s[i, i + 8) as a word, whatever its bytes.
inline std::uint64_t load_word(std::string_view s, std::size_t i) {
  std::uint64_t word;
  std::memcpy(&word, s.data() + i, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

}  // namespace swar

// Full Unicode lower-case mapping (SpecialCasing's unconditional mappings, Final_Sigma for U+03A3).
std::string to_lower(std::string_view s);
// The same into `out` (its old content replaced, its storage reused); `s` must not view `out`.
void to_lower(std::string_view s, std::string& out);
// Lower-cases ASCII letters only.
std::string to_ascii_lower(std::string_view s);

// Trimming of Unicode White_Space at both ends / one end.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
inline bool is_blank(std::string_view s) { return trim(s).empty(); }

// The UTF-8 encoding of U+FEFF, which editors on Windows often write at the start of a file.
inline constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";
// The text after a byte order mark at its start; the text itself when it has none.
inline std::string_view without_byte_order_mark(std::string_view s) {
  return s.starts_with(UTF8_BYTE_ORDER_MARK) ? s.substr(UTF8_BYTE_ORDER_MARK.size()) : s;
}

// Pieces between runs of Unicode White_Space; no empty pieces.
std::vector<std::string_view> split_whitespace(std::string_view s);
// The number of pieces split_whitespace(s) gives, counted without building them.
std::size_t count_whitespace_separated(std::string_view s);

}  // namespace quillmark::text
