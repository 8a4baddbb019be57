/*
 * Works out the overlap or the enclosing rectangle of two rectangles, reporting whether any area
 * results, and shifts or grows one rectangle in place.
 */
#include "platform/gfx/gdi_types.h"

#include <algorithm>

bool IntersectRect(TRect& out, const TRect& a, const TRect& b) {
  const TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                std::min(a.Bottom, b.Bottom)};
  // Edges that merely touch leave no area: 0..10 and 10..20 give Left 10 and Right 10, which
  // counts as no overlap.
  if (r.IsEmpty()) {
    out = {};
    return false;
  }
  out = r;
  return true;
}

bool UnionRect(TRect& out, const TRect& a, const TRect& b) {
  if (a.IsEmpty()) {
    out = b.IsEmpty() ? TRect{} : b;
  } else if (b.IsEmpty()) {
    out = a;
  } else {
    out = {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
           std::max(a.Bottom, b.Bottom)};
  }
  return !out.IsEmpty();
}

void OffsetRect(TRect& r, int dx, int dy) {
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
}

void InflateRect(TRect& r, int dx, int dy) {
  r.Left -= dx;
  r.Right += dx;
  r.Top -= dy;
  r.Bottom += dy;
}
