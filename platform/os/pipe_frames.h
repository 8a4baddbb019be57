#pragma once
// Length-prefixed messages over a pipe connection: a 4-byte little-endian length in a message
// of its own, then that many bytes in one or more messages of at most kPipeFrameChunk bytes
// each (a socket message cannot be arbitrarily large). A length above the reader's limit, a
// length message of another size, or payload messages that overshoot the length are protocol
// errors: the reader stops and the rest of the connection is not trusted.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/os/pipe_socket.h"

inline constexpr std::size_t kPipeFrameChunk = 32 * 1024;

enum class TPipeFrameResult {
  Ok,
  TimedOut,   // the deadline passed; the reader keeps what it has and can go on
  Cancelled,  // the cancel descriptor became readable; likewise
  Closed,     // the peer closed the connection (between frames or inside one)
  Malformed,  // a protocol error: bad length message, a length above the limit, overshoot
  Failed,     // any other socket error
};

// Sends one frame: the length, then the bytes. The deadline covers the whole frame.
TPipeFrameResult SendPipeFrame(TPipeConnection& connection, std::span<const std::uint8_t> payload,
                               TPipeDeadline deadline, int cancel_fd = -1);
TPipeFrameResult SendPipeFrame(TPipeConnection& connection, const std::string& payload, TPipeDeadline deadline,
                               int cancel_fd = -1);

// Reads frames one after another. A read that times out or is cancelled keeps the part of a
// frame received so far, so the caller may wait in short steps (to poll other conditions).
class TPipeFrameReader {
 public:
  explicit TPipeFrameReader(std::size_t max_length) : max_length_(max_length) {}

  // Reads until a whole frame is there (Frame()), or the wait ends otherwise.
  TPipeFrameResult Read(TPipeConnection& connection, TPipeDeadline deadline, int cancel_fd = -1);
  // The frame of the last Ok.
  const std::vector<std::uint8_t>& Frame() const { return frame_; }

  // Feeds one received message as Read does (for tests and the fuzz target): Ok when it
  // completed a frame, TimedOut when more messages are needed, Malformed on a protocol error.
  TPipeFrameResult Feed(std::span<const std::uint8_t> message);

 private:
  const std::size_t max_length_;
  bool have_length_ = false;
  std::size_t length_ = 0;
  std::vector<std::uint8_t> partial_;
  std::vector<std::uint8_t> frame_;
  std::vector<std::uint8_t> buffer_;
  bool broken_ = false;
};
