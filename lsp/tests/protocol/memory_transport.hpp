// An in-process transport for driving the dispatcher in tests.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "transport.hpp"

namespace quillmark::lsp::testing {

// Input arrives in batches: the dispatcher sees the messages of one batch as already queued, and
// those of the next batch only once it has handled everything before (as if they arrived later).
// While background work runs, the dispatcher takes in the rest of the current batch and, when
// that is the last batch, the end of input; then it waits for the work. With `arrive_during_work`
// the later batches arrive while work runs, up to the end of input.
class MemoryTransport final : public Transport {
 public:
  void push(std::string body) { batches.back().push_back({Incoming::Kind::Message, std::move(body)}); }
  void push(const nlohmann::json& message) { push(message.dump()); }
  void push_framing_error(std::string what) { batches.back().push_back({Incoming::Kind::FramingError, std::move(what)}); }
  void next_batch() { batches.emplace_back(); }

  Incoming receive() override {
    while (batches.front().empty() && batches.size() > 1) batches.pop_front();
    if (batches.front().empty()) return {};
    Incoming next = std::move(batches.front().front());
    batches.front().pop_front();
    return next;
  }
  std::optional<Incoming> try_receive() override {
    if (batches.front().empty() && batches.size() > 1) return std::nullopt;
    return receive();
  }
  std::optional<Incoming> receive_or_wake() override {
    if (!batches.front().empty() || batches.size() == 1 || arrive_during_work) return receive();
    woken.wait();
    return std::nullopt;
  }
  void wake() override { woken.raise(); }
  void send(std::string_view body) override { output.push_back(nlohmann::json::parse(body)); }

  std::deque<std::deque<Incoming>> batches{1};
  std::vector<nlohmann::json> output;
  bool arrive_during_work = false;
  WakeSignal woken;
};

}  // namespace quillmark::lsp::testing
