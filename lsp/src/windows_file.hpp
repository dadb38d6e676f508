// Reading a whole file on Windows through the wide (UTF-16) API, so that any name the path can
// hold opens, with the cause of a failure in words instead of a C-runtime error number.
// Thread safety: a pure function of the file system.
#pragma once

#ifdef _WIN32

#include <cstddef>
#include <filesystem>
#include <string>

#include "util/result.hpp"

namespace quillmark::lsp {

// The bytes of the regular file at `path` (links followed), or the reason they cannot be had.
// Directories, pipes and devices are refused without reading; so is a file over `max_size`.
Result<std::string, std::string> read_file_windows(const std::filesystem::path& path, std::size_t max_size);

}  // namespace quillmark::lsp

#endif
