/*
 * Turns each message from the transport into a queued Pending entry and answers the entries one at
 * a time, in queue order. absorb repairs unpaired surrogate escapes, and classify checks the
 * envelope and turns each body into a request, a notification, a prepared error answer or an
 * ignored client response; a $/cancelRequest only marks a queued request. run pops the front entry
 * after take_available has drained what the transport already holds, and handle applies the
 * lifecycle kept in state_ before calling the registered handler. input_ended_ stops further
 * reads, while ending_, set once exit or the end of input is absorbed, also stops
 * run_in_background from waiting.
 */
#include "jsonrpc.hpp"

#include <algorithm>
#include <exception>

namespace quillmark::lsp {

// The only names on_request and on_notification accept: require_standard searches this list
// linearly once per registration and passes any other name to fatal.
const std::vector<std::string_view> STANDARD_METHODS = {
    "initialize",
    "initialized",
    "shutdown",
    "textDocument/didOpen",
    "textDocument/didChange",
    "textDocument/willSave",
    "textDocument/willSaveWaitUntil",
    "textDocument/didSave",
    "textDocument/didClose",
    "textDocument/declaration",
    "textDocument/definition",
    "textDocument/typeDefinition",
    "textDocument/implementation",
    "textDocument/references",
    "textDocument/prepareCallHierarchy",
    "callHierarchy/incomingCalls",
    "callHierarchy/outgoingCalls",
    "textDocument/prepareTypeHierarchy",
    "typeHierarchy/supertypes",
    "typeHierarchy/subtypes",
    "textDocument/documentHighlight",
    "textDocument/documentLink",
    "documentLink/resolve",
    "textDocument/hover",
    "textDocument/codeLens",
    "codeLens/resolve",
    "textDocument/foldingRange",
    "textDocument/selectionRange",
    "textDocument/documentSymbol",
    "textDocument/semanticTokens/full",
    "textDocument/semanticTokens/full/delta",
    "textDocument/semanticTokens/range",
    "textDocument/inlineValue",
    "textDocument/inlayHint",
    "inlayHint/resolve",
    "textDocument/moniker",
    "textDocument/completion",
    "completionItem/resolve",
    "textDocument/diagnostic",
    "workspace/diagnostic",
    "textDocument/signatureHelp",
    "textDocument/codeAction",
    "codeAction/resolve",
    "textDocument/documentColor",
    "textDocument/colorPresentation",
    "textDocument/formatting",
    "textDocument/rangeFormatting",
    "textDocument/onTypeFormatting",
    "textDocument/rename",
    "textDocument/prepareRename",
    "textDocument/linkedEditingRange",
    "workspace/symbol",
    "workspaceSymbol/resolve",
    "workspace/didChangeConfiguration",
    "workspace/didChangeWorkspaceFolders",
    "workspace/willCreateFiles",
    "workspace/didCreateFiles",
    "workspace/willRenameFiles",
    "workspace/didRenameFiles",
    "workspace/willDeleteFiles",
    "workspace/didDeleteFiles",
    "workspace/didChangeWatchedFiles",
    "workspace/executeCommand",
    "$/cancelRequest",
    "exit",
};

namespace {

// Nesting of JSON arrays and objects allowed in a message; deeper input is refused before it is
// parsed, so no recursive walk over a value (dumping, destruction) can exhaust the stack.
constexpr int MAX_NESTING = 128;

// Tracks bracket depth outside strings only, so brackets inside string values never count. Closers
// decrement without a floor, so stray closers just lower the depth and the parser rejects the body
// afterwards. Example: with limit 128, the 129th unclosed [ or { returns true at once, without
// reading further.
bool nesting_exceeds(std::string_view body, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so an escaped quote or a doubled backslash inside a string
        // does not toggle in_string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// The UTF-16 unit of the four hexadecimal digits at body[at], or -1 when they are not four.
long hex_unit(std::string_view body, std::size_t at) {
  // Callers keep at no greater than body.size() (i + 2 after a check that i + 1 < size, i + 8
  // after i + 12 <= size), so the unsigned subtraction cannot wrap.
  if (body.size() - at < 4) return -1;
  long unit = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const char c = body[k];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      digit = (c | 0x20) - 'a' + 10;
    } else {
      return -1;
    }
    // Example: "D800" gives ((13 * 16 + 8) * 16 + 0) * 16 + 0 = 0xD800, the lowest high surrogate.
    unit = unit * 16 + digit;
  }
  // The -1 failure value lies in neither surrogate range, so a malformed escape is never treated
  // as a surrogate.
  return unit;
}

bool is_high_surrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Editors built on JavaScript strings can send text with an unpaired surrogate, escaped as
// \uD800, which the JSON reader refuses. Each unpaired surrogate escape becomes \uFFFD in place:
// the same six bytes, and like the surrogate one UTF-16 unit, so no position in the text moves.
// A backslash outside a string makes the message unreadable anyway, so every backslash is taken
// as the start of an escape without tracking strings.
void replace_unpaired_surrogate_escapes(std::string& body) {
  // The loop needs a byte after the backslash; a trailing backslash ends it.
  std::size_t i = body.find('\\');
  while (i != std::string::npos && i + 1 < body.size()) {
    if (body[i + 1] != 'u') {
      i = body.find('\\', i + 2);
      continue;
    }
    const long unit = hex_unit(body, i + 2);
    const bool paired = is_high_surrogate(unit) && i + 12 <= body.size() && body[i + 6] == '\\' &&
                        body[i + 7] == 'u' && is_low_surrogate(hex_unit(body, i + 8));
    if (paired) {
      // Both escapes of the pair are skipped together, so the low surrogate is not seen again as a
      // lone one.
      i = body.find('\\', i + 12);
      continue;
    }
    if (is_high_surrogate(unit) || is_low_surrogate(unit)) body.replace(i + 2, 4, "FFFD");
    i = body.find('\\', i + 2);
  }
}

// Any other id type (a fraction, object, array or boolean) makes classify answer Invalid request
// with a null id, since the bad id cannot be echoed.
bool is_valid_id(const Json& id) { return id.is_string() || id.is_number_integer() || id.is_null(); }

// The URI of the document a notification is about (its textDocument.uri as sent), if it names one.
std::optional<std::string> document_uri(const Json& params) {
  // Used only to name the document in a logged failure; any shape other than an object with a
  // string textDocument.uri gives no URI, and the log line leaves it out.
  if (!params.is_object()) return std::nullopt;
  const auto document = params.find("textDocument");
  if (document == params.end() || !document->is_object()) return std::nullopt;
  const auto uri = document->find("uri");
  if (uri == document->end() || !uri->is_string()) return std::nullopt;
  return uri->get<std::string>();
}

void require_standard(std::string_view method) {
  if (std::find(STANDARD_METHODS.begin(), STANDARD_METHODS.end(), method) == STANDARD_METHODS.end()) {
    fatal("handler registered for a method outside the method table");
  }
}

}  // namespace

