#include "foundation/timer_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/hang_limit.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The ticks a timer delivered. Held by shared pointer in the timer's method, so the method
// (and with it this object) goes when the timer thread frees itself.
struct Ticks {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Clock::time_point> at;
  bool in_call = false;
  TEvent gate{true, true};  // a call waits here while it is reset

  std::size_t Count() {
    std::lock_guard guard(lock);
    return at.size();
  }
  bool WaitForCount(std::size_t count) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, kHungAfter, [&] { return at.size() >= count; });
  }
};

std::function<void()> Counter(const std::shared_ptr<Ticks>& ticks) {
  return [ticks] {
    {
      std::lock_guard guard(ticks->lock);
      ticks->at.push_back(Clock::now());
      ticks->in_call = true;
      ticks->changed.notify_all();
    }
    ticks->gate.WaitFor(kHungAfterMs);
    std::lock_guard guard(ticks->lock);
    ticks->in_call = false;
    ticks->changed.notify_all();
  };
}

// Waits until the timer thread has freed itself (its method, the last holder of ticks, is gone).
bool WaitUntilFreed(std::weak_ptr<Ticks> ticks) {
  for (const auto hung = std::chrono::steady_clock::now() + kHungAfter; !ticks.expired() && std::chrono::steady_clock::now() < hung;) std::this_thread::sleep_for(1ms);
  return ticks.expired();
}

std::int64_t Ms(Clock::duration span) { return std::chrono::duration_cast<std::chrono::milliseconds>(span).count(); }

}  // namespace

TEST(TimerThread, FirstTickAtOnceThenEveryPeriod) {
  auto ticks = std::make_shared<Ticks>();
  const auto created = Clock::now();
  TTimerThread* timer = TTimerThread::Create(60, Counter(ticks));
  EXPECT_TRUE(timer->Enabled());
  ASSERT_TRUE(ticks->WaitForCount(4));
  timer->Stop(false);
  std::lock_guard guard(ticks->lock);
  // Ticks never come early: the fourth one is three periods after the first at the soonest,
  // however late a loaded machine delivers them.
  EXPECT_GE(Ms(ticks->at[3] - created), 3 * 60 - 1);
}

TEST(TimerThread, FirstTickDoesNotWaitForThePeriod) {
  auto ticks = std::make_shared<Ticks>();
  const auto created = Clock::now();
  TTimerThread* timer = TTimerThread::Create(60000, Counter(ticks));
  ASSERT_TRUE(ticks->WaitForCount(1));
  timer->Stop(false);
  EXPECT_LT(Ms(ticks->at[0] - created), 60000) << "the first tick waited for the period";
}

TEST(TimerThread, ReEnablingGivesTheNextCallOneFullPeriodLater) {
  auto ticks = std::make_shared<Ticks>();
  TTimerThread* timer = TTimerThread::Create(200, Counter(ticks));
  ASSERT_TRUE(ticks->WaitForCount(1));
  timer->SetEnabled(false);
  EXPECT_FALSE(timer->Enabled());
  const std::size_t before = ticks->Count();
  std::this_thread::sleep_for(250ms);
  EXPECT_LE(ticks->Count(), before + 1);  // at most a tick that was already under way
  const std::size_t paused = ticks->Count();
  const auto enabled = Clock::now();
  timer->SetEnabled(true);
  timer->SetEnabled(true);  // unchanged: nothing happens
  ASSERT_TRUE(ticks->WaitForCount(paused + 1));
  timer->Stop(false);
  std::lock_guard guard(ticks->lock);
  EXPECT_GE(Ms(ticks->at[paused] - enabled), 200 - 1);
}

TEST(TimerThread, StopDuringACallLetsItFinishAndNoOtherFollows) {
  for (const bool force : {false, true}) {
    auto ticks = std::make_shared<Ticks>();
    ticks->gate.ResetEvent();
    TTimerThread* timer = TTimerThread::Create(20, Counter(ticks));
    ASSERT_TRUE(ticks->WaitForCount(1));
    timer->Stop(force);
    std::this_thread::sleep_for(50ms);  // periods pass while the call is held
    ticks->gate.SetEvent();
    {
      std::unique_lock guard(ticks->lock);
      ASSERT_TRUE(ticks->changed.wait_for(guard, kHungAfter, [&] { return !ticks->in_call; }));
    }
    // The call ran to its end, no further call came, and the thread freed itself.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(ticks->Count(), 1u) << "force " << force;
    const std::weak_ptr<Ticks> watch = ticks;
    ticks.reset();
    EXPECT_TRUE(WaitUntilFreed(watch)) << "force " << force;
  }
}

TEST(TimerThread, AStoppedTimerFreesItself) {
  auto ticks = std::make_shared<Ticks>();
  TTimerThread* timer = TTimerThread::Create(1000, Counter(ticks));
  ASSERT_TRUE(ticks->WaitForCount(1));
  timer->Stop(false);
  const std::weak_ptr<Ticks> watch = ticks;
  ticks.reset();
  EXPECT_TRUE(WaitUntilFreed(watch));
}
