// The configuration file read with the wide Win32 API: any name the path holds opens, and the
// common causes of a failure are given in the words of the POSIX build.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "file_read.hpp"
#include "file_read_checks.hpp"

namespace quillmark::lsp {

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
  const std::uintmax_t named_size = size_of(data.nFileSizeHigh, data.nFileSizeLow);
  if (auto refused = read_refusal(is_regular(data.dwFileAttributes), named_size)) return make_error(std::move(*refused));

  // Backup semantics let a directory that replaced the file open too, so that the checks on the
  // handle see what was opened rather than what the name meant a moment before.
  const Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return make_error(system_message(GetLastError()));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info)) return make_error(system_message(GetLastError()));
  const std::uintmax_t size = size_of(info.nFileSizeHigh, info.nFileSizeLow);
  const bool regular = GetFileType(file.get()) == FILE_TYPE_DISK && is_regular(info.dwFileAttributes);
  if (auto refused = read_refusal(regular, size)) return make_error(std::move(*refused));

  return read_bounded(static_cast<std::size_t>(size), [&](char* buffer, std::size_t capacity) -> Result<std::size_t, std::string> {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, static_cast<DWORD>(capacity), &got, nullptr)) {
      return make_error(system_message(GetLastError()));
    }
    return std::size_t{got};
  });
}

}  // namespace quillmark::lsp
