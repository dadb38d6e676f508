/*
 * Reads a whole file through the wide Windows API into a string, refusing anything that is not a
 * regular file on disk or that exceeds the size limit. A small RAII handle owns the opened file,
 * so every early return closes it. Failures become text through cause, which maps the common error
 * codes to the wording the Posix build uses and otherwise asks the system for its message.
 */
#include "windows_file.hpp"

#include <windows.h>

namespace quillmark::lsp {

namespace {

// Owns one Win32 handle and closes it on destruction; copying is deleted so the handle is never
// closed twice. CreateFileW signals failure with INVALID_HANDLE_VALUE, not null, which is why that
// value is the one skipped.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

std::string system_message(DWORD code) {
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
  // System messages end in a period and a line break, so a text ending ".\r\n" is cut back to its
  // last word; a failed lookup leaves the string empty and yields "Windows error" with the number
  // instead.
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
    out.pop_back();
  }
  return out.empty() ? "Windows error " + std::to_string(code) : out;
}

// The common causes in the words the Posix build uses; the system's text for the rest.
std::string cause(DWORD code) {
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
      return system_message(code);
  }
}

}  // namespace

Result<std::string, std::string> read_file_windows(const std::filesystem::path& path, std::size_t max_size) {
  // Backup semantics let a directory open too, so that what the handle is can be checked on the
  // handle itself rather than on a name that may change in between.
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // The share flags let other processes keep writing, deleting or renaming the file while it is
  // open, which is why the read loop checks the size again.
  if (file.get() == INVALID_HANDLE_VALUE) return make_error(cause(GetLastError()));
  // Pipes and character devices report another file type and are refused before any read.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return make_error(std::string("Not a regular file"));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info)) return make_error(cause(GetLastError()));
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return make_error(std::string("Is a directory"));
  // The size comes in two 32-bit halves: a high part of 1 and a low part of 0 give 4294967296.
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  // The limit in whole MiB for the message: 8388608 bytes reads as 8.
  const std::string too_large = "File is larger than " + std::to_string(max_size >> 20) + " MiB";
  if (size > max_size) return make_error(too_large);

  std::string bytes;
  char buffer[64 * 1024];
  while (true) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return make_error(cause(GetLastError()));
    // ReadFile reports end of file as a successful read of zero bytes.
    if (got == 0) return bytes;
    if (bytes.size() + got > max_size) return make_error(too_large);  // it grew while being read
    bytes.append(buffer, got);
  }
}

}  // namespace quillmark::lsp
