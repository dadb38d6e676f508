// The dispatcher's look at queued notifications and its background work.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "jsonrpc.hpp"
#include "memory_transport.hpp"

namespace quillmark::lsp {
namespace {

using testing::MemoryTransport;

// Each request and notification carries an empty params object unless given one.
Json request(Json id, std::string method) {
  return {{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"method", std::move(method)}, {"params", Json::object()}};
}
Json notification(std::string method, Json params = Json::object()) {
  return {{"jsonrpc", "2.0"}, {"method", std::move(method)}, {"params", std::move(params)}};
}
// Every test that expects queued notifications or background work pushes this first; the test at
// the end of this block shows nothing is offered before initialization.
const Json INITIALIZE = request(1, "initialize");

// Work that holds the worker until the test lets it go.
struct HeldWork {
  std::promise<void> release;
  // Shared, so every closure from work() waits on the same release.
  std::shared_future<void> released = release.get_future().share();
  // Counts calls to work(), not runs of the work.
  int started = 0;

  std::function<void()> work() {
    ++started;
    // The closure holds its own copy of the shared future and only waits for the release.
    return [released = released] { released.wait(); };
  }
  // Lets the work end and waits until the worker is idle again.
  void finish(const Dispatcher& dispatcher) {
    // A promise takes set_value once, so finish is called at most once per HeldWork.
    release.set_value();
    while (dispatcher.background_busy()) std::this_thread::yield();
  }
};

// didOpen looks at the queue (recording what it is offered), didChange runs held work in the
// background (recording whether it completed), codeAction answers, and the work of
// didSave throws.
struct Harness {
  // Declared before the dispatcher, which is built from it, so the transport is constructed first.
  MemoryTransport transport;
  Dispatcher dispatcher{transport};
  HeldWork held;
  std::vector<std::string> seen;
  // One entry per didChange: what run_in_background returned.
  std::vector<bool> completed;

