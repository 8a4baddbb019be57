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

  void Push(std::function<void()> call) {
    {
      std::lock_guard guard(lock_);
      calls_.push_back(std::move(call));
    }
    const std::uint64_t one = 1;
    if (fd_ >= 0) {
      [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
    }
  }

  std::size_t Pump() {
    std::uint64_t count;
    if (fd_ >= 0) {
      [[maybe_unused]] const ssize_t n = read(fd_, &count, sizeof count);
    }
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard guard(lock_);
      batch.swap(calls_);
    }
    for (auto& call : batch) call();
    return batch.size();
  }

  int Fd() const { return fd_; }

 private:
  std::mutex lock_;
  std::deque<std::function<void()>> calls_;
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
  });
  std::unique_lock guard(waiter->lock);
  waiter->done_signal.wait(guard, [&] { return waiter->done; });
  if (waiter->error) std::rethrow_exception(waiter->error);
}

void QueueOnMainThread(std::function<void()> call) { TheQueue().Push(std::move(call)); }

std::size_t PumpMainThreadQueue() { return TheQueue().Pump(); }

std::size_t WaitAndPumpMainThreadQueue(int timeout_ms) {
  pollfd pfd{TheQueue().Fd(), POLLIN, 0};
  poll(&pfd, 1, timeout_ms);
  return TheQueue().Pump();
}

int MainThreadQueueFd() { return TheQueue().Fd(); }
