#include "platform/win/message_loop.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/base/main_slices.h"
#include "platform/base/utf8_walk.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

namespace {

bool Matches(const MSG& m, HWND hwnd, UINT min, UINT max) {
  if (hwnd == kThreadMessagesOnly) {
    if (m.hwnd != nullptr) return false;
  } else if (hwnd != nullptr && m.hwnd != hwnd) {
    return false;
  }
  if (min == 0 && max == 0) return true;
  return m.message >= min && m.message <= max;
}

bool RangeHas(UINT min, UINT max, UINT message) {
  return (min == 0 && max == 0) || (message >= min && message <= max);
}

bool TakePosted(MSG* msg, HWND hwnd, UINT min, UINT max, bool remove) {
  TWindowSystem& sys = Sys();
  std::lock_guard guard(sys.post_lock);
  for (auto it = sys.posted.begin(); it != sys.posted.end(); ++it) {
    if (!Matches(*it, hwnd, min, max)) continue;
    *msg = *it;
    if (remove) sys.posted.erase(it);
    return true;
  }
  return false;
}

bool IsKeyMessage(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

// Whether the keyboard hooks drop the message.
bool HooksDrop(const MSG& m, bool remove) {
  if (!IsKeyMessage(m.message) || Sys().keyboard_hooks.empty()) return false;
  const HOOKPROC first = Sys().keyboard_hooks.front().proc;
  return first(remove ? HC_ACTION : HC_NOREMOVE, m.wParam, m.lParam) != 0 && remove;
}

bool TakeInput(MSG* msg, HWND hwnd, UINT min, UINT max, bool remove) {
  TWindowSystem& sys = Sys();
  for (;;) {
    bool dropped = false;
    for (std::size_t i = 0; i < sys.input.size(); ++i) {
      if (!Matches(sys.input[i].msg, hwnd, min, max)) continue;
      const TWindowSystem::TQueuedInput taken = sys.input[i];
      if (remove) sys.input.erase(sys.input.begin() + static_cast<std::ptrdiff_t>(i));
      if (HooksDrop(taken.msg, remove)) {
        dropped = true;
        break;
      }
      *msg = taken.msg;
      if (remove && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN)) {
        sys.last_key_message = *msg;
        sys.last_key_text = taken.text;
      }
      return true;
    }
    if (dropped) continue;
    if (sys.raw.empty()) return false;
    const TRawInput raw = std::move(sys.raw.front());
    sys.raw.pop_front();
    TranslateRawInput(raw);
  }
}

HWND FindPaintWindow(HWND filter) {
  if (filter != nullptr) {
    const TWindowPtr w = Sys().Find(filter);
    return w && NeedsPaint(w) ? filter : nullptr;
  }
  const std::vector<HWND>& tops = Sys().top_levels;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    if (const HWND found = FirstWaitingForPaint(Sys().Find(*it))) return found;
  }
  return nullptr;
}

// The due timer that waited longest, of those due for at least `late` milliseconds.
bool TakeTimer(MSG* msg, HWND hwnd, UINT min, UINT max, bool remove, std::uint64_t late = 0) {
  TWindowSystem& sys = Sys();
  if (!RangeHas(min, max, WM_TIMER)) return false;
  const std::uint64_t now = sys.NowMs();
  TTimerEntry* best = nullptr;
  for (TTimerEntry& t : sys.timers) {
    if (t.due > now || now - t.due < late) continue;
    if (hwnd == kThreadMessagesOnly && t.hwnd != nullptr) continue;
    if (hwnd != nullptr && hwnd != kThreadMessagesOnly && t.hwnd != hwnd) continue;
    if (best == nullptr || t.due < best->due) best = &t;
  }
  if (best == nullptr) return false;
  *msg = MSG{best->hwnd, WM_TIMER, best->id, 0, static_cast<DWORD>(now), sys.cursor_pos};
  if (remove) best->due = now + best->elapse;
  return true;
}

