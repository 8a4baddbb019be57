/*
 * Tests frames sent over a message pipe: a four-byte length message followed by the payload in one
 * or more messages. SendPipeFrame writes a frame, and TPipeFrameReader collects one either by
 * reading from a connection until a deadline or by being fed single messages. The reader keeps its
 * state between calls, so a partial frame survives a timeout and a protocol error sticks.
 */
#include "platform/os/pipe_frames.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Two connected ends of a message pipe.
struct TPipePair {
  TPipePair() {
    int fds[2];
    // SOCK_SEQPACKET keeps message boundaries, which the framing depends on. EXPECT is used
    // because ASSERT returns from the function, which doesn't work in a constructor.
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    a = std::make_unique<TPipeConnection>(fds[0]);
    b = std::make_unique<TPipeConnection>(fds[1]);
  }
  std::unique_ptr<TPipeConnection> a, b;
};

// Deadlines are points in time, so one value covers a whole operation however many waits it takes.
TPipeDeadline In(int ms) { return TPipeClock::now() + std::chrono::milliseconds(ms); }

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

TEST(PipeFrames, FramesOfEverySizeArriveWhole) {
  TPipePair pipe;
  // The limit of 1048576 bytes lies well above the largest frame. The same reader takes all the
  // frames, so it has to start afresh after each one.
  TPipeFrameReader reader(1 << 20);
  // An empty frame, a single byte, exactly one chunk, one byte more than a chunk, and a large
  // frame.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kPipeFrameChunk, kPipeFrameChunk + 1, std::size_t{200000}}) {
    std::string payload(size, '\0');
    for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<char>('a' + i % 26);
    // Sending runs in its own thread because a large frame may not fit into the socket's buffer
    // until the other end reads.
    std::thread writer([&] { EXPECT_EQ(SendPipeFrame(*pipe.a, payload, In(10000)), TPipeFrameResult::Ok); });
    ASSERT_EQ(reader.Read(*pipe.b, In(10000)), TPipeFrameResult::Ok) << size;
    // The thread uses payload by reference, so it has to end before the loop body does.
    writer.join();
    EXPECT_EQ(reader.Frame(), Bytes(payload)) << size;
  }
}

TEST(PipeFrames, ReadThatTimesOutKeepsThePartialFrame) {
  TPipePair pipe;
  TPipeFrameReader reader(100);
  // The length is sent with its low byte first: 6, 0, 0, 0 means six bytes.
  const std::uint8_t header[4] = {6, 0, 0, 0};
  ASSERT_EQ(pipe.a->Send(header, In(1000)), TPipeIoResult::Ok);
  ASSERT_EQ(pipe.a->Send(Bytes("abc"), In(1000)), TPipeIoResult::Ok);
  // This read takes the length and "abc", then runs out of time with three bytes still to come.
  // The next read adds "def", and 3 + 3 completes the six.
  EXPECT_EQ(reader.Read(*pipe.b, In(20)), TPipeFrameResult::TimedOut);
  ASSERT_EQ(pipe.a->Send(Bytes("def"), In(1000)), TPipeIoResult::Ok);
  ASSERT_EQ(reader.Read(*pipe.b, In(1000)), TPipeFrameResult::Ok);
  EXPECT_EQ(reader.Frame(), Bytes("abcdef"));
}

TEST(PipeFrames, ProtocolErrors) {
  struct Case {
    const char* what;
    // Fed in order to a reader with a limit of 100. The result of the last message is the one
    // checked.
    std::vector<std::vector<std::uint8_t>> messages;
  } cases[] = {
      {"length above the limit", {{101, 0, 0, 0}}},
      {"length message of three bytes", {{1, 0, 0}}},
      {"payload past the length", {{2, 0, 0, 0}, {'a', 'b', 'c'}}},
      {"empty payload message", {{2, 0, 0, 0}, {}}},
  };
  for (const Case& c : cases) {
    TPipeFrameReader reader(100);
    // Starts as something other than Malformed, so the check can't pass without a Feed call.
    TPipeFrameResult last = TPipeFrameResult::TimedOut;
    for (const auto& message : c.messages) last = reader.Feed(message);
    EXPECT_EQ(last, TPipeFrameResult::Malformed) << c.what;
    // Once broken, the reader trusts nothing more.
    EXPECT_EQ(reader.Feed(std::vector<std::uint8_t>{0, 0, 0, 0}), TPipeFrameResult::Malformed) << c.what;
  }
}

TEST(PipeFrames, ClosedPeerAndCancel) {
  TPipePair pipe;
  TPipeFrameReader reader(100);
  int cancel[2];
  ASSERT_EQ(pipe2(cancel, O_CLOEXEC), 0);
  // The unread byte keeps the descriptor readable, and that is what signals the cancel.
  ASSERT_EQ(write(cancel[1], "x", 1), 1);
  // The deadline is five seconds away, so the cancel has to end the wait. The same reader is used
  // again below.
  EXPECT_EQ(reader.Read(*pipe.b, In(5000), cancel[0]), TPipeFrameResult::Cancelled);
  close(cancel[0]);
  close(cancel[1]);
  pipe.a.reset();
  EXPECT_EQ(reader.Read(*pipe.b, In(5000)), TPipeFrameResult::Closed);
}
