/*
 * Runs a derived class's Execute on its own thread and settles with the owner how that thread
 * ends. Start launches Run, which calls Execute, marks the object finished under state_lock_, and
 * then either deletes it or sets finished_event_. WaitFor polls that event and joins the thread;
 * on the main thread it also pumps the call queue, because the thread may be blocked in
 * Synchronize. The destructor and TerminateAndDetach rely on the same flags, so these must change
 * only under the lock.
 */
#include "platform/base/thread.h"

#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/base/errors.h"
#include "platform/base/main_queue.h"

namespace {
// Atomic because the hook may be set while other threads are failing.
std::atomic<TThreadExceptionHook> thread_exception_hook{nullptr};
}  // namespace

void SetThreadExceptionHook(TThreadExceptionHook hook) { thread_exception_hook = hook; }

std::chrono::nanoseconds ThreadProcessorTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

int UsableProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Process id 0 means the calling thread. If the call fails, the standard library's count is
  // used, which may be 0 when unknown, hence the lower bound of 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1U));
}

void LowerCurrentThreadPriority() {
  // On Linux a nice value belongs to one thread, named by its thread id.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  // -1 is also a valid nice value, so only a cleared errno tells it from a failure.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, tid);
  if (nice == -1 && errno != 0) return;
  constexpr int kBackgroundNice = 10;
  // 19 is the weakest priority: a nice value of 0 becomes 10, and 12 becomes 19.
  setpriority(PRIO_PROCESS, tid, std::min(nice + kBackgroundNice, 19));
}
TThreadExceptionHook GetThreadExceptionHook() { return thread_exception_hook; }

TThread::TThread(bool create_suspended) : create_suspended_(create_suspended) {}

// When Run deletes the object, finished_ is already set and the thread detached, so neither the
// wait nor the join below does anything.
TThread::~TThread() {
  RemoveQueuedEvents(this);  // before a wait below pumps the queue: they may use derived members
  bool running;
  {
    std::lock_guard guard(state_lock_);
    running = started_ && !finished_;
  }
  if (running) {
    Terminate();
    try {
      WaitFor();
    } catch (...) {
      // A queued main-thread call raised while we pumped; JoinThread still waits below.
    }
  }
  JoinThread();
  // The thread may have queued more calls between the first removal and its end.
  RemoveQueuedEvents(this);
}

void TThread::AfterConstruction() {
  if (!create_suspended_) Start();
}

void TThread::Start() {
  std::lock_guard guard(state_lock_);
  // started_ is never reset, so an object runs its thread at most once.
  if (started_) return;
  try {
    // Run takes state_lock_ before it touches thread_, so it waits for this assignment.
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    throw EOSError("Cannot start a thread.", e.code().value());
  }
  started_ = true;
}

void TThread::Run() {
  try {
    Execute();
  } catch (...) {
    // An exception leaving a thread's function would end the process, so it is kept here.
    fatal_exception_ = std::current_exception();
    if (TThreadExceptionHook hook = thread_exception_hook.load()) hook(fatal_exception_);
  }
  bool free_self;
  {
    // Setting finished_ and reading the free flag in one locked step leaves TerminateAndDetach two
    // cases: the flag it sets is still seen here, or it finds the thread finished and deletes the
    // object itself.
    std::lock_guard guard(state_lock_);
    finished_ = true;
    free_self = free_on_terminate_;
  }
  if (free_self) {
    // Destroying a joinable std::thread ends the process, and a thread cannot join itself. After
    // the delete no member may be touched.
    thread_.detach();
    delete this;
    return;
  }
  // From here on the owner may free the object; it joins this thread first, so finishing
  // this call is safe.
  finished_event_.SetEvent();
}

void TThread::JoinThread() {
  // Several callers may wait at once; the lock lets one join, and the next finds nothing joinable.
  std::lock_guard guard(join_lock_);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

int TThread::WaitFor() {
  WaitFor(kWaitInfinite);
  return return_value_;
}

bool TThread::WaitFor(int timeout_ms) {
  {
    std::lock_guard guard(state_lock_);
    if (!started_) throw Exception("Cannot wait for a thread that has not started.");
    if (thread_.get_id() == std::this_thread::get_id()) throw Exception("A thread cannot wait for itself.");
    // Such an object could vanish in the middle of the wait.
    if (free_on_terminate_) throw Exception("Cannot wait for a thread that frees itself.");
  }
  const bool main = IsMainThread();
  // One fixed deadline keeps the limit whole, however often queued calls or signals wake the loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!finished_event_.IsSet()) {
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return false;
      // Rounded up: 0.4 ms left would otherwise become 0 and make the loop spin until the
      // deadline.
      wait_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    pollfd fds[2] = {{finished_event_.Fd(), POLLIN, 0}, {MainThreadQueueFd(), POLLIN, 0}};
    if (poll(fds, main ? 2 : 1, wait_ms) < 0 && errno != EINTR) RaiseLastOSError("Waiting for a thread failed.");
    if (main && (fds[1].revents & POLLIN)) PumpMainThreadQueue();
  }
  // The event is set just before Run returns; the join waits until the thread has really left the
  // object.
  JoinThread();
  return true;
}

bool TThread::FreeOnTerminate() const {
  std::lock_guard guard(state_lock_);
  return free_on_terminate_;
}

void TThread::SetFreeOnTerminate(bool value) {
  std::lock_guard guard(state_lock_);
  free_on_terminate_ = value;
}

void TThread::TerminateAndDetach() {
  {
    std::lock_guard guard(state_lock_);
    terminated_ = true;
    // A running thread gets the flag and deletes the object at the end of Run. Otherwise the
    // delete comes after the lock is released, because the destructor takes the same lock and
    // destroys it.
    if (started_ && !finished_) {
      free_on_terminate_ = true;
      return;
    }
  }
  delete this;  // ended or never started: the destructor joins what is left
}

bool TThread::Started() const {
  std::lock_guard guard(state_lock_);
  return started_;
}

bool TThread::Finished() const {
  std::lock_guard guard(state_lock_);
  return finished_;
}

void TThread::Synchronize(TThread* /*thread*/, const std::function<void()>& method) {
  if (method) RunOnMainThreadAndWait(method);
}

void TThread::Queue(TThread* thread, std::function<void()> method) {
  if (!method) return;
  // On the main thread the call runs at once, ahead of calls already queued.
  if (IsMainThread()) {
    method();
    return;
  }
  QueueOnMainThread(std::move(method), thread);
}

void TThread::RemoveQueuedEvents(TThread* thread) { RemoveQueuedCalls(thread); }
