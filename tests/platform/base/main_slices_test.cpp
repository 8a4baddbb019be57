// The watch of the main thread's slices: what ran between two looks at the queue is named with
// its units, and waiting for work is no slice.
#include "platform/base/main_slices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/main_queue.h"

namespace {

using std::chrono::milliseconds;

class MainSlicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PumpMainThreadQueue();
    WatchMainSlices(std::chrono::microseconds(0), [this](const TMainSlice& slice) { slices_.push_back(slice); });
  }
  void TearDown() override { WatchMainSlices(std::chrono::microseconds(0), nullptr); }
  std::vector<TMainSlice> slices_;
};

TEST_F(MainSlicesTest, ASliceNamesTheCallsThatRanInItAndTheUnitsAroundIt) {
  QueueOnMainThread([] {
    const TMainSliceUnit inner("inner work", 7);
    std::this_thread::sleep_for(milliseconds(3));
  });
  PumpMainThreadQueue();
  {
    const TMainSliceUnit outer("outer work");
    MainSliceBoundary();  // the slice of the queued call ends here
    std::this_thread::sleep_for(milliseconds(3));
    MainSliceBoundary();
  }
  ASSERT_GE(slices_.size(), 2u);
  const TMainSlice& call = slices_[slices_.size() - 2];
  EXPECT_NE(call.longest.find("TestBody"), std::string::npos) << call.longest;  // the queued lambda
  EXPECT_GE(call.longest_length, milliseconds(3));
  EXPECT_GE(call.length, call.longest_length);
  const TMainSlice& around = slices_.back();
  EXPECT_EQ(around.began_in, "outer work");
  EXPECT_EQ(around.ended_in, "outer work");
  EXPECT_GE(around.length, milliseconds(3));
  EXPECT_TRUE(around.longest.empty()) << around.longest;
  // A unit nested in a unit is named with its number.
  slices_.clear();
  {
    const TMainSliceUnit outer("outer work");
    const TMainSliceUnit inner("inner work", 7);
    MainSliceBoundary();
    MainSliceBoundary();
  }
  ASSERT_FALSE(slices_.empty());
  EXPECT_EQ(slices_.back().began_in, "outer work > inner work 7");
}

// A slice names what it was made of: the units that ran whole in it, longest first, not those
// inside them.
TEST_F(MainSlicesTest, ASliceNamesTheUnitsItRanLongestFirst) {
  QueueOnMainThread([] {
    const TMainSliceUnit unit("short work");
    std::this_thread::sleep_for(milliseconds(1));
  });
  QueueOnMainThread([] {
    const TMainSliceUnit unit("long work");
    const TMainSliceUnit inner("inner work");
    std::this_thread::sleep_for(milliseconds(4));
  });
  PumpMainThreadQueue();
  MainSliceBoundary();
  ASSERT_FALSE(slices_.empty());
  const std::string& units = slices_.back().units;
  // The queued calls are units of their own, named by their types, around the named work.
  EXPECT_EQ(units.find("inner work"), std::string::npos) << units;
  const std::size_t first = units.find("ms)");
  ASSERT_NE(first, std::string::npos) << units;
  const std::size_t second = units.find("ms)", first + 1);
  ASSERT_NE(second, std::string::npos) << "two calls ran: " << units;
}

TEST_F(MainSlicesTest, WaitingForWorkIsNoSlice) {
  // Nothing is queued: the pump waits its whole second, and no slice holds that second.
  const auto before = std::chrono::steady_clock::now();
  WaitAndPumpMainThreadQueue(1000);
  ASSERT_GE(std::chrono::steady_clock::now() - before, milliseconds(1000));
  MainSliceBoundary();
  for (const TMainSlice& slice : slices_) EXPECT_LT(slice.length, milliseconds(1000));
}

TEST_F(MainSlicesTest, WithoutAWatcherNothingIsHeard) {
  WatchMainSlices(std::chrono::microseconds(0), nullptr);
  QueueOnMainThread([] { std::this_thread::sleep_for(milliseconds(1)); });
  PumpMainThreadQueue();
  MainSliceBoundary();
  EXPECT_TRUE(slices_.empty());
}

}  // namespace
