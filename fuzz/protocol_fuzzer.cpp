// Fuzz target: raw bytes on standard input -> framing -> JSON-RPC dispatch and lifecycle -> the
// server's handlers, with the server's own FrameReader, Dispatcher and ServerState. Checked:
// every message the server writes is a frame of valid UTF-8 JSON text that reads back whole;
// every request is answered exactly once, with its own id; a notification is never answered.
//
// To tie each answer to the message that caused it, the transport hands the dispatcher one
// message per receive and offers nothing for look-ahead except cancellations (which the
// dispatcher absorbs without queueing anything), also while background work runs: all that is
// written between two receives then belongs to the message of the first.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "jsonrpc.hpp"
#include "server.hpp"
#include "transport.hpp"

namespace {

using namespace quillmark;
using lsp::Incoming;
using nlohmann::json;

// What the message must cause, as far as the fuzz target can tell from strict JSON.
enum class Expect { OneAnswer, NoAnswer, AtMostOneAnswer };

struct Event {
  Incoming incoming;
  Expect expect = Expect::AtMostOneAnswer;
  json id;  // for OneAnswer
  bool is_cancel = false;
  bool is_exit = false;
  std::vector<json> answers;
};

// Deeper than the dispatcher's nesting bound, counted as loosely as it does (outside strings).
bool deeply_nested(std::string_view body) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest > 100;
}

void classify(Event& event) {
  if (event.incoming.kind == Incoming::Kind::FramingError) {
    event.expect = Expect::OneAnswer;
    event.id = nullptr;
    return;
  }
  if (event.incoming.kind != Incoming::Kind::Message || deeply_nested(event.incoming.body)) return;
  const json message = json::parse(event.incoming.body, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return;
  const auto version = message.find("jsonrpc");
  const auto method = message.find("method");
  if (version == message.end() || *version != "2.0" || method == message.end() || !method->is_string()) return;
  const auto id = message.find("id");
  if (id == message.end()) {
    event.expect = Expect::NoAnswer;
    event.is_cancel = *method == "$/cancelRequest";
    event.is_exit = *method == "exit";
  } else if (id->is_string() || id->is_number_integer() || id->is_null()) {
    event.expect = Expect::OneAnswer;
    event.id = *id;
  }
}

class RecordingTransport final : public lsp::Transport {
 public:
  explicit RecordingTransport(std::vector<Event>& events) : events_(events) {}

  Incoming receive() override {
    if (next_ == events_.size()) return {};
    current_ = next_++;
    return events_[current_].incoming;
  }
  std::optional<Incoming> try_receive() override {
    if (next_ == events_.size() || !events_[next_].is_cancel) return std::nullopt;
    return events_[next_++].incoming;
  }
  std::optional<Incoming> receive_or_wake() override {
    if (auto cancel = try_receive()) return cancel;
    woken_.wait();
    return std::nullopt;
  }
  void wake() override { woken_.raise(); }
  void send(std::string_view body) override {
    fuzz::check(text::is_valid_utf8(body), "output is UTF-8", body);
    const std::string framed = lsp::frame_message(body);
    std::size_t read = 0;
    lsp::FrameReader reader([&](char* buffer, std::size_t size) {
      const std::size_t n = std::min(size, framed.size() - read);
      framed.copy(buffer, n, read);
      read += n;
      return n;
    });
    const Incoming back = reader.next();
    fuzz::check(back.kind == Incoming::Kind::Message && back.body == body, "output frame reads back whole", body);
    json message = json::parse(body, nullptr, false);
    fuzz::check(!message.is_discarded() && message.is_object(), "output is a JSON object", body);
    fuzz::check(message.value("jsonrpc", "") == "2.0", "output is JSON-RPC 2.0", body);
    if (message.contains("method")) return;  // a notification of the server
    fuzz::check(message.contains("id") && (message.contains("result") != message.contains("error")),
                "an answer has an id and one of result and error", body);
    fuzz::check(current_ < events_.size(), "an answer follows a message", body);
    events_[current_].answers.push_back(std::move(message));
  }

  // The messages that the dispatcher took in.
  std::size_t received() const { return next_; }

 private:
  std::vector<Event>& events_;
  std::size_t next_ = 0;
  std::size_t current_ = static_cast<std::size_t>(-1);
  lsp::WakeSignal woken_;  // the end of background work, from the worker thread
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t offset = 0;
  lsp::FrameReader reader([&](char* buffer, std::size_t want) {
    const std::size_t n = std::min(want, size - offset);
    std::copy(data + offset, data + offset + n, buffer);
    offset += n;
    return n;
  });
  std::vector<Event> events;
  for (Incoming incoming = reader.next(); incoming.kind != Incoming::Kind::End; incoming = reader.next()) {
    Event event;
    event.incoming = std::move(incoming);
    classify(event);
    events.push_back(std::move(event));
  }

  RecordingTransport transport(events);
  lsp::Dispatcher dispatcher(transport);
  lsp::ServerState state(dispatcher);
  lsp::register_handlers(dispatcher, state);
  dispatcher.run();

  for (std::size_t k = 0; k < transport.received(); ++k) {
    const Event& event = events[k];
    const std::string_view body = event.incoming.body;
    switch (event.expect) {
      case Expect::OneAnswer:
        fuzz::check(event.answers.size() == 1, "a request is answered exactly once", body);
        fuzz::check(event.answers[0].at("id") == event.id, "the answer carries the request's id", body);
        break;
      case Expect::NoAnswer:
        fuzz::check(event.answers.empty(), "a notification is not answered", body);
        break;
      case Expect::AtMostOneAnswer:
        fuzz::check(event.answers.size() <= 1, "a message is answered at most once", body);
        break;
    }
  }
  return 0;
}
