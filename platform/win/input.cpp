// Input routing: hit testing, capture, activation, focus, leave tracking, double clicks, keys,
// cursors, and the raw events that backends and tests inject.
#include "platform/win/input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/base/utf8_walk.h"
#include "platform/win/message_loop.h"
#include "platform/win/screen.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

namespace {

// A null `window` means nothing was hit, and callers test that before they use `code`.
struct THit {
  TWindowPtr window;
  LRESULT code = HTNOWHERE;
};

bool ContainsPoint(const TWindowPtr& w, TPoint screen) {
  const TRect r = ScreenRect(w);
  if (!r.Contains(screen)) return false;
  // The shape is measured from the window's top left corner: with the window at (100, 50), the
  // screen point (110, 55) is tested as (10, 5).
  return !w->shape || w->shape->Contains({screen.X - r.Left, screen.Y - r.Top});
}

// Searches depth first: children are asked before their parent, and the first one in list order
// that accepts the point wins. A point on the frame, outside the client area, skips the children
// and goes straight to the window's own procedure.
THit HitWindow(const TWindowPtr& w, TPoint screen) {
  if (ScreenClient(w).Contains(screen)) {
    // A copy, since the WM_NCHITTEST calls made further down run window procedures, which may
    // create or destroy children during the loop. Each handle is looked up again for the same
    // reason.
    const std::vector<HWND> children = w->children;
    for (HWND h : children) {
      const TWindowPtr c = Sys().Find(h);
      // A disabled child is passed over like a hidden one, so the point falls to a sibling below
      // it or to the parent.
      if (!c || !c->Visible() || !c->Enabled() || !ContainsPoint(c, screen)) continue;
      THit hit = HitWindow(c, screen);
      if (hit.window) return hit;
    }
  }
  const LRESULT code = CallProc(w, WM_NCHITTEST, 0, LParamFromPoint(screen));
  // An empty answer lets the caller go on: to the next sibling, then to the parent itself. The
  // same answer covers a window that its own procedure destroyed while being asked.
  if (code == HTTRANSPARENT || w->destroyed) return {};
  return {w, code};
}

// Tries the window the desktop named for the event first, as it knows which one is really on top
// there. Without such a hint, or when that window declines the point, the program's own top-level
// windows are searched in list order.
THit HitTest(TPoint screen, HWND native) {
  TWindowSystem& sys = Sys();
  auto candidate = [&](const TWindowPtr& top) {
    return top && top->Visible() && !top->iconic && ContainsPoint(top, screen);
  };
  const TWindowPtr hinted = sys.Find(native);
  if (hinted && !hinted->IsChild() && candidate(hinted)) {
    THit hit = HitWindow(hinted, screen);
    if (hit.window) return hit;
  }
  const std::vector<HWND> tops = sys.top_levels;
  for (HWND h : tops) {
    const TWindowPtr top = sys.Find(h);
    if (top == hinted || !candidate(top)) continue;
    THit hit = HitWindow(top, screen);
    if (hit.window) return hit;
  }
  return {};
}

// Builds the MK_ flags from the pressed bit (0x80) of the key table. TranslateMouseButton updates
// the table first, so a button's press message includes that button and its release message does
// not.
WPARAM MouseKeys() {
  const TWindowSystem& sys = Sys();
  WPARAM keys = 0;
  if ((sys.keys[VK_LBUTTON] & 0x80) != 0) keys |= MK_LBUTTON;
  if ((sys.keys[VK_RBUTTON] & 0x80) != 0) keys |= MK_RBUTTON;
  if ((sys.keys[VK_MBUTTON] & 0x80) != 0) keys |= MK_MBUTTON;
  if ((sys.keys[VK_SHIFT] & 0x80) != 0) keys |= MK_SHIFT;
  if ((sys.keys[VK_CONTROL] & 0x80) != 0) keys |= MK_CONTROL;
  return keys;
}

MSG Message(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, const TRawInput& raw) {
  return MSG{hwnd, message, w_param, l_param, raw.time, raw.point};
}

TPoint ToClient(const TWindowPtr& w, TPoint screen) {
  const TRect c = ScreenClient(w);
  return {screen.X - c.Left, screen.Y - c.Top};
}

// Tracking ends with the message it produces: one WM_MOUSELEAVE per request. The window has to
// call TrackMouseEvent again to hear of the next leave.
void Leave(const TRawInput& raw) {
  TWindowSystem& sys = Sys();
  if (sys.tracking == nullptr) return;
  QueueInput(Message(sys.tracking, WM_MOUSELEAVE, 0, 0, raw));
  sys.tracking = nullptr;
}

// The pointer is now over `hit`: end leave tracking that no longer holds.
void UpdateHover(const THit& hit, const TRawInput& raw) {
  TWindowSystem& sys = Sys();
  if (sys.tracking != nullptr) {
    const TWindowPtr tracked = sys.Find(sys.tracking);
    bool inside = tracked && hit.window == tracked && hit.code == HTCLIENT;
    // Under capture Target reports the captured window with HTCLIENT wherever the pointer is, so
    // the hit says nothing about being inside. The client rectangle decides instead.
    if (tracked && sys.capture == sys.tracking) inside = ScreenClient(tracked).Contains(raw.point);
    if (!inside) Leave(raw);
  }
  // TrackMouseEvent reads these two later to tell whether the pointer is already inside the window
  // that asks.
  sys.hover = hit.window ? hit.window->handle : nullptr;
  sys.hover_hit = hit.code;
}

// Hover tracking ends when the pointer leaves the window's client area and starts over when it
// moves out of the hover rectangle around where it rested.
void UpdateHoverTracking(const THit& hit, const TRawInput& raw) {
  TWindowSystem& sys = Sys();
  TWindowSystem::THoverTracking& track = sys.hover_tracking;
  if (track.hwnd == nullptr) return;
  const TWindowPtr w = sys.Find(track.hwnd);
  bool inside = w && hit.window == w && hit.code == HTCLIENT;
  if (w && sys.capture == track.hwnd) inside = ScreenClient(w).Contains(raw.point);
  if (!inside) {
    track = {};
    return;
  }
  // The 4s stand if the system call leaves the values alone. The rectangle reaches half the size
  // to each side of the anchor: with 4, a move of 2 pixels keeps the timer running and a move of 3
  // restarts it.
  UINT width = 4, height = 4;
  SystemParametersInfo(SPI_GETMOUSEHOVERWIDTH, 0, &width, 0);
  SystemParametersInfo(SPI_GETMOUSEHOVERHEIGHT, 0, &height, 0);
  if (std::abs(raw.point.X - track.anchor.X) > static_cast<int>(width / 2) ||
      std::abs(raw.point.Y - track.anchor.Y) > static_cast<int>(height / 2)) {
    // The pointer has not left, so the request lives on: the new place becomes the anchor and the
    // full hover time starts again.
    track.anchor = raw.point;
    track.due = sys.NowMs() + track.time;
  }
}

// Capture overrides hit testing: the capturing window gets the event as a client area event, even
// when the pointer is over its frame or over another window.
THit Target(const TRawInput& raw) {
  TWindowSystem& sys = Sys();
  if (sys.capture != nullptr) {
    const TWindowPtr captured = sys.Find(sys.capture);
    if (captured) return {captured, HTCLIENT};
  }
  return HitTest(raw.point, raw.native);
}

// A disabled top-level window, such as the owner of a modal dialog, takes no mouse input for its
// whole tree. Disabled children are handled apart from this, in HitWindow.
bool TopEnabled(const TWindowPtr& w) {
  const TWindowPtr root = RootWindow(w);
  return root && root->Enabled();
}

void SetCursorFor(const THit& hit, UINT message) {
  TWindowSystem& sys = Sys();
  const TWindowPtr root = RootWindow(hit.window);
  // Set before the procedure runs: a SetCursor call made while it handles WM_SETCURSOR uses
  // `cursor_top` to know which native window's cursor to change.
  sys.cursor_top = root ? root->handle : nullptr;
  CallProc(hit.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(hit.window->handle),
           MAKELPARAM(static_cast<int>(hit.code), static_cast<int>(message)));
}

// Each button's messages follow one another as down, up, double click, hence +0, +1 and +2. The
// non-client messages have the same layout, so the distance from WM_LBUTTONDOWN carries over: a
// right button release is 4 above it, and WM_NCRBUTTONUP is 4 above WM_NCLBUTTONDOWN.
UINT ButtonMessage(TInputButton button, bool down, bool double_click, bool client) {
  UINT base = WM_LBUTTONDOWN;
  if (button == TInputButton::Right) base = WM_RBUTTONDOWN;
  if (button == TInputButton::Middle) base = WM_MBUTTONDOWN;
  UINT message = base + (down ? (double_click ? 2 : 0) : 1);
  if (!client) message = message - WM_LBUTTONDOWN + WM_NCLBUTTONDOWN;
  return message;
}

UINT ButtonKey(TInputButton button) {
  switch (button) {
    case TInputButton::Right: return VK_RBUTTON;
    case TInputButton::Middle: return VK_MBUTTON;
    default: return VK_LBUTTON;
  }
}

void TranslateMouseMove(const TRawInput& raw) {
  TWindowSystem& sys = Sys();
  // Recorded before any early return, so GetCursorPos is right even when the pointer is over none
  // of our windows or over a disabled one.
  sys.cursor_pos = raw.point;
  sys.cursor_known = true;
  const THit hit = Target(raw);
  // Both updates come before the test for a missing window. A move to where nothing is hit has to
  // end leave and hover tracking too.
  UpdateHover(hit, raw);
  UpdateHoverTracking(hit, raw);
  if (!hit.window) return;
  const bool captured = sys.capture != nullptr;
  if (!captured && !TopEnabled(hit.window)) return;
  // While the mouse is captured no WM_SETCURSOR is sent, so the cursor chosen by the capturing
  // window stays during a drag.
  if (!captured) {
    SetCursorFor(hit, WM_MOUSEMOVE);
    // The WM_SETCURSOR handler may have destroyed the window; a message for it must not be queued
    // then.
    if (hit.window->destroyed) return;
  }
  if (captured || hit.code == HTCLIENT) {
    // Client messages carry the position relative to the client area and the held keys. Non-client
    // ones, below, carry the screen position and the hit code.
    QueueInput(Message(hit.window->handle, WM_MOUSEMOVE, MouseKeys(), LParamFromPoint(ToClient(hit.window, raw.point)), raw));
  } else {
    QueueInput(Message(hit.window->handle, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit.code), LParamFromPoint(raw.point), raw));
  }
}

