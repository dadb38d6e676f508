#include "transport.hpp"

#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "stdio_stream.hpp"

namespace quillmark::lsp {

namespace {

constexpr std::size_t READ_CHUNK = 64 * 1024;
// A header line longer than this is garbage; only its tail is kept, so that a header that
// follows garbage on the same line can still be found.
constexpr std::size_t MAX_LINE = 8 * 1024;
constexpr std::string_view CONTENT_LENGTH = "content-length:";

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t find_content_length(std::string_view line) {
  if (line.size() < CONTENT_LENGTH.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + CONTENT_LENGTH.size() <= line.size(); ++i) {
    std::size_t k = 0;
    while (k < CONTENT_LENGTH.size() && ascii_lower(line[i + k]) == CONTENT_LENGTH[k]) ++k;
    if (k == CONTENT_LENGTH.size()) return i;
  }
  return std::string_view::npos;
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<std::size_t> parse_length(std::string_view value) {
  value = trim_ascii(value);
  if (value.empty() || value.size() > 18) return std::nullopt;
  std::size_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

}  // namespace

bool FrameReader::fill() {
  if (eof_) return false;
  if (pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
  }
  const std::size_t old = buffer_.size();
  buffer_.resize(old + READ_CHUNK);
  const std::size_t got = source_(buffer_.data() + old, READ_CHUNK);
  buffer_.resize(old + got);
  if (got == 0) eof_ = true;
  return got != 0;
}

bool FrameReader::read_line(std::string& line) {
  line.clear();
  while (true) {
    const char* start = buffer_.data() + pos_;
    const std::size_t avail = buffer_.size() - pos_;
    const void* nl = avail == 0 ? nullptr : std::memchr(start, '\n', avail);
    const std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : avail;
    line.append(start, take);
    if (line.size() > MAX_LINE) line.erase(0, line.size() - MAX_LINE / 2);
    pos_ += take;
    if (nl) {
      ++pos_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    if (!fill()) return false;
  }
}

bool FrameReader::read_body(std::size_t length, std::string& body) {
  body.clear();
  body.reserve(length);
  const std::size_t from_buffer = std::min(length, buffer_.size() - pos_);
  body.append(buffer_, pos_, from_buffer);
  pos_ += from_buffer;
  // Read the rest straight into the body instead of through the line buffer.
  while (body.size() < length) {
    if (eof_) return false;
    const std::size_t old = body.size();
    body.resize(length);
    const std::size_t got = source_(body.data() + old, length - old);
    body.resize(old + got);
    if (got == 0) {
      eof_ = true;
      return false;
    }
  }
  return true;
}

bool FrameReader::skip_bytes(std::size_t length) {
  while (length > 0) {
    if (pos_ == buffer_.size() && !fill()) return false;
    const std::size_t take = std::min(length, buffer_.size() - pos_);
    pos_ += take;
    length -= take;
  }
  return true;
}

Incoming FrameReader::next() {
  std::string line;
  std::size_t length = 0;
  bool has_length = false;
  std::string problem;
  bool any_header = false;
  while (true) {
    if (!read_line(line)) return {};
    if (line.empty()) {
      if (!any_header) continue;  // stray blank lines between messages
      break;
    }
    // A Content-Length header after garbage on the same line (the rest of a body whose length
    // was wrong) starts a fresh header block: this resynchronises after a framing error.
    std::size_t at = find_content_length(line);
    if (at != std::string::npos && at > 0) {
      const char before = line[at - 1];
      const bool name_char = (before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z') ||
                             (before >= '0' && before <= '9') || before == '-' || before == '_';
      if (name_char) {
        at = std::string::npos;  // another header whose name merely ends in Content-Length
      } else {
        line.erase(0, at);
        has_length = false;
        problem.clear();
      }
    }
    any_header = true;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      if (problem.empty()) problem = "malformed header line";
      continue;
    }
    if (at == std::string::npos) continue;  // other headers (Content-Type, ...) are ignored
    const auto value = parse_length(std::string_view(line).substr(colon + 1));
    if (!value) {
      if (problem.empty()) problem = "invalid Content-Length header";
    } else if (has_length && length != *value) {
      if (problem.empty()) problem = "conflicting Content-Length headers";
    } else {
      length = *value;
      has_length = true;
    }
  }
  if (problem.empty() && !has_length) problem = "missing Content-Length header";
  if (!problem.empty()) return {Incoming::Kind::FramingError, problem};
  if (length > MAX_BODY_SIZE) {
    if (!skip_bytes(length)) return {};
    return {Incoming::Kind::FramingError, "message body of " + std::to_string(length) + " bytes is too large"};
  }
  Incoming message{Incoming::Kind::Message, {}};
  if (!read_body(length, message.body)) return {};
  return message;
}

void WakeSignal::raise() {
  {
    std::lock_guard lock(mutex_);
    raised_ = true;
  }
  changed_.notify_one();
}

void WakeSignal::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return raised_; });
  raised_ = false;
}

std::string frame_message(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

// The queue between the reader thread and the main thread. Shared ownership: after `exit` the
// main thread leaves while the reader may still be blocked in a read.
struct StdioTransport::Queue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Incoming> items;
  bool ended = false;
  bool woken = false;
};

StdioTransport::StdioTransport(int in_fd, int out_fd) : queue_(std::make_shared<Queue>()), out_fd_(out_fd) {
  reader_ = std::thread([queue = queue_, in_fd] {
    // Messages framed from bytes already read are handed over together, just before the reader
    // would block for more input. So a request and a cancellation that arrive in one write are
    // queued together, and the main thread sees the cancellation before it starts the request.
    std::vector<Incoming> batch;
    const auto hand_over = [&] {
      if (batch.empty()) return;
      {
        std::lock_guard lock(queue->mutex);
        for (auto& item : batch) {
          if (item.kind == Incoming::Kind::End) queue->ended = true;
          queue->items.push_back(std::move(item));
        }
      }
      batch.clear();
      queue->ready.notify_one();
    };
    FrameReader reader([&](char* buffer, std::size_t size) -> std::size_t {
      hand_over();
      return read_input(in_fd, buffer, size);
    });
    while (true) {
      batch.push_back(reader.next());
      if (batch.back().kind == Incoming::Kind::End) {
        hand_over();
        return;
      }
    }
  });
}

StdioTransport::~StdioTransport() {
  bool ended;
  {
    std::lock_guard lock(queue_->mutex);
    ended = queue_->ended;
  }
  // A reader still blocked in a read is left to the end of the process.
  if (ended) {
    reader_.join();
  } else {
    reader_.detach();
  }
}

Incoming StdioTransport::take_front() {
  // The End marker stays so that later calls answer End as well.
  if (queue_->items.front().kind == Incoming::Kind::End) return {};
  Incoming item = std::move(queue_->items.front());
  queue_->items.pop_front();
  return item;
}

Incoming StdioTransport::receive() {
  std::unique_lock lock(queue_->mutex);
  queue_->ready.wait(lock, [&] { return !queue_->items.empty(); });
  return take_front();
}

std::optional<Incoming> StdioTransport::try_receive() {
  std::lock_guard lock(queue_->mutex);
  if (queue_->items.empty()) return std::nullopt;
  return take_front();
}

std::optional<Incoming> StdioTransport::receive_or_wake() {
  std::unique_lock lock(queue_->mutex);
  queue_->ready.wait(lock, [&] { return !queue_->items.empty() || queue_->woken; });
  if (!queue_->items.empty()) return take_front();
  queue_->woken = false;
  return std::nullopt;
}

void StdioTransport::wake() {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->woken = true;
  }
  queue_->ready.notify_one();
}

void StdioTransport::send(std::string_view body) {
  const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  // A failed write means the client is gone; the end of input follows.
  write_output(out_fd_, header, body);
}

}  // namespace quillmark::lsp
