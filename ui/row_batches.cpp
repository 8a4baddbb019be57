/*
 * A loop on the calling thread hands the window's thread one run of rows after another; the
 * position lives in the caller's frame, so each run resumes where the last one stopped.
 */
#include "ui/row_batches.h"

#include <chrono>

#include "listview/list_item.h"
#include "listview/sk_list_view.h"
#include "platform/base/main_queue.h"

namespace {

using Clock = std::chrono::steady_clock;

// The clock is read every few hundred rows.
constexpr int kRowsBetweenLooks = 256;

}  // namespace

void VisitRowsInBatches(TSkListView* view, const std::function<void(TkListItem& row)>& visit,
                       Clock::duration batch) {
  if (view == nullptr) return;
  const bool worker = !IsMainThread();
  int next = 0;
  bool done = false;
  while (!done) {
    RunOnMainThreadAndWait([&] {
      const Clock::time_point until = Clock::now() + batch;
      for (int count = view->AllItems.GetCount(); next < count;) {
        visit(*view->AllItems.GetItem(next));
        ++next;
        // `next` has already advanced, so the row just visited is not repeated. With 256 rows
        // between looks, slow visits can overrun the batch time.
        if (worker && next % kRowsBetweenLooks == 0 && Clock::now() >= until) return;
      }
      done = true;
    });
  }
}

int CountCheckedRowsInBatches(TSkListView* view) {
  int count = 0;
  VisitRowsInBatches(view, [&count](TkListItem& row) {
    if (!row.GroupItem && GetItemChecked(row)) ++count;
  });
  return count;
}