void TranslateMouseButton(const TRawInput& raw) {
  TWindowSystem& sys = Sys();
  sys.cursor_pos = raw.point;
  sys.cursor_known = true;
  const UINT key = ButtonKey(raw.button);
  if (raw.down) {
    // Bit 0x80 means held and bit 0x01 flips at each press. From 0x00 a press gives 0x81, the
    // release 0x01, the next press 0x80 and its release 0x00. This happens before the hit test, so
    // the table stays right when no window takes the click.
    sys.keys[key] = static_cast<BYTE>((sys.keys[key] | 0x80) ^ 0x01);
  } else {
    sys.keys[key] = static_cast<BYTE>(sys.keys[key] & ~0x80);
  }
  const THit hit = Target(raw);
  if (!hit.window) return;
  const bool captured = sys.capture != nullptr;
  if (!captured && !TopEnabled(hit.window)) return;
  const bool client = captured || hit.code == HTCLIENT;
  TWindowPtr w = hit.window;
  bool double_click = false;
  if (raw.down) {
    const TWindowPtr root = RootWindow(w);
    // Only a press on a window whose top-level window is not active asks about activation. Under
    // capture the question is skipped, since the click belongs to the capturing window anyway.
    if (!captured && root && root->handle != sys.active) {
      const LRESULT answer = CallProc(w, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root->handle),
                                      MAKELPARAM(static_cast<int>(hit.code),
                                                 static_cast<int>(ButtonMessage(raw.button, true, false, true))));
      // An answer of 0, from a procedure that returns nothing special, counts as consent.
      // WS_EX_NOACTIVATE or a disabled root prevents activation whatever the answer was.
      if ((answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT || answer == 0) &&
          (root->ex_style & WS_EX_NOACTIVATE) == 0 && root->Enabled()) {
        ChangeActive(root->handle, WA_CLICKACTIVE, false);
      }
      // An eaten click ends before the double click bookkeeping, so it cannot count as the first
      // half of a double click. The key table has already recorded the press. The last test covers
      // a window destroyed by the question or by the activation.
      if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT || w->destroyed) return;
    }
    if (client) {
      const UINT down_message = ButtonMessage(raw.button, true, false, true);
      const int cx = GetSystemMetrics(SM_CXDOUBLECLK), cy = GetSystemMetrics(SM_CYDOUBLECLK);
      // A double click needs a class that asked for it with CS_DBLCLKS, and the same window, the
      // same button, the time limit and a small distance since the last press. The metrics give
      // the full size of the area, so a width of 4 allows 2 pixels to either side.
      double_click = (w->cls->style & CS_DBLCLKS) != 0 && sys.click_window == w->handle &&
                     sys.click_message == down_message && raw.time - sys.click_time <= sys.double_click_time &&
                     std::abs(raw.point.X - sys.click_point.X) <= cx / 2 &&
                     std::abs(raw.point.Y - sys.click_point.Y) <= cy / 2;
      if (double_click) {
        // Forgetting the first click keeps a third quick press from being a double click as well:
        // three fast presses give down, double click, down.
        sys.click_window = nullptr;
      } else {
        sys.click_window = w->handle;
        sys.click_message = down_message;
        sys.click_time = raw.time;
        sys.click_point = raw.point;
      }
    }
  }
  const UINT message = ButtonMessage(raw.button, raw.down, double_click, client);
  if (client) {
    QueueInput(Message(w->handle, message, MouseKeys(), LParamFromPoint(ToClient(w, raw.point)), raw));
  } else {
    QueueInput(Message(w->handle, message, static_cast<WPARAM>(hit.code), LParamFromPoint(raw.point), raw));
  }
}

