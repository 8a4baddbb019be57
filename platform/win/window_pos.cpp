// Position, size, z-order and visibility of windows.
#include <algorithm>

#include "platform/win/input.h"
#include "platform/win/screen.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

namespace {

// The topmost state lives in the extended style bit alone, so DoSetWindowPos must change that bit
// before it calls PlaceTopLevel.
bool IsTopmost(const TWindowPtr& w) { return (w->ex_style & WS_EX_TOPMOST) != 0; }

// Moves a top-level window within its band; `after` is HWND_TOP, HWND_BOTTOM or a window.
void PlaceTopLevel(const TWindowPtr& w, HWND after) {
  std::vector<HWND>& list = Sys().top_levels;
  // The window leaves the list first, so that its old place cannot count towards the band limits
  // or be found as its own `after`.
  std::erase(list, w->handle);
  const bool topmost = IsTopmost(w);
  // The band of the window: topmost ones first.
  auto band_begin = list.begin();
  auto band_end = list.begin();
  while (band_end != list.end()) {
    const TWindowPtr other = Sys().Find(*band_end);
    if (!other || !IsTopmost(other)) break;
    ++band_end;
  }
  if (!topmost) {
    band_begin = band_end;
    band_end = list.end();
  }
  auto where = band_begin;
  if (after == HWND_BOTTOM) {
    where = band_end;
  } else if (after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
    const auto it = std::find(band_begin, band_end, after);
    if (it != band_end) where = it + 1;
  }
  list.insert(where, w->handle);
  // Owned windows stay above their owner.
  std::vector<HWND> owned;
  for (HWND h : list) {
    const TWindowPtr other = Sys().Find(h);
    if (other && other->owner == w->handle && IsTopmost(other) == topmost) owned.push_back(h);
  }
  // Each owned window found below its owner is put directly above it, which keeps their relative
  // order. With owner W, [W, X, P, Q] becomes [P, W, X, Q] and then [P, Q, W, X].
  for (HWND h : owned) {
    const auto owner_at = std::find(list.begin(), list.end(), w->handle);
    const auto owned_at = std::find(list.begin(), list.end(), h);
    if (owned_at > owner_at) {
      list.erase(owned_at);
      list.insert(std::find(list.begin(), list.end(), w->handle), h);
    }
  }
}

// Reorders the window among its siblings, top first. Children have no topmost band, so
// HWND_TOPMOST and HWND_NOTOPMOST act like HWND_TOP, as does a sibling that is not in the list.
void PlaceChild(const TWindowPtr& w, HWND after) {
  const TWindowPtr parent = Sys().Find(w->parent);
  if (!parent) return;
  std::vector<HWND>& list = parent->children;
  std::erase(list, w->handle);
  auto where = list.begin();
  if (after == HWND_BOTTOM) {
    where = list.end();
  } else if (after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
    const auto it = std::find(list.begin(), list.end(), after);
    if (it != list.end()) where = it + 1;
  }
  list.insert(where, w->handle);
}

}  // namespace

// Asks the procedure for the client area of w->rect, so the new rectangle must be stored before
// the call. The answer is in the coordinates of w->rect and is kept relative to the window's
// corner: a window from (100,100) to (300,250) answering (108,130) to (292,242) gets the client
// area (8,30) to (192,142).
void UpdateClientArea(const TWindowPtr& w, WINDOWPOS* pos) {
  NCCALCSIZE_PARAMS params;
  params.rgrc[0] = w->rect;
  params.rgrc[1] = w->rect;
  params.rgrc[2] = w->rect;
  params.lppos = pos;
  CallProc(w, WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&params));
  TRect client = params.rgrc[0];
  OffsetRect(client, -w->rect.Left, -w->rect.Top);
  // The clamps keep the client area inside the window. Right and bottom start from the clamped
  // left and top, so an inverted answer gives an empty area, not a negative size.
  client.Left = std::clamp(client.Left, 0, w->rect.Width());
  client.Top = std::clamp(client.Top, 0, w->rect.Height());
  client.Right = std::clamp(client.Right, client.Left, w->rect.Width());
  client.Bottom = std::clamp(client.Bottom, client.Top, w->rect.Height());
  w->client = client;
}

// Passes on the whole order, because PlaceTopLevel may have moved owned windows as well as the one
// asked for.
void RestackNative() { Sys().Backend().Restack(Sys().top_levels); }

