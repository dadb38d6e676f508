// Shared pieces of the fuzz targets: invariant checks that stop the run with a message (so
// libFuzzer keeps the input as a crash), and the turning of arbitrary bytes into the valid UTF-8
// text that the server's callers hand over.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/utf8.hpp"

namespace quillmark::fuzz {

inline void check(bool holds, const char* invariant, std::string_view detail = {}) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n%.*s\n", invariant, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD, one per byte.
inline std::string valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string_view sequence = bytes.substr(i, len);
    if (sequence.size() == len && text::is_valid_utf8(sequence)) {
      out += sequence;
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace quillmark::fuzz