// The wheel goes to the window under the pointer or to the capturing one, not to the focused one.
// The position stays in screen coordinates even for the client area, as WM_MOUSEWHEEL defines it.
// The high word of the WPARAM holds the signed turn, the low word the held keys.
void TranslateWheel(const TRawInput& raw) {
  TWindowSystem& sys = Sys();
  sys.cursor_pos = raw.point;
  sys.cursor_known = true;
  const THit hit = Target(raw);
  if (!hit.window || (sys.capture == nullptr && !TopEnabled(hit.window))) return;
  QueueInput(Message(hit.window->handle, raw.flag ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
                     MAKEWPARAM(static_cast<int>(MouseKeys()), raw.delta), LParamFromPoint(raw.point), raw));
}

void TranslateKey(const TRawInput& raw) {
  TWindowSystem& sys = Sys();
  // The mask keeps the index within the 256 entries of the key table.
  const UINT vk = raw.key & 0xFF;
  // Read before `set` changes the table. Both the toggle bit and the repeat bit of the key data
  // depend on what the key was before this event.
  const bool was_down = (sys.keys[vk] & 0x80) != 0;
  auto set = [&](UINT k) {
    if (raw.down) {
      sys.keys[k] = static_cast<BYTE>(sys.keys[k] | 0x80);
      // Auto-repeat sends further presses without a release; the toggle flips on the first one
      // alone, so holding Caps Lock down does not make it flicker.
      if (!was_down) sys.keys[k] ^= 0x01;
    } else {
      sys.keys[k] = static_cast<BYTE>(sys.keys[k] & ~0x80);
    }
  };
  set(vk);
  // A side-specific modifier also updates the neutral code, because MouseKeys and the Alt and Ctrl
  // tests below read only the neutral ones.
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) set(VK_SHIFT);
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) set(VK_CONTROL);
  if (vk == VK_LMENU || vk == VK_RMENU) set(VK_MENU);
  // Without a focused window the active one gets the key. The table was updated above, so
  // GetKeyState is right even if there is no target.
  const HWND target = sys.focus != nullptr ? sys.focus : sys.active;
  if (target == nullptr) return;
  const bool alt = (sys.keys[VK_MENU] & 0x80) != 0;
  const bool ctrl = (sys.keys[VK_CONTROL] & 0x80) != 0;
  // Alt makes a system key unless Ctrl is held too, since that pair is how AltGr appears and it
  // types characters. Alt+F4 gives WM_SYSKEYDOWN. VK_MENU is named by itself because its release
  // has already cleared the Alt bit when this is computed.
  const bool system = (alt && !ctrl) || vk == VK_F10 || vk == VK_MENU;
  UINT message = raw.down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // The low word is a repeat count of 1. Bit 29 tells that Alt is held, bit 30 that the key was
  // down before, bit 31 that it is released. Without Alt a first press gives 0x00000001, a repeat
  // 0x40000001 and a release 0xC0000001.
  std::uint32_t data = 1;
  if (alt) data |= 1u << 29;
  if (raw.down ? (raw.flag || was_down) : true) data |= 1u << 30;
  if (!raw.down) data |= 1u << 31;
  // The key data as a signed 32-bit value: a release reads negative.
  const LPARAM l_param = static_cast<LPARAM>(static_cast<std::int32_t>(data));
  // The text travels in the queue entry of the press. A release carries none, so a key does not
  // type its text twice.
  QueueInput(Message(target, message, vk, l_param, raw), raw.down ? raw.text : std::string());
}

