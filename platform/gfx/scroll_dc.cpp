#include "platform/gfx/scroll_dc.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/device_context.h"

TRegion ScrollSurfacePixels(TSurface& surface, const TRegion& source, int dx, int dy, const TRegion& limit) {
  TRegion from = source;
  from.Intersect(surface.LogicalBounds());
  TRegion landed = from;
  landed.Offset(dx, dy);
  landed.Intersect(limit);
  landed.Intersect(surface.LogicalBounds());
  if (landed.IsEmpty() || (dx == 0 && dy == 0)) return landed;
  // The pixels move in the surface's own pixels (scale x scale of them per logical pixel).
  TRegion moved = landed;
  moved.Scale(surface.Scale());
  dx *= surface.Scale();
  dy *= surface.Scale();
  // Row by row, in the order that reads every source row before it is written: from the bottom
  // when moving down, from the top otherwise; within a row against the direction of movement.
  const std::vector<TRect> rects = moved.Rects();
  struct TBand {
    int top, bottom;
    std::size_t first, last;  // rects [first, last)
  };
  std::vector<TBand> bands;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (bands.empty() || rects[i].Top != bands.back().top || rects[i].Bottom != bands.back().bottom) {
      bands.push_back(TBand{rects[i].Top, rects[i].Bottom, i, i});
    }
    bands.back().last = i + 1;
  }
  if (dy > 0) std::reverse(bands.begin(), bands.end());
  auto move_row = [&](const TBand& band, int y) {
    auto move = [&](const TRect& r) {
      std::memmove(surface.Row(y) + r.Left, surface.Row(y - dy) + (r.Left - dx),
                   static_cast<std::size_t>(r.Width()) * sizeof(std::uint32_t));
    };
    if (dx > 0) {
      for (std::size_t i = band.last; i > band.first; --i) move(rects[i - 1]);
    } else {
      for (std::size_t i = band.first; i < band.last; ++i) move(rects[i]);
    }
  };
  for (const TBand& band : bands) {
    if (dy > 0) {
      for (int y = band.bottom - 1; y >= band.top; --y) move_row(band, y);
    } else {
      for (int y = band.top; y < band.bottom; ++y) move_row(band, y);
    }
  }
  return landed;
}

bool ScrollDC(HDC dc, int dx, int dy, const TRect* scroll, const TRect* clip, HRGN update, TRect* update_rect) {
  const auto context = LookupDC(dc);
  if (!context) return false;
  const auto paint = context->Paint();
  TRegion uncovered;
  if (paint) {
    auto to_surface = [&](const TRect& logical) {
      TRect r = context->ToDevice(logical);
      OffsetRect(r, paint->dx, paint->dy);
      return r;
    };
    TRegion source = paint->clip;
    if (scroll != nullptr) source.Intersect(to_surface(*scroll));
    // Pixels stay inside the scrolled part and land only where the context draws.
    TRegion limit = source;
    if (clip != nullptr) limit.Intersect(to_surface(*clip));
    const TRegion landed = ScrollSurfacePixels(*paint->surface, source, dx, dy, limit);
    uncovered = limit;
    uncovered.Subtract(landed);
    uncovered.Offset(-paint->dx, -paint->dy);
  }
  if (update != nullptr) {
    TGdiHandle<HRGN> copy(CreateRegionFrom(uncovered));
    CombineRgn(update, copy.get(), nullptr, RGN_COPY);
  }
  if (update_rect != nullptr) {
    const TRect device = uncovered.Bounds();
    const TPoint a = context->ToLogical(device.Left, device.Top);
    *update_rect = uncovered.IsEmpty() ? TRect{} : TRect{a.X, a.Y, a.X + device.Width(), a.Y + device.Height()};
  }
  return true;
}
