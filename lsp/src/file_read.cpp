// The bounded, non-blocking read of the configuration file. The checks are shared; the file
// system calls are those of POSIX (stat, open with O_NONBLOCK, fstat, read).
#include "file_read.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmark::lsp {

namespace {

// Why a file of this kind and size is not read, or nothing when it may be.
std::optional<std::string> refusal(bool regular, std::uintmax_t size) {
  if (!regular) return std::string(NOT_A_REGULAR_FILE);
  if (size > MAX_CONFIG_FILE_BYTES) return std::string(LARGER_THAN_BOUND);
  return std::nullopt;
}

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
  return refusal(S_ISREG(status.st_mode), static_cast<std::uintmax_t>(status.st_size));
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

  // The size can change while the file is read, so the bound holds on the bytes read too.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return make_error(system_message(errno));
    }
    if (got == 0) break;
    if (bytes.size() + static_cast<std::size_t>(got) > MAX_CONFIG_FILE_BYTES) {
      return make_error(std::string(LARGER_THAN_BOUND));
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace quillmark::lsp
