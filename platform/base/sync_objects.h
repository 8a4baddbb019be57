#pragma once
// Synchronisation objects of the class library: critical sections, events, semaphores and
// waitable timers, and one wait on several of them.
//
// Events, semaphores and timers are file descriptors (eventfd, timerfd), so a thread can wait
// on any mix of them with one poll, and the message loop can watch them beside its own.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>

// Wait times in milliseconds; kWaitInfinite waits without a time limit.
constexpr int kWaitInfinite = -1;

enum TWaitResult { wrSignaled, wrTimeout };

// A lock that the thread holding it may enter again (as a Windows critical section).
// Also a BasicLockable, so std::lock_guard and std::unique_lock work with it.
class TCriticalSection {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex mutex_;
};

// Something a thread can wait for.
class TWaitable {
 public:
  TWaitable() = default;
  TWaitable(const TWaitable&) = delete;
  TWaitable& operator=(const TWaitable&) = delete;
  virtual ~TWaitable();

  // Waits until the object is signalled and takes the signal as the object's kind does
  // (an auto-reset event resets, a semaphore counts down by one).
  TWaitResult WaitFor(int timeout_ms = kWaitInfinite);

  // The descriptor that polls readable while the object may be signalled.
  int Fd() const { return fd_; }
  // Takes the signal when the object is signalled now; never blocks.
  virtual bool TryAcquire() = 0;

 protected:
  explicit TWaitable(int fd);
  // Reads the descriptor once without blocking; true when a value was read.
  bool ReadCounter(std::uint64_t& value);
  void AddToCounter(std::uint64_t value);

 private:
  int fd_ = -1;
};

// Waits until one of the objects is signalled and takes its signal. When several are
// signalled the one with the lowest index wins. Result: that index, or -1 when the time ran
// out. Raises EOSError when the wait itself fails.
int WaitForMultipleObjects(std::span<TWaitable* const> objects, int timeout_ms = kWaitInfinite);
int WaitForMultipleObjects(std::initializer_list<TWaitable*> objects, int timeout_ms = kWaitInfinite);

// A manual-reset event stays signalled until ResetEvent; an auto-reset event lets one waiter
// through and resets itself.
//
// Signalling is one system call and the last thing SetEvent and Release do with the object,
// so a waiter may free the object as soon as it wakes (as with a Windows event).
class TEvent : public TWaitable {
 public:
  TEvent(bool manual_reset, bool initial_state);

  void SetEvent();
  void ResetEvent();
  bool TryAcquire() override;
  // Whether the event is signalled now (does not take the signal).
  bool IsSet() const;

 private:
  const bool manual_reset_;
};

// A counting semaphore with a maximum count.
class TSemaphore : public TWaitable {
 public:
  TSemaphore(std::int64_t initial_count, std::int64_t maximum_count);

  // Adds count; false (and nothing added) when the count would pass the maximum.
  bool Release(std::int64_t count = 1);
  bool TryAcquire() override;
  // The count now (for tests and status; other threads may change it at once).
  std::int64_t Count() const { return count_.load(); }

 private:
  const std::int64_t maximum_;
  std::atomic<std::int64_t> count_{0};
};

// A synchronisation (auto-reset) timer: signalled when it comes due, then every period;
// one wait takes the signal, ticks missed meanwhile collapse into one.
class TWaitableTimer : public TWaitable {
 public:
  TWaitableTimer();

  // First due after due_ms (0: at once), then every period_ms (0: once only).
  void Set(std::int64_t due_ms, std::int64_t period_ms);
  // Stops the timer and forgets a tick that has not been taken.
  void Cancel();
  bool TryAcquire() override;
};
