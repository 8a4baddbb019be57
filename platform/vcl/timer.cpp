/*
 * Keeps at most one system timer and turns its ticks into calls of the handler. The timer runs
 * while the interval is non-zero, the object is enabled and a handler is set; a change to one of
 * the three makes UpdateTimer build it anew.
 */
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/win/timers.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
  if (timer_id_ != 0) KillTimer(nullptr, timer_id_);
  timer_id_ = 0;
}

void TTimer::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  UpdateTimer();
}

void TTimer::SetInterval(UINT interval) {
  if (interval == interval_) return;
  interval_ = interval;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  on_timer_ = std::move(handler);
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  if (timer_id_ != 0) KillTimer(nullptr, timer_id_);
  // Zero means no timer, so the destructor and the next update kill nothing twice.
  timer_id_ = 0;
  if (interval_ != 0 && enabled_ && on_timer_) {
    timer_id_ = SetTimer(nullptr, 0, interval_, [this](HWND, UINT, UINT_PTR, DWORD) {
      try {
        Timer();
      } catch (const std::exception&) {
        Application().HandleException(this);
      }
    });
    if (timer_id_ == 0) throw EOutOfResources("Not enough timers available");
  }
}

void TTimer::Timer() {
  if (on_timer_) on_timer_(this);
}
