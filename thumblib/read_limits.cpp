/*
 * Keeps the running budget of one movie: a deadline set at construction and later extended for the
 * frame's size, and counters raised packet by packet. Interrupted lets FFmpeg poll the deadline,
 * while the packet methods return false once a bound is passed and leave the reason behind.
 */
#include "thumblib/read_limits.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// The variable's milliseconds, or -1 when it is unset or not a number.
long long TimeLimitFromEnvironment() {
  const char* text = std::getenv(kTimeLimitVariable);
  // strtoll would turn an empty text into 0, a limit that stops every reading, so it counts as
  // unset.
  if (!text || !*text) return -1;
  char* end = nullptr;
  const long long milliseconds = std::strtoll(text, &end, 10);
  return *end == '\0' && milliseconds >= 0 ? milliseconds : -1;
}

}  // namespace

TReadLimits::TReadLimits() {
  const long long milliseconds = TimeLimitFromEnvironment();
  fixed_limit_ = milliseconds >= 0;
  deadline_ = TClock::now() + (fixed_limit_ ? std::chrono::milliseconds(milliseconds) : kOpenTime);
}

void TReadLimits::AllowFrame(std::int64_t width, std::int64_t height) {
  if (fixed_limit_ || width <= 0 || height <= 0) return;
  const double megapixels = static_cast<double>(width) * static_cast<double>(height) / 1e6;
  // Added to the time left, or to now if none is: 3840 by 2160 is 8.29 megapixels, so 4147 ms
  // more.
  deadline_ = std::max(deadline_, TClock::now()) +
              std::chrono::milliseconds(static_cast<long long>(megapixels * kTimePerMegapixel.count()));
}

bool TReadLimits::PastDeadline() const { return TClock::now() >= deadline_; }

int TReadLimits::Interrupted(void* limits) {
  return static_cast<const TReadLimits*>(limits)->PastDeadline() ? 1 : 0;
}

bool TReadLimits::Stop(std::string reason) {
  // The first reason is kept, whatever bound is passed later.
  if (reason_.empty()) reason_ = std::move(reason);
  return false;
}

bool TReadLimits::PacketRead() {
  if (PastDeadline()) return Stop("The movie took longer than its time to read");
  if (++packets_read_ > kMaxPacketsRead)
    return Stop("No frame in the first " + std::to_string(kMaxPacketsRead) + " packets of the movie");
  return true;
}

bool TReadLimits::PacketDecoded(std::int64_t bytes) {
  bytes_decoded_ += bytes > 0 ? bytes : 0;
  if (++packets_decoded_ > kMaxPacketsDecoded)
    return Stop("No frame from the first " + std::to_string(kMaxPacketsDecoded) + " packets of the video");
  if (bytes_decoded_ > kMaxBytesDecoded)
    return Stop("No frame from the first " + std::to_string(kMaxBytesDecoded >> 20) + " MiB of the video");
  return true;
}