// Any code outside the listed ones, INTERNAL_ERROR included, gets "Internal error"; data is
// carried unchanged into the error object's data member.
RpcError rpc_error(int code, std::optional<std::string> data) {
  std::string message;
  switch (code) {
    case error_code::PARSE_ERROR: message = "Parse error"; break;
    case error_code::INVALID_REQUEST: message = "Invalid request"; break;
    case error_code::METHOD_NOT_FOUND: message = "Method not found"; break;
    case error_code::INVALID_PARAMS: message = "Invalid params"; break;
    case error_code::SERVER_NOT_INITIALIZED: message = "Server not initialized"; break;
    case error_code::REQUEST_CANCELLED: message = "Canceled"; break;
    default: message = "Internal error"; break;
  }
  return {code, std::move(message), std::move(data)};
}

// The worker holds a callback that calls transport.wake(); run_in_background waits in
// receive_or_wake, so a wake lets that loop check worker_.busy() again without new input.
Dispatcher::Dispatcher(Transport& transport)
    : transport_(transport), worker_([&transport] { transport.wake(); }) {}

// A second registration for the same method replaces the first handler.
void Dispatcher::on_request(std::string method, RequestHandler handler) {
  require_standard(method);
  requests_[std::move(method)] = std::move(handler);
}

void Dispatcher::on_notification(std::string method, NotificationHandler handler) {
  require_standard(method);
  notifications_[std::move(method)] = std::move(handler);
}

