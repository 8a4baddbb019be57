/*
 * Exercises events, semaphores, a timer and a lock, mostly from one thread with a timeout of 0,
 * where WaitFor answers at once. Threads come in where waking, sharing counts or lock ownership
 * matters. A successful wait uses up the signal of an auto event or one count of a semaphore, so
 * the order of the expectations within a test is part of what it checks.
 */
#include "platform/base/sync_objects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/hang_limit.h"

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

TEST(SyncObjects, ManualEventStaysSetUntilReset) {
  TEvent event(true, false);
  EXPECT_EQ(event.WaitFor(0), wrTimeout);
  event.SetEvent();
  event.SetEvent();
  EXPECT_EQ(event.WaitFor(0), wrSignaled);
  EXPECT_EQ(event.WaitFor(0), wrSignaled);
  event.ResetEvent();
  EXPECT_EQ(event.WaitFor(0), wrTimeout);
  TEvent initially_set(true, true);
  EXPECT_TRUE(initially_set.IsSet());
}

TEST(SyncObjects, AutoEventLetsOneWaiterThrough) {
  TEvent event(false, true);
  // IsSet only looks: the signal is still there for the wait that follows.
  EXPECT_TRUE(event.IsSet());
  EXPECT_EQ(event.WaitFor(0), wrSignaled);
  EXPECT_EQ(event.WaitFor(0), wrTimeout);
  // Two sets before a wait collapse into one signal.
  event.SetEvent();
  event.SetEvent();
  EXPECT_EQ(event.WaitFor(0), wrSignaled);
  EXPECT_EQ(event.WaitFor(0), wrTimeout);
}

TEST(SyncObjects, EventWakesAWaitingThread) {
  TEvent event(false, false);
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    woke = event.WaitFor(kHungAfterMs) == wrSignaled;
  });
  // This may run before the waiter has begun to wait; the event keeps the signal until it is
  // taken, so either order wakes the thread.
  event.SetEvent();
  waiter.join();
  EXPECT_TRUE(woke);
}

TEST(SyncObjects, SemaphoreCountsAndRespectsItsMaximum) {
  TSemaphore semaphore(1, 3);
  // 1 + 2 reaches the maximum of 3. A refused Release adds nothing, not even a part, so exactly
  // three waits succeed below.
  EXPECT_TRUE(semaphore.Release(2));
  EXPECT_FALSE(semaphore.Release(1));  // would pass the maximum
  EXPECT_FALSE(semaphore.Release(0));
  EXPECT_EQ(semaphore.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(semaphore.WaitFor(0), wrSignaled) << i;
  EXPECT_EQ(semaphore.WaitFor(0), wrTimeout);
  EXPECT_EQ(semaphore.Count(), 0);
}

TEST(SyncObjects, SemaphoreHandsEachCountToOneThread) {
  TSemaphore semaphore(0, 1000);
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      while (semaphore.WaitFor(200) == wrSignaled) ++taken;
    });
  // Each thread ends by itself once 200 ms pass without a count, so join needs no stop signal. A
  // total of 500 shows that no count was lost or given out twice.
  semaphore.Release(500);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(taken, 500);
}

TEST(SyncObjects, WaitForMultipleGivesTheLowestSignalledIndex) {
  TEvent first(true, false), second(false, false);
  TSemaphore third(0, 10);
  EXPECT_EQ(WaitForMultipleObjects({&first, &second, &third}, 0), -1);
  third.Release(1);
  second.SetEvent();
  // Indexes 1 and 2 are both signalled; only the returned object is consumed, which leaves the
  // semaphore's count for the next call.
  EXPECT_EQ(WaitForMultipleObjects({&first, &second, &third}, 0), 1);
  EXPECT_EQ(WaitForMultipleObjects({&first, &second, &third}, 0), 2);  // the auto event was taken
  first.SetEvent();
  third.Release(1);
  EXPECT_EQ(WaitForMultipleObjects({&first, &second, &third}, 0), 0);
  EXPECT_EQ(third.Count(), 1);  // a lower index won: the semaphore keeps its count
}

TEST(SyncObjects, WaitForMultipleTimesOut) {
  TEvent event(true, false);
  const auto start = Clock::now();
  EXPECT_EQ(WaitForMultipleObjects({&event}, 50), -1);
  EXPECT_GE(MsSince(start), 50);
}

TEST(SyncObjects, TimerFirstTickAtOnceThenPeriodic) {
  TWaitableTimer timer;
  EXPECT_EQ(timer.WaitFor(0), wrTimeout);  // not armed yet
  // The first tick comes before a period has passed (a minute: no load delays it that long).
  auto start = Clock::now();
  // The first argument is the delay to the first tick, the second the period, both in
  // milliseconds.
  timer.Set(0, 60000);
  EXPECT_EQ(timer.WaitFor(kHungAfterMs), wrSignaled);
  EXPECT_LT(MsSince(start), 60000);
  timer.Cancel();
  // The next ones a period apart.
  start = Clock::now();
  timer.Set(0, 40);
  EXPECT_EQ(timer.WaitFor(kHungAfterMs), wrSignaled);
  EXPECT_EQ(timer.WaitFor(kHungAfterMs), wrSignaled);
  // `start` was taken before the timer was set, so two ticks span at least one period of 40 ms;
  // the bound sits one millisecond lower.
  EXPECT_GE(MsSince(start), 39);
  timer.Cancel();
  // 100 ms would hold two more periods, so a timer still running would show.
  EXPECT_EQ(timer.WaitFor(100), wrTimeout);
}

TEST(SyncObjects, CancelledTimerForgetsAPendingTick) {
  TWaitableTimer timer;
  timer.Set(1, 0);
  // The tick falls due after 1 ms with nobody waiting, so it is pending when Cancel comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  timer.Cancel();
  EXPECT_EQ(timer.WaitFor(0), wrTimeout);
}

TEST(SyncObjects, CriticalSectionCanBeEnteredAgainByItsHolder) {
  TCriticalSection section;
  section.Enter();
  EXPECT_TRUE(section.TryEnter());
  // Undoes one of two entries; the section is still held, so the other thread's TryEnter must
  // fail.
  section.Leave();
  // Starts as true, so the expectation below passes only if the thread really stored a failure.
  std::atomic<bool> other_entered{true};
  std::thread other([&] { other_entered = section.TryEnter(); });
  other.join();
  EXPECT_FALSE(other_entered);
  section.Leave();
  std::lock_guard guard(section);
}