void NoteTaken(const MSG& m) {
  TWindowSystem& sys = Sys();
  sys.message_time = m.time;
  sys.message_pos = m.pt;
}

// Milliseconds until the next timer is due for the loop's wait (-1: none).
int WaitTimeout() {
  TWindowSystem& sys = Sys();
  const std::uint64_t hover = MouseHoverDue();
  if (sys.timers.empty() && hover == 0) return -1;
  const std::uint64_t now = sys.NowMs();
  std::uint64_t next = hover != 0 ? hover : UINT64_MAX;
  for (const TTimerEntry& t : sys.timers) next = std::min(next, t.due);
  if (next <= now) return 0;
  if (GetClock()->IsVirtual()) return -1;  // only Advance moves it, and that wakes the loop
  return static_cast<int>(std::min<std::uint64_t>(next - now, 60000));
}

}  // namespace

bool PostMessage(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  TWindowSystem& sys = Sys();
  if (hwnd != nullptr && !sys.Exists(hwnd)) return false;
  MSG m{hwnd, message, w_param, l_param, GetTickCount(), {}};
  if (IsMainThread()) m.pt = sys.cursor_pos;
  {
    std::lock_guard guard(sys.post_lock);
    sys.posted.push_back(m);
  }
  sys.Wake();
  return true;
}

bool PostThreadMessage(UINT message, WPARAM w_param, LPARAM l_param) {
  return PostMessage(nullptr, message, w_param, l_param);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  if (!IsMainThread()) {
    LRESULT result = 0;
    RunOnMainThreadAndWait([&] { result = SendMessage(hwnd, message, w_param, l_param); });
    return result;
  }
  const TWindowPtr w = Sys().Find(hwnd);
  if (!w) return 0;
  return CallProc(w, message, w_param, l_param);
}

void PostQuitMessage(int exit_code) {
  TWindowSystem& sys = Sys();
  {
    std::lock_guard guard(sys.post_lock);
    sys.quit_posted = true;
    sys.quit_code = exit_code;
  }
  sys.Wake();
}

