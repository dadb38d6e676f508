// The Rust book's Markdown files (QUILLMARK_CORPUS_DIR/rust-book/*.md) joined in name order,
// each followed by a line feed; empty when the corpus is absent.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quillmark::bench {

inline std::string rust_book_text() {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::path(QUILLMARK_CORPUS_DIR) / "rust-book";
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::string text;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    text += ss.str();
    text += '\n';
  }
  return text;
}

}  // namespace quillmark::bench
