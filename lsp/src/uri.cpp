/*
 * Parses URIs into a normalised text and turns file URIs into filesystem paths. Uri::parse
 * lower-cases scheme and host, drops a "localhost" host from file URIs and escapes the rest,
 * remembering where the path lies in that text; file_uri_to_path_string decodes the path into
 * POSIX or Windows form (drive letter or UNC host). The path helpers compare and relativise paths
 * component by component, folding letter case only on Windows, and path_to_display makes non-UTF-8
 * paths printable.
 */
#include "uri.hpp"

#include <algorithm>
#include <vector>

#include "text/utf8.hpp"

namespace quillmark::lsp {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes that may not stand unescaped in the path, query or fragment of a URI.
bool needs_escape(unsigned char b) {
  // '%' is not escaped, so escapes already in the input such as %20 pass through unchanged instead
  // of becoming %2520; a non-ASCII byte is escaped on its own, the UTF-8 bytes C3 A9 of é becoming
  // %C3%A9.
  return b < 0x20 || b >= 0x7F || b == ' ' || b == '"' || b == '<' || b == '>' || b == '`' || b == '{' ||
         b == '}';
}

void append_escaped(std::string& out, std::string_view part) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  for (char c : part) {
    const auto b = static_cast<unsigned char>(c);
    if (needs_escape(b)) {
      out += '%';
      out += HEX[b >> 4];
      out += HEX[b & 0xF];
    } else {
      out += c;
    }
  }
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Only a '%' followed by two hex digits is decoded; "%zz", or "%4" at the very end, stays
    // literal.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_value(s[i + 1]);
      const int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::vector<std::string_view> split_segments(std::string_view path) {
  // The path starts with "/"; each segment follows one "/".
  std::vector<std::string_view> segments;
  // Starting at 1 skips the leading slash; "/" yields one empty segment and "/a/" the segments "a"
  // and "", so the result is never empty.
  std::size_t start = 1;
  while (true) {
    const std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      segments.push_back(path.substr(start));
      return segments;
    }
    segments.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

// "C:", "C|", "C%3A" or "C%7C" -> "C:".
std::optional<std::string> drive_letter(std::string_view segment) {
  // The escaped forms are accepted because windows_path passes the segment before percent-decoding
  // it.
  if (segment.empty() || !is_alpha(segment[0])) return std::nullopt;
  const std::string_view rest = segment.substr(1);
  if (rest == ":" || rest == "|" || rest == "%3A" || rest == "%3a" || rest == "%7C" || rest == "%7c") {
    return std::string{segment[0], ':'};
  }
  return std::nullopt;
}

std::optional<std::string> windows_path(const Uri& uri) {
  const auto segments = split_segments(uri.path());
  std::string out;
  std::size_t first = 0;
  if (!uri.host().empty()) {
    out = "\\\\" + uri.host();
  } else {
    auto drive = drive_letter(segments[0]);
    if (!drive) return std::nullopt;
    out = *drive;
    first = 1;
  }
  if (first == segments.size()) out += '\\';
  for (std::size_t i = first; i < segments.size(); ++i) {
    std::string decoded = percent_decode(segments[i]);
    // Checked after decoding, so an escape that makes invalid UTF-8, such as a lone %FF, rejects
    // the whole URI.
    if (!text::is_valid_utf8(decoded)) return std::nullopt;
    out += '\\';
    out += decoded;
  }
  return out;
}

std::string ascii_lowered(std::string text) {
  for (char& c : text) c = ascii_lower(c);
  return text;
}

bool is_separator(char c) { return c == '/' || (NATIVE_PATH_STYLE == PathStyle::Windows && c == '\\'); }

// "\\host\share\...": the standard library does not take the host for a root name here, so the
// first component is marked as the host.
bool is_unc(const std::string& text) {
  return NATIVE_PATH_STYLE == PathStyle::Windows && text.size() > 2 && is_separator(text[0]) &&
         is_separator(text[1]) && !is_separator(text[2]);
}

// The components as comparable text: the root name (drive letter) lower-cased, "/" for the root
// directory, a UNC host lower-cased after "//", then the names ("." left out after the first).
std::vector<std::string> components(const std::filesystem::path& path) {
  // Example on Windows: "C:\Users\.\x\" gives c:, /, Users, x; the "." goes because the root is
  // already in parts, the empty name from the trailing separator is skipped, and ".." would stay
  // as a name, since nothing is resolved.
  std::vector<std::string> parts;
  if (path.has_root_name()) parts.push_back(ascii_lowered(path_to_utf8(path.root_name())));
  if (path.has_root_directory()) parts.emplace_back("/");
  bool host = is_unc(path_to_utf8(path));
  for (const auto& part : path.relative_path()) {
    if (part.empty() || (!parts.empty() && part == ".")) continue;
    parts.push_back(host ? "//" + ascii_lowered(path_to_utf8(part)) : path_to_utf8(part));
    host = false;
  }
  return parts;
}

// Whether two components name the same file or folder. Windows file names do not distinguish
// letter case, and editors send one folder in several spellings ("c:/Users/x/notes" for a root
// opened as "C:/users/X/Notes").
bool same_name_in_folder(const std::string& a, const std::string& b) {
  // On Windows the exact comparison comes first and lower-casing only on a mismatch; elsewhere
  // names must match byte for byte.
  if (NATIVE_PATH_STYLE != PathStyle::Windows) return a == b;
  return a == b || text::to_lower(a) == text::to_lower(b);
}

}  // namespace

std::optional<Uri> Uri::parse(std::string_view text) {
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
  const std::size_t colon = text.find(':');
  // A string without any colon, such as a bare "notes.md", is not a URI.
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }

