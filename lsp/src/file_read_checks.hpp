// The checks that the configuration file readers of both platforms share: which files are
// refused before a byte is read, and the bounded read loop.
// Thread safety: plain functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "util/result.hpp"

namespace quillmark::lsp {

// Why a file of this kind and size is not read (NOT_A_REGULAR_FILE or LARGER_THAN_BOUND), or
// nothing when it may be.
std::optional<std::string> read_refusal(bool regular, std::uintmax_t size);

// Reads some bytes into the buffer: the count (0 at the end of the file) or the cause of a
// failure.
using ReadSome = std::function<Result<std::size_t, std::string>(char* buffer, std::size_t capacity)>;

// Appends what `read_some` delivers until it returns 0, within MAX_CONFIG_FILE_BYTES (the size
// can change while the file is read, so `expected` only reserves room).
Result<std::string, std::string> read_bounded(std::size_t expected, const ReadSome& read_some);

}  // namespace quillmark::lsp
