/*
 * Drives the JSON-RPC dispatcher through an in-memory transport: messages are queued with push,
 * run handles them, and every answer or notification the dispatcher writes lands in
 * transport.output in order. The cases cover protocol errors for malformed input, the lifecycle
 * answers before initialize and after shutdown, requests of the standard method table that have no
 * handler, cancellation of requests still queued, and when diagnostics may be published. Handlers
 * append their names to Harness::ran, so a test can tell an answer the dispatcher made on its own
 * from one a handler produced.
 */
#include <gtest/gtest.h>

#include <set>

#include "jsonrpc.hpp"
#include "memory_transport.hpp"

namespace quillmark::lsp {
namespace {

using testing::MemoryTransport;

// Params default to an empty object; the id may be any JSON value, so tests can send strings, null
// and ids the dispatcher must reject.
Json request(Json id, std::string method, Json params = Json::object()) {
  return {{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"method", std::move(method)}, {"params", std::move(params)}};
}
Json notification(std::string method, Json params = Json::object()) {
  return {{"jsonrpc", "2.0"}, {"method", std::move(method)}, {"params", std::move(params)}};
}
// The first message of most cases; a successful answer to it moves the dispatcher to the
// initialized state.
const Json INITIALIZE = request(1, "initialize", {{"capabilities", Json::object()}});

// A dispatcher with stand-in handlers: initialize fails on {"fail": true}, codeAction answers
// its params, didOpen records that it ran and publishes, initialized logs.
struct Harness {
  // Declared before dispatcher: members are built in declaration order, and the dispatcher is
  // handed the transport at construction.
  MemoryTransport transport;
  Dispatcher dispatcher{transport};
  std::vector<std::string> ran;

  Harness() {
    // The {"fail": true} case lets a test see that an error from initialize leaves the lifecycle
    // where it was.
    dispatcher.on_request("initialize", [this](Json& params) -> Result<Json, RpcError> {
      ran.push_back("initialize");
      if (params.value("fail", false)) return make_error(rpc_error(error_code::INVALID_PARAMS, "bad"));
      return Json{{"capabilities", Json::object()}};
    });
    dispatcher.on_request("shutdown", [this](Json&) -> Result<Json, RpcError> {
      ran.push_back("shutdown");
      return Json(nullptr);
    });
    dispatcher.on_request("textDocument/codeAction", [this](Json& params) -> Result<Json, RpcError> {
      ran.push_back("codeAction");
      return params;
    });
    dispatcher.on_notification("textDocument/didOpen", [this](Json&) {
      ran.push_back("didOpen");
      // Publishes with version 1, which DiagnosticsArePublishedOnlyWhileInitializedOrShutDown
      // reads back.
      dispatcher.publish_diagnostics(publish_diagnostics_message(*Uri::parse("file:///a.md"), {}, 1));
    });
    dispatcher.on_notification("initialized", [this](Json&) { dispatcher.log_message(MESSAGE_TYPE_INFO, "hi"); });
  }

  // Queues every message, then drains the queue in one run; returns a copy of all output, answers
  // and server notifications alike.
  std::vector<Json> run(const std::vector<Json>& messages) {
    for (const auto& m : messages) transport.push(m);
    dispatcher.run();
    return transport.output;
  }
};

int error_code_of(const Json& answer) { return answer.at("error").at("code").get<int>(); }

TEST(Dispatcher, MalformedMessagesGetProtocolErrors) {
  struct Case {
    const char* body;
    int code;
    Json id;
  };
  // The id is echoed when the body is an object whose id is an integer or a string, even when
  // other members are wrong; an unreadable body, a non-object, or an object or fractional id gets
  // a null id. The second body is a JSON string holding a byte that is not UTF-8.
  const Case cases[] = {
      {"{not json", error_code::PARSE_ERROR, nullptr},
      {"\"\xFF\"", error_code::PARSE_ERROR, nullptr},
      {"[1,2]", error_code::INVALID_REQUEST, nullptr},
      {"42", error_code::INVALID_REQUEST, nullptr},
      {R"({"id":7,"method":"shutdown"})", error_code::INVALID_REQUEST, 7},  // no jsonrpc member
      {R"({"jsonrpc":"1.0","id":7,"method":"shutdown"})", error_code::INVALID_REQUEST, 7},
      {R"({"jsonrpc":"2.0","id":7})", error_code::INVALID_REQUEST, 7},
      {R"({"jsonrpc":"2.0","id":7,"method":3})", error_code::INVALID_REQUEST, 7},
      {R"({"jsonrpc":"2.0","id":{"x":1},"method":"shutdown"})", error_code::INVALID_REQUEST, nullptr},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"shutdown"})", error_code::INVALID_REQUEST, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Harness h;
    h.transport.push(std::string(c.body));
    h.dispatcher.run();
    ASSERT_EQ(h.transport.output.size(), 1u);
    EXPECT_EQ(error_code_of(h.transport.output[0]), c.code);
    EXPECT_EQ(h.transport.output[0].at("id"), c.id);
  }
}

