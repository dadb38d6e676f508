#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "stdio_stream.hpp"

namespace quillmark::lsp {

namespace {

// ReadFile and WriteFile take 32-bit counts.
constexpr std::size_t MAX_IO = 1u << 30;
// Bodies up to this size are copied behind their header and written in one call.
constexpr std::size_t JOIN_LIMIT = 64 * 1024;

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD wrote = 0;
    const auto chunk = static_cast<DWORD>(std::min(bytes.size(), MAX_IO));
    if (!WriteFile(handle, bytes.data(), chunk, &wrote, nullptr)) return false;
    bytes.remove_prefix(wrote);
  }
  return true;
}

}  // namespace

void prepare_stdio() {
  // The C runtime's descriptors too, so that nothing on top of them translates either.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
}

std::size_t read_input(int fd, char* buffer, std::size_t size) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  // The end of a pipe comes as ERROR_BROKEN_PIPE on Windows and as a zero-byte read under Wine;
  // both end the input, like any other failure.
  DWORD got = 0;
  if (!ReadFile(handle, buffer, static_cast<DWORD>(std::min(size, MAX_IO)), &got, nullptr)) return 0;
  return got;
}

bool write_output(int fd, std::string_view header, std::string_view body) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (body.size() <= JOIN_LIMIT) {
    std::string message;
    message.reserve(header.size() + body.size());
    message.append(header).append(body);
    return write_all(handle, message);
  }
  return write_all(handle, header) && write_all(handle, body);
}

}  // namespace quillmark::lsp
