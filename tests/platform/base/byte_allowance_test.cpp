// Memory shared by the work of several threads: what each takes waits for the others to give
// back, a stop ends a wait, and more than the whole is refused at once.
#include "platform/base/byte_allowance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(ByteAllowance, TakesWhatFitsRefusesMoreThanTheWholeAndCountsItsPeak) {
  TByteAllowance allowance(100);
  TAllowanceHold a, b;
  EXPECT_EQ(a.Take(allowance, 60), TByteAllowance::TTake::Taken);
  EXPECT_EQ(b.Take(allowance, 40), TByteAllowance::TTake::Taken);
  EXPECT_EQ(allowance.Held(), 100u);
  EXPECT_EQ(TAllowanceHold().Take(allowance, 101, [] { return false; }), TByteAllowance::TTake::TooLarge);
  b.Release();
  {
    TAllowanceHold moved;
    moved = std::move(a);
    EXPECT_EQ(allowance.Held(), 60u);
  }
  EXPECT_EQ(allowance.Held(), 0u);
  EXPECT_EQ(allowance.Peak(), 100u);
  EXPECT_EQ(allowance.Waits(), 0u);
}

// A take that does not fit waits (asking its stop as it does) until another gives back; a stop
// ends the wait with nothing taken.
TEST(ByteAllowance, ATakeWaitsForOthersToGiveBackAndAStopEndsTheWait) {
  TByteAllowance allowance(100);
  TAllowanceHold held;
  ASSERT_EQ(held.Take(allowance, 80), TByteAllowance::TTake::Taken);

  std::atomic<int> asked{0};
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    TAllowanceHold hold;
    const auto result = hold.Take(allowance, 50, [&] {
      ++asked;
      return false;
    });
    taken = result == TByteAllowance::TTake::Taken && allowance.Held() == 50;
  });
  // Waiting: its stop is asked, and nothing is taken while the 80 are held.
  while (asked < 2) std::this_thread::yield();
  EXPECT_FALSE(taken);
  EXPECT_EQ(allowance.Held(), 80u);
  held.Release();
  waiter.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(allowance.Held(), 0u);
  EXPECT_EQ(allowance.Waits(), 1u);

  ASSERT_EQ(held.Take(allowance, 80), TByteAllowance::TTake::Taken);
  std::atomic<bool> stop{false};
  TByteAllowance::TTake stopped = TByteAllowance::TTake::Taken;
  std::thread given_up([&] { stopped = TAllowanceHold().Take(allowance, 50, [&] { return stop.load(); }); });
  stop = true;
  given_up.join();
  EXPECT_EQ(stopped, TByteAllowance::TTake::Stopped);
  EXPECT_EQ(allowance.Held(), 80u);
}
