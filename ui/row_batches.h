#pragma once
// Walks every row of a list view (its AllItems list, rows hidden in collapsed groups too) on the
// window's thread for a worker: a few milliseconds of rows at a time, so that between the batches
// the window repaints and takes input however many rows there are. The rows must not change
// meanwhile (while a recovery runs the page area is disabled). Asked on the window's thread it
// walks them all at once.
#include <chrono>
#include <functional>

class TSkListView;
class TkListItem;

// How long the window's thread walks rows before it looks at its queue again.
constexpr std::chrono::steady_clock::duration kRowBatch = std::chrono::milliseconds(3);

void VisitRowsInBatches(TSkListView* view, const std::function<void(TkListItem& row)>& visit,
                       std::chrono::steady_clock::duration batch = kRowBatch);

// Record rows (not group rows) whose check mark is set, counted as above.
int CountCheckedRowsInBatches(TSkListView* view);