// 200000 open brackets: the depth must end in a parse error rather than in recursion as deep as
// the nesting.
TEST(Dispatcher, DeeplyNestedJsonIsRefusedWithoutRecursion) {
  Harness h;
  h.transport.push(std::string(200000, '[') + std::string(200000, ']'));
  h.dispatcher.run();
  ASSERT_EQ(h.transport.output.size(), 1u);
  EXPECT_EQ(error_code_of(h.transport.output[0]), error_code::PARSE_ERROR);
}

TEST(Dispatcher, UnpairedSurrogateEscapesReadAsReplacementCharacters) {
  // The codeAction stand-in answers its params, so the answer shows the strings as they were read.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* escaped;  // the JSON text of a string member, without its quotes
    std::string read;
  };
  const Case cases[] = {
      {R"(We leverage \ud800 synergy.)", "We leverage " + fffd + " synergy."},
      {R"(\udc00)", fffd},
      {R"(end \uDBFF)", "end " + fffd},
      {R"(\ud800\ud800)", fffd + fffd},
      {R"(\udc00\ud83d\ude00)", fffd + "\xF0\x9F\x98\x80"},  // a low unit, then a proper pair
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {R"(\ud800\u0041\n)", fffd + "A\n"},
      {R"(\\ud800)", "\\ud800"},  // an escaped backslash, not an escape
      {R"(\ud800\)", ""},         // not JSON either way
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escaped);
    Harness h;
    h.transport.push(INITIALIZE);
    const std::string body = R"({"jsonrpc":"2.0","id":2,"method":"textDocument/codeAction","params":{"s":")" +
                             std::string(c.escaped) + R"(","k\udfff":1}})";
    h.transport.push(body);
    h.dispatcher.run();
    // One answer to initialize, one to codeAction.
    ASSERT_EQ(h.transport.output.size(), 2u);
    const Json& answer = h.transport.output[1];
    if (c.read.empty()) {
      EXPECT_EQ(error_code_of(answer), error_code::PARSE_ERROR);
      continue;
    }
    EXPECT_EQ(answer.at("result").at("s"), c.read);
    EXPECT_EQ(answer.at("result").at("k" + fffd), 1);  // member names too
  }
}

// A framing error gets a parse-error answer and the dispatcher goes on reading: the initialize
// queued after it is still answered.
TEST(Dispatcher, FramingErrorsAreAnsweredAsParseErrors) {
  Harness h;
  h.transport.push_framing_error("missing Content-Length header");
  h.transport.push(INITIALIZE);
  h.dispatcher.run();
  ASSERT_EQ(h.transport.output.size(), 2u);
  EXPECT_EQ(error_code_of(h.transport.output[0]), error_code::PARSE_ERROR);
  EXPECT_TRUE(h.transport.output[1].contains("result"));
}

TEST(Dispatcher, LifecycleAnswers) {
  Harness h;
  // In order: both requests before initialize get SERVER_NOT_INITIALIZED and the didOpen is
  // dropped; initialize succeeds; the second initialize is INVALID_REQUEST; hover and custom/thing
  // get METHOD_NOT_FOUND with their ids; custom/note has no answer; initialized produces a log
  // message; shutdown 5 answers null; afterwards codeAction and shutdown 7 are INVALID_REQUEST and
  // didOpen is dropped, giving 10 outputs.
  const auto out = h.run({
      request(1, "textDocument/codeAction"),               // before initialize
      notification("textDocument/didOpen"),                 // dropped
      request(2, "shutdown"),                               // before initialize
      INITIALIZE,                                           //
      request(3, "initialize", {{"capabilities", Json::object()}}),  // a second one
      request(4, "textDocument/hover"),                     // in the table, not implemented
      request("x", "custom/thing"),                         // not in the table
      notification("custom/note"),                          // ignored
      notification("initialized"),                          // logs
      request(5, "shutdown"),                               //
      request(6, "textDocument/codeAction"),                // after shutdown
      notification("textDocument/didOpen"),                 // dropped after shutdown
      request(7, "shutdown"),                               // a second one
  });
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(error_code_of(out[0]), error_code::SERVER_NOT_INITIALIZED);
  EXPECT_EQ(out[0]["error"]["message"], "Server not initialized");
  EXPECT_EQ(error_code_of(out[1]), error_code::SERVER_NOT_INITIALIZED);
  EXPECT_EQ(out[2]["id"], 1);
  EXPECT_TRUE(out[2].contains("result"));
  EXPECT_EQ(error_code_of(out[3]), error_code::INVALID_REQUEST);
  EXPECT_EQ(error_code_of(out[4]), error_code::METHOD_NOT_FOUND);
  EXPECT_EQ(out[4]["error"]["message"], "Method not found");
  EXPECT_EQ(error_code_of(out[5]), error_code::METHOD_NOT_FOUND);
  EXPECT_EQ(out[5]["id"], "x");
  EXPECT_EQ(out[6]["method"], "window/logMessage");
  EXPECT_EQ(out[7]["id"], 5);
  EXPECT_EQ(out[7]["result"], nullptr);
  EXPECT_EQ(error_code_of(out[8]), error_code::INVALID_REQUEST);
  EXPECT_EQ(error_code_of(out[9]), error_code::INVALID_REQUEST);
  // Neither the second initialize nor the second shutdown reached its handler: the dispatcher
  // answered both itself.
  EXPECT_EQ(h.ran, (std::vector<std::string>{"initialize", "shutdown"}));
  EXPECT_EQ(h.dispatcher.state(), LifecycleState::ShutDown);
}

