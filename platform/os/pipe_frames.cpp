/*
 * Cuts a payload into socket messages and joins them again on the other side. SendPipeFrame sends
 * the length message and then the chunks; Read receives one message at a time and passes it to
 * Feed, which keeps the state of the frame between calls. A wait that ends early leaves that state
 * alone, while a protocol error sets broken_, after which both calls answer Malformed.
 */
#include "platform/os/pipe_frames.h"

#include <algorithm>

namespace {

TPipeFrameResult FromIo(TPipeIoResult result) {
  switch (result) {
    case TPipeIoResult::Ok: return TPipeFrameResult::Ok;
    case TPipeIoResult::TimedOut: return TPipeFrameResult::TimedOut;
    case TPipeIoResult::Cancelled: return TPipeFrameResult::Cancelled;
    case TPipeIoResult::Closed: return TPipeFrameResult::Closed;
    case TPipeIoResult::TooLong: return TPipeFrameResult::Malformed;
    case TPipeIoResult::Failed: break;
  }
  return TPipeFrameResult::Failed;
}

}  // namespace

TPipeFrameResult SendPipeFrame(TPipeConnection& connection, std::span<const std::uint8_t> payload,
                               TPipeDeadline deadline, int cancel_fd) {
  // The length has to fit the four header bytes.
  if (payload.size() > 0xFFFFFFFFu) return TPipeFrameResult::Failed;
  const auto length = static_cast<std::uint32_t>(payload.size());
  // Lowest byte first: 70000 is 0x00011170 and goes out as 70 11 01 00 (hexadecimal), followed by
  // chunks of 32768, 32768 and 4464 bytes.
  const std::uint8_t header[4] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                  static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
  TPipeFrameResult result = FromIo(connection.Send(header, deadline, cancel_fd));
  // An empty payload sends the length alone. If the loop ends early, the receiver is still inside
  // this frame and would take the next length message for payload, so the connection cannot carry
  // another frame.
  for (std::size_t at = 0; result == TPipeFrameResult::Ok && at < payload.size(); at += kPipeFrameChunk) {
    result = FromIo(connection.Send(payload.subspan(at, std::min(kPipeFrameChunk, payload.size() - at)), deadline,
                                    cancel_fd));
  }
  return result;
}

TPipeFrameResult SendPipeFrame(TPipeConnection& connection, const std::string& payload, TPipeDeadline deadline,
                               int cancel_fd) {
  return SendPipeFrame(connection, {reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()}, deadline,
                       cancel_fd);
}

TPipeFrameResult TPipeFrameReader::Feed(std::span<const std::uint8_t> message) {
  if (broken_) return TPipeFrameResult::Malformed;
  if (!have_length_) {
    if (message.size() != 4) {
      broken_ = true;
      return TPipeFrameResult::Malformed;
    }
    length_ = static_cast<std::size_t>(message[0]) | static_cast<std::size_t>(message[1]) << 8 |
              static_cast<std::size_t>(message[2]) << 16 | static_cast<std::size_t>(message[3]) << 24;
    // Checked before any payload is collected, so an announced length cannot make partial_ grow
    // past the limit.
    if (length_ > max_length_) {
      broken_ = true;
      return TPipeFrameResult::Malformed;
    }
    have_length_ = true;
    partial_.clear();
  } else {
    // The subtraction cannot wrap: while a length is pending, partial_ is shorter than length_,
    // because reaching it completes the frame below.
    if (message.empty() || message.size() > length_ - partial_.size()) {
      broken_ = true;
      return TPipeFrameResult::Malformed;
    }
    partial_.insert(partial_.end(), message.begin(), message.end());
  }
  // TimedOut here means "more messages needed". A length of 0 is not less than 0, so an empty
  // frame is complete right after its length message.
  if (partial_.size() < length_) return TPipeFrameResult::TimedOut;
  // The swap hands over the bytes without copying and leaves the old frame's storage to the next
  // one; it also replaces what Frame() showed before.
  frame_.swap(partial_);
  partial_.clear();
  have_length_ = false;
  return TPipeFrameResult::Ok;
}

TPipeFrameResult TPipeFrameReader::Read(TPipeConnection& connection, TPipeDeadline deadline, int cancel_fd) {
  if (broken_) return TPipeFrameResult::Malformed;
  if (buffer_.size() < kPipeFrameChunk) buffer_.resize(kPipeFrameChunk);
  for (;;) {
    std::size_t received = 0;
    const TPipeIoResult io = connection.Receive(buffer_, received, deadline, cancel_fd);
    if (io != TPipeIoResult::Ok) {
      // The tail of the message is lost, so the position within the frame is no longer known and
      // reading cannot go on.
      if (io == TPipeIoResult::TooLong) broken_ = true;
      return FromIo(io);
    }
    const TPipeFrameResult fed = Feed({buffer_.data(), received});
    // Feed's TimedOut only continues the loop; a real timeout leaves through the receive result
    // above.
    if (fed != TPipeFrameResult::TimedOut) return fed;
  }
}
