// UTF-8 walking, validation and counting.
#include "text/utf8.hpp"

#include <cstring>

namespace quillmark::text {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

inline bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

inline unsigned char byte_at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Length of the ASCII prefix of s starting at i, eight bytes at a time.
std::size_t skip_ascii(std::string_view s, std::size_t i) {
  while (i + 8 <= s.size()) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & kHighBits) break;
    i += 8;
  }
  while (i < s.size() && byte_at(s, i) < 0x80) ++i;
  return i;
}

// Length of the well-formed multi-byte sequence at i (lead byte >= 0x80), or 0 when it is
// ill-formed: a stray continuation byte, an overlong form, a surrogate, a value above U+10FFFF or
// a sequence cut short by the end of the text.
std::size_t valid_sequence_length(std::string_view s, std::size_t i) {
  const unsigned char b0 = byte_at(s, i);
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (s.size() - i < len) return 0;
  const unsigned char b1 = byte_at(s, i + 1);
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (!is_continuation(byte_at(s, i + k))) return 0;
  }
  return len;
}

}  // namespace

Decoded decode_before(std::string_view s, std::size_t i) {
  std::size_t start = i - 1;
  while (start > 0 && i - start < 4 && is_continuation(byte_at(s, start))) --start;
  return decode(s.substr(0, i), start);
}

std::size_t floor_char_boundary(std::string_view s, std::size_t i) {
  if (i >= s.size()) return s.size();
  while (i > 0 && is_continuation(byte_at(s, i))) --i;
  return i;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (true) {
    i = skip_ascii(s, i);
    if (i == s.size()) return true;
    const std::size_t len = valid_sequence_length(s, i);
    if (len == 0) return false;
    i += len;
  }
}

std::size_t char_count(std::string_view s) {
  // Every byte but a continuation byte (10xxxxxx) starts a character. Eight bytes at a time: a
  // byte's top bit survives `word & ~(word << 1)` exactly when its next bit is clear; moved to
  // the bottom of each byte, the multiplication adds those bits up in the top byte.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  std::size_t continuations = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    const std::uint64_t marks = (word & ~(word << 1) & kHighBits) >> 7;
    continuations += static_cast<std::size_t>((marks * kOnes) >> 56);
  }
  for (; i < s.size(); ++i) continuations += is_continuation(byte_at(s, i));
  return s.size() - continuations;
}

std::size_t utf16_length(std::string_view s) {
  // One unit per character, plus one more for each four-byte sequence (a surrogate pair).
  std::size_t n = 0;
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    n += !is_continuation(b);
    n += b >= 0xF0;
  }
  return n;
}

void append_utf8(std::string& out, char32_t cp) {
  // Surrogates and values above U+10FFFF have no UTF-8 form; write U+FFFD so the output stays valid.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string to_ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

}  // namespace quillmark::text