void TranslateText(const TRawInput& raw) {
  TWindowSystem& sys = Sys();
  const HWND target = sys.focus != nullptr ? sys.focus : sys.active;
  if (target == nullptr) return;
  // Queues one WM_CHAR per character, not per byte: an é followed by an a is three bytes of UTF-8
  // and gives two messages.
  for (std::size_t i = 0; i < raw.text.size();) {
    const TUtf8Char c = Utf8CharAt(raw.text, i);
    QueueInput(Message(target, WM_CHAR, c.code, 1, raw));
    i += c.length;
  }
}

void Broadcast(UINT message, WPARAM w_param, LPARAM l_param) {
  // Loops over a copy of the list and looks each handle up again, as a procedure that gets the
  // message may open or close top-level windows.
  for (HWND h : std::vector<HWND>(Sys().top_levels)) {
    const TWindowPtr w = Sys().Find(h);
    if (w) CallProc(w, message, w_param, l_param);
  }
}

// The window a top-level window's activation goes to: an active or enabled window it owns
// (a modal dialog, a drop-down) when there is one.
HWND ActivationTarget(HWND top) {
  TWindowSystem& sys = Sys();
  // `last_active` is needed after the program has lost the desktop's focus: TranslateNativeFocus
  // clears `active` then, and this is what still leads back to the dialog in use.
  for (HWND candidate : {sys.active, sys.last_active}) {
    if (candidate == nullptr || candidate == top) continue;
    // Climbs the chain of owners, so nested dialogs count too. If A owns B, B owns C and C was
    // active, then activating A leads to C.
    for (TWindowPtr w = sys.Find(candidate); w; w = sys.Find(w->owner)) {
      if (w->owner == top && ReallyVisible(sys.Find(candidate))) return candidate;
      if (w->owner == nullptr) break;
    }
  }
  const TWindowPtr t = sys.Find(top);
  // No recently active window fits. A disabled window cannot take the keyboard, so the first
  // visible and enabled window it owns stands in for it. An enabled one is activated itself.
  if (t && !t->Enabled()) {
    for (HWND h : sys.top_levels) {
      const TWindowPtr other = sys.Find(h);
      if (other && other->owner == top && ReallyVisible(other) && other->Enabled()) return h;
    }
  }
  return top;
}

void TranslateNativeFocus(const TRawInput& raw) {
  TWindowSystem& sys = Sys();
  if (raw.flag) {
    // The event waited in the queue, and its window may have been destroyed since.
    if (!sys.Exists(raw.native)) return;
    const bool was_active = sys.app_active;
    if (!was_active) {
      // Set before ChangeActive runs, which would otherwise send WM_ACTIVATEAPP a second time.
      sys.app_active = true;
      Broadcast(WM_ACTIVATEAPP, 1, 0);
    }
    const HWND target = ActivationTarget(raw.native);
    if (target != sys.active || !was_active) ChangeActive(target, WA_ACTIVE, true);
    // The desktop focused a window whose activation goes to another (its modal dialog): that
    // one comes to the front, so the dialog never stays behind its owner.
    if (target != raw.native && sys.Exists(target)) sys.Backend().Activate(target);
    return;
  }
  // Focus moving between our own windows comes as a loss followed by a gain: only a loss with
  // no gain after it means the program was left.
  for (const TRawInput& later : sys.raw) {
    if (later.kind == TRawInput::TKind::NativeFocus && later.flag) return;
  }
  if (!sys.app_active) return;
  sys.app_active = false;
  const HWND old = sys.active;
  const TWindowPtr old_window = sys.Find(old);
  // Cleared before the messages go out, so a handler that asks for the active window gets none.
  // `last_active` is left alone, for ActivationTarget to use when the focus returns.
  sys.active = nullptr;
  if (old_window) {
    CallProc(old_window, WM_NCACTIVATE, 0, 0);
    CallProc(old_window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, old_window->iconic ? 1 : 0), 0);
  }
  Broadcast(WM_ACTIVATEAPP, 0, 0);
  if (sys.focus != nullptr) {
    // The focus is emptied before WM_KILLFOCUS is sent, so a handler that calls GetFocus no longer
    // sees the window that is losing it.
    const HWND focus = std::exchange(sys.focus, nullptr);
    const TWindowPtr f = sys.Find(focus);
    if (f) CallProc(f, WM_KILLFOCUS, 0, 0);
  }
}

}  // namespace

void QueueInput(const MSG& msg, std::string text) {
  Sys().input.push_back(TWindowSystem::TQueuedInput{msg, std::move(text)});
}

// Moves activation from one top-level window to another: the old one hears of it first, then the
// new one is raised and told. `from_native` says that the desktop made the change, so the backend
// is not asked to activate the window again. Window procedures run at several points, which is why
// the state is tested anew between the steps.
void ChangeActive(HWND top, WORD how, bool from_native) {
  TWindowSystem& sys = Sys();
  // A null `top` does not stop here even if nothing is active, so that a leftover focus is still
  // taken away below.
  if (top != nullptr && top == sys.active) return;
  const HWND old = sys.active;
  const TWindowPtr old_window = sys.Find(old);
  sys.active = nullptr;
  if (old_window) {
    CallProc(old_window, WM_NCACTIVATE, 0, reinterpret_cast<LPARAM>(top));
    CallProc(old_window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, old_window->iconic ? 1 : 0), reinterpret_cast<LPARAM>(top));
  }
  const TWindowPtr w = sys.Find(top);
  if (!w) {
    // With no window to activate, or one that is gone, nothing may keep the keyboard focus either.
    if (sys.focus != nullptr) SetFocus(nullptr);
    return;
  }
  // Set before anything is sent to the new window. A handler that activates the same window again
  // then returns at the first line instead of starting over.
  sys.active = top;
  sys.last_active = top;
  if (!sys.app_active) {
    sys.app_active = true;
    Broadcast(WM_ACTIVATEAPP, 1, 0);
  }
  DoSetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE, from_native);
  if (!from_native && !w->destroyed) sys.Backend().Activate(top);
  // The broadcast, the restacking or the backend call may have led to the window's destruction; it
  // must get no activation messages then.
  if (w->destroyed) return;
  CallProc(w, WM_NCACTIVATE, 1, reinterpret_cast<LPARAM>(old));
  CallProc(w, WM_ACTIVATE, MAKEWPARAM(how, w->iconic ? 1 : 0), reinterpret_cast<LPARAM>(old));
  // A focus left in another top-level window does not stay there.
  if (sys.active == top && sys.focus != nullptr && RootOf(sys.focus) != top) SetFocus(nullptr);
}

