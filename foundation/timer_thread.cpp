#include "foundation/timer_thread.h"

#include "foundation/log.h"
#include "platform/base/exception_text.h"

TTimerThread* TTimerThread::Create(int period_ms, std::function<void()> on_timer) {
  return new TTimerThread(period_ms, std::move(on_timer));  // frees itself when it ends
}

TTimerThread::TTimerThread(int period_ms, std::function<void()> on_timer)
    : TTerminateHWNDThread(false), on_timer_(std::move(on_timer)), period_ms_(period_ms > 0 ? period_ms : 0) {
  SetFreeOnTerminate(true);
  try {
    timer_ = std::make_unique<TWaitableTimer>();
    timer_->Set(0, period_ms_);
    enabled_ = true;
  } catch (...) {
    timer_.reset();
    WriteLog("Timer thread without a timer: " + CurrentExceptionMessage());
  }
  AfterConstruction();
}

void TTimerThread::SetEnabled(bool value) {
  if (!timer_ || enabled_.exchange(value) == value) return;
  if (value) {
    skip_next_tick_ = true;  // the re-armed timer comes due at once: that tick is skipped
    timer_->Set(0, period_ms_);
  } else {
    timer_->Cancel();
  }
}

void TTimerThread::Execute() {
  TWaitable& tick = timer_ ? static_cast<TWaitable&>(*timer_) : never_signalled_;
  while (!Stopped() && !Terminated()) {
    // The terminate event comes first, so no call starts once a stop was asked for.
    if (WaitForMultipleObjects({&TerminateEvent(), &tick}) != 1 || Terminated()) break;
    if (skip_next_tick_.exchange(false)) continue;
    if (!on_timer_) continue;
    try {
      on_timer_();
    } catch (...) {
      WriteLog("Timer call failed: " + CurrentExceptionMessage());
    }
  }
}
