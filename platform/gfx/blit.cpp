#include "platform/gfx/blit.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gfx/raster.h"

namespace {

constexpr std::uint32_t kColourBytes = 0x00FFFFFFu;

// The per-pixel work of a raster operation.
struct TRop {
  DWORD code;
  std::uint32_t pattern = 0;
  bool Known() const {
    switch (code) {
      case SRCCOPY: case SRCPAINT: case SRCAND: case SRCINVERT: case NOTSRCCOPY:
      case PATCOPY: case PATINVERT: case DSTINVERT: case BLACKNESS: case WHITENESS: return true;
      default: return false;
    }
  }
  bool NeedsSource() const {
    return code == SRCCOPY || code == SRCPAINT || code == SRCAND || code == SRCINVERT || code == NOTSRCCOPY;
  }
  bool NeedsBrush() const { return code == PATCOPY || code == PATINVERT; }
  std::uint32_t Apply(std::uint32_t s, std::uint32_t d) const {
    switch (code) {
      case SRCCOPY: return s;
      case SRCPAINT: return 0xFF000000u | ((s | d) & kColourBytes);
      case SRCAND: return 0xFF000000u | (s & d & kColourBytes);
      case SRCINVERT: return 0xFF000000u | ((s ^ d) & kColourBytes);
      case NOTSRCCOPY: return 0xFF000000u | (~s & kColourBytes);
      case PATCOPY: return pattern;
      case PATINVERT: return 0xFF000000u | ((pattern ^ d) & kColourBytes);
      case DSTINVERT: return (d & 0xFF000000u) | (~d & kColourBytes);
      case BLACKNESS: return 0xFF000000u;
      case WHITENESS: return 0xFFFFFFFFu;
      default: return d;
    }
  }
};

// The pixels of a source rectangle. When source and target are one surface the pixels are
// copied first, so that overlapping copies read the old pixels.
struct TSourceView {
  TSurfacePtr keep;
  const TSurface* surface = nullptr;
  TPoint offset;  // subtracted from source coordinates to address `surface`
  TRect rect;     // the requested source rectangle (source surface pixels, device pixels on a scaled one)
  TRect valid;    // the part of it that exists
  std::uint32_t At(int x, int y) const { return surface->At(x - offset.X, y - offset.Y); }
  const std::uint32_t* Pixels(int x, int y) const { return surface->Row(y - offset.Y) + (x - offset.X); }
  bool Has(int x, int y) const { return valid.Contains({x, y}); }
};

std::optional<TSourceView> ViewSource(HDC source, int x, int y, int width, int height, const TSurface* target) {
  const auto dc = LookupDC(source);
  if (!dc) return std::nullopt;
  TSurfacePtr surface = dc->Surface();
  if (!surface) return std::nullopt;
  const TPoint device = dc->ToDevice(x, y);
  const TPoint origin = dc->Origin();
  TSourceView view;
  view.rect = ScaledRect(SpanRect(device.X + origin.X, device.Y + origin.Y, width, height), surface->Scale());
  IntersectRect(view.valid, view.rect, surface->Bounds());
  if (surface.get() == target && !view.valid.IsEmpty()) {
    auto copy = std::make_shared<TSurface>(view.valid.Width(), view.valid.Height());
    for (int row = view.valid.Top; row < view.valid.Bottom; ++row) {
      std::copy(surface->Row(row) + view.valid.Left, surface->Row(row) + view.valid.Right,
                copy->Row(row - view.valid.Top));
    }
    view.offset = view.valid.TopLeft();
    surface = std::move(copy);
  }
  view.surface = surface.get();
  view.keep = std::move(surface);
  return view;
}

// Where a target column or row takes its source column or row (nearest neighbour).
std::vector<int> NearestMap(int target_size, int source_start, int source_size, bool mirror) {
  std::vector<int> map(static_cast<std::size_t>(target_size));
  for (int i = 0; i < target_size; ++i) {
    int j = static_cast<int>((2LL * i + 1) * source_size / (2LL * target_size));
    if (mirror) j = source_size - 1 - j;
    map[static_cast<std::size_t>(i)] = source_start + j;
  }
  return map;
}

// The copies work in the target surface's own pixels (device pixels on a scaled surface): a
// source of the same scale lands pixel for pixel, another one is scaled like any stretch.
struct TTarget {
  std::shared_ptr<TDeviceContext> dc;
  TDeviceContext::TPaint paint;
  TRegion pixel_clip;
};

std::optional<TTarget> OpenTarget(HDC dest) {
  auto dc = LookupDC(dest);
  if (!dc) return std::nullopt;
  auto paint = dc->Paint();
  if (!paint) return TTarget{dc, {}, {}};
  TRegion pixel_clip = paint->PixelClip();
  return TTarget{dc, std::move(*paint), std::move(pixel_clip)};
}

// The target rectangle in surface pixels.
TRect TargetRect(const TTarget& target, int x, int y, int width, int height) {
  const TPoint device = target.dc->ToDevice(x, y);
  return target.paint.Pixels(SpanRect(device.X + target.paint.dx, device.Y + target.paint.dy, width, height));
}

// What of r (surface pixels) can be drawn.
std::vector<TRect> DrawableRects(const TTarget& target, const TRect& r) {
  TRegion area = target.pixel_clip;
  area.Intersect(r);
  return area.Rects();
}

// Runs fn(target pixel, source x, source y) over the drawable part of the target rectangle,
// with the source picked through the two maps; pixels without a source are left alone.
template <class Fn>
void MapPixels(TTarget& target, const TRect& rect, const std::vector<int>& columns, const std::vector<int>& rows,
               const TSourceView& view, Fn fn) {
  for (const TRect& r : DrawableRects(target, rect)) {
    for (int y = r.Top; y < r.Bottom; ++y) {
      const int sy = rows[static_cast<std::size_t>(y - rect.Top)];
      std::uint32_t* line = target.paint.surface->Row(y);
      for (int x = r.Left; x < r.Right; ++x) {
        const int sx = columns[static_cast<std::size_t>(x - rect.Left)];
        if (view.Has(sx, sy)) fn(line[x], view.At(sx, sy));
      }
    }
  }
}

// Source pixels [first, second) that fall on target pixel i of target_size, for a stretch of
// source_size pixels; mirrored when asked. Never empty.
std::pair<int, int> HalftoneSpan(int i, int target_size, int source_size, bool mirror) {
  int a = static_cast<int>(static_cast<long long>(i) * source_size / target_size);
  int b = static_cast<int>(static_cast<long long>(i + 1) * source_size / target_size);
  if (b <= a) b = a + 1;
  if (mirror) {
    const int na = source_size - b, nb = source_size - a;
    a = na, b = nb;
  }
  return {a, b};
}

// The average, per byte, of the pixels of `view` in [x0, x1) × [y0, y1) that exist; false when
// none does.
bool AverageOfBox(const TSourceView& view, int x0, int x1, int y0, int y1, std::uint32_t& out) {
  std::uint64_t sum[4] = {0, 0, 0, 0};
  std::uint64_t count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (!view.Has(x, y)) continue;
      const std::uint32_t p = view.At(x, y);
      for (int k = 0; k < 4; ++k) sum[k] += (p >> (8 * k)) & 0xFF;
      ++count;
    }
  }
  if (count == 0) return false;
  out = 0;
  for (int k = 0; k < 4; ++k) out |= static_cast<std::uint32_t>((sum[k] + count / 2) / count) << (8 * k);
  return true;
}

