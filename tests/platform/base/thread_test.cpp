#include "platform/base/thread.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/base/errors.h"
#include "platform/base/main_queue.h"
#include "tests/support/hang_limit.h"

namespace {

// Runs a function as its Execute; ends its thread in its own destructor, as a derived class
// whose Execute uses its own members must.
class FunctionThread : public TThread {
 public:
  FunctionThread(bool suspended, std::function<void(FunctionThread&)> body)
      : TThread(true), body_(std::move(body)) {
    if (!suspended) Start();
  }
  ~FunctionThread() override {
    if (Started() && !Finished()) {
      Terminate();
      WaitFor();
    }
  }
  using TThread::Queue;
  using TThread::SetReturnValue;
  using TThread::Synchronize;

 protected:
  void Execute() override { body_(*this); }

 private:
  std::function<void(FunctionThread&)> body_;
};

// Signals an event from its destructor, so a test can see that a thread freed itself.
class SelfFreeingThread final : public TThread {
 public:
  SelfFreeingThread(TEvent& freed, TEvent& release) : TThread(false), freed_(freed), release_(release) {
    SetFreeOnTerminate(true);
    AfterConstruction();
  }
  ~SelfFreeingThread() override { freed_.SetEvent(); }

 protected:
  void Execute() override { release_.WaitFor(kHungAfterMs); }

