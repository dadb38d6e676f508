// The server state shared by every protocol handler, and the handlers themselves: lifecycle
// (initialize, initialized, shutdown), document synchronisation with analysis and publication,
// configuration loading and reload, client settings and code actions.
//
// Work that a message already queued behind makes useless is left out: the analysis and
// publication of a document when a queued message publishes for it anew (a newer text, its
// close, a reload), and a reload when a queued one reloads again. What is left out depends on
// what is queued, never on time; short of `exit` or the end of input, the newest state of a
// document is always published last.
//
// Thread safety: none needed. The dispatcher runs every handler on one thread, one at a time,
// so the fields are plain values. Analyses and configuration builds run in the background on
// their own copies of what they read (the text, the profile, the filter, the path), while the
// handler that started them waits. The analyzer is immutable and held by a shared pointer: an
// analysis keeps its own reference, so a reload that swaps in a new analyzer never disturbs it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "analyzer/analyzer.hpp"
#include "documents.hpp"
#include "error/setup_error.hpp"
#include "jsonrpc.hpp"
#include "protocol.hpp"
#include "settings.hpp"
#include "uri.hpp"
#include "util/result.hpp"

namespace quillmark::lsp {

inline constexpr std::string_view SERVER_NAME = "Quillmark Language Server";
inline constexpr std::string_view SERVER_VERSION = "0.1.74";
inline constexpr std::string_view DEFAULT_CONFIG_FILE_NAME = "vorne-style.yml";

// The answer to initialize, the same for every client and every outcome of the configuration load.
Json initialize_result();

// The warning for the configured patterns that an analysis of `document` stopped: how many, the
// first few as written in the configuration (without the "(?i)" they are compiled with), and
// the true cause.
std::string stopped_patterns_message(const std::vector<std::string>& compiled_patterns, std::string_view document);

// The analyzer of the compiled-in configuration, built once for the process (on first use, by
// whichever thread asks first): the server starts with it and goes back to it whenever there is
// no configuration file. A failure to build it stops the process.
std::shared_ptr<const Analyzer> default_analyzer();

struct ServerState {
  // Starts with the analyzer of the compiled-in configuration (default_analyzer).
  explicit ServerState(Client& client);

  Client& client;
  std::shared_ptr<const Analyzer> analyzer;
  DocumentStore documents;
  std::optional<std::filesystem::path> workspace_root;
  std::optional<std::filesystem::path> config_path;
  std::optional<std::string> forced_profile;
  CategoryFilter category_filter;
  // The analyzer whose stopped patterns have been warned about: one warning per configuration,
  // however many analyses, documents and patterns stop.
  std::weak_ptr<const Analyzer> warned_analyzer;

  // Lifecycle.
  Json on_initialize(const InitializeParams& params);
  void on_initialized();
  void on_shutdown() {}

  // Documents.
  void on_did_open(DidOpenParams params);
  void on_did_change(DidChangeParams params);
  void on_did_close(const TextDocumentParams& params);
  // Analyses the stored document (nothing for agent instruction files or unknown URIs) and
  // publishes its diagnostics with the stored version; nothing at all when a queued message
  // publishes for the document anew, or when the loop is ending.
  void analyze_and_publish(const Uri& uri);
  // Whether a queued message publishes diagnostics for a stored document anew: a didOpen,
  // didChange or didClose of it, a didSave of it, or a reload (which analyses every document).
  bool publication_queued(const Uri& uri);
  // Whether a queued message reloads the configuration.
  bool reload_queued();
  // The profile a document is analysed with: the forced one, else the analyzer's choice for
  // its workspace-relative path, else the default profile.
  std::string profile_for_document(const Uri& uri, const Analyzer& analyzer) const;

  // Configuration.
  // Reads the configuration file (or takes the defaults when it is missing), builds a new
  // analyzer and puts it in place. Without a workspace root it does nothing, and so when the
  // loop ends before the build is done.
  Status<SetupError> load_config();
  // Whether a saved document is the configuration file (a save of it reloads).
  bool is_config_file(const Uri& uri) const;
  // Whether watched-file events name the configuration file (they reload then).
  bool names_config_file(const std::vector<Uri>& uris) const;
  void reanalyze_all_documents();
  void on_did_save(const TextDocumentParams& params);
  void on_did_change_watched_files(const DidChangeWatchedFilesParams& params);
  void on_did_change_configuration(const DidChangeConfigurationParams& params);

  // Code actions: null, or the two suppression quick fixes per diagnostic of this server.
  Json on_code_action(const CodeActionParams& params) const;
  // The length of line `line` of the stored text in UTF-16 code units (0 when there is none).
  std::uint32_t line_utf16_len(const Uri& uri, std::uint32_t line) const;

  // Shows one warning for the patterns the report names as stopped, unless one has been shown
  // under this configuration.
  void warn_stopped_patterns(const std::shared_ptr<const Analyzer>& current, const Uri& uri,
                             const std::vector<std::string>& stopped);
  // The document as messages name it: its path relative to the workspace root, else its path,
  // else its URI.
  std::string document_name(const Uri& uri) const;

 private:
  // load_config, a log line on failure, then every open document analysed again.
  void reload_and_reanalyze();
};

// Whether a queued notification replaces the one queued right before it: a whole text of a
// document (didOpen, or didChange with a change) right after a didOpen or didChange of it.
bool replaces_queued_notification(std::string_view earlier_method, Json& earlier, std::string_view later_method,
                                  Json& later);

// Registers the handlers of the server on the dispatcher (decoding parameters, answering
// Invalid params for requests that do not decode, dropping such notifications).
void register_handlers(Dispatcher& dispatcher, ServerState& state);

}  // namespace quillmark::lsp
