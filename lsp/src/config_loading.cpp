// Configuration loading and reload: finding the configuration file, reading it into a Config,
// building an analyzer from it and putting that in place; and the notifications that reload.
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "config/config.hpp"
#include "config/reader.hpp"
#include "file_read.hpp"
#include "server.hpp"
#include "text/utf8.hpp"
#include "yaml/reader.hpp"

namespace quillmark::lsp {

namespace {

// The whole file as UTF-8 text, or the reason it cannot be had.
Result<std::string, std::string> read_text_file(const std::filesystem::path& path) {
  auto bytes = read_config_file_bytes(path);
  if (!bytes.ok()) return bytes;
  if (!text::is_valid_utf8(bytes.value())) return make_error(std::string("stream did not contain valid UTF-8"));
  return bytes;
}

// Metadata that can be read means the file is to be loaded; any failure means defaults.
bool metadata_readable(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && status.type() != std::filesystem::file_type::not_found;
}

Result<Config, SetupError> read_config_file(const std::filesystem::path& path) {
  const std::string shown = path_to_display(path);
  auto text = read_text_file(path);
  if (!text.ok()) return make_error(SetupError::with_cause("Failed to read " + shown, std::move(text.error())));
  auto tree = yaml::parse(text.value());
  if (!tree.ok()) return make_error(SetupError::with_cause("Failed to parse YAML " + shown, std::move(tree.error())));
  auto config = read_config_from_value(std::move(tree.value()));
  if (!config.ok()) {
    return make_error(SetupError::with_cause("Invalid config structure in " + shown, std::move(config.error().message)));
  }
  return std::move(config.value());
}

// Steps from the metadata test to the analyzer build, on the path alone: they run in the
// background.
Result<std::shared_ptr<const Analyzer>, SetupError> build_analyzer(const std::filesystem::path& path) {
  if (!metadata_readable(path)) return default_analyzer();
  auto config = read_config_file(path);
  if (!config.ok()) return make_error(std::move(config.error()));
  auto created = Analyzer::create(std::move(config.value()));
  if (!created.ok()) return make_error(SetupError::with_context("failed to create analyzer", created.error()));
  return std::move(created.value());
}

// Hands the memory that a load freed (the file's value tree, the build's transient tables, a
// replaced analyzer) back to the system, so that what the server holds between edits is what
// it uses. glibc keeps freed memory in its arenas otherwise; elsewhere this does nothing.
void release_freed_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

Status<SetupError> ServerState::load_config() {
  if (!workspace_root) return {};
  const std::filesystem::path path = config_path ? *config_path : *workspace_root / DEFAULT_CONFIG_FILE_NAME;

  auto built = std::make_shared<std::optional<Result<std::shared_ptr<const Analyzer>, SetupError>>>();
  if (!client.run_in_background([built, path] { built->emplace(build_analyzer(path)); })) return {};
  if (!(*built)->ok()) {
    release_freed_memory();
    return make_error(std::move((*built)->error()));
  }

  analyzer = std::move((*built)->value());
  release_freed_memory();
  config_path = path;
  client.log_message(MESSAGE_TYPE_INFO, "Quillmark config loaded: " + path_to_display(path));
  return {};
}

void ServerState::reanalyze_all_documents() {
  std::vector<std::string> uris;
  uris.reserve(documents.size());
  for (const auto& entry : documents) uris.push_back(entry.second.sent_uri);
  for (const auto& text : uris) {
    if (auto uri = Uri::parse(text)) analyze_and_publish(*uri);
  }
}

bool ServerState::is_config_file(const Uri& uri) const {
  const auto path = file_uri_to_path(uri);
  return path && config_path && paths_equal(*path, *config_path);
}

bool ServerState::names_config_file(const std::vector<Uri>& uris) const {
  const auto names = [this](const Uri& uri) {
    if (config_path) {
      const auto path = file_uri_to_path(uri);
      return path && paths_equal(*path, *config_path);
    }
    return uri.path().ends_with(DEFAULT_CONFIG_FILE_NAME);
  };
  return std::any_of(uris.begin(), uris.end(), names);
}

void ServerState::on_did_save(const TextDocumentParams& params) {
  if (is_config_file(params.uri)) {
    reload_and_reanalyze();
  } else {
    analyze_and_publish(params.uri);
  }
}

void ServerState::on_did_change_watched_files(const DidChangeWatchedFilesParams& params) {
  if (names_config_file(params.uris)) reload_and_reanalyze();
}

}  // namespace quillmark::lsp
