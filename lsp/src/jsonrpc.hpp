// JSON-RPC 2.0 dispatch and the protocol lifecycle: envelope checks, the method table, the
// lifecycle answers, cancellation of queued requests, and the client handle through which
// handlers send notifications.
//
// Every handler runs on the calling thread, one at a time, in arrival order. Before each message
// the dispatcher takes in everything the transport has already read, so a $/cancelRequest that
// arrived behind a queued request is seen before that request would start; such a request is
// answered "Canceled" instead of running, unless the lifecycle refuses it anyway (before
// initialize, after shutdown), in which case it gets the lifecycle's answer. A request that has
// already been answered cannot be cancelled any more, and a cancellation for it is ignored.
//
// Long work of a handler runs on a background worker (run_in_background) while the calling
// thread goes on taking in messages, so the queue stays current: handlers look ahead in it
// (any_queued_notification) to leave out work that a queued message makes useless, and a
// notification that the next one replaces leaves the queue at once. Once `exit`
// or the end of input is queued, the loop is ending: background work is left unfinished and no
// more is started, while every request ahead of the end is still answered, in order.
// Thread safety: single-threaded; all calls come from the thread that runs `run`.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "background_worker.hpp"
#include "protocol.hpp"
#include "transport.hpp"

namespace quillmark::lsp {

namespace error_code {
inline constexpr int PARSE_ERROR = -32700;
inline constexpr int INVALID_REQUEST = -32600;
inline constexpr int METHOD_NOT_FOUND = -32601;
inline constexpr int INVALID_PARAMS = -32602;
inline constexpr int INTERNAL_ERROR = -32603;
inline constexpr int SERVER_NOT_INITIALIZED = -32002;
inline constexpr int REQUEST_CANCELLED = -32800;
}  // namespace error_code

struct RpcError {
  int code = error_code::INTERNAL_ERROR;
  std::string message;
  std::optional<std::string> data;
};

// Every standard method of the protocol version in use, in order of registration.
extern const std::vector<std::string_view> STANDARD_METHODS;

enum class LifecycleState { Uninitialized, Initialized, ShutDown, Exited };

// What handlers use of the loop that runs them: the outgoing messages, a look at the messages
// queued behind the running one, and long work. Neither send reports an error to the caller.
// The defaults of the last two suit a caller without a queue: nothing is queued, and work runs
// at once on the calling thread.
class Client {
 public:
  virtual ~Client() = default;
  // window/logMessage, in every lifecycle state.
  virtual void log_message(int type, std::string_view message) = 0;
  // window/showMessage, in every lifecycle state: for what the user must see.
  virtual void show_message(int type, std::string_view message) = 0;
  // A textDocument/publishDiagnostics notification as written out (publish_diagnostics_message,
  // diagnostics_message); dropped unless initialized or shut down.
  virtual void publish_diagnostics(std::string message) = 0;

  // Whether `test` holds for a queued notification that will run after the running handler:
  // each is offered in order (its method and its parameters, which `test` must leave as they
  // are) until `test` holds. The walk ends where later notifications might not run: at
  // `shutdown`, `exit` and the end of input, and outside the initialized state.
  using QueuedTest = std::function<bool(std::string_view method, Json& params)>;
  virtual bool any_queued_notification(const QueuedTest& /*test*/) { return false; }

  // Runs `work`, which must own everything it touches; true once it has run. False when the
  // loop is ending: the work was not started, or was left unfinished (it may still be running).
  virtual bool run_in_background(std::function<void()> work) {
    work();
    return true;
  }
};

inline constexpr int MESSAGE_TYPE_ERROR = 1;
inline constexpr int MESSAGE_TYPE_WARNING = 2;
inline constexpr int MESSAGE_TYPE_INFO = 3;

class Dispatcher final : public Client {
 public:
  // A request handler decodes its parameters itself and answers a result or an error
  // (Invalid params when they do not decode); an exception out of it is answered Internal
  // error. A notification handler ignores parameters that do not decode; an exception out of
  // it (a failed background job's included) is logged as an Error line naming the method and
  // the document's URI, and the loop goes on.
  using RequestHandler = std::function<Result<Json, RpcError>(Json& params)>;
  using NotificationHandler = std::function<void(Json& params)>;

  explicit Dispatcher(Transport& transport);

  void on_request(std::string method, RequestHandler handler);
  void on_notification(std::string method, NotificationHandler handler);
  // Whether a notification as it is queued replaces the notification queued right before it:
  // running the earlier one would change nothing that the later one does not change again, so
  // it is dropped from the queue unrun. (A run of whole-text changes of a document is then held
  // as one message, however long the handler ahead of them takes.)
  using ReplacesTest = std::function<bool(std::string_view earlier_method, Json& earlier,
                                          std::string_view later_method, Json& later)>;
  void on_replaced_notification(ReplacesTest test) { replaces_ = std::move(test); }

  // Serves until `exit` or the end of input.
  void run();

  LifecycleState state() const { return state_; }
  // Whether background work is still running (work left unfinished when the loop ended).
  bool background_busy() const { return worker_.busy(); }

  void log_message(int type, std::string_view message) override;
  void show_message(int type, std::string_view message) override;
  void publish_diagnostics(std::string message) override;
  bool any_queued_notification(const QueuedTest& test) override;
  bool run_in_background(std::function<void()> work) override;

 private:
  struct Pending {
    // Answer: a prepared error answer; Ignore: a client response, which matches nothing.
    enum class Kind { Request, Notification, Answer, Ignore, End };
    Kind kind = Kind::End;
    Json id;  // requests and answers
    std::string method;
    Json params;
    bool cancelled = false;
    RpcError error;  // Kind::Answer
  };
  static Pending pending_of(Pending::Kind kind) {
    Pending pending;
    pending.kind = kind;
    return pending;
  }

  // Queues one event of the transport, and everything it already has.
  void take(Incoming incoming);
  void take_available();
  void absorb(Incoming incoming);
  Pending classify(std::string_view body);
  void cancel(const Json& params);
  // False once the loop must stop.
  bool handle(Pending& message);
  void handle_request(Pending& message);
  void handle_notification(Pending& message);

  void send_result(const Json& id, Json result);
  void send_error(const Json& id, const RpcError& error);
  void send_notification(std::string_view method, Json params);

  Transport& transport_;
  LifecycleState state_ = LifecycleState::Uninitialized;
  std::map<std::string, RequestHandler, std::less<>> requests_;
  std::map<std::string, NotificationHandler, std::less<>> notifications_;
  ReplacesTest replaces_;
  std::deque<Pending> pending_;
  bool input_ended_ = false;
  // `exit` or the end of input is queued: the loop stops there.
  bool ending_ = false;
  // Last, so that it is joined before anything its jobs report to goes away.
  BackgroundWorker worker_;
};

// The JSON-RPC error object for one of the standard codes, with its standard message.
RpcError rpc_error(int code, std::optional<std::string> data = std::nullopt);

}  // namespace quillmark::lsp