// Each target pixel takes the average of the source pixels that fall on it, per byte. The
// column spans are worked out once. When the picture is widened every target column takes one
// source column, and the target columns of one source column lie side by side: each target row
// averages the source columns once and then fills each column's run of target pixels (a skin
// picture a few pixels wide stretched across a row is a handful of fills, not a look-up a pixel).
void HalftonePixels(TTarget& target, const TRect& rect, const TSourceView& view, bool mirror_x, bool mirror_y,
                    const TRop& op) {
  const int tw = rect.Width(), th = rect.Height();
  const int sw = view.rect.Width(), sh = view.rect.Height();
  const bool widened = sw <= tw;
  // Narrowed: each target column's span of source columns.
  std::vector<std::pair<int, int>> columns(widened ? 0 : static_cast<std::size_t>(tw));
  // Widened: the runs of target columns [first, end) (relative to rect.Left) that take one source
  // column (relative to view.rect.Left), left to right.
  struct TRun {
    int first, end, column;
  };
  std::vector<TRun> runs;
  for (int i = 0; i < tw; ++i) {
    const auto [x0, x1] = HalftoneSpan(i, tw, sw, mirror_x);
    if (!widened) {
      columns[static_cast<std::size_t>(i)] = {view.rect.Left + x0, view.rect.Left + x1};
    } else if (runs.empty() || runs.back().column != x0) {
      runs.push_back({i, i + 1, x0});
    } else {
      runs.back().end = i + 1;
    }
  }
  std::vector<std::uint32_t> row_average(widened ? static_cast<std::size_t>(sw) : 0);
  std::vector<std::uint8_t> row_present(row_average.size());
  int averaged_y0 = 0, averaged_y1 = 0;  // the source rows row_average holds
  for (const TRect& r : DrawableRects(target, rect)) {
    for (int ty = r.Top; ty < r.Bottom; ++ty) {
      const auto [y0, y1] = HalftoneSpan(ty - rect.Top, th, sh, mirror_y);
      const int py0 = view.rect.Top + y0, py1 = view.rect.Top + y1;
      std::uint32_t* line = target.paint.surface->Row(ty);
      if (widened) {
        if (py0 != averaged_y0 || py1 != averaged_y1) {
          for (int c = 0; c < sw; ++c) {
            row_present[static_cast<std::size_t>(c)] =
                AverageOfBox(view, view.rect.Left + c, view.rect.Left + c + 1, py0, py1,
                             row_average[static_cast<std::size_t>(c)]);
          }
          averaged_y0 = py0, averaged_y1 = py1;
        }
        for (const TRun& run : runs) {
          const int left = std::max(r.Left, rect.Left + run.first);
          const int right = std::min(r.Right, rect.Left + run.end);
          const auto c = static_cast<std::size_t>(run.column);
          if (left >= right || !row_present[c]) continue;
          const std::uint32_t p = row_average[c];
          if (op.code == SRCCOPY) {
            std::fill(line + left, line + right, p);
          } else {
            for (int tx = left; tx < right; ++tx) line[tx] = op.Apply(p, line[tx]);
          }
        }
        continue;
      }
      for (int tx = r.Left; tx < r.Right; ++tx) {
        const auto [px0, px1] = columns[static_cast<std::size_t>(tx - rect.Left)];
        std::uint32_t p = 0;
        if (AverageOfBox(view, px0, px1, py0, py1, p)) line[tx] = op.Apply(p, line[tx]);
      }
    }
  }
}