void ForgetPosted(HWND hwnd) {
  TWindowSystem& sys = Sys();
  {
    std::lock_guard guard(sys.post_lock);
    std::erase_if(sys.posted, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
  }
  std::erase_if(sys.input, [hwnd](const TWindowSystem::TQueuedInput& q) { return q.msg.hwnd == hwnd; });
}

namespace {
std::uint64_t g_calls_run = 0;  // main thread only
void CountCallsRun(std::size_t count) { g_calls_run += count; }

// How long calls handed to the main thread may wait for painting at most, so that painting that
// never ends (a window invalidating itself as it paints) cannot hold them back for good.
constexpr std::chrono::milliseconds kPaintFirstAtMost{50};

// How long a due timer or mouse hover may wait behind queued calls and painting at most: calls
// that keep coming and each give a window something to paint (a long list filling a slice at a
// time) would otherwise hold back a hint's timer or a hover look for as long as they come.
constexpr std::uint64_t kTimerLateAtMostMs = 50;

// Late timers and hovers go ahead only every other look: a timer whose handler takes longer than
// its interval is late again as soon as it returns, and must not in turn keep the queued calls
// and painting waiting for good.
bool TakeLateTimerOrHover(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, bool remove) {
  TWindowSystem& sys = Sys();
  if (std::exchange(sys.took_late_timer, false)) return false;
  const std::uint64_t hover_due = MouseHoverDue();
  const bool taken = (hwnd != kThreadMessagesOnly && hover_due != 0 && sys.NowMs() >= hover_due + kTimerLateAtMostMs &&
                      TakeMouseHover(msg, hwnd, filter_min, filter_max, remove)) ||
                     TakeTimer(msg, hwnd, filter_min, filter_max, remove, kTimerLateAtMostMs);
  sys.took_late_timer = taken && remove;
  return taken;
}

// What a call or an input changed reaches the screen as one frame before the next queued calls
// run: while a window waits for painting, a loop that paints leaves the queue alone, a pump
// stops after the call that gave a window something to paint, and what was painted is presented
// before the queue runs. After kPaintFirstAtMost the queue takes its turn regardless.
void PumpQueueAroundPaint(bool paints) {
  // Each pump runs the queued calls for one turn at most (kMainQueueTurn): the window paints and
  // takes input between the turns however many calls wait.
  if (!paints) {
    CountCallsRun(PumpMainThreadQueueFor(kMainQueueTurn));
    return;
  }
  std::chrono::steady_clock::time_point& since = Sys().queue_held_since;
  const auto now = std::chrono::steady_clock::now();
  const bool held = since != std::chrono::steady_clock::time_point{};
  if (held && now - since >= kPaintFirstAtMost) {
    since = {};
    CountCallsRun(PumpMainThreadQueueFor(kMainQueueTurn));
    return;
  }
  if (FindPaintWindow(nullptr) != nullptr) {
    if (!held) since = now;
    return;
  }
  since = {};
  // A frame painted in full goes to the screen before the queue runs.
  FlushPresents();
  CountCallsRun(PumpMainThreadQueueFor(kMainQueueTurn, [] { return FindPaintWindow(nullptr) != nullptr; }));
}

}  // namespace

std::uint64_t MainThreadCallsRun() { return g_calls_run; }

bool PeekMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove_flags) {
  if (!IsMainThread() || msg == nullptr) return false;
  TWindowSystem& sys = Sys();
  const bool remove = (remove_flags & PM_REMOVE) != 0;
  sys.DrainWake();
  if (TakeLateTimerOrHover(msg, hwnd, filter_min, filter_max, remove)) {
    NoteTaken(*msg);
    return true;
  }
  PumpQueueAroundPaint(hwnd == nullptr && RangeHas(filter_min, filter_max, WM_PAINT));
  sys.Backend().ProcessPending();
  if (TakePosted(msg, hwnd, filter_min, filter_max, remove)) {
    NoteTaken(*msg);
    return true;
  }
  {
    std::lock_guard guard(sys.post_lock);
    if (sys.quit_posted && RangeHas(filter_min, filter_max, WM_QUIT)) {
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(sys.quit_code), 0, static_cast<DWORD>(sys.NowMs()), sys.cursor_pos};
      if (remove) sys.quit_posted = false;
      return true;
    }
  }
  if (TakeInput(msg, hwnd, filter_min, filter_max, remove)) {
    NoteTaken(*msg);
    return true;
  }
  if (RangeHas(filter_min, filter_max, WM_PAINT) && hwnd != kThreadMessagesOnly) {
    const HWND target = FindPaintWindow(hwnd);
    if (target != nullptr) {
      *msg = MSG{target, WM_PAINT, 0, 0, static_cast<DWORD>(sys.NowMs()), sys.cursor_pos};
      NoteTaken(*msg);
      return true;
    }
  }
  // Painting is done (for the windows this call looks at): what was painted goes to the screen.
  FlushPresents();
  if (hwnd != kThreadMessagesOnly && TakeMouseHover(msg, hwnd, filter_min, filter_max, remove)) {
    NoteTaken(*msg);
    return true;
  }
  if (TakeTimer(msg, hwnd, filter_min, filter_max, remove)) {
    NoteTaken(*msg);
    return true;
  }
  return false;
}

bool WaitMessage() {
  if (!IsMainThread()) return false;
  MSG msg;
  const std::uint64_t calls_before = MainThreadCallsRun();
  if (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) return true;
  // Calls that ran just now may have changed what the caller waits for: it looks first.
  if (MainThreadCallsRun() != calls_before) return true;
  TWindowSystem& sys = Sys();
  MainSliceWaitBegins();
  sys.Backend().Wait(WaitTimeout(), {sys.wake_fd, MainThreadQueueFd()});
  MainSliceWaitEnds();
  return true;
}

