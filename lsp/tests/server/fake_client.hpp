// A client handle that records what the server sends, and a temporary workspace folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "jsonrpc.hpp"

namespace quillmark::lsp::testing {

struct Published {
  std::string uri;
  std::vector<Diagnostic> diagnostics;
  std::optional<std::int32_t> version;
};

class FakeClient final : public Client {
 public:
  void log_message(int type, std::string_view message) override { logs.emplace_back(type, std::string(message)); }
  void publish_diagnostics(const Uri& uri, const std::vector<Diagnostic>& diagnostics,
                           std::optional<std::int32_t> version) override {
    published.push_back({uri.str(), diagnostics, version});
  }
  void clear() {
    logs.clear();
    published.clear();
  }

  std::vector<std::pair<int, std::string>> logs;
  std::vector<Published> published;
};

// A fresh directory under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmark-lsp-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const std::string& content) const {
    const auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }
  std::string uri(const std::string& name) const { return "file://" + (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace quillmark::lsp::testing