// A copy at the same size, neither way mirrored: whole runs of a row at a time.
void CopyPixels(TTarget& target, const TRect& rect, const TSourceView& view, const TRop& op) {
  const int dx = view.rect.Left - rect.Left, dy = view.rect.Top - rect.Top;
  for (const TRect& r : DrawableRects(target, rect)) {
    const int left = std::max(r.Left, view.valid.Left - dx), right = std::min(r.Right, view.valid.Right - dx);
    const int top = std::max(r.Top, view.valid.Top - dy), bottom = std::min(r.Bottom, view.valid.Bottom - dy);
    if (left >= right) continue;
    for (int y = top; y < bottom; ++y) {
      std::uint32_t* line = target.paint.surface->Row(y);
      if (op.code == SRCCOPY) {
        const std::uint32_t* from = view.Pixels(left + dx, y + dy);
        std::copy(from, from + (right - left), line + left);
        continue;
      }
      for (int x = left; x < right; ++x) line[x] = op.Apply(view.At(x + dx, y + dy), line[x]);
    }
  }
}

}  // namespace

bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD rop) {
  if (width < 0 || height < 0) return false;
  return StretchBlt(dest, x, y, width, height, source, source_x, source_y, width, height, rop);
}

bool StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y,
                int source_width, int source_height, DWORD rop) {
  std::optional<TTarget> target = OpenTarget(dest);
  TRop op{rop};
  if (!target || !op.Known()) return false;
  if (!op.NeedsSource()) return PatBlt(dest, x, y, width, height, rop);
  if (width == 0 || height == 0 || source_width == 0 || source_height == 0) return true;
  const std::optional<TSourceView> view =
      ViewSource(source, source_x, source_y, source_width, source_height, target->paint.surface);
  if (!view) return false;
  if (target->paint.surface == nullptr) return true;
  const TRect rect = TargetRect(*target, x, y, width, height);
  const int tw = rect.Width(), th = rect.Height();
  const int sw = view->rect.Width(), sh = view->rect.Height();
  const bool mirror_x = (width < 0) != (source_width < 0);
  const bool mirror_y = (height < 0) != (source_height < 0);
  const int mode = target->dc->State().stretch_mode;
  if (mode == HALFTONE && (tw != sw || th != sh)) {
    HalftonePixels(*target, rect, *view, mirror_x, mirror_y, op);
    return true;
  }
  if (tw == sw && th == sh && !mirror_x && !mirror_y) {
    CopyPixels(*target, rect, *view, op);
    return true;
  }
  const std::vector<int> columns = NearestMap(tw, view->rect.Left, sw, mirror_x);
  const std::vector<int> rows = NearestMap(th, view->rect.Top, sh, mirror_y);
  MapPixels(*target, rect, columns, rows, *view, [&op](std::uint32_t& d, std::uint32_t s) { d = op.Apply(s, d); });
  return true;
}

