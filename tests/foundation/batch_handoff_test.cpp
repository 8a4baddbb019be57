/*
 * Passes items one at a time to a handoff that gives them in batches to a handler on a second
 * thread. The tests end it in three ways: by Finish, by a handler that throws, and by leaving the
 * scope without Finish. What the handler gathers is read only after that end, so the tests take no
 * lock.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/batch_handoff.h"

TEST(BatchHandoff, HandlesEveryItemInOrderOnTheSecondThread) {
  // Counts around the batch size: none, a part batch, whole batches, whole batches and a part.
  for (const int count : {0, 1, 6, 7, 8, 1000}) {
    std::vector<int> handled;
    std::vector<std::thread::id> threads;
    TBatchHandoff<int> handoff(
        [&](std::span<const int> items) {
          EXPECT_LE(items.size(), 7u);
          handled.insert(handled.end(), items.begin(), items.end());
          threads.push_back(std::this_thread::get_id());
        },
        7);
    for (int i = 0; i < count; ++i) handoff.Add(i);
    handoff.Finish();
    std::vector<int> expected(static_cast<std::size_t>(count));
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(handled, expected) << count;
    for (const std::thread::id id : threads) EXPECT_NE(id, std::this_thread::get_id());
  }
}

TEST(BatchHandoff, AFailureOfTheHandlerIsRaisedByFinishAndLaterItemsAreDropped) {
  std::vector<int> handled;
  TBatchHandoff<int> handoff(
      [&](std::span<const int> items) {
        // Batches {0, 1} and {2, 3} are kept and {4, 5} throws. The remaining calls of Add must
        // still return, since the error is expected from Finish.
        if (items.front() >= 4) throw std::runtime_error("no room");
        handled.insert(handled.end(), items.begin(), items.end());
      },
      2);
  for (int i = 0; i < 20; ++i) handoff.Add(i);
  EXPECT_THROW(handoff.Finish(), std::runtime_error);
  EXPECT_EQ(handled, (std::vector<int>{0, 1, 2, 3}));
}

TEST(BatchHandoff, ItemsLeftWithoutFinishAreDroppedAndTheThreadEnds) {
  // Leaving a scope by an exception before Finish must neither hang nor touch freed data.
  int handled = 0;
  {
    TBatchHandoff<int> handoff([&](std::span<const int> items) { handled += static_cast<int>(items.size()); }, 4);
    for (int i = 0; i < 10; ++i) handoff.Add(i);
  }
  // Ten items make two full batches of four; the last two never fill a batch and are dropped.
  EXPECT_EQ(handled, 8);
}
