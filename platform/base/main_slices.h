#pragma once
// The main thread's slices: a slice runs from one look at the queue of calls handed to the main
// thread to the next (waiting for work is no slice). While a slice runs the window neither
// repaints nor takes input, so a long one is a stall. Work that the main thread runs names itself
// with a unit; a watcher (a benchmark's or a test's) hears of every slice longer than its bound,
// with the units that ran in it. Without a watcher all of this costs a test and a branch.
#include <chrono>
#include <functional>
#include <string>

struct TMainSlice {
  std::chrono::microseconds length{0};
  std::chrono::microseconds processor{0};  // the main thread's own processor time in it
  std::string began_in;                    // the units running when it began, outermost first
  std::string ended_in;                    // the units running when it ended
  std::string longest;                     // the longest unit begun and ended within it
  std::chrono::microseconds longest_length{0};
  // The units that ran whole within it at its own level (not inside another unit begun within
  // it), longest first, as "name (n.n ms)": what the slice was made of.
  std::string units;
};

using TMainSliceWatcher = std::function<void(const TMainSlice&)>;

// Main thread only; an empty watcher stops the watch.
void WatchMainSlices(std::chrono::microseconds bound, TMainSliceWatcher watcher);

// Where the main thread looks at its queue: the slice before ends, the next begins.
void MainSliceBoundary();
// Around a wait for work: the slice ends before it, the next begins after it.
void MainSliceWaitBegins();
void MainSliceWaitEnds();

// Names the work the main thread runs while it lives (a queued call, a message). `what` must
// outlive the unit (a literal or a type's name; none names nothing); `number` (a message's) is
// shown when not -1.
class TMainSliceUnit {
 public:
  explicit TMainSliceUnit(const char* what, long number = -1);
  ~TMainSliceUnit();
  TMainSliceUnit(const TMainSliceUnit&) = delete;
  TMainSliceUnit& operator=(const TMainSliceUnit&) = delete;

 private:
  bool on_ = false;
};