bool PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  std::optional<TTarget> target = OpenTarget(dc);
  TRop op{rop};
  if (!target || !op.Known() || op.NeedsSource()) return false;
  if (op.NeedsBrush()) {
    const auto& brush = target->dc->State().brush;
    if (!brush || brush->IsNull()) return true;  // a hollow brush paints nothing
    op.pattern = OpaquePixel(brush->Brush().lbColor);
  }
  if (target->paint.surface == nullptr || width == 0 || height == 0) return true;
  const TRect rect = TargetRect(*target, x, y, width, height);
  for (const TRect& r : DrawableRects(*target, rect)) {
    for (int py = r.Top; py < r.Bottom; ++py) {
      std::uint32_t* line = target->paint.surface->Row(py);
      for (int px = r.Left; px < r.Right; ++px) line[px] = op.Apply(0, line[px]);
    }
  }
  return true;
}

namespace {

// The scaled copies that never mirror (AlphaBlend, TransparentBlt): runs fn(target pixel, source
// pixel) over the target rectangle. False, drawing nothing, for a bad target, negative sizes or a
// source rectangle that is not inside the source bitmap.
template <class Fn>
bool ScaledBlit(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y,
                int source_width, int source_height, Fn fn) {
  std::optional<TTarget> target = OpenTarget(dest);
  if (!target || width < 0 || height < 0 || source_width < 0 || source_height < 0) return false;
  const std::optional<TSourceView> view =
      ViewSource(source, source_x, source_y, source_width, source_height, target->paint.surface);
  if (!view || view->valid != view->rect) return false;
  if (target->paint.surface == nullptr || width == 0 || height == 0 || source_width == 0 || source_height == 0) {
    return true;
  }
  const TRect rect = TargetRect(*target, x, y, width, height);
  const std::vector<int> columns = NearestMap(rect.Width(), view->rect.Left, view->rect.Width(), false);
  const std::vector<int> rows = NearestMap(rect.Height(), view->rect.Top, view->rect.Height(), false);
  MapPixels(*target, rect, columns, rows, *view, fn);
  return true;
}

}  // namespace

bool AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y,
                int source_width, int source_height, BLENDFUNCTION blend) {
  if (blend.BlendOp != AC_SRC_OVER) return false;
  const std::uint32_t constant = blend.SourceConstantAlpha;
  const bool per_pixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
  return ScaledBlit(dest, x, y, width, height, source, source_x, source_y, source_width, source_height,
                    [&](std::uint32_t& d, std::uint32_t s) {
                      const std::uint32_t source_alpha = per_pixel ? (s >> 24) : 255u;
                      const std::uint32_t keep = 255u - Mul255(source_alpha, constant);
                      std::uint32_t out = 0;
                      for (int k = 0; k < 4; ++k) {
                        const std::uint32_t sb = k == 3 ? source_alpha : (s >> (8 * k)) & 0xFF;
                        const std::uint32_t db = (d >> (8 * k)) & 0xFF;
                        const std::uint32_t value = std::min<std::uint32_t>(255u, Mul255(sb, constant) + Mul255(db, keep));
                        out |= value << (8 * k);
                      }
                      d = out;
                    });
}

bool TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y,
                    int source_width, int source_height, UINT transparent) {
  const COLORREF key = transparent & kColourBytes;
  return ScaledBlit(dest, x, y, width, height, source, source_x, source_y, source_width, source_height,
                    [key](std::uint32_t& d, std::uint32_t s) {
                      if (PixelColor(s) != key) d = s;
                    });
}

COLORREF GetPixel(HDC dc, int x, int y) {
  const std::optional<TTarget> target = OpenTarget(dc);
  if (!target || target->paint.surface == nullptr) return CLR_INVALID;
  const TPoint device = target->dc->ToDevice(x, y);
  const TPoint p{device.X + target->paint.dx, device.Y + target->paint.dy};
  if (!target->paint.clip.Contains(p)) return CLR_INVALID;
  const int scale = target->paint.scale;
  return PixelColor(target->paint.surface->At(p.X * scale, p.Y * scale));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  const std::optional<TTarget> target = OpenTarget(dc);
  if (!target || target->paint.surface == nullptr) return CLR_INVALID;
  const TPoint device = target->dc->ToDevice(x, y);
  const TPoint p{device.X + target->paint.dx, device.Y + target->paint.dy};
  if (!target->paint.clip.Contains(p)) return CLR_INVALID;
  FillRects(*target->paint.surface, {TRect{p.X, p.Y, p.X + 1, p.Y + 1}}, OpaquePixel(color));
  return color & kColourBytes;
}