void Dispatcher::run() {
  while (true) {
    // receive blocks only when the queue is empty; once the input has ended, an empty queue ends
    // the loop instead of another read.
    if (pending_.empty()) {
      if (input_ended_) return;
      take(transport_.receive());
    }
    // Take in whatever has arrived meanwhile, so cancellations are seen before their request.
    take_available();
    if (pending_.empty()) continue;  // only cancellations arrived
    Pending message = std::move(pending_.front());
    pending_.pop_front();
    // The message leaves the queue before it runs, so the look-ahead and the intake during
    // run_in_background only see the entries behind it.
    if (!handle(message)) return;
  }
}

void Dispatcher::take(Incoming incoming) {
  // Both flags are set before absorb queues the End entry: reads stop at once, and any
  // run_in_background in progress stops waiting.
  if (incoming.kind == Incoming::Kind::End) {
    input_ended_ = true;
    ending_ = true;
  }
  absorb(std::move(incoming));
}

void Dispatcher::take_available() {
  // try_receive does not block, so this drains only what the transport has already read, and stops
  // after an End.
  while (!input_ended_) {
    auto more = transport_.try_receive();
    if (!more) break;
    take(std::move(*more));
  }
}

bool Dispatcher::any_queued_notification(const QueuedTest& test) {
  if (state_ != LifecycleState::Initialized) return false;
  // Draws in what has arrived first, so the look-ahead judges the newest queue. Requests and
  // prepared answers are passed over; only notifications are offered to the test.
  take_available();
  for (Pending& message : pending_) {
    if (message.kind == Pending::Kind::End) return false;
    if (message.kind == Pending::Kind::Request && message.method == "shutdown") return false;
    if (message.kind != Pending::Kind::Notification) continue;
    if (message.method == "exit") return false;
    if (test(message.method, message.params)) return true;
  }
  return false;
}

// Keeps absorbing input while the work runs, so cancellations, replacements and an exit are taken
// in meanwhile. Returns false without starting when ending_ is already set, and false with the
// worker possibly still busy once an exit or end is absorbed. A failure captured by the worker is
// rethrown on this thread, where the surrounding handle_request or handle_notification catches it.
bool Dispatcher::run_in_background(std::function<void()> work) {
  if (ending_) return false;
  worker_.start(std::move(work));
  while (worker_.busy()) {
    if (auto incoming = transport_.receive_or_wake()) take(std::move(*incoming));
    if (ending_) return false;
  }
  if (auto failure = worker_.take_failure()) std::rethrow_exception(failure);
  return true;
}

void Dispatcher::absorb(Incoming incoming) {
  switch (incoming.kind) {
    case Incoming::Kind::End:
      pending_.push_back(pending_of(Pending::Kind::End));
      return;
    case Incoming::Kind::FramingError: {
      Pending answer = pending_of(Pending::Kind::Answer);
      // A framing error has no readable id, so the answer carries null, and the transport's body
      // text becomes the error's data.
      answer.id = nullptr;
      answer.error = rpc_error(error_code::PARSE_ERROR, std::move(incoming.body));
      pending_.push_back(std::move(answer));
      return;
    }
    case Incoming::Kind::Message:
      break;
  }
  // Runs on the raw bytes before parsing; each replacement keeps the escape's length, so nothing
  // else in the body shifts.
  replace_unpaired_surrogate_escapes(incoming.body);
  Pending message = classify(incoming.body);
  // A cancellation is never queued: it marks a request already queued ahead of it, or does
  // nothing.
  if (message.kind == Pending::Kind::Notification && message.method == "$/cancelRequest") {
    cancel(message.params);
    return;
  }
  if (message.kind == Pending::Kind::Notification) {
    // Set when exit is queued, not when it runs, so background work started by an earlier handler
    // stops being waited for.
    if (message.method == "exit") ending_ = true;
    // Only the entry directly behind is compared, and only when it is a notification; a request
    // queued between two changes keeps both. Example: three whole-text changes of one document
    // arriving while a handler runs leave only the third queued, each replacing the one before.
    const bool replaces = replaces_ && !pending_.empty() && pending_.back().kind == Pending::Kind::Notification &&
                          replaces_(pending_.back().method, pending_.back().params, message.method, message.params);
    if (replaces) pending_.pop_back();
  }
  pending_.push_back(std::move(message));
}