bool GetMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max) {
  if (!IsMainThread() || msg == nullptr) return false;
  TWindowSystem& sys = Sys();
  for (;;) {
    if (PeekMessage(msg, hwnd, filter_min, filter_max, PM_REMOVE)) return msg->message != WM_QUIT;
    MainSliceWaitBegins();
    sys.Backend().Wait(WaitTimeout(), {sys.wake_fd, MainThreadQueueFd()});
    MainSliceWaitEnds();
  }
}

bool TranslateMessage(const MSG* msg) {
  if (msg == nullptr || !IsMainThread()) return false;
  TWindowSystem& sys = Sys();
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return false;
  const MSG& last = sys.last_key_message;
  if (last.hwnd != msg->hwnd || last.message != msg->message || last.wParam != msg->wParam ||
      last.lParam != msg->lParam || last.time != msg->time || sys.last_key_text.empty()) {
    return false;
  }
  const UINT char_message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  std::vector<MSG> chars;
  const std::string& text = sys.last_key_text;
  for (std::size_t i = 0; i < text.size();) {
    const TUtf8Char c = Utf8CharAt(text, i);
    chars.push_back(MSG{msg->hwnd, char_message, c.code, msg->lParam, msg->time, msg->pt});
    i += c.length;
  }
  sys.last_key_message = MSG{};
  std::lock_guard guard(sys.post_lock);
  sys.posted.insert(sys.posted.begin(), chars.begin(), chars.end());
  return true;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (msg == nullptr || !IsMainThread()) return 0;
  // A paint names its window class (DispatchPaint); other messages their number.
  const TMainSliceUnit unit(msg->message == WM_PAINT ? nullptr : "message", static_cast<long>(msg->message));
  TWindowSystem& sys = Sys();
  if (msg->message == WM_TIMER) {
    const auto it = std::find_if(sys.timers.begin(), sys.timers.end(), [&](const TTimerEntry& t) {
      return t.hwnd == msg->hwnd && t.id == msg->wParam;
    });
    if (it == sys.timers.end()) return 0;
    if (it->proc) {
      const TIMERPROC proc = it->proc;
      proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
      return 0;
    }
  }
  const TWindowPtr w = sys.Find(msg->hwnd);
  if (!w) return 0;
  if (msg->message == WM_PAINT) return DispatchPaint(w);
  return CallProc(w, msg->message, msg->wParam, msg->lParam);
}

int ProcessMessages() {
  if (!IsMainThread()) return 0;
  int count = 0;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // left for the main loop to see
      break;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    ++count;
  }
  return count;
}

bool HasWaitingMessages() {
  MSG msg;
  return PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

DWORD GetMessageTime() { return Sys().message_time; }

TPoint GetMessagePos() { return Sys().message_pos; }

HHOOK SetWindowsHookEx(int id, HOOKPROC proc) {
  return OnMainThread([&]() -> HHOOK {
    if (id != WH_KEYBOARD || !proc) return nullptr;
    TWindowSystem& sys = Sys();
    const HHOOK handle = reinterpret_cast<HHOOK>(++sys.next_hook);
    sys.keyboard_hooks.insert(sys.keyboard_hooks.begin(), THook{handle, std::move(proc)});
    return handle;
  });
}

bool UnhookWindowsHookEx(HHOOK hook) {
  return OnMainThread([&] {
    return std::erase_if(Sys().keyboard_hooks, [hook](const THook& h) { return h.handle == hook; }) != 0;
  });
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM w_param, LPARAM l_param) {
  return OnMainThread([&]() -> LRESULT {
    const std::vector<THook> hooks = Sys().keyboard_hooks;
    for (std::size_t i = 0; i < hooks.size(); ++i) {
      if (hooks[i].handle == hook) return i + 1 < hooks.size() ? hooks[i + 1].proc(code, w_param, l_param) : 0;
    }
    return 0;
  });
}
