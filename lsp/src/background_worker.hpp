// BackgroundWorker: one thread that runs long computations (analyses, configuration builds) away
// from the main thread, one at a time, so that the main thread keeps taking in messages while
// they run and can leave a computation that is no longer wanted.
//
// Each job runs to its end (nothing interrupts it); a job that the main thread has left keeps
// only what it owns alive. A job's exception is kept and handed to the main thread.
// Thread safety: start, busy and take_failure are called by one thread (the owner); `finished`
// runs on the worker thread.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <thread>

namespace quillmark::lsp {

class BackgroundWorker {
 public:
  // `finished` runs on the worker thread after each job, once busy() is false again.
  explicit BackgroundWorker(std::function<void()> finished);
  // Joins an idle worker. A job still running is left to finish by itself (the process is
  // ending then); `finished` is no longer called.
  ~BackgroundWorker();
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  // Runs `job` on the worker thread (started on first use). Only while not busy().
  void start(std::function<void()> job);
  bool busy() const;
  // The exception the last job ended with, if any; cleared.
  std::exception_ptr take_failure();

 private:
  struct State;
  static void serve(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace quillmark::lsp