Dispatcher::Pending Dispatcher::classify(std::string_view body) {
  auto error_answer = [](Json id, int code, std::string detail = {}) {
    Pending answer = pending_of(Pending::Kind::Answer);
    answer.id = std::move(id);
    answer.error = rpc_error(code, detail.empty() ? std::nullopt : std::optional<std::string>(std::move(detail)));
    return answer;
  };
  // Checked before parsing, with MAX_NESTING as the limit, so the parser never builds a too-deep
  // value.
  if (nesting_exceeds(body, MAX_NESTING)) return error_answer(nullptr, error_code::PARSE_ERROR, "nesting too deep");
  // With exceptions off, malformed JSON gives a discarded value rather than throwing.
  Json envelope = Json::parse(body, nullptr, false);
  if (envelope.is_discarded()) return error_answer(nullptr, error_code::PARSE_ERROR);
  if (!envelope.is_object()) return error_answer(nullptr, error_code::INVALID_REQUEST);

  auto id_it = envelope.find("id");
  const bool has_id = id_it != envelope.end();
  if (has_id && !is_valid_id(*id_it)) return error_answer(nullptr, error_code::INVALID_REQUEST);
  // An id that is present but null still makes the message a request, answered with id null; only
  // a missing id makes a notification.
  Json id = has_id ? *id_it : Json(nullptr);

  auto version = envelope.find("jsonrpc");
  // Comparing the JSON value with "2.0" is false for any non-string version too, so a numeric 2.0
  // is refused.
  if (version == envelope.end() || *version != "2.0") {
    return error_answer(std::move(id), error_code::INVALID_REQUEST, "jsonrpc must be \"2.0\"");
  }
  auto method = envelope.find("method");
  if (method == envelope.end()) {
    // A response from the client: the server sends no requests, so there is nothing to match.
    if (has_id && (envelope.contains("result") || envelope.contains("error"))) return pending_of(Pending::Kind::Ignore);
    return error_answer(std::move(id), error_code::INVALID_REQUEST, "method is missing");
  }
  if (!method->is_string()) return error_answer(std::move(id), error_code::INVALID_REQUEST, "method must be a string");

  Pending message = pending_of(has_id ? Pending::Kind::Request : Pending::Kind::Notification);
  message.id = std::move(id);
  message.method = method->get<std::string>();
  // params stays null when absent, so handlers and the peek functions must accept a null value.
  if (auto params = envelope.find("params"); params != envelope.end()) message.params = std::move(*params);
  return message;
}

// Marks the first uncancelled request in the queue whose id is equal as JSON, so the string "1"
// does not match the number 1. A request already popped is not in the queue, so its cancellation
// has no effect.
void Dispatcher::cancel(const Json& params) {
  if (!params.is_object()) return;
  auto id = params.find("id");
  if (id == params.end() || !(id->is_string() || id->is_number_integer())) return;
  for (auto& message : pending_) {
    if (message.kind == Pending::Kind::Request && !message.cancelled && message.id == *id) {
      message.cancelled = true;
      return;
    }
  }
}

bool Dispatcher::handle(Pending& message) {
  switch (message.kind) {
    // End and exit return false, which makes run return; entries behind them stay unhandled.
    case Pending::Kind::End:
      return false;
    case Pending::Kind::Answer:
      send_error(message.id, message.error);
      return true;
    case Pending::Kind::Ignore:
      return true;
    case Pending::Kind::Request:
      handle_request(message);
      return true;
    case Pending::Kind::Notification:
      if (message.method == "exit") {
        // exit sets Exited in any state, whether or not shutdown came first.
        state_ = LifecycleState::Exited;
        return false;
      }
      handle_notification(message);
      return true;
  }
  return true;
}

