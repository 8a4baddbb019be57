#pragma once
// TSkTimer: a timer component that needs no window. It runs on a thread timer of the thread that
// starts it (the main thread in this program); the ticks come through that thread's message loop.
// A tick of a timer that was stopped or freed never reaches it: one common timer procedure looks
// the timer id up in a table of the live timers.
#include <cstdint>
#include <mutex>

#include "platform/vcl/classes.h"
#include "platform/win/win_types.h"

class TSkTimer : public TComponent {
 public:
  explicit TSkTimer(TComponent* owner);
  ~TSkTimer() override;

  int Interval() const { return interval_; }
  void SetInterval(int interval);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  const TNotifyEvent& OnTimer() const { return on_timer_; }
  // Restarts the timer only when the handler is set where there was none, or cleared.
  void SetOnTimer(TNotifyEvent handler);

  // Kills the running timer and starts it again when the interval is not 0, the timer is
  // enabled and has a handler. EOutOfResources when no timer can be set (three tries).
  void RestartTimer();
  // Whether a timer runs now.
  bool Running() const { return timer_id_ != 0; }

  // The number of running skin timers of the process.
  static int LiveTimerCount();

 private:
  static void TimerProc(HWND, UINT, UINT_PTR id, DWORD);

  int interval_ = 1000;
  UINT_PTR timer_id_ = 0;
  TNotifyEvent on_timer_;
  bool enabled_ = true;
  std::recursive_mutex monitor_;
};
