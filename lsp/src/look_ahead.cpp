// Look-ahead over the queued notifications: which of them publish diagnostics for a document
// anew, which reload the configuration, and which replace the one queued before them. The tests read the server state as it is now; a
// notification ahead that would change what they read (a reload trigger, the only one that
// changes the configuration path) ends the walk first, with its own answer.
#include "server.hpp"

namespace quillmark::lsp {

namespace {

// Whether a queued notification reloads the configuration when it runs.
bool reloads(const ServerState& state, std::string_view method, Json& params) {
  if (method == "workspace/didChangeConfiguration") return peek_did_change_configuration(params);
  if (method == "workspace/didChangeWatchedFiles") {
    const auto uris = peek_watched_files(params);
    return uris && state.names_config_file(*uris);
  }
  if (method == "textDocument/didSave") {
    const auto document = peek_document(method, params);
    return document && state.is_config_file(document->uri);
  }
  return false;
}

}  // namespace

bool ServerState::publication_queued(const Uri& uri) {
  return client.any_queued_notification([&](std::string_view method, Json& params) {
    // A save of the document that is not a reload analyses it alone; a reload analyses every
    // stored document, this one among them (a close of it would come first).
    const auto document = peek_document(method, params);
    return (document && document->uri == uri) || reloads(*this, method, params);
  });
}

bool ServerState::reload_queued() {
  return client.any_queued_notification(
      [&](std::string_view method, Json& params) { return reloads(*this, method, params); });
}

bool replaces_queued_notification(std::string_view earlier_method, Json& earlier, std::string_view later_method,
                                  Json& later) {
  // The earlier one stores a text (or none) and publishes nothing, since the later one is
  // queued right behind it; the later one stores its own text over it.
  const bool earlier_stores = earlier_method == "textDocument/didOpen" || earlier_method == "textDocument/didChange";
  if (!earlier_stores) return false;
  const auto replacing = peek_document(later_method, later);
  if (!replacing || !replacing->sets_text) return false;
  const auto replaced = peek_document(earlier_method, earlier);
  return replaced && replaced->uri == replacing->uri;
}

}  // namespace quillmark::lsp