// Turns one raw event into queued messages or direct calls, depending on its kind. Mouse and key
// messages are queued with QueueInput, while focus, size, minimizing, closing and display changes
// act on the windows at once.
void TranslateRawInput(const TRawInput& raw) {
  TWindowSystem& sys = Sys();
  switch (raw.kind) {
    case TRawInput::TKind::MouseMove: TranslateMouseMove(raw); break;
    case TRawInput::TKind::MouseButton: TranslateMouseButton(raw); break;
    case TRawInput::TKind::MouseWheel: TranslateWheel(raw); break;
    case TRawInput::TKind::MouseLeft:
      // The pointer left the program's windows, so no hit test is needed. The waiting leave
      // message goes out and the hover state is emptied, so that a later TrackMouseEvent does not
      // take the pointer for still inside.
      Leave(raw);
      sys.hover = nullptr;
      sys.hover_hit = HTNOWHERE;
      sys.hover_tracking = {};
      break;
    case TRawInput::TKind::Key: TranslateKey(raw); break;
    case TRawInput::TKind::Text: TranslateText(raw); break;
    case TRawInput::TKind::NativeFocus: TranslateNativeFocus(raw); break;
    case TRawInput::TKind::NativeConfigure: {
      const TWindowPtr w = sys.Find(raw.native);
      // A window whose new size waits for its frame has asked for bounds the desktop has not
      // seen yet: what the desktop reports now is older than that request, which still goes out.
      if (w && !w->IsChild() && !w->native_size_pending && w->rect != raw.rect) {
        // The true at the end marks the change as the desktop's own, like `from_native` in
        // ChangeActive. Reports that repeat the known rectangle were filtered out above.
        DoSetWindowPos(raw.native, nullptr, raw.rect.Left, raw.rect.Top, raw.rect.Width(), raw.rect.Height(),
                       SWP_NOZORDER | SWP_NOACTIVATE, true);
      }
      break;
    }
    case TRawInput::TKind::NativeIconic: {
      const TWindowPtr w = sys.Find(raw.native);
      // A repeated report of the same state is ignored, so WM_SIZE is sent for real changes alone.
      if (!w || w->IsChild() || w->iconic == raw.flag) break;
      w->iconic = raw.flag;
      // A minimized window gives up activation and, through ChangeActive with null, the keyboard
      // focus. `iconic` is already set, so its WM_ACTIVATE reports the window as minimized.
      if (raw.flag && sys.active == raw.native) ChangeActive(nullptr, WA_ACTIVE, true);
      CallProc(w, WM_SIZE, raw.flag ? SIZE_MINIMIZED : SIZE_RESTORED,
               raw.flag ? 0 : MAKELPARAM(w->client.Width(), w->client.Height()));
      // The area is relative to the window and spans all of it, frame included: the whole window
      // is painted anew after a restore.
      if (!raw.flag) InvalidateTopArea(w, TRegion(TRect{0, 0, w->rect.Width(), w->rect.Height()}));
      break;
    }
    case TRawInput::TKind::NativeClose: {
      const TWindowPtr w = sys.Find(raw.native);
      // The desktop's close button comes in as the system menu's Close command, so the window's
      // procedure decides what happens and may refuse.
      if (w) CallProc(w, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    }
    case TRawInput::TKind::DisplayChange: {
      sys.monitors.clear();
      const std::vector<TMonitorDesc> monitors = CurrentMonitors();
      const TRect primary = monitors.empty() ? TRect{} : monitors.front().bounds;
      // The message carries 32 bits per pixel and the size of the first monitor, which counts as
      // the primary one. With no monitors the size is 0 by 0.
      Broadcast(WM_DISPLAYCHANGE, 32, MAKELPARAM(primary.Width(), primary.Height()));
      break;
    }
  }
}

// --- raw input from backends and tests ---

namespace {

// The Inject* functions end here: the event gets its time and joins the raw queue, and Wake comes
// last so that a woken loop finds it there.
void Inject(TRawInput raw) {
  OnMainThread([&] {
    TWindowSystem& sys = Sys();
    raw.time = static_cast<DWORD>(sys.NowMs());
    // A move replaces the last entry only if that is a move too, so the order against clicks is
    // kept: move, move, press, move is stored as move, press, move, and the press still follows
    // the place the pointer had reached.
    if (raw.kind == TRawInput::TKind::MouseMove && !sys.raw.empty() &&
        sys.raw.back().kind == TRawInput::TKind::MouseMove) {
      sys.raw.back() = std::move(raw);  // only the latest position matters
    } else {
      sys.raw.push_back(std::move(raw));
    }
    sys.Wake();
  });
}

}  // namespace

void InjectMouseMove(TPoint screen, HWND native) {
  TRawInput raw;
  raw.kind = TRawInput::TKind::MouseMove;
  raw.point = screen;
  raw.native = native;
  Inject(std::move(raw));
}

void InjectMouseButton(TInputButton button, bool down, TPoint screen, HWND native) {
  TRawInput raw;
  raw.kind = TRawInput::TKind::MouseButton;
  raw.button = button;
  raw.down = down;
  raw.point = screen;
  raw.native = native;
  Inject(std::move(raw));
}

void InjectMouseWheel(int delta, TPoint screen, bool horizontal, HWND native) {
  TRawInput raw;
  raw.kind = TRawInput::TKind::MouseWheel;
  raw.delta = delta;
  raw.point = screen;
  raw.flag = horizontal;
  raw.native = native;
  Inject(std::move(raw));
}

// Collects fractions of wheel notches and injects one wheel event per whole notch. Three steps of
// 0.4 down give nothing, nothing and then one notch, with 0.2 kept for the next step. The
// remainder belongs to one native window and is dropped when another window scrolls, after a
// pause, or at `stop`.
void InjectSmoothScroll(double dx, double dy, TPoint screen, HWND native, bool stop) {
  // A scroll that rests this long starts afresh.
  constexpr std::uint64_t kPause = 500;
  // Notches made of many small steps may add up to a hair below a whole one.
  constexpr double kWhole = 1.0 - 1e-6;
  OnMainThread([&] {
    TWindowSystem& sys = Sys();
    TWindowSystem::TSmoothScroll& s = sys.smooth_scroll;
    const std::uint64_t now = sys.NowMs();
    if (s.native != native || now - s.last > kPause) s = {};
    s.native = native;
    s.last = now;
    auto gather = [](double& rest, double delta) {
      if ((rest > 0 && delta < 0) || (rest < 0 && delta > 0)) rest = 0;  // turned back
      rest += delta;
      int notches = 0;
      // A large step can hold several notches: 2.5 gives 2 and leaves 0.5. The loop takes whole
      // units off, so the sign of the remainder normally stays that of the scroll.
      while (std::fabs(rest) >= kWhole) {
        const int sign = rest > 0 ? 1 : -1;
        notches += sign;
        rest -= sign;
      }
      // Clears the rounding residue. Ten steps of 0.1 add up to slightly under 1, count as a notch
      // and would leave a tiny negative rest.
      if (std::fabs(rest) < 1e-6) rest = 0;
      return notches;
    };
    const int down = gather(s.y, dy);
    const int right = gather(s.x, dx);
    // Down (towards the user) is a negative wheel turn; right is positive.
    for (int i = 0; i < std::abs(down); ++i) {
      InjectMouseWheel(down > 0 ? -WHEEL_DELTA : WHEEL_DELTA, screen, false, native);
    }
    for (int i = 0; i < std::abs(right); ++i) {
      InjectMouseWheel(right > 0 ? WHEEL_DELTA : -WHEEL_DELTA, screen, true, native);
    }
    // Comes after the notches were sent: the last step of a gesture still counts, but its
    // remainder does not leak into the next gesture.
    if (stop) s = {};
  });
}

void InjectMouseLeft() {
  TRawInput raw;
  raw.kind = TRawInput::TKind::MouseLeft;
  Inject(std::move(raw));
}

// `text` is what the key types and stays attached to the key event; TranslateKey passes it on for
// a press. `repeat` sets the previously-down bit even if the key table does not show the key as
// held.
void InjectKey(UINT virtual_key, bool down, const std::string& text, bool repeat) {
  TRawInput raw;
  raw.kind = TRawInput::TKind::Key;
  raw.key = virtual_key;
  raw.down = down;
  raw.text = text;
  raw.flag = repeat;
  Inject(std::move(raw));
}

void InjectText(const std::string& text) {
  if (text.empty()) return;
  TRawInput raw;
  raw.kind = TRawInput::TKind::Text;
  raw.text = text;
  Inject(std::move(raw));
}

void InjectNativeFocus(HWND top, bool focused) {
  TRawInput raw;
  raw.kind = TRawInput::TKind::NativeFocus;
  raw.native = top;
  raw.flag = focused;
  Inject(std::move(raw));
}

void InjectNativeConfigure(HWND top, const TRect& rect) {
  TRawInput raw;
  raw.kind = TRawInput::TKind::NativeConfigure;
  raw.native = top;
  raw.rect = rect;
  Inject(std::move(raw));
}

void InjectNativeIconic(HWND top, bool iconic) {
  TRawInput raw;
  raw.kind = TRawInput::TKind::NativeIconic;
  raw.native = top;
  raw.flag = iconic;
  Inject(std::move(raw));
}

void InjectNativeClose(HWND top) {
  TRawInput raw;
  raw.kind = TRawInput::TKind::NativeClose;
  raw.native = top;
  Inject(std::move(raw));
}

void InjectDisplayChange() {
  TRawInput raw;
  raw.kind = TRawInput::TKind::DisplayChange;
  Inject(std::move(raw));
}

// --- public calls ---

HWND SetCapture(HWND hwnd) {
  return OnMainThread([&]() -> HWND {
    TWindowSystem& sys = Sys();
    const TWindowPtr w = sys.Find(hwnd);
    if (!w) return nullptr;
    const HWND old = sys.capture;
    // Capturing again changes nothing and sends no WM_CAPTURECHANGED.
    if (old == hwnd) return old;
    const HWND old_root = RootOf(old);
    const HWND new_root = RootOf(hwnd);
    // The new owner is recorded before the old one is told, so GetCapture already gives the new
    // window inside the WM_CAPTURECHANGED handler.
    sys.capture = hwnd;
    // The native grab belongs to the top-level window. Capture passing between two children of one
    // window leaves it untouched; between two top-level windows the old grab is released before
    // the new one is taken.
    if (old_root != nullptr && old_root != new_root) sys.Backend().GrabPointer(old_root, false);
    if (old_root != new_root) sys.Backend().GrabPointer(new_root, true);
    const TWindowPtr old_window = sys.Find(old);
    if (old_window) CallProc(old_window, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
  });
}

bool ReleaseCapture() {
  return OnMainThread([&] {
    TWindowSystem& sys = Sys();
    // Emptied first, so a handler of WM_CAPTURECHANGED that calls ReleaseCapture again finds
    // nothing to release and the two do not call each other endlessly.
    const HWND old = std::exchange(sys.capture, nullptr);
    if (old == nullptr) return true;
    const HWND root = RootOf(old);
    if (root != nullptr) sys.Backend().GrabPointer(root, false);
    const TWindowPtr w = sys.Find(old);
    if (w) CallProc(w, WM_CAPTURECHANGED, 0, 0);
    // Route the mouse anew where it is now (leave tracking, the window under it), unless mouse
    // input waits already: it holds a newer place, which a move to the last known place, taken
    // in its stead, would lose.
    const bool newer = std::any_of(sys.raw.begin(), sys.raw.end(), [](const TRawInput& raw) {
      return raw.kind == TRawInput::TKind::MouseMove || raw.kind == TRawInput::TKind::MouseButton;
    });
    // Until a first mouse event has arrived, `cursor_pos` is no real position, so no move is made
    // up from it.
    if (sys.cursor_known && !newer) InjectMouseMove(sys.cursor_pos);
    return true;
  });
}

HWND GetCapture() {
  return OnMainThread([&] { return Sys().capture; });
}

// Returns the window that had the focus before, or null if there was none or the request failed.
// Focus lives in the active top-level window, so asking for it elsewhere activates that window
// first, and the focus messages follow.
HWND SetFocus(HWND hwnd) {
  return OnMainThread([&]() -> HWND {
    TWindowSystem& sys = Sys();
    if (hwnd == nullptr) {
      const HWND old = std::exchange(sys.focus, nullptr);
      const TWindowPtr w = sys.Find(old);
      if (w) CallProc(w, WM_KILLFOCUS, 0, 0);
      return old;
    }
    const TWindowPtr w = sys.Find(hwnd);
    if (!w) return nullptr;
    const HWND top = RootOf(hwnd);
    if (top != sys.active) {
      // Only an enabled window is made active: a window below a modal dialog or a chooser that
      // asks for the keyboard (a page filling behind a notice) leaves it where the user has it.
      // Its form gives it to the control asked for once the window is active again.
      const TWindowPtr root = sys.Find(top);
      if (!root || !root->Enabled()) return nullptr;
      ChangeActive(top, WA_ACTIVE, false);
      // Activation ran window procedures: the window may be gone, or, as the next test covers, may
      // already have been given the focus by its form.
      if (!sys.Exists(hwnd)) return nullptr;
    }
    if (sys.focus == hwnd) return hwnd;
    const HWND old = sys.focus;
    // Changed before WM_KILLFOCUS is sent, so the losing window sees the new focus if it asks.
    sys.focus = hwnd;
    const TWindowPtr old_window = sys.Find(old);
    if (old_window) CallProc(old_window, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The WM_KILLFOCUS handler may have moved the focus on or destroyed the window. WM_SETFOCUS is
    // sent only if this request still holds; otherwise a window without the focus would believe it
    // has it.
    if (sys.focus == hwnd && !w->destroyed) CallProc(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
  });
}

HWND GetFocus() {
  return OnMainThread([&] { return Sys().focus; });
}

HWND SetActiveWindow(HWND hwnd) {
  return OnMainThread([&]() -> HWND {
    TWindowSystem& sys = Sys();
    const HWND old = sys.active;
    if (hwnd == nullptr) {
      ChangeActive(nullptr, WA_ACTIVE, false);
      return old;
    }
    const HWND top = RootOf(hwnd);
    if (top == nullptr) return nullptr;
    ChangeActive(top, WA_ACTIVE, false);
    return old;
  });
}

HWND GetActiveWindow() {
  // Null while another program has the desktop's focus.
  return OnMainThread([&] { return Sys().app_active ? Sys().active : nullptr; });
}

bool SetForegroundWindow(HWND hwnd) {
  return OnMainThread([&] {
    const HWND top = RootOf(hwnd);
    if (top == nullptr) return false;
    TWindowSystem& sys = Sys();
    // Active here, the window may still lie under another program's: the backend raises it.
    if (top == sys.active) {
      if (const TWindowPtr w = sys.Find(top); w && !w->destroyed) sys.Backend().Activate(top);
      return true;
    }
    ChangeActive(top, WA_ACTIVE, false);
    return true;
  });
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

bool TrackMouseEvent(TRACKMOUSEEVENT* track) {
  return OnMainThread([&] {
    TWindowSystem& sys = Sys();
    if (track == nullptr) return false;
    // A query writes the current requests back into the caller's structure. If both leave and
    // hover are tracked, `hwndTrack` names the hover window.
    if ((track->dwFlags & TME_QUERY) != 0) {
      track->dwFlags = 0;
      track->dwHoverTime = 0;
      HWND tracked = sys.tracking;
      if (sys.tracking != nullptr) track->dwFlags |= TME_LEAVE;
      if (sys.hover_tracking.hwnd != nullptr) {
        track->dwFlags |= TME_HOVER;
        track->dwHoverTime = sys.hover_tracking.time;
        tracked = sys.hover_tracking.hwnd;
      }
      track->hwndTrack = tracked;
      return true;
    }
    if ((track->dwFlags & TME_CANCEL) != 0) {
      // A cancel counts only if it names the window being tracked, so one window cannot end
      // another's request.
      if ((track->dwFlags & TME_LEAVE) != 0 && sys.tracking == track->hwndTrack) sys.tracking = nullptr;
      if ((track->dwFlags & TME_HOVER) != 0 && sys.hover_tracking.hwnd == track->hwndTrack) sys.hover_tracking = {};
      return true;
    }
    if ((track->dwFlags & (TME_LEAVE | TME_HOVER)) == 0) return false;
    const TWindowPtr w = sys.Find(track->hwndTrack);
    if (!w) return false;
    // Relies on what the last mouse event found. Under capture that is no proof of being inside,
    // so the last known position is tested against the client area, as UpdateHover does.
    bool inside = sys.hover == track->hwndTrack && sys.hover_hit == HTCLIENT;
    if (sys.capture == track->hwndTrack) inside = sys.cursor_known && ScreenClient(w).Contains(sys.cursor_pos);
    if ((track->dwFlags & TME_HOVER) != 0) {
      UINT time = track->dwHoverTime;
      if (time == HOVER_DEFAULT) SystemParametersInfo(SPI_GETMOUSEHOVERTIME, 0, &time, 0);
      if (inside) {
        // The anchor is the present position and `due` a moment on the NowMs clock. Wake is called
        // because a loop already asleep may have chosen its timeout before this earlier deadline
        // existed.
        sys.hover_tracking = {track->hwndTrack, time, sys.cursor_pos, sys.NowMs() + time};
        sys.Wake();
      } else if (sys.hover_tracking.hwnd == track->hwndTrack) {
        // With the pointer outside, a new request starts nothing and also ends an older one for
        // the same window.
        sys.hover_tracking = {};
      }
    }
    if ((track->dwFlags & TME_LEAVE) == 0) return true;
    // The pointer is already outside, so no later move would trigger the leave. The message is
    // queued at once and nothing is tracked.
    if (!inside) {
      QueueInput(MSG{track->hwndTrack, WM_MOUSELEAVE, 0, 0, static_cast<DWORD>(sys.NowMs()), sys.cursor_pos});
      return true;
    }
    // There is a single slot for leave tracking. The window that loses it gets its WM_MOUSELEAVE
    // now, as nothing would remember to send it later.
    if (sys.tracking != nullptr && sys.tracking != track->hwndTrack) {
      QueueInput(MSG{sys.tracking, WM_MOUSELEAVE, 0, 0, static_cast<DWORD>(sys.NowMs()), sys.cursor_pos});
    }
    sys.tracking = track->hwndTrack;
    return true;
  });
}

// WM_MOUSEHOVER is not queued but made when someone asks for messages and the time is up. The
// window and the message range must match as for a queued message; a range of 0 to 0 lets
// everything through. With `remove` false the request stays, so the same hover can be fetched
// again.
bool TakeMouseHover(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, bool remove) {
  TWindowSystem& sys = Sys();
  TWindowSystem::THoverTracking& track = sys.hover_tracking;
  if (track.hwnd == nullptr || sys.NowMs() < track.due) return false;
  if (filter_min != 0 || filter_max != 0) {
    if (WM_MOUSEHOVER < filter_min || WM_MOUSEHOVER > filter_max) return false;
  }
  if (hwnd != nullptr && hwnd != track.hwnd) return false;
  const TWindowPtr w = sys.Find(track.hwnd);
  if (!w) {
    track = {};
    return false;
  }
  *msg = MSG{track.hwnd, WM_MOUSEHOVER, MouseKeys(), LParamFromPoint(ToClient(w, sys.cursor_pos)),
             static_cast<DWORD>(sys.NowMs()), sys.cursor_pos};
  if (remove) track = {};  // one hover per TrackMouseEvent
  return true;
}

// An absolute time on the NowMs clock, not a delay; 0 means that no hover is awaited.
std::uint64_t MouseHoverDue() {
  const TWindowSystem& sys = Sys();
  return sys.hover_tracking.hwnd != nullptr ? sys.hover_tracking.due : 0;
}

// A cursor handle is the id itself stored in a pointer, not an object: it must never be
// dereferenced and needs no freeing. CursorId turns it back into the number, and ids outside the
// list give null.
HCURSOR LoadCursor(void*, int id) {
  switch (id) {
    case IDC_ARROW: case IDC_IBEAM: case IDC_WAIT: case IDC_CROSS: case IDC_UPARROW: case IDC_SIZENWSE:
    case IDC_SIZENESW: case IDC_SIZEWE: case IDC_SIZENS: case IDC_SIZEALL: case IDC_NO: case IDC_HAND:
    case IDC_APPSTARTING: case IDC_HELP:
      return reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(id));
    default: return nullptr;
  }
}

int CursorId(HCURSOR cursor) { return static_cast<int>(reinterpret_cast<std::uintptr_t>(cursor)); }

HCURSOR SetCursor(HCURSOR cursor) {
  return OnMainThread([&] {
    TWindowSystem& sys = Sys();
    const HCURSOR old = std::exchange(sys.cursor, cursor);
    // The backend hears of real changes only, and not before SetCursorFor has named a top-level
    // window. The stored cursor is updated in either case.
    if (old != cursor && sys.cursor_top != nullptr) sys.Backend().SetCursorShape(sys.cursor_top, cursor);
    return old;
  });
}

HCURSOR GetCursor() {
  return OnMainThread([&] { return Sys().cursor; });
}

bool GetCursorPos(TPoint* point) {
  return OnMainThread([&] {
    if (point == nullptr) return false;
    *point = Sys().cursor_pos;
    return true;
  });
}

bool SetCursorPos(int x, int y) {
  return OnMainThread([&] {
    // The stored position is not touched here. With the headless backend the warp comes back as a
    // queued move, and GetCursorPos gives the old place until that is processed.
    Sys().Backend().WarpPointer({x, y});
    return true;
  });
}

std::int16_t GetKeyState(int virtual_key) {
  return OnMainThread([&]() -> std::int16_t {
    if (virtual_key < 0 || virtual_key > 255) return 0;
    const BYTE state = Sys().keys[static_cast<std::size_t>(virtual_key)];
    // Moves the held bit to the sign, as callers test for a negative value: a held key with its
    // toggle on, 0x81 in the table, gives 0x8001. The toggle stays in the lowest bit.
    return static_cast<std::int16_t>(((state & 0x80) != 0 ? 0x8000 : 0) | (state & 0x01));
  });
}

std::int16_t GetAsyncKeyState(int virtual_key) {
  // Reads the same table as GetKeyState, so it reflects the events translated so far, and leaves
  // the toggle bit out.
  return static_cast<std::int16_t>(GetKeyState(virtual_key) & static_cast<std::int16_t>(0x8000));
}

UINT GetDoubleClickTime() {
  return OnMainThread([&] { return Sys().double_click_time; });
}

bool SetDoubleClickTime(UINT milliseconds) {
  return OnMainThread([&] {
    // Zero restores the default of 500 milliseconds.
    Sys().double_click_time = milliseconds == 0 ? 500 : milliseconds;
    return true;
  });
}

HWND WindowFromPoint(TPoint screen) {
  return OnMainThread([&]() -> HWND {
    // No native hint is given, so the order of the program's own top-level list decides. Windows
    // on the way are sent WM_NCHITTEST, and disabled children are passed over as for real mouse
    // input.
    const THit hit = HitTest(screen, nullptr);
    return hit.window ? hit.window->handle : nullptr;
  });
}
