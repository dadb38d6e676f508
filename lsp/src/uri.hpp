// Document URIs as the protocol carries them: parsing with light normalisation (so that two
// spellings of one URI become one store key), the path component, the conversion of a file URI
// into a local file path, and workspace-relative paths.
//
// Normalisation lower-cases the scheme and the host, drops a "localhost" host of a file URI and
// percent-encodes the bytes that may not stand unescaped in a URI; existing %-escapes are kept
// exactly as sent. The text as the client sent it is kept too: every message about a document
// carries that text back, since a client matches its documents by the exact URI text (one that
// sent a space or an "é" unescaped knows no "%20" or "%C3%A9" spelling).
// Thread safety: value types and pure functions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark::lsp {

class Uri {
 public:
  // Parses an absolute URI ("scheme:rest"); none for text without a valid scheme.
  static std::optional<Uri> parse(std::string_view text);

  // The normalised text: the store key.
  const std::string& str() const { return text_; }
  // The text exactly as parsed: the URI sent back to the client.
  const std::string& as_sent() const { return sent_; }
  const std::string& scheme() const { return scheme_; }
  // The authority's host (empty when there is none or for a file URI on this machine).
  const std::string& host() const { return host_; }
  // The path component, %-escapes as they stand.
  std::string_view path() const;

  bool operator==(const Uri& other) const { return text_ == other.text_; }

 private:
  std::string text_;
  std::string sent_;
  std::string scheme_;
  std::string host_;
  std::size_t path_begin_ = 0;
  std::size_t path_end_ = 0;
};

enum class PathStyle { Posix, Windows };

#ifdef _WIN32
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::Windows;
#else
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::Posix;
#endif

// The local path of a file URI, %-escapes decoded, as text in the given style: "/a/b" for
// Posix, "C:\a\b" or "\\host\share\a" for Windows. None for other schemes, for a host on Posix,
// and for a Windows path without a drive letter or share or that does not decode to UTF-8.
std::optional<std::string> file_uri_to_path_string(const Uri& uri, PathStyle style);

// The same conversion for this platform.
std::optional<std::filesystem::path> file_uri_to_path(const Uri& uri);

// A path from UTF-8 text. std::filesystem::path would read a narrow string in the ANSI code
// page on Windows, which loses every character outside it.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as UTF-8 text (on Posix: its bytes as they are).
std::string path_to_utf8(const std::filesystem::path& path);

// The path as text; bytes that are not UTF-8 become U+FFFD.
std::string path_to_display(const std::filesystem::path& path);

// Component-wise path equality (repeated separators and "." components do not count, nor
// does the kind of separator). The root name (a Windows drive letter or UNC host) is compared
// without letter case, since editors send "c:" and "C:" alike; the names as relative_to
// compares them: with their letter case on Posix, without it on Windows, as the file system
// tells them apart.
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// The part of `path` after `root` when root is a component-wise prefix of it, with "/" between
// components and the names spelled as in `path`; none when the path lies outside the root. On
// Windows the names of the root are matched without regard to letter case, as the file system
// matches them.
std::optional<std::string> relative_to(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace quillmark::lsp
