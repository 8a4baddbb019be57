/*
 * Stores range, page and position for a window's two standard scroll bars and decides when each
 * bar is shown. The numbers live in the window's hscroll and vscroll records, reached by handle on
 * the main thread. Writes end in SetScrollInfo, which merges the masked fields, normalises them
 * and may flip the style bit; reads end in GetScrollInfo. The position and range calls are thin
 * wrappers that fill a SCROLLINFO with one mask bit, while ShowScrollBar and EnableScrollBar leave
 * the numbers alone.
 */
#include "platform/win/scroll_info.h"

#include <algorithm>

#include "platform/win/frame.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

namespace {

// Answers null both for an unknown window and for a bar that is not a single one (SB_CTL,
// SB_BOTH), so callers need one test. The pointer leads into the window object and is good only
// while the caller holds `w`.
TScrollBarState* BarOf(const TWindowPtr& w, int bar) {
  if (!w) return nullptr;
  if (bar == SB_HORZ) return &w->hscroll;
  if (bar == SB_VERT) return &w->vscroll;
  return nullptr;
}

DWORD StyleOf(int bar) { return bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL; }

void Normalise(SCROLLINFO& info) {
  if (info.nMax < info.nMin) info.nMax = info.nMin;
  // Counted in 64 bits because a range from the smallest to the largest int holds 2^32 values.
  const long long range = static_cast<long long>(info.nMax) - info.nMin + 1;
  if (info.nPage > range) info.nPage = static_cast<UINT>(range);
  // The last position still shows a full page: 0..99 with page 10 gives 90. A page of 0 acts like
  // 1 here and gives 99.
  const int last = static_cast<int>(info.nMax - std::max<long long>(static_cast<long long>(info.nPage) - 1, 0));
  info.nPos = std::clamp(info.nPos, info.nMin, std::max(info.nMin, last));
}

// Range 0..99 with page 100 fits entirely, so there is nothing to scroll; page 99 leaves one step.
// A zero page counts as scrollable once the range has two values.
bool SomethingToScroll(const SCROLLINFO& info) {
  if (info.nMax <= info.nMin) return false;
  return info.nPage == 0 || static_cast<long long>(info.nPage) <= static_cast<long long>(info.nMax) - info.nMin;
}

void ShowBar(const TWindowPtr& w, int bar, bool show) {
  const DWORD style = StyleOf(bar);
  // An unchanged style returns here, so repeated SetScrollInfo calls do not trigger a frame change
  // each time.
  if (((w->style & style) != 0) == show) return;
  if (show) {
    w->style |= style;
  } else {
    w->style &= ~style;
  }
  // A bar takes room from the client area, hence SWP_FRAMECHANGED; the zero position and size are
  // ignored under the other flags.
  DoSetWindowPos(w->handle, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED,
                 false);
}

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, bool redraw) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    TScrollBarState* state = BarOf(w, bar);
    if (state == nullptr || info == nullptr) return 0;
    // Lets GetScrollInfo answer later even while the bar is hidden.
    state->set = true;
    SCROLLINFO& s = state->info;
    if ((info->fMask & SIF_RANGE) != 0) s.nMin = info->nMin, s.nMax = info->nMax;
    if ((info->fMask & SIF_PAGE) != 0) s.nPage = info->nPage;
    if ((info->fMask & SIF_POS) != 0) s.nPos = info->nPos;
    Normalise(s);
    s.nTrackPos = s.nPos;
    // A call that sets only the position leaves visibility and the enabled flag as they were.
    if ((info->fMask & (SIF_RANGE | SIF_PAGE)) != 0) {
      const bool needed = SomethingToScroll(s);
      if ((info->fMask & SIF_DISABLENOSCROLL) != 0) {
        state->enabled = needed;
        ShowBar(w, bar, true);
      } else {
        state->enabled = true;
        ShowBar(w, bar, needed);
      }
    }
    if (redraw && ReallyVisible(w)) w->frame_pending = true;
    return s.nPos;
  });
}

