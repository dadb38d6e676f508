// Verbose-mode translation for the PCRE2 layer. The analyzer's patterns expect `(?x)` to
// ignore blanks inside character classes as well, which is PCRE2's `(?xx)`; every inline flag
// group that switches verbose mode on is rewritten to the double-x form before compiling.
// Only real flag groups are touched: escaped text, \Q...\E quotes, class contents, `(?#...)`
// comments and verbose-mode `#` comments are left as they are.
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::regex::detail {

struct VerboseExpansion {
  std::string text;                   // the pattern handed to PCRE2
  std::vector<std::size_t> inserted;  // offsets in the original pattern where an 'x' was added
};

VerboseExpansion expand_verbose_flags(std::string_view pattern);

// Maps an offset in the expanded text back to the original pattern.
std::size_t original_offset(const VerboseExpansion& expansion, std::size_t expanded_offset);

}  // namespace quillmark::regex::detail