  Uri uri;
  uri.sent_ = std::string(text);
  for (std::size_t i = 0; i < colon; ++i) uri.scheme_ += ascii_lower(text[i]);
  uri.text_ = uri.scheme_ + ":";

  std::string_view rest = text.substr(colon + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, end);
    rest.remove_prefix(end);
    // [userinfo "@"] host [":" port]; only the host is lower-cased.
    const std::size_t at = authority.rfind('@');
    const std::string_view userinfo = at == std::string_view::npos ? std::string_view{} : authority.substr(0, at + 1);
    std::string_view host_port = at == std::string_view::npos ? authority : authority.substr(at + 1);
    // The last colon marks the port: "[::1]:8080" gives host "[::1]" and port ":8080", while in
    // "[::1]" alone the last colon lies before ']' and is no port.
    std::size_t port_colon = host_port.rfind(':');
    if (port_colon != std::string_view::npos && host_port.find(']', port_colon) != std::string_view::npos) {
      port_colon = std::string_view::npos;  // a colon inside an IPv6 literal
    }
    const std::string_view host = host_port.substr(0, port_colon);
    for (char c : host) uri.host_ += ascii_lower(c);
    if (uri.scheme_ == "file" && uri.host_ == "localhost") uri.host_.clear();
    uri.text_ += "//";
    append_escaped(uri.text_, userinfo);
    append_escaped(uri.text_, uri.host_);
    if (port_colon != std::string_view::npos) append_escaped(uri.text_, host_port.substr(port_colon));
  }

  const std::size_t path_end = std::min(rest.find_first_of("?#"), rest.size());
  // The offsets index the escaped text_, so path() returns the escaped form that the path
  // converters decode.
  uri.path_begin_ = uri.text_.size();
  append_escaped(uri.text_, rest.substr(0, path_end));
  uri.path_end_ = uri.text_.size();
  append_escaped(uri.text_, rest.substr(path_end));
  return uri;
}

std::string_view Uri::path() const {
  return std::string_view(text_).substr(path_begin_, path_end_ - path_begin_);
}

std::optional<std::string> file_uri_to_path_string(const Uri& uri, PathStyle style) {
  if (uri.scheme() != "file" || !uri.path().starts_with('/')) return std::nullopt;
  if (style == PathStyle::Windows) return windows_path(uri);
  if (!uri.host().empty()) return std::nullopt;
  return percent_decode(uri.path());
}

std::optional<std::filesystem::path> file_uri_to_path(const Uri& uri) {
  auto text = file_uri_to_path_string(uri, NATIVE_PATH_STYLE);
  if (!text) return std::nullopt;
  return path_from_utf8(*text);
}

std::filesystem::path path_from_utf8(std::string_view text) {
  // Going through char8_t makes the bytes count as UTF-8, whatever the locale or active code page.
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

std::string path_to_display(const std::filesystem::path& path) {
  const std::string raw = path_to_utf8(path);
  if (text::is_valid_utf8(raw)) return raw;
  // Each byte that does not start a well-formed sequence becomes one U+FFFD.
  std::string out;
  std::size_t i = 0;
  while (i < raw.size()) {
    const auto b = static_cast<unsigned char>(raw[i]);
    // The lead byte gives the length of its sequence (0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx
    // 4); continuation bytes and F8-FF give 0. Example: bytes 61 FF 62 become "a", U+FFFD, "b",
    // and a C3 at the end becomes one U+FFFD.
    const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len != 0 && i + len <= raw.size() && text::is_valid_utf8(std::string_view(raw).substr(i, len))) {
      out.append(raw, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto left = components(a);
  const auto right = components(b);
  // Equal only with as many components on each side and every pair matching: "/a/b/" equals
  // "/a/b", but "/a/../b" differs from "/b".
  return std::equal(left.begin(), left.end(), right.begin(), right.end(), same_name_in_folder);
}

std::optional<std::string> relative_to(const std::filesystem::path& path, const std::filesystem::path& root) {
  const auto parts = components(path);
  const auto prefix = components(root);
  // Root "/ws" and path "/ws/docs/a.md" give "docs/a.md", joined with '/' on every platform; the
  // root itself gives "", and "/wsx" fails because whole components are compared.
  if (prefix.size() > parts.size()) return std::nullopt;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (!same_name_in_folder(parts[i], prefix[i])) return std::nullopt;
  }
  std::string out;
  for (std::size_t i = prefix.size(); i < parts.size(); ++i) {
    if (!out.empty()) out += '/';
    out += parts[i];
  }
  return out;
}

}  // namespace quillmark::lsp
