#pragma once
// Pixel helpers shared by the drawing routines (drawing layer only).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gfx/device_context.h"

// What of r (the surface's logical pixels) can be drawn, as rectangles.
inline std::vector<TRect> ClippedRects(const TDeviceContext::TPaint& paint, const TRect& r) {
  TRegion area = paint.clip;
  area.Intersect(r);
  return area.Rects();
}

// Fills rectangles given in the surface's logical pixels.
inline void FillRects(TSurface& surface, const std::vector<TRect>& rects, std::uint32_t pixel) {
  for (const TRect& logical : rects) {
    const TRect r = ScaledRect(logical, surface.Scale());
    for (int y = r.Top; y < r.Bottom; ++y) std::fill(surface.Row(y) + r.Left, surface.Row(y) + r.Right, pixel);
  }
}

// a * b / 255, rounded to nearest.
inline std::uint32_t Mul255(std::uint32_t a, std::uint32_t b) { return (a * b + 127) / 255; }

// A rectangle given by a corner and a size that may be negative, the right way round.
inline TRect SpanRect(int x, int y, int width, int height) {
  return {std::min(x, x + width), std::min(y, y + height), std::max(x, x + width), std::max(y, y + height)};
}