  Harness() {
    dispatcher.on_request("initialize", [](Json&) -> Result<Json, RpcError> { return Json::object(); });
    dispatcher.on_request("shutdown", [](Json&) -> Result<Json, RpcError> { return Json(nullptr); });
    dispatcher.on_request("textDocument/codeAction", [](Json&) -> Result<Json, RpcError> { return Json("answered"); });
    // didOpen records the method of each queued notification it is offered; the callback's result
    // is the params' "stop" flag, and the cases below show true ends the look.
    dispatcher.on_notification("textDocument/didOpen", [this](Json&) {
      dispatcher.any_queued_notification([this](std::string_view method, Json& params) {
        seen.push_back(std::string(method));
        return params.value("stop", false);
      });
    });
    dispatcher.on_notification("textDocument/didChange",
                               [this](Json&) { completed.push_back(dispatcher.run_in_background(held.work())); });
    // The test of a failing worker expects an error response, not "not reached".
    dispatcher.on_request("textDocument/hover", [this](Json&) -> Result<Json, RpcError> {
      dispatcher.run_in_background([] { throw std::runtime_error("worker failed"); });
      return Json("not reached");
    });
  }
};

// Batches: initialize alone, then didOpen with the messages behind it, then didClose, which is not
// yet queued when didOpen looks.
TEST(QueuedWork, TheLookOffersQueuedNotificationsInOrderUntilOneMightNotRun) {
  struct Case {
    const char* name;
    std::vector<Json> behind;
    std::vector<std::string> seen;
  };
  const Json change = notification("workspace/didChangeWatchedFiles");
  const Case cases[] = {
      {"requests are passed over", {request(2, "textDocument/codeAction"), notification("textDocument/didSave"), change},
       {"textDocument/didSave", "workspace/didChangeWatchedFiles"}},
      {"the first that holds ends it", {notification("textDocument/didSave", {{"stop", true}}), change}, {"textDocument/didSave"}},
      {"shutdown ends it", {notification("textDocument/didSave"), request(2, "shutdown"), change}, {"textDocument/didSave"}},
      {"exit ends it", {notification("textDocument/didSave"), notification("exit"), change}, {"textDocument/didSave"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.transport.push(INITIALIZE);
    h.transport.next_batch();
    h.transport.push(notification("textDocument/didOpen"));
    for (const auto& m : c.behind) h.transport.push(m);
    h.transport.next_batch();
    h.transport.push(notification("textDocument/didClose"));  // arrives later: not queued yet
    h.dispatcher.run();
    EXPECT_EQ(h.seen, c.seen);
  }
}

// The callback is given an earlier and a later notification; true drops the earlier one, and a
// request between the two keeps both.
TEST(QueuedWork, ANotificationThatTheNextOneReplacesLeavesTheQueueUnrun) {
  // didSave stands for a notification that the next didSave replaces when both say so.
  const auto save = [](bool replaces) { return notification("textDocument/didSave", {{"replaces", replaces}}); };
  struct Case {
    const char* name;
    std::vector<Json> queued;
    std::vector<std::string> ran;
  };
  const Case cases[] = {
      {"replaced", {save(false), save(true)}, {"save"}},
      {"a run of them", {save(false), save(true), save(true)}, {"save"}},
      {"not replaced", {save(false), save(false)}, {"save", "save"}},
      {"a request in between", {save(false), request(2, "textDocument/codeAction"), save(true)}, {"save", "save"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    std::vector<std::string> ran;
    // didSave gets a handler here that only records each time it runs.
    h.dispatcher.on_notification("textDocument/didSave", [&](Json&) { ran.push_back("save"); });
    h.dispatcher.on_replaced_notification([](std::string_view, Json&, std::string_view, Json& later) {
      return later.value("replaces", false);
    });
    h.transport.push(INITIALIZE);
    for (const auto& m : c.queued) h.transport.push(m);
    h.dispatcher.run();
    EXPECT_EQ(ran, c.ran);
  }
}

// Without initialize the dispatcher is not initialized, so the look finds nothing even with a
// callback that would take anything.
TEST(QueuedWork, NothingIsQueuedOutsideTheInitializedState) {
  Harness h;
  h.transport.push(notification("textDocument/didSave"));
  EXPECT_FALSE(h.dispatcher.any_queued_notification([](std::string_view, Json&) { return true; }));
}

// While didChange's work is held, codeAction from the same batch is taken in; shutdown from the
// next batch is read only after the work ends.
TEST(QueuedWork, BackgroundWorkCompletesAndWhatArrivedMeanwhileFollowsInOrder) {
  Harness h;
  h.transport.push(INITIALIZE);
  h.transport.next_batch();
  h.transport.push(notification("textDocument/didChange"));
  h.transport.push(request(2, "textDocument/codeAction"));  // taken in while the work runs
  h.transport.next_batch();                                 // the rest comes later
  h.transport.push(request(3, "shutdown"));
  // The release may come before the work starts; the work then returns at once, as the shared
  // future is already ready.
  std::thread releaser([&] { h.held.finish(h.dispatcher); });
  h.dispatcher.run();
  releaser.join();
  EXPECT_EQ(h.completed, std::vector<bool>{true});
  const auto& out = h.transport.output;
  // The initialize answer, then codeAction's and shutdown's, in the order they arrived.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1]["id"], 2);
  EXPECT_EQ(out[2]["id"], 3);
}

// With arrive_during_work set, the later batch and the end of input arrive while the first
// didChange's work is held.
TEST(QueuedWork, TheEndLeavesRunningWorkStartsNoMoreAndAnswersEveryRequestAhead) {
  for (bool by_exit : {false, true}) {
    SCOPED_TRACE(by_exit ? "exit" : "end of input");
    Harness h;
    h.transport.arrive_during_work = true;
    h.transport.push(INITIALIZE);
    h.transport.next_batch();
    h.transport.push(notification("textDocument/didChange"));
    h.transport.next_batch();  // arrives while the work runs
    h.transport.push(request(2, "textDocument/codeAction"));
    h.transport.push(notification("textDocument/didChange"));
    h.transport.push(request(3, "shutdown"));
    if (by_exit) {
      h.transport.push(notification("exit"));
      h.transport.next_batch();
      h.transport.push(request(4, "textDocument/codeAction"));  // after exit: never read
    }
    h.dispatcher.run();
    // Both calls return false: the first because the end came while its work was held, the second
    // because no work starts after the end.
    EXPECT_EQ(h.completed, (std::vector<bool>{false, false}));
    EXPECT_EQ(h.held.started, 2);  // asked for twice, run once
    // The work is still held after run returns; finish releases it at the end of each round.
    EXPECT_TRUE(h.dispatcher.background_busy());
    const auto& out = h.transport.output;
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1]["result"], "answered");
    EXPECT_EQ(out[2]["id"], 3);
    h.held.finish(h.dispatcher);
  }
}

// The exception thrown by hover's background work comes back as an INTERNAL_ERROR with its message
// as "data".
TEST(QueuedWork, AnExceptionOfTheWorkIsTheHandlers) {
  Harness h;
  h.transport.push(INITIALIZE);
  h.transport.push(request(2, "textDocument/hover"));
  // This empty later batch keeps the end of input from being taken in while the work runs, so the
  // dispatcher waits for the work and sees its exception.
  h.transport.next_batch();
  h.dispatcher.run();
  const auto& out = h.transport.output;
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1]["error"]["code"], error_code::INTERNAL_ERROR);
  EXPECT_EQ(out[1]["error"]["data"], "worker failed");
}

// A notification has no answer to carry a failure: the failure of its handler, or of the
// background job the handler waited for, is logged with the method and the document, and the
// next message is served.
TEST(QueuedWork, AFailedNotificationIsLoggedAndTheLoopGoesOn) {
  // The log names this URI as sent, with its escapes and its space.
  const Json document = {{"textDocument", {{"uri", "file:///w/caf%C3%A9 a.md"}}}};
  struct Case {
    const char* name;
    Json params;
    bool in_background;
    std::string logged;
  };
  const Case cases[] = {
      {"handler", document, false, "Failed to handle textDocument/didSave for file:///w/caf%C3%A9 a.md: handler failed"},
      {"background job", document, true,
       "Failed to handle textDocument/didSave for file:///w/caf%C3%A9 a.md: worker failed"},
      {"no document", {{"changes", Json::array()}}, false, "Failed to handle textDocument/didSave: handler failed"},
      {"a document that is not an object", {{"textDocument", "file:///w/a.md"}}, false,
       "Failed to handle textDocument/didSave: handler failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    // The handler moves the params away first, yet the log still names the document.
    h.dispatcher.on_notification("textDocument/didSave", [&h, in_background = c.in_background](Json& params) {
      const Json taken = std::move(params);  // as decoders move what they keep
      // In the background case the expected log carries the job's "worker failed", not the
      // handler's message.
      if (in_background) h.dispatcher.run_in_background([] { throw std::runtime_error("worker failed"); });
      throw std::runtime_error("handler failed");
    });
    h.transport.push(INITIALIZE);
    h.transport.push(notification("textDocument/didSave", c.params));
    h.transport.next_batch();  // arrives after the failure, so the job is not left for the end
    h.transport.push(request(2, "textDocument/codeAction"));
    h.dispatcher.run();
    const auto& out = h.transport.output;
    // The initialize answer, the log message, and codeAction's answer, served after the failure.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1]["method"], "window/logMessage");
    // Without a textDocument object the message drops its " for <uri>" part.
    EXPECT_EQ(out[1]["params"], (Json{{"type", MESSAGE_TYPE_ERROR}, {"message", c.logged}}));
    EXPECT_EQ(out[2]["result"], "answered");
  }
}

}  // namespace
}  // namespace quillmark::lsp
