/*
 * Runs timers without a window: SetTimer gets a null window and one common procedure, and a table
 * from timer id to object leads each tick back to its TSkTimer. The setters change a field and go
 * through RestartTimer, which stops the old timer before it decides on a new one. Ticks look up
 * the table under its lock but call the handler outside it, so a handler may itself stop or
 * restart timers.
 */
#include "controls/sk_timer.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <unordered_map>

#include "platform/base/errors.h"
#include "platform/vcl/forms.h"
#include "platform/win/timers.h"

namespace {

std::atomic<int> g_live_timers{0};
// Set while an error of a timer handler is shown: ticks on this thread are dropped meanwhile.
thread_local bool t_showing_error = false;

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}
// The running timers by their id.
std::unordered_map<UINT_PTR, TSkTimer*>& Table() {
  static std::unordered_map<UINT_PTR, TSkTimer*> table;
  return table;
}

}  // namespace

TSkTimer::TSkTimer(TComponent* owner) : TComponent(owner) {}

TSkTimer::~TSkTimer() {
  // Cleared first, so that RestartTimer kills the running timer and then returns without setting
  // another.
  enabled_ = false;
  try {
    if (timer_id_ != 0) RestartTimer();
  } catch (...) {
    // Stopping a timer sets none, so nothing is raised here.
  }
}

int TSkTimer::LiveTimerCount() { return g_live_timers.load(); }

void TSkTimer::SetInterval(int interval) {
  if (interval == interval_) return;
  interval_ = interval;
  RestartTimer();
}

void TSkTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  RestartTimer();
}

void TSkTimer::SetOnTimer(TNotifyEvent handler) {
  const bool had = static_cast<bool>(on_timer_);
  on_timer_ = std::move(handler);
  if (had != static_cast<bool>(on_timer_)) RestartTimer();
}

void TSkTimer::RestartTimer() {
  std::lock_guard<std::recursive_mutex> guard(monitor_);
  if (timer_id_ != 0) {
    {
      // The id leaves the table before the timer is killed: a tick still waiting in the message
      // queue then finds no entry.
      std::lock_guard<std::mutex> table(TableLock());
      Table().erase(timer_id_);
    }
    if (KillTimer(nullptr, timer_id_)) g_live_timers.fetch_sub(1);
    timer_id_ = 0;
  }
  if (interval_ == 0 || !enabled_ || !on_timer_) return;
  UINT_PTR id = 0;
  // Pauses 100 ms before the second and the third try, so a complete failure holds the calling
  // thread for about 200 ms before it raises.
  for (int attempt = 0; attempt < 3 && id == 0; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    id = SetTimer(nullptr, 0, static_cast<UINT>(interval_), &TSkTimer::TimerProc);
  }
  if (id == 0) {
    throw EOutOfResources(SysErrorMessage(errno) + ":" + std::to_string(g_live_timers.load()));
  }
  {
    std::lock_guard<std::mutex> table(TableLock());
    Table()[id] = this;
  }
  timer_id_ = id;
  g_live_timers.fetch_add(1);
}

void TSkTimer::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  TSkTimer* timer = nullptr;
  {
    std::lock_guard<std::mutex> table(TableLock());
    const auto it = Table().find(id);
    if (it != Table().end()) timer = it->second;
  }
  if (timer == nullptr) {
    KillTimer(nullptr, id);
    return;
  }
  if (t_showing_error) return;
  if (!timer->on_timer_) return;
  try {
    // The copy keeps the function alive while it runs, even when the handler replaces or clears
    // OnTimer.
    TNotifyEvent handler = timer->on_timer_;
    handler(timer);
  } catch (const Exception&) {
    t_showing_error = true;
    // Clears the flag on leaving the block, also when HandleException itself throws; otherwise
    // this thread's ticks would stay dropped.
    struct TClear {
      ~TClear() { t_showing_error = false; }
    } clear;
    Application().HandleException(timer);
  }
}
