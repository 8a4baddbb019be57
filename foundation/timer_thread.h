#pragma once
// A method called at a fixed period on a thread of its own, so the ticks go on while the main
// thread is busy or inside a modal loop. The method runs on the timer thread: one that touches
// windows posts a message or synchronises.
#include <atomic>
#include <functional>
#include <memory>

#include "foundation/terminate_thread.h"
#include "platform/base/sync_objects.h"

class TTimerThread final : public TTerminateHWNDThread {
 public:
  // Starts a timer thread, enabled, whose first tick comes at once and then every period_ms.
  // The thread frees itself once stopped: the pointer is good until Stop.
  static TTimerThread* Create(int period_ms, std::function<void()> on_timer);

  // True re-arms the timer so that the next call comes one full period later; false
  // pauses the ticks without ending the thread. Nothing when the value is unchanged.
  void SetEnabled(bool value);
  bool Enabled() const { return enabled_; }

 protected:
  void Execute() override;

 private:
  TTimerThread(int period_ms, std::function<void()> on_timer);

  std::function<void()> on_timer_;
  int period_ms_;
  // When the timer cannot be made, an event that is never signalled takes its place.
  std::unique_ptr<TWaitableTimer> timer_;
  TEvent never_signalled_{false, false};
  std::atomic<bool> enabled_{false};
  std::atomic<bool> skip_next_tick_{false};
};
