#pragma once
// Timers and the clock. The clock (real by default; tests install a virtual one) drives timers,
// tick counts, message times and double-click timing.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/win/win_types.h"

class IClock {
 public:
  virtual ~IClock() = default;
  virtual std::uint64_t NowMs() = 0;
  // A virtual clock only moves when told to: the message loop never sleeps for its timers.
  virtual bool IsVirtual() const { return false; }
};

// A clock that stands still until Advance or Set moves it (which wakes the message loop).
class TVirtualClock : public IClock {
 public:
  explicit TVirtualClock(std::uint64_t start_ms = 1000) : now_(start_ms) {}
  std::uint64_t NowMs() override { return now_.load(); }
  bool IsVirtual() const override { return true; }
  void Advance(std::uint64_t ms);
  void Set(std::uint64_t ms);

 private:
  std::atomic<std::uint64_t> now_;
};

// Null: the real monotonic clock.
void SetClock(std::shared_ptr<IClock> clock);
std::shared_ptr<IClock> GetClock();
// Milliseconds of the clock (wrapping at 2^32), and unwrapped.
DWORD GetTickCount();
std::uint64_t GetTickCount64();

// A window timer (hwnd, id): WM_TIMER to the window's procedure (or `proc` when given) every
// `elapse` ms (at least USER_TIMER_MINIMUM); setting one that exists restarts it. Answers id.
// A thread timer (hwnd null): a new id is answered (or `id`, when it names a thread timer that
// exists, which is restarted); its WM_TIMER has a null hwnd and DispatchMessage calls `proc`.
// WM_TIMER is generated when the loop has nothing else to do and the timer is due; a timer never
// has more than one WM_TIMER waiting, so missed ticks are not made up.
constexpr UINT USER_TIMER_MINIMUM = 10;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc = {});
// Stops the timer; a WM_TIMER of it that was already handed out is no longer dispatched.
bool KillTimer(HWND hwnd, UINT_PTR id);