 private:
  TEvent& freed_;
  TEvent& release_;
};

// Waits until Execute has returned without pumping the main queue (WaitFor on the main
// thread pumps it, which would run the calls a test wants to see still queued).
bool WaitUntilFinished(const TThread& thread) {
  for (const auto hung = std::chrono::steady_clock::now() + kHungAfter; !thread.Finished() && std::chrono::steady_clock::now() < hung;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return thread.Finished();
}

}  // namespace

TEST(Thread, SuspendedThreadRunsAfterStart) {
  std::atomic<bool> ran{false};
  FunctionThread thread(true, [&](FunctionThread& self) {
    ran = true;
    self.SetReturnValue(7);
  });
  EXPECT_FALSE(thread.Started());
  EXPECT_FALSE(ran);
  thread.Start();
  thread.Start();  // a second start does nothing
  EXPECT_EQ(thread.WaitFor(), 7);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(thread.Finished());
}

TEST(Thread, TerminateIsSeenByExecute) {
  TEvent looping(true, false);
  FunctionThread thread(false, [&](FunctionThread& self) {
    looping.SetEvent();
    while (!self.Terminated()) std::this_thread::yield();
  });
  ASSERT_EQ(looping.WaitFor(kHungAfterMs), wrSignaled);
  EXPECT_FALSE(thread.WaitFor(20));
  thread.Terminate();
  EXPECT_TRUE(thread.WaitFor(kHungAfterMs));
}

TEST(Thread, ExceptionInExecuteIsKept) {
  FunctionThread thread(false, [](FunctionThread&) { throw Exception("broken"); });
  thread.WaitFor();
  ASSERT_TRUE(thread.FatalException());
  EXPECT_THROW(std::rethrow_exception(thread.FatalException()), Exception);
}

TEST(Thread, WaitForOnTheMainThreadServesSynchronize) {
  ASSERT_TRUE(IsMainThread());
  std::atomic<bool> ran_on_main{false};
  FunctionThread thread(false, [&](FunctionThread& self) {
    self.Synchronize([&] { ran_on_main = IsMainThread(); });
  });
  thread.WaitFor();
  EXPECT_TRUE(ran_on_main);
}

TEST(Thread, SynchronizeRaisesTheCallsExceptionInTheThread) {
  std::atomic<bool> caught{false};
  FunctionThread thread(false, [&](FunctionThread& self) {
    try {
      self.Synchronize([] { throw std::runtime_error("in main"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
  });
  thread.WaitFor();
  EXPECT_TRUE(caught);
}

TEST(Thread, SynchronizeAndQueueRunAtOnceOnTheMainThread) {
  int order = 0;
  TThread::Synchronize(nullptr, [&] { order = order * 10 + 1; });
  TThread::Queue(nullptr, [&] { order = order * 10 + 2; });
  EXPECT_EQ(order, 12);
  EXPECT_EQ(PumpMainThreadQueue(), 0u);
}

TEST(Thread, QueuedCallsRunWhenTheMainThreadPumps) {
  PumpMainThreadQueue();
  std::vector<int> seen;
  FunctionThread thread(false, [&](FunctionThread& self) {
    for (int i = 0; i < 3; ++i) self.Queue([&seen, i] { seen.push_back(i); });
  });
  ASSERT_TRUE(WaitUntilFinished(thread));
  EXPECT_EQ(PumpMainThreadQueue(), 3u);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

// A pump for one turn stops once the turn is over: the window paints and takes input between
// runs of queued calls by the clock, however many wait; what is left runs at the next pump. The
// first call always runs, however long it takes.
TEST(Thread, APumpForATurnLeavesWhatIsLeftForTheNextPump) {
  PumpMainThreadQueue();
  int ran = 0;
  for (int i = 0; i < 5; ++i) QueueOnMainThread([&ran] { ++ran; });
  // A turn that is over at once: one call, and the queue asks for the next pump.
  EXPECT_EQ(PumpMainThreadQueueFor(std::chrono::milliseconds(0)), 1u);
  EXPECT_EQ(ran, 1);
  // The queue asks for the next pump: the waits find the rest at once.
  for (int pumps = 0; ran < 5 && pumps < 4; ++pumps) WaitAndPumpMainThreadQueue(-1);
  EXPECT_EQ(ran, 5);
  // A long turn runs every call queued when it began.
  for (int i = 0; i < 3; ++i) QueueOnMainThread([&ran] { ++ran; });
  EXPECT_EQ(PumpMainThreadQueueFor(std::chrono::hours(1)), 3u);
}

TEST(Thread, FreeingAThreadDropsItsQueuedCalls) {
  PumpMainThreadQueue();
  bool ran = false;
  auto thread = std::make_unique<FunctionThread>(false, [&](FunctionThread& self) {
    self.Queue([&] { ran = true; });
  });
  ASSERT_TRUE(WaitUntilFinished(*thread));
  thread.reset();
  EXPECT_EQ(PumpMainThreadQueue(), 0u);
  EXPECT_FALSE(ran);
}

TEST(Thread, PumpKeepsLaterCallsWhenOneRaises) {
  PumpMainThreadQueue();
  int later = 0;
  FunctionThread thread(false, [&](FunctionThread& self) {
    self.Queue([] { throw std::runtime_error("queued call failed"); });
    self.Queue([&] { ++later; });
  });
  ASSERT_TRUE(WaitUntilFinished(thread));
  EXPECT_THROW(PumpMainThreadQueue(), std::runtime_error);
  EXPECT_EQ(WaitAndPumpMainThreadQueue(1000), 1u);
  EXPECT_EQ(later, 1);
}

TEST(Thread, FreeOnTerminateThreadFreesItself) {
  TEvent freed(true, false), release(true, false);
  auto* thread = new SelfFreeingThread(freed, release);
  EXPECT_THROW(thread->WaitFor(), Exception);
  EXPECT_EQ(freed.WaitFor(0), wrTimeout);
  release.SetEvent();
  EXPECT_EQ(freed.WaitFor(kHungAfterMs), wrSignaled);
}

TEST(Thread, DetachedThreadIsFreedWhenItEnds) {
  TEvent release(true, false), ended(true, false);
  struct Watched : FunctionThread {
    Watched(bool suspended, TEvent& release, TEvent& ended)
        : FunctionThread(suspended, [&release](FunctionThread&) { release.WaitFor(kHungAfterMs); }), ended_(ended) {}
    ~Watched() override { ended_.SetEvent(); }
    TEvent& ended_;
  };
  auto* running = new Watched(false, release, ended);
  running->TerminateAndDetach();
  EXPECT_EQ(ended.WaitFor(0), wrTimeout);
  release.SetEvent();
  EXPECT_EQ(ended.WaitFor(kHungAfterMs), wrSignaled);

  // A thread that never started, or has ended, goes at once.
  TEvent never_started(true, false);
  (new Watched(true, release, never_started))->TerminateAndDetach();
  EXPECT_EQ(never_started.WaitFor(0), wrSignaled);
  TEvent has_ended(true, false);
  auto* ended_thread = new Watched(false, release, has_ended);
  ended_thread->WaitFor();
  ended_thread->TerminateAndDetach();
  EXPECT_EQ(has_ended.WaitFor(0), wrSignaled);
}

TEST(Thread, AThreadCannotWaitForItself) {
  std::atomic<bool> refused{false};
  FunctionThread thread(false, [&](FunctionThread& self) {
    try {
      self.WaitFor();
    } catch (const Exception&) {
      refused = true;
    }
  });
  thread.WaitFor();
  EXPECT_TRUE(refused);
}

TEST(Thread, LoweringAThreadsPriorityLeavesTheOtherThreadsAsTheyWere) {
  const auto own_nice = [] {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  };
  const int main_before = own_nice();
  int before = 0;
  int after = 0;
  std::thread worker([&] {
    before = own_nice();
    LowerCurrentThreadPriority();
    after = own_nice();
  });
  worker.join();
  EXPECT_EQ(before, main_before);
  EXPECT_GT(after, before);
  EXPECT_LE(after, 19);
  EXPECT_EQ(own_nice(), main_before);
}

TEST(Thread, UsableProcessorsFollowTheThreadsAffinity) {
  EXPECT_GE(UsableProcessorCount(), 1);
  int pinned = 0;
  std::thread worker([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) pinned = UsableProcessorCount();
    else pinned = -1;
  });
  worker.join();
  if (pinned == -1) GTEST_SKIP() << "the system refuses to pin a thread";
  EXPECT_EQ(pinned, 1);
}
