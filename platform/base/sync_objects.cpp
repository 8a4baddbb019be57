/*
 * Each waitable object here wraps one non-blocking descriptor whose kernel counter holds its
 * signal, and a wait is a loop of trying to take that signal and polling. WaitFor passes its
 * single object to WaitForMultipleObjects, which calls the virtual TryAcquire of each object in
 * turn and sleeps in poll only when none succeeds. Poll merely wakes the thread; the read inside
 * TryAcquire decides which of several competing waiters gets the signal. The semaphore also keeps
 * an atomic count beside the kernel's, because the descriptor knows no maximum.
 */
#include "platform/base/sync_objects.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/base/errors.h"

namespace {

using Clock = std::chrono::steady_clock;

int CheckedFd(int fd, const char* what) {
  if (fd < 0) RaiseLastOSError(std::string("Cannot create ") + what + ".");
  return fd;
}

// Milliseconds left until the deadline, rounded up, for poll.
int RemainingMs(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounding down would turn a remaining 0.4 ms into 0, which the wait loop takes as time run out.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

timespec MsToTimespec(std::int64_t ms) {
  return timespec{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
}

}  // namespace

TWaitable::TWaitable(int fd) : fd_(fd) {}

TWaitable::~TWaitable() {
  if (fd_ >= 0) close(fd_);
}

TWaitResult TWaitable::WaitFor(int timeout_ms) {
  TWaitable* self = this;
  return WaitForMultipleObjects(std::span<TWaitable* const>(&self, 1), timeout_ms) == 0 ? wrSignaled : wrTimeout;
}

// What one read takes depends on the descriptor: a plain eventfd gives its whole value and drops
// to zero, EFD_SEMAPHORE gives one unit, a timer gives its expirations. With nothing to take, the
// non-blocking read fails with EAGAIN and the answer is false.
bool TWaitable::ReadCounter(std::uint64_t& value) {
  for (;;) {
    if (read(fd_, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) return true;
    if (errno != EINTR) return false;
  }
}

void TWaitable::AddToCounter(std::uint64_t value) {
  while (write(fd_, &value, sizeof value) < 0 && errno == EINTR) {
  }
}

int WaitForMultipleObjects(std::span<TWaitable* const> objects, int timeout_ms) {
  const bool limited = timeout_ms >= 0;
  // Fixed once before the loop, so interrupted polls and lost races do not lengthen the wait.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout_ms : 0);
  std::vector<pollfd> fds(objects.size());
  for (;;) {
    // Taking the signal may fail when another waiter took it first; then poll again.
    for (std::size_t i = 0; i < objects.size(); ++i)
      if (objects[i]->TryAcquire()) return static_cast<int>(i);
    const int wait_ms = limited ? RemainingMs(deadline) : -1;
    // Checked after the attempt to acquire, so a timeout of 0 still tries every object once.
    if (limited && wait_ms == 0) return -1;
    for (std::size_t i = 0; i < objects.size(); ++i) fds[i] = pollfd{objects[i]->Fd(), POLLIN, 0};
    if (poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR) RaiseLastOSError("Waiting failed.");
  }
}

int WaitForMultipleObjects(std::initializer_list<TWaitable*> objects, int timeout_ms) {
  return WaitForMultipleObjects(std::span<TWaitable* const>(objects.begin(), objects.size()), timeout_ms);
}

// --- TEvent ---------------------------------------------------------------------------------
// The event is signalled while its counter is not zero. A manual-reset event is only polled
// by its waiters; an auto-reset event is read, which clears it for the one waiter that read it.

TEvent::TEvent(bool manual_reset, bool initial_state)
    : TWaitable(CheckedFd(eventfd(initial_state ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC), "an event")),
      manual_reset_(manual_reset) {}

// Repeated calls add up, but one read clears the sum: three calls before a wait let a single
// auto-reset waiter through.
void TEvent::SetEvent() { AddToCounter(1); }

void TEvent::ResetEvent() {
  std::uint64_t drained;
  ReadCounter(drained);
}

bool TEvent::TryAcquire() {
  if (manual_reset_) return IsSet();
  std::uint64_t value;
  return ReadCounter(value);
}

bool TEvent::IsSet() const {
  pollfd pfd{Fd(), POLLIN, 0};
  return poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN);
}

// --- TSemaphore -----------------------------------------------------------------------------

TSemaphore::TSemaphore(std::int64_t initial_count, std::int64_t maximum_count)
    : TWaitable(CheckedFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC | EFD_SEMAPHORE), "a semaphore")),
      maximum_(maximum_count) {
  if (initial_count > 0) Release(initial_count);
}

// Compares by subtraction so that a huge count cannot overflow: with maximum 5 and 3 counted, 2 is
// accepted and 3 refused. The count rises before the descriptor does, so a waiter's decrement
// always follows the matching increase and the count never falls below zero.
bool TSemaphore::Release(std::int64_t count) {
  if (count <= 0) return false;
  std::int64_t now = count_.load();
  do {
    if (count > maximum_ - now) return false;
  } while (!count_.compare_exchange_weak(now, now + count));
  AddToCounter(static_cast<std::uint64_t>(count));
  return true;
}

bool TSemaphore::TryAcquire() {
  std::uint64_t one;
  if (!ReadCounter(one)) return false;
  --count_;
  return true;
}

// --- TWaitableTimer -------------------------------------------------------------------------

TWaitableTimer::TWaitableTimer()
    : TWaitable(CheckedFd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC), "a timer")) {}

void TWaitableTimer::Set(std::int64_t due_ms, std::int64_t period_ms) {
  itimerspec setting{};
  setting.it_interval = MsToTimespec(period_ms > 0 ? period_ms : 0);
  // A zero value would disarm the timer: "at once" is one nanosecond.
  setting.it_value = due_ms > 0 ? MsToTimespec(due_ms) : timespec{0, 1};
  // Flag 0 makes the due time relative to now; setting again replaces the earlier schedule.
  if (timerfd_settime(Fd(), 0, &setting, nullptr) != 0) RaiseLastOSError("Cannot set the timer.");
}

void TWaitableTimer::Cancel() {
  itimerspec setting{};  // disarms, and drops the count of expirations not yet read
  if (timerfd_settime(Fd(), 0, &setting, nullptr) != 0) RaiseLastOSError("Cannot cancel the timer.");
}

bool TWaitableTimer::TryAcquire() {
  std::uint64_t expirations;
  return ReadCounter(expirations);
}