// Does the work for SetWindowPos and ShowWindow: stores the new state first, then invalidates,
// informs the backend, activates and reports. Answers 0 when the window is missing or is destroyed
// during WM_WINDOWPOSCHANGING. With from_native, moving, sizing, restacking and showing are not
// sent to the backend and the window is not activated.
LRESULT DoSetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags, bool from_native) {
  TWindowSystem& sys = Sys();
  const TWindowPtr w = sys.Find(hwnd);
  if (!w) return 0;
  WINDOWPOS pos{hwnd, after, x, y, cx, cy, flags};
  // Fills in the current values, so the procedure sees real numbers and the rectangle below can be
  // built from pos alone.
  if ((flags & SWP_NOMOVE) != 0) pos.x = w->rect.Left, pos.y = w->rect.Top;
  if ((flags & SWP_NOSIZE) != 0) pos.cx = w->rect.Width(), pos.cy = w->rect.Height();
  if ((flags & SWP_NOSENDCHANGING) == 0) {
    CallProc(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!sys.Exists(hwnd)) return 0;
  }
  flags = pos.flags;
  const TWindowPtr root = RootWindow(w);
  const bool was_visible = ReallyVisible(w);
  // Where a child showed: what its change uncovers. Windows over it (siblings above it or above
  // one of its parents) never showed it and keep their pixels.
  const bool redraw_child = w->IsChild() && (flags & SWP_NOREDRAW) == 0;
  // Must be taken before the rectangle, order and style change, since afterwards the old area can
  // no longer be worked out.
  const TRegion old_shown = redraw_child && was_visible ? VisibleRegion(w, true, true) : TRegion();
  const TRect old_rect = w->rect;
  // Negative sizes become 0, which also keeps the clamp limits in UpdateClientArea in order.
  const TRect new_rect = Bounds(pos.x, pos.y, std::max(pos.cx, 0), std::max(pos.cy, 0));
  const bool moved = new_rect.TopLeft() != old_rect.TopLeft();
  const bool sized = new_rect.Width() != old_rect.Width() || new_rect.Height() != old_rect.Height();
  w->rect = new_rect;
  if (sized || (flags & SWP_FRAMECHANGED) != 0) {
    UpdateClientArea(w, &pos);
    w->frame_pending = true;
  }
  if (!w->IsChild() && sized && w->back_buffer) w->back_buffer->Resize(new_rect.Width(), new_rect.Height());

  bool restacked = false;
  if ((flags & SWP_NOZORDER) == 0) {
    if (w->IsChild()) {
      PlaceChild(w, pos.hwndInsertAfter);
    } else {
      if (pos.hwndInsertAfter == HWND_TOPMOST) w->ex_style |= WS_EX_TOPMOST;
      if (pos.hwndInsertAfter == HWND_NOTOPMOST) w->ex_style &= ~WS_EX_TOPMOST;
      PlaceTopLevel(w, pos.hwndInsertAfter);
      if (pos.hwndInsertAfter == HWND_TOPMOST || pos.hwndInsertAfter == HWND_NOTOPMOST) {
        sys.Backend().SetTopmost(hwnd, IsTopmost(w));
      }
    }
    restacked = true;
  }
  bool shown = false, hidden = false;
  if ((flags & SWP_SHOWWINDOW) != 0 && !w->Visible()) {
    w->style |= WS_VISIBLE;
    shown = true;
  }
  if ((flags & SWP_HIDEWINDOW) != 0 && w->Visible()) {
    w->style &= ~WS_VISIBLE;
    hidden = true;
  }
  const bool now_visible = ReallyVisible(w);

  // What changed on the screen.
  if ((flags & SWP_NOREDRAW) == 0) {
    // A child has no buffer of its own, so the old and new areas are both repainted through its
    // root. A child hidden before and after, for example inside a hidden parent, invalidates
    // nothing.
    if (w->IsChild()) {
      if (root && (moved || sized || shown || hidden || restacked || (flags & SWP_FRAMECHANGED) != 0) &&
          (was_visible || now_visible)) {
        TRegion area = old_shown;
        if (now_visible) area.Union(VisibleRegion(w, true, true));
        InvalidateTopArea(root, area);
      }
    } else if (now_visible && (sized || shown || (flags & SWP_FRAMECHANGED) != 0)) {
      InvalidateTopArea(w, TRegion(TRect{0, 0, new_rect.Width(), new_rect.Height()}));
    }
  }
  if (!w->IsChild() && !from_native) {
    // A window on the screen takes its new size when its content for that size is painted
    // (FlushPresents); a move alone, or any change of a hidden window, goes at once.
    if (sized && was_visible && now_visible) {
      w->native_size_pending = true;
    } else if (moved || sized) {
      // MoveNative takes the full rectangle, so it also delivers a size that was still waiting.
      w->native_size_pending = false;
      sys.Backend().MoveNative(hwnd, new_rect);
    }
    if (restacked) RestackNative();
    // A window appears on the screen once its content is painted (FlushPresents), never as an
    // empty frame.
    if (shown) {
      w->native_show_pending = true;
      w->native_show_activates = (flags & SWP_NOACTIVATE) == 0;
    }
    if (hidden) {
      // Cancels a show still waiting for its first paint, which would otherwise bring the hidden
      // window back.
      w->native_show_pending = false;
      sys.Backend().ShowNative(hwnd, false, false);
    }
  }
  if (!w->IsChild() && hidden) {
    if (sys.active == hwnd) {
      // Activation passes to the owner if it is visible and enabled, otherwise to no window.
      HWND next = w->owner;
      const TWindowPtr owner = sys.Find(next);
      if (!owner || !ReallyVisible(owner) || !owner->Enabled()) next = nullptr;
      ChangeActive(next, WA_ACTIVE, false);
    }
  }
  if (!w->IsChild() && now_visible && (flags & SWP_NOACTIVATE) == 0 && (w->ex_style & WS_EX_NOACTIVATE) == 0 &&
      !from_native) {
    SetActiveWindow(hwnd);
  }
  // Activation can run window procedures that destroy this window. The position was already
  // applied, so the answer is still 1.
  if (!sys.Exists(hwnd)) return 1;
  // Tell the window only what really changed.
  if (!moved) pos.flags |= SWP_NOMOVE;
  if (!sized) pos.flags |= SWP_NOSIZE;
  CallProc(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return 1;
}

bool SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height, UINT flags) {
  // Capturing by reference works because the caller waits until the main thread has finished.
  return OnMainThread([&] { return DoSetWindowPos(hwnd, insert_after, x, y, width, height, flags, false) != 0; });
}

