#pragma once
// Paces the progress a long loop hands to the window: the first report goes out at once, the
// next only when the interval has passed since the last one, so a loop over a hundred thousand
// records asks the window for a handful of updates a second however fast it runs.
#include <chrono>

class TProgressPacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDefaultInterval{50};

  explicit TProgressPacer(Clock::duration interval = kDefaultInterval) : interval_(interval) {}

  // True when a report is due now; it then counts as made.
  bool Due() {
    const Clock::time_point now = Clock::now();
    if (started_ && now - last_ < interval_) return false;
    started_ = true;
    last_ = now;
    return true;
  }

 private:
  Clock::duration interval_;
  Clock::time_point last_{};
  bool started_ = false;
};
