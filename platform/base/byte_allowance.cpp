/*
 * Shares a fixed number of bytes among threads by counting, without allocating anything. Take
 * blocks until its bytes fit and Give wakes the waiters, with the counters guarded by one mutex.
 * TAllowanceHold ties a successful Take to an object's life, so the bytes go back exactly once;
 * the allowance must outlive its holds.
 */
#include "platform/base/byte_allowance.h"

#include <algorithm>
#include <chrono>
#include <utility>

TByteAllowance::TTake TByteAllowance::Take(std::uint64_t bytes, const std::function<bool()>& stop) {
  if (bytes > limit_) return TTake::TooLarge;
  std::unique_lock lock(lock_);
  bool waited = false;
  // `held_` never exceeds `limit_`, so the subtraction cannot wrap. With a limit of 100 and 80
  // held, a Take of 30 waits until 10 come back.
  while (limit_ - held_ < bytes) {
    if (!waited) ++waits_;
    waited = true;
    // Asked between waits: a stop is heard within a few milliseconds, however long the others take.
    if (stop) {
      // `stop` runs without the lock, so it may take its time or use this allowance itself.
      lock.unlock();
      const bool stopped = stop();
      lock.lock();
      if (stopped) return TTake::Stopped;
      // Bytes given back while the lock was open woke nobody here, so the room is checked again
      // before waiting.
      if (limit_ - held_ >= bytes) break;
      given_.wait_for(lock, std::chrono::milliseconds(20));
    } else {
      given_.wait(lock);
    }
  }
  held_ += bytes;
  peak_ = std::max(peak_, held_);
  return TTake::Taken;
}

void TByteAllowance::Give(std::uint64_t bytes) {
  {
    const std::lock_guard lock(lock_);
    held_ -= std::min(bytes, held_);
  }
  // Wakes all, since the waiters want different amounts and one woken alone might still not fit.
  given_.notify_all();
}

std::uint64_t TByteAllowance::Held() const {
  const std::lock_guard lock(lock_);
  return held_;
}

std::uint64_t TByteAllowance::Peak() const {
  const std::lock_guard lock(lock_);
  return peak_;
}

std::uint64_t TByteAllowance::Waits() const {
  const std::lock_guard lock(lock_);
  return waits_;
}

TAllowanceHold::TAllowanceHold(TAllowanceHold&& other) noexcept
    : allowance_(std::exchange(other.allowance_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

TAllowanceHold& TAllowanceHold::operator=(TAllowanceHold&& other) noexcept {
  // Without this test, assigning a hold to itself would give its bytes back.
  if (this != &other) {
    Release();
    allowance_ = std::exchange(other.allowance_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

TByteAllowance::TTake TAllowanceHold::Take(TByteAllowance& allowance, std::uint64_t bytes,
                                           const std::function<bool()>& stop) {
  // The old bytes go back first, or the hold could wait for itself; after TooLarge or Stopped it
  // is therefore empty.
  Release();
  const TByteAllowance::TTake taken = allowance.Take(bytes, stop);
  if (taken == TByteAllowance::TTake::Taken) {
    allowance_ = &allowance;
    bytes_ = bytes;
  }
  return taken;
}

void TAllowanceHold::Release() {
  if (allowance_ != nullptr) allowance_->Give(bytes_);
  // Emptied, so that a second call or the destructor gives nothing back again.
  allowance_ = nullptr;
  bytes_ = 0;
}
