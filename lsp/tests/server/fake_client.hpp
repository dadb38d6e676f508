// A client handle that records what the server sends, and a temporary workspace folder.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jsonrpc.hpp"
#include "uri.hpp"

namespace quillmark::lsp::testing {

struct Published {
  std::string uri;
  std::vector<Diagnostic> diagnostics;
  std::optional<std::int32_t> version;
};

// `queued` stands for the notifications queued behind the running handler, in order.
class FakeClient final : public Client {
 public:
  void log_message(int type, std::string_view message) override { logs.emplace_back(type, std::string(message)); }
  void show_message(int type, std::string_view message) override { shown.emplace_back(type, std::string(message)); }
  // Kept as read back from the notification's JSON text.
  void publish_diagnostics(std::string message) override {
    const Json json = Json::parse(message);
    const Json& params = json.at("params");
    Published entry{params.at("uri").get<std::string>(), {}, std::nullopt};
    if (params.contains("version")) entry.version = params.at("version").get<std::int32_t>();
    for (const Json& d : params.at("diagnostics")) {
      const auto position = [](const Json& p) {
        return Position{p.at("line").get<std::uint32_t>(), p.at("character").get<std::uint32_t>()};
      };
      entry.diagnostics.push_back(Diagnostic{
          Range{position(d.at("range").at("start")), position(d.at("range").at("end"))},
          d.at("severity").get<std::uint32_t>(), d.at("code").get<std::string>(), d.at("source").get<std::string>(),
          d.at("message").get<std::string>()});
    }
    published.push_back(std::move(entry));
  }
  bool any_queued_notification(const QueuedTest& test) override {
    return std::any_of(queued.begin(), queued.end(), [&](auto& message) { return test(message.first, message.second); });
  }
  void clear() {
    logs.clear();
    shown.clear();
    published.clear();
  }

  std::vector<std::pair<int, std::string>> logs;
  std::vector<std::pair<int, std::string>> shown;
  std::vector<Published> published;
  std::vector<std::pair<std::string, Json>> queued;
};

// A test path written the Posix way ("/w/site") in this platform's form: on Windows on drive C
// ("C:\\w\\site").
inline std::filesystem::path native_path(std::string_view posix) {
#ifdef _WIN32
  return path_from_utf8("C:" + std::string(posix)).make_preferred();
#else
  return path_from_utf8(posix);
#endif
}

// The file URI of an absolute path, as an editor on this platform writes it.
inline std::string file_uri_of(const std::filesystem::path& path) {
  std::string text = path_to_utf8(path);
#ifdef _WIN32
  std::replace(text.begin(), text.end(), '\\', '/');
  return "file:///" + text;
#else
  return "file://" + text;
#endif
}

// The file URI of a test path written the Posix way.
inline std::string native_uri(std::string_view posix) { return file_uri_of(native_path(posix)); }

// A fresh directory under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    std::error_code error;
    do {
      path_ = base / ("quillmark-lsp-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_, error) && !error);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  // The path of `name` (UTF-8, "/" between components) inside the directory.
  std::filesystem::path at(const std::string& name) const { return (path_ / path_from_utf8(name)).make_preferred(); }
  std::filesystem::path write(const std::string& name, const std::string& content) const {
    const auto file = at(name);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }
  std::string uri(const std::string& name) const { return file_uri_of(at(name)); }
  // A path of the directory as messages show it.
  std::string shown(const std::string& name) const { return path_to_utf8(at(name)); }

 private:
  std::filesystem::path path_;
};

}  // namespace quillmark::lsp::testing
