/*
 * Carries calls from other threads to the main thread through one process-wide queue. Pushing adds
 * an entry under a lock and then raises an event descriptor; the main thread's loop polls that
 * descriptor and pumps, which takes entries off in order and runs them with the lock released. A
 * pump that stops early raises the descriptor again, so the calls left over are still announced.
 * Each pump also marks a boundary for the slice watch and runs its calls inside units named by
 * their types.
 */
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

#include "platform/base/main_slices.h"

namespace {

const std::thread::id kMainThreadId = std::this_thread::get_id();

class CallQueue {
 public:
  CallQueue() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~CallQueue() {
    if (fd_ >= 0) close(fd_);
  }

  void Push(std::function<void()> call, const void* owner, const char* what) {
    {
      std::lock_guard guard(lock_);
      calls_.push_back(Entry{std::move(call), owner, what});
    }
    Signal();
  }

  std::size_t Remove(const void* owner) {
    std::lock_guard guard(lock_);
    return std::erase_if(calls_, [owner](const Entry& entry) { return entry.owner == owner; });
  }

  std::size_t Pump(const std::function<bool()>& enough,
                   std::chrono::steady_clock::duration budget = std::chrono::steady_clock::duration::max()) {
    MainSliceBoundary();
    const auto began = std::chrono::steady_clock::now();
    std::uint64_t count;
    if (fd_ >= 0) {
      // One read sets the event counter back to zero, and it comes before the calls are counted: a
      // call pushed after the read raises the descriptor anew. The other way round, a call pushed
      // between the count and the read would wait unannounced.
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
      // The lock is held just to take the entry off, so the call itself may queue or remove calls
      // without a deadlock.
      Entry entry;
      {
        std::lock_guard guard(lock_);
        // A call run earlier in this pump may have removed entries that were counted.
        if (calls_.empty()) break;
        entry = std::move(calls_.front());
        calls_.pop_front();
      }
      ++ran;
      {
        const TMainSliceUnit unit(entry.what);
        try {
          entry.call();
        } catch (...) {
          Signal();  // what is still queued waits for the next pump
          throw;
        }
      }
      // `pending` still counts the call just run. With three calls queued and `enough` true after
      // the first, 3 > 1 holds, the descriptor is raised for the other two and the pump returns 1.
      if (pending > 1 && ((enough && enough()) || std::chrono::steady_clock::now() - began >= budget)) {
        Signal();
        break;
      }
    }
    return ran;
  }

  int Fd() const { return fd_; }

 private:
  struct Entry {
    std::function<void()> call;
    const void* owner = nullptr;
    const char* what = nullptr;  // the call's type, naming it to the slice watch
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
  // Shared with the queued call, which may still be letting go of the lock when the waiting thread
  // wakes and returns.
  auto waiter = std::make_shared<Waiter>();
  // Read before the move below empties `call`.
  const char* what = call.target_type().name();
  TheQueue().Push([waiter, call = std::move(call)] {
    try {
      call();
    } catch (...) {
      waiter->error = std::current_exception();
    }
    std::lock_guard guard(waiter->lock);
    waiter->done = true;
    waiter->done_signal.notify_all();
  }, nullptr, what);
  std::unique_lock guard(waiter->lock);
  waiter->done_signal.wait(guard, [&] { return waiter->done; });
  if (waiter->error) std::rethrow_exception(waiter->error);
}

void QueueOnMainThread(std::function<void()> call) {
  const char* what = call.target_type().name();
  TheQueue().Push(std::move(call), nullptr, what);
}

void QueueOnMainThread(std::function<void()> call, const void* owner) {
  const char* what = call.target_type().name();
  TheQueue().Push(std::move(call), owner, what);
}

// Calls without an owner are stored with null, so a null here must not match them.
std::size_t RemoveQueuedCalls(const void* owner) { return owner ? TheQueue().Remove(owner) : 0; }

std::size_t PumpMainThreadQueue() { return TheQueue().Pump(nullptr); }

std::size_t PumpMainThreadQueue(const std::function<bool()>& enough) { return TheQueue().Pump(enough); }

std::size_t PumpMainThreadQueueFor(std::chrono::steady_clock::duration turn, const std::function<bool()>& enough) {
  return TheQueue().Pump(enough, turn);
}

std::size_t WaitAndPumpMainThreadQueue(int timeout_ms) {
  pollfd pfd{TheQueue().Fd(), POLLIN, 0};
  MainSliceWaitBegins();
  poll(&pfd, 1, timeout_ms);
  MainSliceWaitEnds();
  return TheQueue().Pump(nullptr, kMainQueueTurn);
}

int MainThreadQueueFd() { return TheQueue().Fd(); }
