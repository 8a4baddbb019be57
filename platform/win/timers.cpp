/*
 * Keeps the list of running timers, identified by window and id, in the shared window system.
 * Setting a timer restarts its entry or adds one, then wakes the message loop.
 */
#include "platform/win/timers.h"

#include <algorithm>

#include "platform/win/window_system.h"

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  return OnMainThread([&]() -> UINT_PTR {
    TWindowSystem& sys = Sys();
    if (hwnd != nullptr && !sys.Exists(hwnd)) return 0;
    elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    const std::uint64_t due = sys.NowMs() + elapse;
    if (hwnd == nullptr) {
      // An id that names no running thread timer is discarded and replaced by a fresh one.
      const bool known = id != 0 && std::any_of(sys.timers.begin(), sys.timers.end(),
                                                [id](const TTimerEntry& t) { return t.hwnd == nullptr && t.id == id; });
      if (!known) {
        // A fresh id that no thread timer uses.
        do {
          id = ++sys.next_thread_timer;
        } while (std::any_of(sys.timers.begin(), sys.timers.end(),
                             [id](const TTimerEntry& t) { return t.hwnd == nullptr && t.id == id; }));
      }
    }
    for (TTimerEntry& t : sys.timers) {
      if (t.hwnd == hwnd && t.id == id) {
        t.elapse = elapse;
        t.due = due;
        t.proc = std::move(proc);
        sys.Wake();
        // A window timer may have id 0, but 0 also means failure, so 1 is answered. The entry
        // keeps id 0, which KillTimer must be given.
        return hwnd == nullptr ? id : (id == 0 ? 1 : id);
      }
    }
    sys.timers.push_back(TTimerEntry{hwnd, id, elapse, due, std::move(proc)});
    sys.Wake();
    return hwnd == nullptr ? id : (id == 0 ? 1 : id);
  });
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
  return OnMainThread([&] {
    return std::erase_if(Sys().timers, [&](const TTimerEntry& t) { return t.hwnd == hwnd && t.id == id; }) != 0;
  });
}

// Does no thread hop itself; DestroyTree calls it when already on the main thread.
void KillTimersOf(HWND hwnd) {
  std::erase_if(Sys().timers, [hwnd](const TTimerEntry& t) { return t.hwnd == hwnd; });
}
