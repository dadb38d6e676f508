// Message transport: Content-Length framing of protocol messages over a byte stream, and the
// Transport interface that the dispatcher reads from and writes to.
//
// StdioTransport reads standard input on a reader thread and hands framed bodies to the main
// thread through a queue (so reading never waits for the main thread, and the dispatcher can
// look ahead in what has arrived). The messages framed from one read are queued
// together, so the main thread never sees the first of them without the rest. It writes each
// outgoing message completely and unbuffered, so every message is flushed on its own. The
// streams are read and written through stdio_stream.hpp, not through iostreams: iostreams would
// add a second buffer, text-mode translation on some platforms and a measurable cost per byte,
// and framing needs exact byte counts.
// Thread safety: FrameReader is single-threaded. A Transport is used by one thread (the main
// thread), except wake(), which any thread may call; StdioTransport synchronises internally
// with its own reader thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace quillmark::lsp {

// One event read from the input.
struct Incoming {
  enum class Kind { Message, FramingError, End };
  Kind kind = Kind::End;
  std::string body;  // the message body, or a description of the framing error
};

// Bodies above this size are skipped (and reported) instead of being held in memory.
inline constexpr std::size_t MAX_BODY_SIZE = std::size_t{256} << 20;

// Reads framed messages from a byte source. A header block without a usable Content-Length is
// reported as a framing error once its blank line has been read; reading then goes on with the
// next header block. The end of input (also inside a header block or a body) ends the stream.
class FrameReader {
 public:
  // Reads up to `size` bytes into `buffer`; returns the count, 0 at the end of input.
  using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

  explicit FrameReader(Source source) : source_(std::move(source)) {}

  Incoming next();

 private:
  bool fill();
  // Reads one line without its "\n" (and a "\r" before it); false at the end of input.
  // Lines longer than the header bound are truncated (the rest is skipped).
  bool read_line(std::string& line);
  bool read_body(std::size_t length, std::string& body);
  bool skip_bytes(std::size_t length);

  Source source_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool eof_ = false;
};

// "Content-Length: N\r\n\r\n" + body.
std::string frame_message(std::string_view body);

class Transport {
 public:
  virtual ~Transport() = default;
  // Blocks until the next event; after End it keeps answering End.
  virtual Incoming receive() = 0;
  // The next event if one is already available, without blocking.
  virtual std::optional<Incoming> try_receive() = 0;
  // Blocks until the next event or a wake(); none when woken. A wake() while nothing waits
  // is kept for the next call.
  virtual std::optional<Incoming> receive_or_wake() = 0;
  // Ends the wait of receive_or_wake; callable from any thread.
  virtual void wake() = 0;
  // Frames and writes one message, flushed at once.
  virtual void send(std::string_view body) = 0;
};

// A wake-up that one thread raises and another waits for; one raised while nobody waits is kept
// for the next wait. It carries Transport::wake for transports whose input comes from the
// thread that receives (tests).
class WakeSignal {
 public:
  void raise();
  // Until raised; lowers it again.
  void wait();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// Standard input and output of the process.
class StdioTransport final : public Transport {
 public:
  StdioTransport(int in_fd, int out_fd);
  ~StdioTransport() override;
  StdioTransport(const StdioTransport&) = delete;
  StdioTransport& operator=(const StdioTransport&) = delete;

  Incoming receive() override;
  std::optional<Incoming> try_receive() override;
  std::optional<Incoming> receive_or_wake() override;
  void wake() override;
  void send(std::string_view body) override;

 private:
  struct Queue;
  // Takes the front event; the queue's lock is held and the queue is not empty.
  Incoming take_front();
  std::shared_ptr<Queue> queue_;
  std::thread reader_;
  int out_fd_;
};

}  // namespace quillmark::lsp
