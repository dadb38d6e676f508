// The bounded, non-blocking read of the configuration file: the parts both platforms share.
// The file system calls are in file_read_posix.cpp (stat, open with O_NONBLOCK, fstat, read)
// and file_read_windows.cpp (the wide Win32 API, so that any name the path holds opens, with
// causes in words instead of a C-runtime error number).
#include "file_read.hpp"

#include <utility>

#include "file_read_checks.hpp"

namespace quillmark::lsp {

std::optional<std::string> read_refusal(bool regular, std::uintmax_t size) {
  if (!regular) return std::string(NOT_A_REGULAR_FILE);
  if (size > MAX_CONFIG_FILE_BYTES) return std::string(LARGER_THAN_BOUND);
  return std::nullopt;
}

Result<std::string, std::string> read_bounded(std::size_t expected, const ReadSome& read_some) {
  std::string bytes;
  bytes.reserve(expected);
  char buffer[64 * 1024];
  while (true) {
    auto got = read_some(buffer, sizeof buffer);
    if (!got.ok()) return make_error(std::move(got.error()));
    if (got.value() == 0) return bytes;
    if (bytes.size() + got.value() > MAX_CONFIG_FILE_BYTES) return make_error(std::string(LARGER_THAN_BOUND));
    bytes.append(buffer, got.value());
  }
}

}  // namespace quillmark::lsp