TEST(Dispatcher, MethodTableMethodsWithoutHandlers) {
  // The table has no duplicates and runs from initialize to exit, so any change to it shows here.
  const std::set<std::string_view> unique(STANDARD_METHODS.begin(), STANDARD_METHODS.end());
  EXPECT_EQ(STANDARD_METHODS.size(), 65u);
  EXPECT_EQ(unique.size(), STANDARD_METHODS.size());
  EXPECT_EQ(STANDARD_METHODS.front(), "initialize");
  EXPECT_EQ(STANDARD_METHODS.back(), "exit");

  // Every request of the table without a handler is "Method not found"; every such notification
  // is ignored without an answer.
  const std::set<std::string_view> served = {"initialize", "shutdown", "textDocument/codeAction", "textDocument/didOpen",
                                             "initialized", "$/cancelRequest", "exit"};
  Harness h;
  std::vector<Json> messages = {INITIALIZE};
  int id = 100;
  // Each unserved method is sent both ways: the notification must produce nothing, the request
  // exactly one answer.
  for (std::string_view method : STANDARD_METHODS) {
    if (served.contains(method)) continue;
    messages.push_back(notification(std::string(method)));
    messages.push_back(request(id++, std::string(method)));
  }
  const auto out = h.run(messages);
  // id - 100 requests were sent, plus the initialize answer at out[0], so out[i] answers id 99 +
  // i: out[1] is id 100.
  ASSERT_EQ(out.size(), static_cast<std::size_t>(id - 100 + 1));
  for (std::size_t i = 1; i < out.size(); ++i) {
    EXPECT_EQ(out[i]["id"], static_cast<int>(99 + i));
    EXPECT_EQ(error_code_of(out[i]), error_code::METHOD_NOT_FOUND);
  }
}

TEST(Dispatcher, FailedInitializeLeavesTheServerUninitialized) {
  Harness h;
  // The failing initialize is answered with the handler's INVALID_PARAMS, codeAction then still
  // meets an uninitialized server, and a later initialize succeeds.
  const auto out = h.run({request(1, "initialize", {{"fail", true}}), request(2, "textDocument/codeAction"), INITIALIZE});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(error_code_of(out[0]), error_code::INVALID_PARAMS);
  EXPECT_EQ(error_code_of(out[1]), error_code::SERVER_NOT_INITIALIZED);
  EXPECT_TRUE(out[2].contains("result"));
}

TEST(Dispatcher, ExitStopsAtOnceInEveryState) {
  // Without initialize nothing is answered; with it only initialize is, since the shutdown request
  // after exit never gets an answer.
  for (bool initialize : {false, true}) {
    Harness h;
    std::vector<Json> messages;
    if (initialize) messages.push_back(INITIALIZE);
    messages.push_back(notification("exit"));
    messages.push_back(request(9, "shutdown"));
    const auto out = h.run(messages);
    EXPECT_EQ(out.size(), initialize ? 1u : 0u);
    EXPECT_EQ(h.dispatcher.state(), LifecycleState::Exited);
  }
}

