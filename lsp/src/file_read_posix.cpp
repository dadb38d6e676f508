// The configuration file read with POSIX calls: the type is checked with stat before the file
// is opened (opening a FIFO would block), the file is opened without blocking, and the checks
// are repeated on the descriptor.
#include <cerrno>
#include <cstdint>
#include <optional>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_read.hpp"
#include "file_read_checks.hpp"

namespace quillmark::lsp {

namespace {

std::string system_message(int error) { return std::string(std::strerror(error)); }

// Closes the descriptor however the read ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { ::close(fd_); }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::optional<std::string> refusal_of(const struct stat& status) {
  return read_refusal(S_ISREG(status.st_mode), static_cast<std::uintmax_t>(status.st_size));
}

}  // namespace

Result<std::string, std::string> read_config_file_bytes(const std::filesystem::path& path) {
  // The type first, without opening: opening a FIFO for reading would block until a writer came.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return make_error(system_message(errno));
  if (auto refused = refusal_of(status)) return make_error(std::move(*refused));

  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return make_error(system_message(errno));
  const FileDescriptor file(fd);
  if (::fstat(file.get(), &status) != 0) return make_error(system_message(errno));
  if (auto refused = refusal_of(status)) return make_error(std::move(*refused));

  return read_bounded(static_cast<std::size_t>(status.st_size), [&](char* buffer, std::size_t capacity) -> Result<std::size_t, std::string> {
    while (true) {
      const ssize_t got = ::read(file.get(), buffer, capacity);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return make_error(system_message(errno));
    }
  });
}

}  // namespace quillmark::lsp
