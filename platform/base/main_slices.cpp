/*
 * Times what the main thread does between two looks at its queue and tells a watcher of slices
 * longer than its bound. One state object holds the slice's start, a stack of the units now open
 * and the units that closed in it. Boundaries and waits end and begin slices, while units push
 * themselves on the stack and pop themselves as their scopes close, so they must nest strictly. A
 * unit left open at a boundary stays on the stack and carries into the next slice.
 */
#include "platform/base/main_slices.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/main_queue.h"
#include "platform/base/thread.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TOpenUnit {
  const char* what = nullptr;
  long number = -1;
  Clock::time_point start;
};

// Type names arrive mangled and are made readable; a name that does not demangle is shown as it
// stands. The demangled text comes from malloc, hence the free.
std::string Readable(const char* what) {
  if (what == nullptr) return "";
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(what, nullptr, nullptr, &status),
                                                          &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(what);
}

std::string Readable(const TOpenUnit& unit) {
  std::string text = Readable(unit.what);
  if (unit.number != -1) text += " " + std::to_string(unit.number);
  return text;
}

std::string Readable(const std::vector<TOpenUnit>& units) {
  std::string text;
  for (const TOpenUnit& unit : units) text += (text.empty() ? "" : " > ") + Readable(unit);
  return text;
}

// Main thread only.
struct TWatch {
  TMainSliceWatcher watcher;
  std::chrono::microseconds bound{0};
  bool waiting = false;
  // Set while the watcher runs, so that a boundary reached from inside it does not report again.
  bool reporting = false;
  Clock::time_point start;
  std::chrono::nanoseconds processor_start{0};
  std::vector<TOpenUnit> open;
  std::vector<TOpenUnit> open_at_start;
  TOpenUnit longest;
  // The units closed within the slice at its own level, with their lengths.
  std::vector<std::pair<TOpenUnit, Clock::duration>> done;
  // Kept at the clock's own resolution: a unit and the one it encloses can last the same
  // microseconds, and the enclosing one is then the longest.
  Clock::duration longest_length{0};

  bool On() const { return static_cast<bool>(watcher) && IsMainThread(); }

  void Begin() {
    start = Clock::now();
    processor_start = ThreadProcessorTime();
    open_at_start = open;
    longest = TOpenUnit{};
    longest_length = Clock::duration{0};
    done.clear();
  }

  void End() {
    if (waiting || reporting) return;
    const auto length = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    // The length is already cut to whole microseconds: with a bound of 8000, a slice of 8000.9
    // counts as 8000 and is not reported.
    if (length <= bound) return;
    TMainSlice slice;
    slice.length = length;
    slice.processor = std::chrono::duration_cast<std::chrono::microseconds>(ThreadProcessorTime() - processor_start);
    slice.began_in = Readable(open_at_start);
    slice.ended_in = Readable(open);
    if (longest.what != nullptr) slice.longest = Readable(longest);
    slice.longest_length = std::chrono::duration_cast<std::chrono::microseconds>(longest_length);
    std::sort(done.begin(), done.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    constexpr std::size_t kNamedUnits = 6;
    for (std::size_t i = 0; i < done.size() && i < kNamedUnits; ++i) {
      char length_text[32];
      std::snprintf(length_text, sizeof length_text, " (%.1f ms)",
                    std::chrono::duration<double, std::milli>(done[i].second).count());
      slice.units += (i == 0 ? "" : ", ") + Readable(done[i].first) + length_text;
    }
    // Nine closed units give six names and ", and 3 more".
    if (done.size() > kNamedUnits) slice.units += ", and " + std::to_string(done.size() - kNamedUnits) + " more";
    reporting = true;
    watcher(slice);
    reporting = false;
  }
};

TWatch& Watch() {
  static TWatch watch;
  return watch;
}

}  // namespace

void WatchMainSlices(std::chrono::microseconds bound, TMainSliceWatcher watcher) {
  if (!IsMainThread()) return;
  TWatch& watch = Watch();
  watch.watcher = std::move(watcher);
  watch.bound = bound;
  watch.waiting = false;
  // Units still alive lose their place here; when they close they find the stack empty and leave
  // it alone.
  watch.open.clear();
  watch.Begin();
}

void MainSliceBoundary() {
  TWatch& watch = Watch();
  if (!watch.On()) return;
  watch.End();
  watch.Begin();
}

void MainSliceWaitBegins() {
  TWatch& watch = Watch();
  if (!watch.On()) return;
  watch.End();
  watch.waiting = true;
}

void MainSliceWaitEnds() {
  TWatch& watch = Watch();
  if (!watch.On()) return;
  watch.waiting = false;
  watch.Begin();
}

TMainSliceUnit::TMainSliceUnit(const char* what, long number) {
  TWatch& watch = Watch();
  if (what == nullptr || !watch.On()) return;
  // Set only once the unit goes on the stack, so that one made while the watch was off pops
  // nothing.
  on_ = true;
  watch.open.push_back(TOpenUnit{what, number, Clock::now()});
}

TMainSliceUnit::~TMainSliceUnit() {
  if (!on_) return;
  TWatch& watch = Watch();
  if (watch.open.empty()) return;  // the watch began again meanwhile
  const TOpenUnit unit = watch.open.back();
  // Popped first, so that the size left is the number of units around this one. If one unit was
  // open when the slice began, a unit opened directly in it leaves 1 and is listed; one nested
  // inside that leaves 2 and competes only for the longest.
  watch.open.pop_back();
  // It began in an earlier slice, so its length is not this slice's.
  if (unit.start < watch.start) return;
  const Clock::duration length = Clock::now() - unit.start;
  // A unit at the slice's own level, or outside the units it began in once they ended: what the
  // slice ran, one after the other.
  if (watch.open.size() <= watch.open_at_start.size() && watch.done.size() < 4096) watch.done.emplace_back(unit, length);
  if (length >= watch.longest_length) {
    watch.longest = unit;
    watch.longest_length = length;
  }
}
