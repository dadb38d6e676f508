#include <cerrno>
#include <csignal>

#include <sys/uio.h>
#include <unistd.h>

#include "stdio_stream.hpp"

namespace quillmark::lsp {

void prepare_stdio() {
  // A client that goes away must not kill the server through SIGPIPE; writes then fail quietly
  // and the end of input ends the loop.
  std::signal(SIGPIPE, SIG_IGN);
}

std::size_t read_input(int fd, char* buffer, std::size_t size) {
  while (true) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
}

bool write_output(int fd, std::string_view header, std::string_view body) {
  // Header and body go out in one writev(2), without copying a large body behind its header.
  iovec parts[2] = {{const_cast<char*>(header.data()), header.size()}, {const_cast<char*>(body.data()), body.size()}};
  std::size_t first = 0;
  while (first < 2) {
    const ssize_t wrote = ::writev(fd, parts + first, static_cast<int>(2 - first));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto left = static_cast<std::size_t>(wrote);
    while (first < 2 && left >= parts[first].iov_len) {
      left -= parts[first].iov_len;
      ++first;
    }
    if (first < 2) {
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
      parts[first].iov_len -= left;
    }
  }
  return true;
}

}  // namespace quillmark::lsp
