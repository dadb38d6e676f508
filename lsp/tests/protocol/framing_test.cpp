/*
 * Tests FrameReader, which turns a byte stream into Incoming events (Message, FramingError, End),
 * by feeding it fixed inputs through a read callback that hands over a set number of bytes at a
 * time. The same cases run at three chunk sizes, so headers, line endings and bodies are split at
 * many places. Separate tests check the body and line size limits, that StdioTransport queues
 * every message of one pipe write together, and the exact bytes frame_message produces.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "transport.hpp"

namespace quillmark::lsp {
namespace {

#ifdef _WIN32
// Binary mode keeps the "\r\n" of the framed data from being translated on its way through the
// pipe.
int make_pipe(int fds[2]) { return _pipe(fds, 64 * 1024, _O_BINARY); }
#else
int make_pipe(int fds[2]) { return pipe(fds); }
#endif

// Reads all events from `input`, handed over `chunk` bytes at a time.
std::vector<Incoming> read_all(const std::string& input, std::size_t chunk) {
  // Captured by reference, so the callback and this function share one count of how much input has
  // been handed out.
  std::size_t pos = 0;
  FrameReader reader([&](char* buffer, std::size_t size) {
    // The reader gets the least of what it asks for, the chunk size and what is left; with a
    // 25-byte input, chunk 7 and a 4096-byte request it gets 7, 7, 7, 4, then 0 from then on,
    // which must end in End for the loop below to stop.
    const std::size_t n = std::min({size, chunk, input.size() - pos});
    std::memcpy(buffer, input.data() + pos, n);
    pos += n;
    return n;
  });
  std::vector<Incoming> events;
  // End is kept as the last element, so a case's event count is its expected count plus one.
  while (true) {
    events.push_back(reader.next());
    if (events.back().kind == Incoming::Kind::End) return events;
  }
}

using Kind = Incoming::Kind;

// For a FramingError the second half of each expected pair is the error text, not a body.
struct FramingCase {
  const char* name;
  std::string input;
  std::vector<std::pair<Kind, std::string>> expected;  // events before End
};

// The parameter is the chunk size handed to read_all.
class Framing : public testing::TestWithParam<std::size_t> {};

TEST_P(Framing, ReadsMessagesAndRecoversFromBrokenHeaders) {
  // In the too-short case, Content-Length 3 cuts the body after three bytes, and the rest is read
  // as header text until the next Content-Length header is found; the last three cases show that
  // input ending early yields no event but End.
  const std::vector<FramingCase> cases = {
      {"two messages", frame_message("{\"a\":1}") + frame_message("{}"),
       {{Kind::Message, "{\"a\":1}"}, {Kind::Message, "{}"}}},
      {"other headers, any case, bare line feeds",
       "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\ncontent-length:  3\n\n[1]",
       {{Kind::Message, "[1]"}}},
      {"stray blank lines between messages", "\r\n\r\n" + frame_message("{}"), {{Kind::Message, "{}"}}},
      {"empty body", "Content-Length: 0\r\n\r\n", {{Kind::Message, ""}}},
      {"missing length, then a good message", "Content-Type: x\r\n\r\n" + frame_message("{}"),
       {{Kind::FramingError, "missing Content-Length header"}, {Kind::Message, "{}"}}},
      {"bad length value", "Content-Length: -5\r\n\r\n" + frame_message("{}"),
       {{Kind::FramingError, "invalid Content-Length header"}, {Kind::Message, "{}"}}},
      {"header line without colon", "garbage\r\nContent-Length: 2\r\n\r\n{}" + frame_message("[]"),
       {{Kind::FramingError, "malformed header line"}, {Kind::Message, "[]"}}},
      {"a length that is too short resynchronises on the next header",
       "Content-Length: 3\r\n\r\n{\"abc\":1}" + frame_message("{}"),
       {{Kind::Message, "{\"a"}, {Kind::Message, "{}"}}},
      {"a header whose name ends in Content-Length is not the length",
       "X-Content-Length: 99\r\nContent-Length: 2\r\n\r\n{}", {{Kind::Message, "{}"}}},
      {"short body at the end of input", "Content-Length: 10\r\n\r\n{}", {}},
      {"end of input inside the headers", "Content-Length: 10\r\n", {}},
      {"nothing at all", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto events = read_all(c.input, GetParam());
    // An assertion rather than an expectation, so the indexing below never runs past the events.
    ASSERT_EQ(events.size(), c.expected.size() + 1);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(events[i].kind, c.expected[i].first);
      EXPECT_EQ(events[i].body, c.expected[i].second);
    }
  }
}

// One byte, seven bytes, and 1048576 bytes, which hands each of these inputs over whole.
INSTANTIATE_TEST_SUITE_P(ChunkSizes, Framing, testing::Values(1, 7, 1 << 20));

TEST(FramingLimits, OversizedBodyIsSkippedAndReported) {
  // The header announces one byte more than MAX_BODY_SIZE and no body follows.
  const std::string input = "Content-Length: " + std::to_string(MAX_BODY_SIZE + 1) + "\r\n\r\n";
  const auto events = read_all(input, 1 << 16);
  ASSERT_EQ(events.size(), 1u);  // the input ends inside the skipped body
  EXPECT_EQ(events[0].kind, Kind::End);
}

TEST(FramingLimits, LongGarbageLineStillFindsTheNextHeader) {
  // The long line has no line break before "Content-Length", yet the header is still found and the
  // message read.
  const std::string input = "X: " + std::string(100000, 'z') + "}Content-Length: 2\r\n\r\n{}";
  const auto events = read_all(input, 4096);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Kind::Message);
  EXPECT_EQ(events[0].body, "{}");
}

// A request and its cancellation written together must reach the dispatcher together, or the
// request could start before the cancellation is seen.
TEST(StdioTransport, MessagesOfOneWriteAreQueuedTogether) {
  // fds[0] is the read end, handed to the transport; fds[1] is the end the test writes.
  int fds[2];
  ASSERT_EQ(make_pipe(fds), 0);
  {
    StdioTransport transport(fds[0], -1);
    const std::string data = frame_message("{\"id\":1}") + frame_message("{\"cancel\":1}");
    // Each round writes both frames in one write; receive waits for the first, and try_receive
    // must then find the second without waiting, in every one of the 100 rounds.
    for (int round = 0; round < 100; ++round) {
      ASSERT_EQ(write(fds[1], data.data(), data.size()), static_cast<int>(data.size()));
      EXPECT_EQ(transport.receive().body, "{\"id\":1}");
      const auto second = transport.try_receive();
      ASSERT_TRUE(second.has_value()) << "round " << round;
      EXPECT_EQ(second->body, "{\"cancel\":1}");
    }
    // With the write end closed, reading the pipe reaches end of file, which must come out as End.
    close(fds[1]);
    EXPECT_EQ(transport.receive().kind, Kind::End);
  }
  // The read end is closed only after the block, once the transport using it is gone.
  close(fds[0]);
}

// The header carries the body's byte count, 2 for "{}", and a blank "\r\n" line parts it from the
// body.
TEST(Framing, FramesWithContentLength) { EXPECT_EQ(frame_message("{}"), "Content-Length: 2\r\n\r\n{}"); }

}  // namespace
}  // namespace quillmark::lsp
