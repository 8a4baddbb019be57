/*
 * Measures, hit-tests and paints what surrounds a window's client area. The client area is cut out
 * of the window rectangle first; the scroll bar rectangles are then derived from the stored
 * w->client, so that must be up to date before hit testing or painting. Both use the same bar
 * rectangles, which keeps what is clicked in step with what is drawn.
 */
#include "platform/win/frame.h"

#include <algorithm>

#include "platform/gfx/shapes.h"
#include "platform/gfx/system_colors.h"
#include "platform/win/paint.h"
#include "platform/win/screen.h"

namespace {

// These widths must match what PaintDefaultFrame draws, or the client area would cover the border
// or leave a gap.
int BorderWidth(const TWindowPtr& w) {
  int border = 0;
  const bool desktop_frame = !w->IsChild() && HasDesktopFrame(w->style);  // drawn by the desktop
  if (!desktop_frame && (w->style & WS_BORDER) != 0) border += 1;
  if ((w->ex_style & WS_EX_CLIENTEDGE) != 0) border += 2;
  if ((w->ex_style & WS_EX_STATICEDGE) != 0) border += 1;
  return border;
}

void FillWith(HDC dc, const TRect& r, int color) { FillRect(dc, r, GetSysColorBrush(color)); }

void PaintBar(HDC dc, const TRect& bar, const TScrollBarState& state, bool vertical) {
  if (bar.IsEmpty()) return;
  FillWith(dc, bar, COLOR_SCROLLBAR);
  const SCROLLINFO& info = state.info;
  const int range = info.nMax - info.nMin + 1;
  const int length = vertical ? bar.Height() : bar.Width();
  if (!state.enabled || range <= 0 || length <= 0) return;
  // Example: a bar 200 long, range 0 to 99, page 20 and position 40 give a thumb of 200 * 20 / 100
  // = 40, a travel of 160 and 80 scrollable positions, so the thumb starts at 160 * 40 / 80 = 80.
  const int page = info.nPage == 0 ? 1 : static_cast<int>(std::min<UINT>(info.nPage, static_cast<UINT>(range)));
  const int thumb = std::max(8, static_cast<int>(static_cast<long long>(length) * page / range));
  const int travel = std::max(0, length - thumb);
  // At least 1, so that a page filling the whole range does not lead to a division by zero.
  const int scrollable = std::max(1, range - page);
  const int start = static_cast<int>(static_cast<long long>(travel) * (info.nPos - info.nMin) / scrollable);
  TRect t = vertical ? TRect{bar.Left, bar.Top + start, bar.Right, bar.Top + start + thumb}
                     : TRect{bar.Left + start, bar.Top, bar.Left + start + thumb, bar.Bottom};
  FillWith(dc, t, COLOR_BTNFACE);
  FrameRect(dc, t, GetSysColorBrush(COLOR_BTNSHADOW));
}

}  // namespace

TRect DefaultClientArea(const TWindowPtr& w, const TRect& window_rect) {
  TRect c = window_rect;
  const int border = BorderWidth(w);
  InflateRect(c, -border, -border);
  if ((w->style & WS_VSCROLL) != 0) c.Right -= GetSystemMetrics(SM_CXVSCROLL);
  if ((w->style & WS_HSCROLL) != 0) c.Bottom -= GetSystemMetrics(SM_CYHSCROLL);
  // A window smaller than its borders and bars gets an empty client area, not a negative one.
  c.Right = std::max(c.Right, c.Left);
  c.Bottom = std::max(c.Bottom, c.Top);
  return c;
}

TRect VerticalBarRect(const TWindowPtr& w) {
  if ((w->style & WS_VSCROLL) == 0) return {};
  const TRect c = w->client;
  // The bar starts where the client area ends and is cut off at the window's edge if less room was
  // left for it.
  return {c.Right, c.Top, std::min(c.Right + GetSystemMetrics(SM_CXVSCROLL), w->rect.Width()), c.Bottom};
}

TRect HorizontalBarRect(const TWindowPtr& w) {
  if ((w->style & WS_HSCROLL) == 0) return {};
  const TRect c = w->client;
  return {c.Left, c.Bottom, c.Right, std::min(c.Bottom + GetSystemMetrics(SM_CYHSCROLL), w->rect.Height())};
}

LRESULT DefaultHitTest(const TWindowPtr& w, TPoint screen) {
  const TRect r = ScreenRect(w);
  if (!r.Contains(screen)) return HTNOWHERE;
  const TPoint p{screen.X - r.Left, screen.Y - r.Top};
  if (w->client.Contains(p)) return HTCLIENT;
  if (VerticalBarRect(w).Contains(p)) return HTVSCROLL;
  if (HorizontalBarRect(w).Contains(p)) return HTHSCROLL;
  // What remains is the borders and the corner between two scroll bars, which belongs to neither
  // bar.
  return HTBORDER;
}

void PaintDefaultFrame(const TWindowPtr& w) {
  const HDC dc = GetWindowDC(w->handle);
  if (dc == nullptr) return;
  const TRect whole{0, 0, w->rect.Width(), w->rect.Height()};
  TRect r = whole;
  const bool desktop_frame = !w->IsChild() && HasDesktopFrame(w->style);
  if (!desktop_frame && (w->style & WS_BORDER) != 0) {
    FrameRect(dc, r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(r, -1, -1);
  }
  if ((w->ex_style & WS_EX_CLIENTEDGE) != 0) {
    // The dark top and left lines stop one pixel short, leaving the top-right and bottom-left
    // corners to the light lines; r then shrinks so that the next ring lies inside this one.
    auto edge = [&](const TRect& box, int light, int dark) {
      FillWith(dc, TRect{box.Left, box.Top, box.Right - 1, box.Top + 1}, dark);
      FillWith(dc, TRect{box.Left, box.Top, box.Left + 1, box.Bottom - 1}, dark);
      FillWith(dc, TRect{box.Left, box.Bottom - 1, box.Right, box.Bottom}, light);
      FillWith(dc, TRect{box.Right - 1, box.Top, box.Right, box.Bottom}, light);
    };
    edge(r, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
    InflateRect(r, -1, -1);
    edge(r, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    InflateRect(r, -1, -1);
  }
  if ((w->ex_style & WS_EX_STATICEDGE) != 0) FrameRect(dc, r, GetSysColorBrush(COLOR_BTNSHADOW));
  const TRect vertical = VerticalBarRect(w);
  const TRect horizontal = HorizontalBarRect(w);
  PaintBar(dc, vertical, w->vscroll, true);
  PaintBar(dc, horizontal, w->hscroll, false);
  if (!vertical.IsEmpty() && !horizontal.IsEmpty()) {
    FillWith(dc, TRect{vertical.Left, horizontal.Top, vertical.Right, horizontal.Bottom}, COLOR_BTNFACE);
  }
  ReleaseDC(w->handle, dc);
}
