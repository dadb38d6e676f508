// The byte streams under StdioTransport: reading standard input and writing standard output
// without any translation, one implementation per platform (stdio_stream_posix.cpp,
// stdio_stream_windows.cpp).
//
// On Windows the streams are switched to binary mode and used through their Win32 handles:
// text mode would turn CR LF into LF (and the framing counts bytes) and would take a Ctrl-Z
// byte for the end of input.
// Thread safety: read_input and write_output may run on different threads for different streams.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillmark::lsp {

// Sets up the process's standard streams for protocol traffic; called once at start-up.
void prepare_stdio();

// Reads up to `size` bytes from the stream; returns the count, 0 only at the end of input
// (or when the stream failed, which ends the input just the same).
std::size_t read_input(int fd, char* buffer, std::size_t size);

// Writes `header` followed by `body` completely, retrying partial writes; false when the
// stream is gone (the client closed it), in which case the rest is dropped.
bool write_output(int fd, std::string_view header, std::string_view body);

}  // namespace quillmark::lsp
