// Reading the configuration file whole, without letting the file system hang or exhaust the
// server. A repository is untrusted: the configuration file can be a symbolic link to a device
// that never ends (/dev/zero) or a FIFO whose opening blocks until a writer appears. Only a
// regular file (after following links) of at most MAX_CONFIG_FILE_BYTES is read; anything else
// is refused before a byte of it is read.
// Thread safety: a plain function of the file system.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quillmark::lsp {

// Far above any real configuration, far below what would strain the machine.
inline constexpr std::size_t MAX_CONFIG_FILE_BYTES = std::size_t{16} << 20;

inline constexpr std::string_view NOT_A_REGULAR_FILE = "not a regular file";
inline constexpr std::string_view LARGER_THAN_BOUND = "larger than 16 MiB";

// The bytes of the file at `path`, or the reason they cannot be had: NOT_A_REGULAR_FILE,
// LARGER_THAN_BOUND or the system's own message. The file type is checked before the file is
// opened, the file is opened without blocking, and the type and size are checked again on the
// open handle (the path may have changed in between); the read stops one byte past the bound.
Result<std::string, std::string> read_config_file_bytes(const std::filesystem::path& path);

}  // namespace quillmark::lsp
