#pragma once
// The class library's thread: a derived class overrides Execute, which runs on a thread of its
// own. Calls that must run on the main thread go through Synchronize (waits) or Queue (does
// not wait); both use the main thread's call queue (main_queue.h).
//
// Starting: a class cannot start its thread from the base constructor, because Execute
// belongs to the derived class, which is not built yet while the base constructor runs. A
// thread created not suspended therefore starts when the most derived constructor calls
// AfterConstruction() as its last statement (classes that do so are final); a thread created
// suspended starts with Start().
//
// Ending: Execute should return soon after Terminate. A thread is never killed: a thread
// cannot be ended safely from outside on Linux (it would leave locks held and memory half
// written). An owner that gives up on a thread calls TerminateAndDetach, after which the thread
// frees itself whenever it ends.
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/base/sync_objects.h"

// What happens to an exception that ends a thread's Execute: without a hook it is kept as the
// thread's FatalException; a program with a crash reporter installs a hook that reports it
// (and usually ends the process). Called on the thread that failed. Process-wide.
using TThreadExceptionHook = void (*)(std::exception_ptr error);
// How many processors the calling thread may run on (its affinity, not the machine's count), at
// least 1: the number of workers that can really run side by side.
int UsableProcessorCount();

// The processor time the calling thread has spent: what its own work took, however busy the
// machine is with other work.
std::chrono::nanoseconds ThreadProcessorTime();

// Lets the calling thread give way to the process's other threads (the window's thread among
// them) when they compete for a processor: for background work such as decoding thumbnails.
// Best effort: where the system refuses, the thread keeps its priority.
void LowerCurrentThreadPriority();

void SetThreadExceptionHook(TThreadExceptionHook hook);
TThreadExceptionHook GetThreadExceptionHook();

class TThread {
 public:
  explicit TThread(bool create_suspended);
  // A thread still running is terminated and waited for. A derived class whose Execute reads
  // the derived class's own members must end the thread before its own destructor finishes
  // (Terminate and WaitFor), because those members go before this destructor runs.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts a thread that was created suspended (nothing when it runs already).
  void Start();
  // Asks Execute to end: sets Terminated, which Execute tests between steps.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  // Waits until Execute has returned and gives ReturnValue. On the main thread the main call
  // queue is pumped meanwhile, so a thread that synchronises with the main thread can end.
  // Raises Exception when called on the thread itself, or for a self-freeing thread.
  int WaitFor();
  // The same with a limit: false when the thread still runs after timeout_ms.
  bool WaitFor(int timeout_ms);

  // The thread frees itself when Execute has returned (set before Start, or in the
  // constructor of a class that starts itself).
  bool FreeOnTerminate() const;
  void SetFreeOnTerminate(bool value);
  // Terminate, and the owner gives the object up: it is freed when its thread ends, or at once
  // when the thread has ended already (or never started). Both happen under one lock, so the
  // thread cannot free itself in between. The caller must not touch the object afterwards.
  void TerminateAndDetach();

  bool Started() const;
  bool Finished() const;
  int ReturnValue() const { return return_value_; }
  // The exception that ended Execute, or none.
  std::exception_ptr FatalException() const { return fatal_exception_; }

  // Runs the call on the main thread and waits for it (at once when called on the main
  // thread). An exception of the call is raised again in the caller. The thread argument is
  // only informational and may be null.
  static void Synchronize(TThread* thread, const std::function<void()>& method);
  // Queues the call for the main thread and returns (runs it at once on the main thread).
  // Calls queued with a thread object are dropped when that object is freed before they ran
  // (they may use it); a thread that frees itself and whose call must run even so queues it
  // with a null thread.
  static void Queue(TThread* thread, std::function<void()> method);
  // Drops the queued calls of that thread object that have not run yet.
  static void RemoveQueuedEvents(TThread* thread);

 protected:
  virtual void Execute() = 0;
  void Synchronize(const std::function<void()>& method) { Synchronize(this, method); }
  void Queue(std::function<void()> method) { Queue(this, std::move(method)); }
  void SetReturnValue(int value) { return_value_ = value; }
  // Starts the thread unless it was created suspended. Called as the last statement of the
  // constructor of a final class.
  void AfterConstruction();

 private:
  void Run();
  void JoinThread();

  const bool create_suspended_;
  mutable std::mutex state_lock_;  // started_, finished_, free_on_terminate_
  bool started_ = false;
  bool finished_ = false;
  bool free_on_terminate_ = false;
  std::atomic<bool> terminated_{false};
  int return_value_ = 0;
  std::exception_ptr fatal_exception_;
  TEvent finished_event_{true, false};
  std::mutex join_lock_;
  std::thread thread_;
};
