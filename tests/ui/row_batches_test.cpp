// A worker walks a list view's rows on the window's thread a batch at a time: every row once, in
// order, and the window's thread runs what waits in its queue between the batches.
#include "ui/row_batches.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "foundation/check_helpers.h"
#include "listview/list_item.h"
#include "listview/sk_list_view.h"
#include "platform/base/main_queue.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

class RowBatchesTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = Application().CreateForm<TForm>();
    form_->SetBounds(0, 0, 400, 300);
    view_ = MakeComponent<TSkListView>(form_);
    view_->SetViewStyle(vsReport);
    view_->SetCheckBoxes(true);
    view_->SetParent(form_);
    view_->Columns()->Add()->SetCaption("Row");
  }
  // Rows numbered from 0, every third one unchecked.
  void Fill(int rows) {
    view_->Items()->BeginUpdate();
    for (int i = 0; i < rows; ++i) {
      TListItem* item = view_->Items()->Add();
      item->SetCaption(std::to_string(i));
      SetItemChecked(item, i % 3 != 0);
    }
    view_->Items()->EndUpdate();
  }
  // Runs the work on a thread of its own while this thread handles its queue until it ends.
  template <class Work>
  void OnWorker(Work work) {
    bool done = false;
    std::thread worker([&] {
      work();
      QueueOnMainThread([&done] { done = true; });
    });
    PumpUntil([&] { return done; });
    worker.join();
  }

  TForm* form_ = nullptr;
  TSkListView* view_ = nullptr;
};

TEST_F(RowBatchesTest, AWorkerVisitsEveryRowOnceInOrderAndCountsTheCheckedOnes) {
  struct Case {
    int rows;
    // A call queued by the first row's visit runs before the walk is over: the window's thread
    // looked at its queue between two batches.
    bool window_runs_between;
  } cases[] = {{0, false}, {1, false}, {255, false}, {256, false}, {257, true}, {1000, true}};
  for (const Case& c : cases) {
    view_->Items()->Clear();
    Fill(c.rows);
    std::vector<int> visited;
    int seen_by_queued_call = -1;
    int checked = -1;
    OnWorker([&] {
      // A batch of no length ends at the first look at the clock.
      VisitRowsInBatches(view_, [&](TkListItem& row) {
        EXPECT_TRUE(IsMainThread());
        if (visited.empty()) QueueOnMainThread([&] { seen_by_queued_call = static_cast<int>(visited.size()); });
        visited.push_back(std::stoi(row.Caption()));
      }, std::chrono::steady_clock::duration::zero());
      checked = CountCheckedRowsInBatches(view_);
    });
    std::vector<int> expected(static_cast<std::size_t>(c.rows));
    for (int i = 0; i < c.rows; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(visited, expected) << c.rows << " rows";
    EXPECT_EQ(checked, CountCheckedItems(view_)) << c.rows << " rows";
    if (c.rows > 0) {
      if (c.window_runs_between) {
        EXPECT_GT(seen_by_queued_call, 0) << c.rows << " rows";
        EXPECT_LT(seen_by_queued_call, c.rows) << c.rows << " rows";
      } else {
        EXPECT_EQ(seen_by_queued_call, c.rows) << c.rows << " rows";
      }
    }
  }
}

TEST_F(RowBatchesTest, OnTheWindowsThreadTheRowsAreWalkedAtOnce) {
  Fill(1000);
  int visited = 0;
  bool queued_ran = false;
  VisitRowsInBatches(view_, [&](TkListItem&) {
    if (visited++ == 0) QueueOnMainThread([&] { queued_ran = true; });
  }, std::chrono::steady_clock::duration::zero());
  EXPECT_EQ(visited, 1000);
  EXPECT_FALSE(queued_ran);
  EXPECT_EQ(CountCheckedRowsInBatches(view_), CountCheckedItems(view_));
  PumpMainThreadQueue();
  EXPECT_TRUE(queued_ran);
}

}  // namespace
