#include "background_worker.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "util/result.hpp"

namespace quillmark::lsp {

// Shared with the thread, which may outlive the worker object when a job is left running.
struct BackgroundWorker::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::function<void()>> job;
  bool busy = false;
  bool closing = false;
  std::exception_ptr failure;
  std::function<void()> finished;
};

void BackgroundWorker::serve(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  while (true) {
    state->changed.wait(lock, [&] { return state->job.has_value() || state->closing; });
    if (!state->job) return;
    std::function<void()> job = std::move(*state->job);
    state->job.reset();
    lock.unlock();
    std::exception_ptr failure;
    try {
      job();
    } catch (...) {
      failure = std::current_exception();
    }
    job = nullptr;  // what the job holds is released here, before the owner hears of its end
    lock.lock();
    state->failure = failure;
    state->busy = false;
    // Under the lock, so that a closing owner is never called back.
    if (!state->closing) state->finished();
  }
}

BackgroundWorker::BackgroundWorker(std::function<void()> finished) : state_(std::make_shared<State>()) {
  state_->finished = std::move(finished);
}

BackgroundWorker::~BackgroundWorker() {
  bool running;
  {
    std::lock_guard lock(state_->mutex);
    state_->closing = true;
    running = state_->busy;
  }
  state_->changed.notify_one();
  if (!thread_.joinable()) return;
  if (running) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void BackgroundWorker::start(std::function<void()> job) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->busy) fatal("a background job was started while another was running");
    state_->job = std::move(job);
    state_->busy = true;
    state_->failure = nullptr;
  }
  if (!thread_.joinable()) thread_ = std::thread([state = state_] { serve(state); });
  state_->changed.notify_one();
}

bool BackgroundWorker::busy() const {
  std::lock_guard lock(state_->mutex);
  return state_->busy;
}

std::exception_ptr BackgroundWorker::take_failure() {
  std::lock_guard lock(state_->mutex);
  return std::exchange(state_->failure, nullptr);
}

}  // namespace quillmark::lsp
