#include "platform/base/main_queue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

const std::thread::id kMainThreadId = std::this_thread::get_id();

class CallQueue {
 public:
  CallQueue() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~CallQueue() {
    if (fd_ >= 0) close(fd_);
  }

  void Push(std::function<void()> call, const void* owner) {
    {
      std::lock_guard guard(lock_);
      calls_.push_back(Entry{std::move(call), owner});
    }
    Signal();
  }

  std::size_t Remove(const void* owner) {
    std::lock_guard guard(lock_);
    return std::erase_if(calls_, [owner](const Entry& entry) { return entry.owner == owner; });
  }

  std::size_t Pump() {
    std::uint64_t count;
    if (fd_ >= 0) {
      [[maybe_unused]] const ssize_t n = read(fd_, &count, sizeof count);
    }
    // Calls are taken one at a time, so a call that removes the queued calls of an object
    // (which is going away) also removes those queued before this pump began. Calls queued
    // while the pump runs wait for the next pump.
    std::size_t ran = 0;
    std::size_t pending;
    {
      std::lock_guard guard(lock_);
      pending = calls_.size();
    }
    for (; pending > 0; --pending) {
      Entry entry;
      {
        std::lock_guard guard(lock_);
        if (calls_.empty()) break;
        entry = std::move(calls_.front());
        calls_.pop_front();
      }
      ++ran;
      try {
        entry.call();
      } catch (...) {
        Signal();  // what is still queued waits for the next pump
        throw;
      }
    }
    return ran;
  }

  int Fd() const { return fd_; }

 private:
  struct Entry {
    std::function<void()> call;
    const void* owner = nullptr;
  };

  void Signal() {
    const std::uint64_t one = 1;
    if (fd_ >= 0) {
      [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
    }
  }

  std::mutex lock_;
  std::deque<Entry> calls_;
  int fd_;
};

CallQueue& TheQueue() {
  static CallQueue queue;
  return queue;
}

}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == kMainThreadId; }

void RunOnMainThreadAndWait(std::function<void()> call) {
  if (IsMainThread()) {
    call();
    return;
  }
  struct Waiter {
    std::mutex lock;
    std::condition_variable done_signal;
    bool done = false;
    std::exception_ptr error;
  };
  auto waiter = std::make_shared<Waiter>();
  TheQueue().Push([waiter, call = std::move(call)] {
    try {
      call();
    } catch (...) {
      waiter->error = std::current_exception();
    }
    std::lock_guard guard(waiter->lock);
    waiter->done = true;
    waiter->done_signal.notify_all();
  }, nullptr);
  std::unique_lock guard(waiter->lock);
  waiter->done_signal.wait(guard, [&] { return waiter->done; });
  if (waiter->error) std::rethrow_exception(waiter->error);
}

void QueueOnMainThread(std::function<void()> call) { TheQueue().Push(std::move(call), nullptr); }

void QueueOnMainThread(std::function<void()> call, const void* owner) { TheQueue().Push(std::move(call), owner); }

std::size_t RemoveQueuedCalls(const void* owner) { return owner ? TheQueue().Remove(owner) : 0; }

std::size_t PumpMainThreadQueue() { return TheQueue().Pump(); }

std::size_t WaitAndPumpMainThreadQueue(int timeout_ms) {
  pollfd pfd{TheQueue().Fd(), POLLIN, 0};
  poll(&pfd, 1, timeout_ms);
  return TheQueue().Pump();
}

int MainThreadQueueFd() { return TheQueue().Fd(); }