bool GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    const TScrollBarState* state = BarOf(w, bar);
    if (state == nullptr || info == nullptr) return false;
    // Reading `w` needs no check of its own: a non-null state means that the window was found.
    if (!state->set && (w->style & StyleOf(bar)) == 0) return false;
    const SCROLLINFO& s = state->info;
    if ((info->fMask & SIF_RANGE) != 0) info->nMin = s.nMin, info->nMax = s.nMax;
    if ((info->fMask & SIF_PAGE) != 0) info->nPage = s.nPage;
    if ((info->fMask & SIF_POS) != 0) info->nPos = s.nPos;
    if ((info->fMask & SIF_TRACKPOS) != 0) info->nTrackPos = s.nTrackPos;
    return true;
  });
}

// The old position has to be read before the write, because SetScrollInfo answers the new one.
int SetScrollPos(HWND hwnd, int bar, int position, bool redraw) {
  const int old = GetScrollPos(hwnd, bar);
  SCROLLINFO info;
  info.fMask = SIF_POS;
  info.nPos = position;
  SetScrollInfo(hwnd, bar, &info, redraw);
  return old;
}

// Zero can be a real position or mean that no information was available.
int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO info;
  info.fMask = SIF_POS;
  return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

bool SetScrollRange(HWND hwnd, int bar, int min, int max, bool redraw) {
  SCROLLINFO info;
  info.fMask = SIF_RANGE;
  info.nMin = min;
  info.nMax = max;
  // Success is judged by the window's existence, since the position that SetScrollInfo answers may
  // rightly be 0.
  return OnMainThread([&] { return Sys().Exists(hwnd) && (SetScrollInfo(hwnd, bar, &info, redraw), true); });
}

bool GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
  SCROLLINFO info;
  info.fMask = SIF_RANGE;
  if (!GetScrollInfo(hwnd, bar, &info)) return false;
  if (min != nullptr) *min = info.nMin;
  if (max != nullptr) *max = info.nMax;
  return true;
}

// Changes the style bit alone; a later SetScrollInfo with a range or page decides visibility
// afresh.
bool ShowScrollBar(HWND hwnd, int bar, bool show) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w || bar == SB_CTL) return false;
    if (bar == SB_HORZ || bar == SB_BOTH) ShowBar(w, SB_HORZ, show);
    if (bar == SB_VERT || bar == SB_BOTH) ShowBar(w, SB_VERT, show);
    return true;
  });
}

bool EnableScrollBar(HWND hwnd, int bar, UINT arrows) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w || bar == SB_CTL) return false;
    for (int b : {SB_HORZ, SB_VERT}) {
      // The arrows share one flag: ESB_DISABLE_BOTH clears it and other values set it.
      if (bar == b || bar == SB_BOTH) BarOf(w, b)->enabled = arrows != ESB_DISABLE_BOTH;
    }
    if (ReallyVisible(w)) w->frame_pending = true;
    return true;
  });
}

bool GetScrollBarInfo(HWND hwnd, long object, SCROLLBARINFO* info) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w || info == nullptr || (object != OBJID_HSCROLL && object != OBJID_VSCROLL)) return false;
    const bool vertical = object == OBJID_VSCROLL;
    const TScrollBarState& state = vertical ? w->vscroll : w->hscroll;
    TRect bar = vertical ? VerticalBarRect(w) : HorizontalBarRect(w);
    const TRect window = ScreenRect(w);
    // The bar rectangle is relative to the window, so the window's screen corner is added.
    OffsetRect(bar, window.Left, window.Top);
    info->rcScrollBar = bar;
    info->dxyLineButton = 0;
    info->xyThumbTop = info->xyThumbBottom = 0;
    std::fill(std::begin(info->rgstate), std::end(info->rgstate), 0);
    if ((w->style & (vertical ? WS_VSCROLL : WS_HSCROLL)) == 0) info->rgstate[0] |= STATE_SYSTEM_INVISIBLE;
    if (!state.enabled) info->rgstate[0] |= STATE_SYSTEM_UNAVAILABLE;
    return true;
  });
}
