/*
 * The server's handling of client messages: register_handlers binds each method to a decoder and a
 * ServerState handler, and the handlers keep the store of open documents, the workspace root and
 * the configuration. Opening or changing a document stores its text and calls analyze_and_publish.
 * That copies what one analysis reads into a DocumentAnalysis, runs it through the client's
 * background hook and then publishes the notification it wrote. Configuration changes reload and
 * re-analyse every document. A warning about stopped patterns is not repeated for the analyzer it
 * was last shown for.
 */
#include "server.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "config/config.hpp"
#include "text/utf8.hpp"

namespace quillmark::lsp {

// textDocumentSync 1 is full synchronisation, which on_did_change relies on when it takes the last
// change as the whole text.
Json initialize_result() {
  return {{"capabilities",
           {{"textDocumentSync", 1},
            {"codeActionProvider", {{"codeActionKinds", {"quickfix", "refactor"}}, {"resolveProvider", false}}}}},
          {"serverInfo", {{"name", SERVER_NAME}, {"version", SERVER_VERSION}}}};
}

// Built once, on the first call. Without an analyzer the server cannot work, so a failure to
// create one ends the process instead of returning.
std::shared_ptr<const Analyzer> default_analyzer() {
  static const std::shared_ptr<const Analyzer> built = [] {
    auto created = Analyzer::create(Config::default_value());
    if (!created.ok()) {
      const std::string message = "failed to create analyzer: " + created.error().to_string();
      fatal(message.c_str());
    }
    return std::move(created.value());
  }();
  return built;
}

// Starts with the default analyzer, so documents can be analysed before any configuration loads.
ServerState::ServerState(Client& client_handle) : client(client_handle), analyzer(default_analyzer()) {}

Json ServerState::on_initialize(const InitializeParams& params) {
  // The root URI takes precedence over the first workspace folder. A root that is not a file URI
  // leaves workspace_root unset.
  std::optional<Uri> root;
  if (params.root_uri) {
    root = params.root_uri;
  } else if (params.workspace_folders && !params.workspace_folders->empty()) {
    root = params.workspace_folders->front().uri;
  }
  if (root) {
    if (auto path = file_uri_to_path(*root)) workspace_root = std::move(*path);
  }
  // Initialization options are applied before the configuration loads. A load failure is only
  // logged, and initialize still answers with the capabilities.
  if (params.initialization_options.is_object()) {
    apply_client_settings(*this, params.initialization_options, SettingsVariant::Initialize);
  }
  if (auto loaded = load_config(); !loaded.ok()) {
    client.log_message(MESSAGE_TYPE_ERROR, "Failed to load config: " + loaded.error().to_string());
  }
  return initialize_result();
}

void ServerState::on_initialized() { client.log_message(MESSAGE_TYPE_INFO, "Quillmark LSP initialized"); }

void ServerState::on_did_open(DidOpenParams params) {
  // Keyed by the URI's str(), so reopening a document replaces its entry. The spelling the client
  // sent is kept alongside.
  documents.insert_or_assign(params.uri.str(),
                             OpenDocument{std::move(params.text), params.version, params.uri.as_sent()});
  analyze_and_publish(params.uri);
}

void ServerState::on_did_change(DidChangeParams params) {
  // Full synchronisation: the last change carries the whole text, whatever its range says.
  if (params.last_text) {
    documents.insert_or_assign(params.uri.str(),
                               OpenDocument{std::move(*params.last_text), params.version, params.uri.as_sent()});
  }
  analyze_and_publish(params.uri);
}

void ServerState::on_did_close(const TextDocumentParams& params) {
  documents.erase(params.uri.str());
  // An empty list with no version clears whatever the client shows for the closed document.
  client.publish_diagnostics(publish_diagnostics_message(params.uri, {}, std::nullopt));
}

std::string ServerState::profile_for_document(const Uri& uri, const Analyzer& current) const {
  // Precedence: a non-blank forced profile, then the default profile for URIs that are not files,
  // then a lookup by path. The path is relative to the workspace root when relative_to gives one,
  // with backslashes turned to '/' so the lookup always sees forward slashes.
  if (forced_profile && !text::is_blank(*forced_profile)) return *forced_profile;
  const auto path = file_uri_to_path(uri);
  if (!path) return current.default_profile();
  std::optional<std::string> relative;
  if (workspace_root) relative = relative_to(*path, *workspace_root);
  std::string text = relative ? path_to_display(path_from_utf8(*relative)) : path_to_display(*path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return current.profile_for_path(text);
}

namespace {

// The analysis of one document text, with copies of everything it reads, so that it can run in
// the background (and be left there) while the store changes. Its outcome is the notification
// to publish, written out where the findings are.
struct DocumentAnalysis {
  // Shared, so a configuration reload that swaps the server's analyzer does not end this one while
  // it runs.
  std::shared_ptr<const Analyzer> analyzer;
  std::string text;
  std::string profile;
  CategoryFilter filter;
  Uri uri;
  std::optional<std::int32_t> version;
  // The outcome.
  std::string message;
  std::vector<std::string> stopped_patterns;

  void run() {
    auto analysed = analyzer->analyze_with_profile(text, profile);
    // A profile the configuration does not know falls back to the default profile, silently.
    AnalysisReport report = analysed.ok() ? std::move(analysed.value()) : analyzer->analyze(text);
    // Written here, in the background, so the handler only moves the finished text to the client.
    message = diagnostics_message(uri, report.findings, filter, text, version);
    stopped_patterns = std::move(report.stopped_patterns);
  }
};

}  // namespace

void ServerState::analyze_and_publish(const Uri& uri) {
  // A document that is not open gets an empty, unversioned publication rather than an analysis.
  auto entry = documents.find(uri.str());
  if (entry == documents.end()) {
    client.publish_diagnostics(publish_diagnostics_message(uri, {}, std::nullopt));
    return;
  }
  // The publication would be replaced before the client could make use of it.
  if (publication_queued(uri)) return;
  const std::optional<std::int32_t> version = entry->second.version;
  // Agent instruction files are never analysed; they get an empty list with the current version.
  if (is_agent_instruction_file(uri)) {
    client.publish_diagnostics(publish_diagnostics_message(uri, {}, version));
    return;
  }
  auto analysis = std::make_shared<DocumentAnalysis>();
  analysis->analyzer = analyzer;
  // The text is copied, not referenced, because the store may change while the analysis runs.
  analysis->text = entry->second.text;
  analysis->profile = profile_for_document(uri, *analyzer);
  analysis->filter = category_filter;
  analysis->uri = uri;
  analysis->version = version;
  // When the hook reports false, neither the warning nor the notification goes out.
  if (!client.run_in_background([analysis] { analysis->run(); })) return;
  warn_stopped_patterns(analysis->analyzer, uri, analysis->stopped_patterns);
  // Only messages were taken in meanwhile; none ran, so the entry is the one analysed.
  client.publish_diagnostics(std::move(analysis->message));
}

// Example: for "(?i)foo" and "bar" the message begins "2 configured patterns (`foo`, `bar`) were
// stopped in …". With five patterns, three are named, followed by " and 2 more". Only a leading
// "(?i)" is stripped, and only for display.
std::string stopped_patterns_message(const std::vector<std::string>& compiled_patterns, std::string_view document) {
  constexpr std::size_t kNamed = 3;
  std::string named;
  for (std::size_t i = 0; i < compiled_patterns.size() && i < kNamed; ++i) {
    std::string_view written = compiled_patterns[i];
    if (written.substr(0, 4) == "(?i)") written.remove_prefix(4);
    named += (i == 0 ? "`" : ", `") + std::string(written) + "`";
  }
  if (compiled_patterns.size() > kNamed) named += " and " + std::to_string(compiled_patterns.size() - kNamed) + " more";
  const bool one = compiled_patterns.size() == 1;
  const std::string which = one ? "Pattern " + named + " was" : std::to_string(compiled_patterns.size()) +
                                                                   " configured patterns (" + named + ") were";
  return which + " stopped in " + std::string(document) +
         ": the configured patterns went over the matching work one analysis may do, so " +
         (one ? "its further matches there are not reported and, if it is required, it is"
              : "their further matches there are not reported and a required one is") +
         " not reported as missing. Fewer or simpler patterns, or a smaller document, avoid it. This warning is "
         "shown once per configuration.";
}

void ServerState::warn_stopped_patterns(const std::shared_ptr<const Analyzer>& current, const Uri& uri,
                                        const std::vector<std::string>& stopped) {
  // warned_analyzer is weak, so it does not keep a replaced analyzer alive. A new analyzer after a
  // reload compares unequal and can warn again.
  if (stopped.empty() || warned_analyzer.lock() == current) return;
  warned_analyzer = current;
  client.show_message(MESSAGE_TYPE_WARNING, stopped_patterns_message(stopped, document_name(uri)));
}

std::string ServerState::document_name(const Uri& uri) const {
  // Falls back from a workspace-relative path to the full path, and to the raw URI text for URIs
  // that are not files.
  const auto path = file_uri_to_path(uri);
  if (!path) return uri.str();
  if (workspace_root) {
    if (auto relative = relative_to(*path, *workspace_root)) return path_to_display(path_from_utf8(*relative));
  }
  return path_to_display(*path);
}

void ServerState::on_did_change_configuration(const DidChangeConfigurationParams& params) {
  // Settings that are not an object are ignored, but the reload and re-analysis still run.
  if (params.settings.is_object()) apply_client_settings(*this, params.settings, SettingsVariant::Change);
  reload_and_reanalyze();
}

void ServerState::reload_and_reanalyze() {
  // A reload already queued behind this one loads and re-analyses anew: a run of reload
  // triggers loads the configuration once and re-analyses once.
  if (reload_queued()) return;
  if (auto loaded = load_config(); !loaded.ok()) {
    client.log_message(MESSAGE_TYPE_ERROR, "Failed to reload config: " + loaded.error().to_string());
  }
  // Re-analysis runs even when loading fails, after the failure is logged.
  reanalyze_all_documents();
}

namespace {

// The shape shared by the decode_* functions, as a plain function pointer.
template <typename Params>
using Decoder = Result<Params, std::string> (*)(Json&);

template <typename Params, typename Handler>
Dispatcher::NotificationHandler notification(Decoder<Params> decode, Handler handler) {
  // A notification has no reply, so parameters that fail to decode drop the message without a word
  // to the client.
  return [decode, handler](Json& json) {
    auto params = decode(json);
    if (params.ok()) handler(std::move(params.value()));
  };
}

}  // namespace

void register_handlers(Dispatcher& dispatcher, ServerState& state) {
  // The hook is installed before any handler; it decides which queued notifications a later one
  // makes redundant.
  dispatcher.on_replaced_notification(replaces_queued_notification);
  dispatcher.on_request("initialize", [&state](Json& json) -> Result<Json, RpcError> {
    auto params = decode_initialize(json);
    // A request whose parameters do not decode is answered with INVALID_PARAMS, carrying the
    // decoder's text that names the offending member.
    if (!params.ok()) return make_error(rpc_error(error_code::INVALID_PARAMS, std::move(params.error())));
    return state.on_initialize(params.value());
  });
  dispatcher.on_request("shutdown", [&state](Json&) -> Result<Json, RpcError> {
    state.on_shutdown();
    // shutdown answers with a null result once the state has handled it.
    return Json(nullptr);
  });
  dispatcher.on_request("textDocument/codeAction", [&state](Json& json) -> Result<Json, RpcError> {
    auto params = decode_code_action(json);
    if (!params.ok()) return make_error(rpc_error(error_code::INVALID_PARAMS, std::move(params.error())));
    return state.on_code_action(params.value());
  });
  dispatcher.on_notification("initialized", [&state](Json&) { state.on_initialized(); });
  dispatcher.on_notification("textDocument/didOpen", notification<DidOpenParams>(decode_did_open, [&state](DidOpenParams p) {
                               state.on_did_open(std::move(p));
                             }));
  dispatcher.on_notification("textDocument/didChange",
                             notification<DidChangeParams>(decode_did_change, [&state](DidChangeParams p) {
                               state.on_did_change(std::move(p));
                             }));
  // didSave and didClose share one decoder because both carry only the document URI.
  dispatcher.on_notification("textDocument/didSave",
                             notification<TextDocumentParams>(decode_text_document, [&state](TextDocumentParams p) {
                               state.on_did_save(p);
                             }));
  dispatcher.on_notification("textDocument/didClose",
                             notification<TextDocumentParams>(decode_text_document, [&state](TextDocumentParams p) {
                               state.on_did_close(p);
                             }));
  dispatcher.on_notification(
      "workspace/didChangeConfiguration",
      notification<DidChangeConfigurationParams>(decode_did_change_configuration,
                                                 [&state](DidChangeConfigurationParams p) { state.on_did_change_configuration(p); }));
  dispatcher.on_notification(
      "workspace/didChangeWatchedFiles",
      notification<DidChangeWatchedFilesParams>(decode_did_change_watched_files,
                                                [&state](DidChangeWatchedFilesParams p) { state.on_did_change_watched_files(p); }));
}

}  // namespace quillmark::lsp