bool BringWindowToTop(HWND hwnd) {
  // The zeros are ignored because of the flags. Without SWP_NOACTIVATE, a visible top-level window
  // is also activated.
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

bool ShowWindow(HWND hwnd, int command) {
  return OnMainThread([&] {
    TWindowSystem& sys = Sys();
    const TWindowPtr w = sys.Find(hwnd);
    if (!w) return false;
    // This is the window's own style bit, so a shown child of a hidden parent counts as visible.
    const bool was_visible = w->Visible();
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE;
    // Showing a child neither activates it nor changes its place among its siblings.
    const UINT quiet = w->IsChild() ? (SWP_NOACTIVATE | SWP_NOZORDER) : 0;
    switch (command) {
      case SW_HIDE:
        if (!was_visible) return false;
        // WM_SHOWWINDOW goes out before the style changes. If its handler destroys the window,
        // DoSetWindowPos no longer finds the handle and does nothing.
        CallProc(w, WM_SHOWWINDOW, 0, 0);
        DoSetWindowPos(hwnd, nullptr, 0, 0, 0, 0, keep | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW, false);
        return true;
      case SW_SHOWNA:
      case SW_SHOWNOACTIVATE:
        if (!was_visible) CallProc(w, WM_SHOWWINDOW, 1, 0);
        DoSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, keep | SWP_NOACTIVATE | SWP_SHOWWINDOW | (w->IsChild() ? SWP_NOZORDER : 0),
                       false);
        return was_visible;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
      case SW_SHOWMINNOACTIVE:
        if (w->IsChild()) return was_visible;
        // Minimizing leaves rect and client untouched, so WM_SIZE is sent directly here, and only
        // on the first request.
        if (!w->iconic) {
          w->iconic = true;
          sys.Backend().SetIconic(hwnd, true);
          if (sys.active == hwnd) ChangeActive(nullptr, WA_ACTIVE, false);
          CallProc(w, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        if (!was_visible) {
          CallProc(w, WM_SHOWWINDOW, 1, 0);
          DoSetWindowPos(hwnd, nullptr, 0, 0, 0, 0, keep | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW, false);
        }
        return was_visible;
      case SW_MAXIMIZE: {
        if (w->IsChild()) return was_visible;
        MONITORINFO info;
        GetMonitorInfo(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
        // Saved only on entering the maximized state. Maximizing twice would otherwise replace the
        // normal rectangle with the work area, leaving nothing to restore.
        if (!w->zoomed) w->restore_rect = w->rect;
        w->zoomed = true;
        w->iconic = false;
        if (!was_visible) CallProc(w, WM_SHOWWINDOW, 1, 0);
        DoSetWindowPos(hwnd, HWND_TOP, info.rcWork.Left, info.rcWork.Top, info.rcWork.Width(), info.rcWork.Height(),
                       SWP_SHOWWINDOW | SWP_FRAMECHANGED, false);
        return was_visible;
      }
      case SW_RESTORE:
      case SW_SHOWNORMAL:
      case SW_SHOWDEFAULT:
        if (w->iconic) {
          w->iconic = false;
          sys.Backend().SetIconic(hwnd, false);
          // The stored size never changed while minimized, so DoSetWindowPos would see no resize.
          // The size message and the full repaint are therefore issued here.
          CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->client.Width(), w->client.Height()));
          InvalidateTopArea(RootWindow(w), TRegion(TRect{0, 0, w->rect.Width(), w->rect.Height()}));
        }
        if (w->zoomed) {
          w->zoomed = false;
          // Copied before the messages below, whose handlers could change restore_rect.
          const TRect r = w->restore_rect;
          if (!was_visible) CallProc(w, WM_SHOWWINDOW, 1, 0);
          DoSetWindowPos(hwnd, HWND_TOP, r.Left, r.Top, r.Width(), r.Height(), SWP_SHOWWINDOW | quiet, false);
          return was_visible;
        }
        [[fallthrough]];
      // Also reached by a restore of a window that is not maximized, which keeps its rectangle and
      // is shown, and raised and activated if top-level.
      default:  // SW_SHOW and the rest
        if (!was_visible) CallProc(w, WM_SHOWWINDOW, 1, 0);
        DoSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, keep | SWP_SHOWWINDOW | quiet, false);
        return was_visible;
    }
  });
}