// Lifecycle answers: before initialize only initialize runs and the rest get Server not
// initialized; after shutdown everything gets Invalid request, and a second initialize once
// initialized gets Invalid request too.
void Dispatcher::handle_request(Pending& message) {
  const bool is_initialize = message.method == "initialize";
  if (state_ == LifecycleState::Uninitialized && !is_initialize) {
    send_error(message.id, rpc_error(error_code::SERVER_NOT_INITIALIZED));
    return;
  }
  if (state_ == LifecycleState::ShutDown || (state_ == LifecycleState::Initialized && is_initialize)) {
    send_error(message.id, rpc_error(error_code::INVALID_REQUEST));
    return;
  }
  // The lifecycle answers above take precedence: only a request that would run can be cancelled,
  // and a cancelled one runs nothing (a cancelled shutdown leaves the state as it is).
  if (message.cancelled) {
    send_error(message.id, rpc_error(error_code::REQUEST_CANCELLED));
    return;
  }
  // Set before the lookup, so a shutdown with no registered handler still moves the state and is
  // then answered Method not found.
  if (message.method == "shutdown") state_ = LifecycleState::ShutDown;

  auto handler = requests_.find(message.method);
  if (handler == requests_.end()) {
    send_error(message.id, rpc_error(error_code::METHOD_NOT_FOUND));
    return;
  }
  std::optional<Result<Json, RpcError>> outcome;
  try {
    // The handler gets the params by reference and may move parts of them away; an exception
    // becomes Internal error carrying its what() text.
    outcome.emplace(handler->second(message.params));
  } catch (const std::exception& e) {
    outcome.emplace(make_error(rpc_error(error_code::INTERNAL_ERROR, e.what())));
  }
  if (outcome->ok()) {
    // Only a successful initialize moves the state; a failed one leaves it Uninitialized, so a
    // further initialize is still accepted.
    if (is_initialize) state_ = LifecycleState::Initialized;
    send_result(message.id, std::move(outcome->value()));
  } else {
    send_error(message.id, outcome->error());
  }
}

void Dispatcher::handle_notification(Pending& message) {
  // Outside Initialized every notification is dropped silently, before initialize and after
  // shutdown alike.
  if (state_ != LifecycleState::Initialized) return;
  auto handler = notifications_.find(message.method);
  if (handler == notifications_.end()) return;
  // Taken first: the handler may move the parameters away.
  const auto uri = document_uri(message.params);
  try {
    handler->second(message.params);
  } catch (const std::exception& e) {
    // A notification has no answer to carry the failure (a background job's included, which
    // run_in_background hands back here): it is logged, and the server goes on.
    std::string line = "Failed to handle " + message.method;
    if (uri) line += " for " + *uri;
    log_message(MESSAGE_TYPE_ERROR, line + ": " + e.what());
  }
}

void Dispatcher::send_result(const Json& id, Json result) {
  // dump_json writes the whole message in one string, so each send hands the transport one
  // complete message.
  transport_.send(dump_json({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}));
}

void Dispatcher::send_error(const Json& id, const RpcError& error) {
  Json object = {{"code", error.code}, {"message", error.message}};
  // The data member is left out entirely when there is none, rather than sent as null.
  if (error.data) object["data"] = *error.data;
  transport_.send(dump_json({{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(object)}}));
}

void Dispatcher::send_notification(std::string_view method, Json params) {
  transport_.send(dump_json({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}));
}

void Dispatcher::log_message(int type, std::string_view message) {
  // No lifecycle check, so log lines go out in every state, even before initialize.
  send_notification("window/logMessage", message_params(type, message));
}

void Dispatcher::show_message(int type, std::string_view message) {
  send_notification("window/showMessage", message_params(type, message));
}

void Dispatcher::publish_diagnostics(std::string message) {
  // Allowed after shutdown as well; the message is already serialized and is sent unchanged.
  if (state_ != LifecycleState::Initialized && state_ != LifecycleState::ShutDown) return;
  transport_.send(message);
}

}  // namespace quillmark::lsp
