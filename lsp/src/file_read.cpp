// The bounded, non-blocking read of the configuration file. The checks are shared; the file
// system calls are those of POSIX (stat, open with O_NONBLOCK, fstat, read) or, on Windows, of
// the wide Win32 API (so that any name the path holds opens), with causes in words there instead
// of a C-runtime error number.
#include "file_read.hpp"

#include <cstdint>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillmark::lsp {

namespace {

// Why a file of this kind and size is not read, or nothing when it may be.
std::optional<std::string> refusal(bool regular, std::uintmax_t size) {
  if (!regular) return std::string(NOT_A_REGULAR_FILE);
  if (size > MAX_CONFIG_FILE_BYTES) return std::string(LARGER_THAN_BOUND);
  return std::nullopt;
}

// Appends what `read_some` delivers until it returns 0, within the bound (the size can change
// while the file is read); `read_some` gives the byte count or the cause of a failure.
template <typename ReadSome>
Result<std::string, std::string> read_bounded(std::size_t expected, ReadSome read_some) {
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

}  // namespace

#ifdef _WIN32

namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

std::string formatted_message(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (length > 0) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr, nullptr);
  }
  LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
    out.pop_back();
  }
  return out.empty() ? "Windows error " + std::to_string(code) : out;
}

// The common causes in the words the POSIX build gives; the system's own text for the rest.
std::string system_message(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "File is in use by another process";
    default:
      return formatted_message(code);
  }
}

bool is_regular(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

Result<std::string, std::string> read_config_file_bytes(const std::filesystem::path& path) {
  // The type first, without opening.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return make_error(system_message(GetLastError()));
  const auto size_of = [](DWORD high, DWORD low) { return (std::uintmax_t{high} << 32) | low; };
  if (auto refused = refusal(is_regular(data.dwFileAttributes), size_of(data.nFileSizeHigh, data.nFileSizeLow))) {
    return make_error(std::move(*refused));
  }

  // Backup semantics let a directory that replaced the file open too, so that the checks on the
  // handle see what was opened rather than what the name meant a moment before.
  const Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return make_error(system_message(GetLastError()));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info)) return make_error(system_message(GetLastError()));
  const std::uintmax_t size = size_of(info.nFileSizeHigh, info.nFileSizeLow);
  const bool regular = GetFileType(file.get()) == FILE_TYPE_DISK && is_regular(info.dwFileAttributes);
  if (auto refused = refusal(regular, size)) return make_error(std::move(*refused));

  return read_bounded(static_cast<std::size_t>(size), [&](char* buffer, std::size_t capacity) -> Result<std::size_t, std::string> {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, static_cast<DWORD>(capacity), &got, nullptr)) {
      return make_error(system_message(GetLastError()));
    }
    return std::size_t{got};
  });
}

#else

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

  return read_bounded(static_cast<std::size_t>(status.st_size), [&](char* buffer, std::size_t capacity) -> Result<std::size_t, std::string> {
    while (true) {
      const ssize_t got = ::read(file.get(), buffer, capacity);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return make_error(system_message(errno));
    }
  });
}

#endif

}  // namespace quillmark::lsp