TEST(Dispatcher, CancelAnswersAQueuedRequestInsteadOfRunningIt) {
  Harness h;
  h.transport.push(INITIALIZE);
  // Initialize stands alone in the first batch; the two requests and three cancellations form the
  // next, so the cancellation of 3 arrives while 3 is still queued.
  h.transport.next_batch();
  h.transport.push(request(2, "textDocument/codeAction"));
  h.transport.push(request(3, "textDocument/codeAction"));
  h.transport.push(notification("$/cancelRequest", {{"id", 3}}));
  h.transport.push(notification("$/cancelRequest", {{"id", 1}}));  // already answered: nothing happens
  h.transport.push(notification("$/cancelRequest", {{"id", 99}}));  // unknown
  h.dispatcher.run();
  const auto& out = h.transport.output;
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1]["id"], 2);
  EXPECT_TRUE(out[1].contains("result"));
  EXPECT_EQ(out[2]["id"], 3);
  EXPECT_EQ(error_code_of(out[2]), error_code::REQUEST_CANCELLED);
  EXPECT_EQ(out[2]["error"]["message"], "Canceled");
  // codeAction ran once, for id 2; id 3 was answered Canceled without its handler running.
  EXPECT_EQ(h.ran, (std::vector<std::string>{"initialize", "codeAction"}));
}

TEST(Dispatcher, LifecycleAnswersTakePrecedenceOverCancellation) {
  Harness h;
  // The lifecycle answer comes first: request 1 is answered SERVER_NOT_INITIALIZED, not Canceled,
  // though its cancellation follows in the same batch.
  h.transport.push(request(1, "textDocument/codeAction"));  // before initialize
  h.transport.push(notification("$/cancelRequest", {{"id", 1}}));
  h.transport.push(INITIALIZE);
  h.transport.next_batch();
  h.transport.push(request(2, "shutdown"));
  h.transport.push(notification("$/cancelRequest", {{"id", 2}}));  // a cancelled shutdown changes nothing
  h.transport.next_batch();
  // The cancelled shutdown left the state initialized, so this shutdown runs its handler and
  // answers null, the only shutdown recorded in ran.
  h.transport.push(request(3, "shutdown"));
  h.transport.next_batch();
  h.transport.push(request(4, "textDocument/codeAction"));  // after shutdown
  h.transport.push(notification("$/cancelRequest", {{"id", 4}}));
  h.dispatcher.run();
  const auto& out = h.transport.output;
  // Five answers: 1 not initialized, initialize, 2 Canceled, 3 null, 4 INVALID_REQUEST; no
  // cancellation produces output of its own.
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(error_code_of(out[0]), error_code::SERVER_NOT_INITIALIZED);
  EXPECT_EQ(out[2]["id"], 2);
  EXPECT_EQ(error_code_of(out[2]), error_code::REQUEST_CANCELLED);
  EXPECT_EQ(out[3]["id"], 3);
  EXPECT_EQ(out[3]["result"], nullptr);
  EXPECT_EQ(error_code_of(out[4]), error_code::INVALID_REQUEST);
  EXPECT_EQ(h.ran, (std::vector<std::string>{"initialize", "shutdown"}));
}

TEST(Dispatcher, ACancellationAloneInTheQueueIsNotAMessage) {
  Harness h;
  h.transport.push(INITIALIZE);
  h.transport.next_batch();
  // A batch holding only a cancellation for an answered id yields no output and does not stop run
  // from handling request 2 in the next batch.
  h.transport.push(notification("$/cancelRequest", {{"id", 1}}));
  h.transport.next_batch();
  h.transport.push(request(2, "textDocument/codeAction"));
  h.dispatcher.run();
  ASSERT_EQ(h.transport.output.size(), 2u);
  EXPECT_EQ(h.transport.output[1]["id"], 2);
  EXPECT_TRUE(h.transport.output[1].contains("result"));
}

TEST(Dispatcher, DiagnosticsArePublishedOnlyWhileInitializedOrShutDown) {
  Harness h;
  const auto out = h.run({INITIALIZE, notification("textDocument/didOpen")});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1]["method"], "textDocument/publishDiagnostics");
  EXPECT_EQ(out[1]["params"]["version"], 1);

  // Before initialize the handler does not run at all; called directly, the publication is dropped.
  Harness early;
  // Before initialize publish_diagnostics is dropped while log_message is still sent, so the one
  // output is the log, whose MESSAGE_TYPE_ERROR reads as 1.
  early.dispatcher.publish_diagnostics(publish_diagnostics_message(*Uri::parse("file:///a.md"), {}, std::nullopt));
  early.dispatcher.log_message(MESSAGE_TYPE_ERROR, "still sent");
  ASSERT_EQ(early.transport.output.size(), 1u);
  EXPECT_EQ(early.transport.output[0]["params"], (Json{{"type", 1}, {"message", "still sent"}}));
}

TEST(Dispatcher, ClientResponsesAndNullIdsAreHandled) {
  Harness h;
  const auto out = h.run({
      {{"jsonrpc", "2.0"}, {"id", 5}, {"result", nullptr}},  // a response: ignored
      request(nullptr, "initialize", {{"capabilities", Json::object()}}),
  });
  // The client's response produced nothing; the request's null id is echoed in its answer.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["id"], nullptr);
  EXPECT_TRUE(out[0].contains("result"));
}

}  // namespace
}  // namespace quillmark::lsp
