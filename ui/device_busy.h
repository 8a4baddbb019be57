#pragma once
// A flag that holds device events back while set, and that a waiting thread can sleep on until
// it is cleared: every store wakes the waiters, so nobody has to poll it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class TDeviceBusyFlag {
 public:
  TDeviceBusyFlag() = default;
  TDeviceBusyFlag(const TDeviceBusyFlag&) = delete;
  TDeviceBusyFlag& operator=(const TDeviceBusyFlag&) = delete;

  bool load() const { return value_.load(); }
  operator bool() const { return load(); }
  void store(bool on) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      value_.store(on);
    }
    changed_.notify_all();
  }
  TDeviceBusyFlag& operator=(bool on) {
    store(on);
    return *this;
  }

  // Sleeps while the flag is set, until it is cleared or `stop` answers true (asked again at
  // each Wake). Answers whether the flag was clear at the end.
  bool WaitWhileSet(const std::function<bool()>& stop) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return !value_.load() || (stop && stop()); });
    return !value_.load();
  }
  // Sleeps at most `limit` while the flag is set; answers whether it is clear.
  bool WaitClearFor(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return !value_.load(); });
  }
  // Lets the waiters ask their stop condition again.
  void Wake() {
    { std::lock_guard<std::mutex> guard(lock_); }
    changed_.notify_all();
  }

 private:
  std::atomic<bool> value_{false};
  std::mutex lock_;
  std::condition_variable changed_;
};
