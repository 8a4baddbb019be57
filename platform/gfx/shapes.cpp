/*
 * Paints rectangles, regions, lines, curves, gradients and scroll-arrow buttons through a device
 * context handle. Exact shapes start at Open, which pairs the context with its paint data; their
 * coordinates are then shifted onto the surface and written as clipped rectangles. Curves,
 * polygons and wide lines build a cairo path instead. A known context with nothing to paint on
 * still reports success, so failure means an unknown handle or unusable arguments. LineTo reads
 * and moves the context's current position, which Polyline borrows and puts back.
 */
#include "platform/gfx/shapes.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>

#include "platform/gfx/cairo_dc.h"
#include "platform/gfx/raster.h"
#include "platform/gfx/system_colors.h"

namespace {

// The shared pointer keeps the context alive for the length of a drawing call, and paint is empty
// when there is nothing to draw on. Test paint before using ToSurface, FillSurfaceRect or
// PlotPoint, since they dereference it unchecked.
struct TOpened {
  std::shared_ptr<TDeviceContext> dc;
  std::optional<TDeviceContext::TPaint> paint;
};

std::optional<TOpened> Open(HDC dc) {
  auto context = LookupDC(dc);
  if (!context) return std::nullopt;
  return TOpened{context, context->Paint()};
}

// A logical rectangle in surface pixels.
TRect ToSurface(const TOpened& o, const TRect& r) {
  TRect device = o.dc->ToDevice(r);
  OffsetRect(device, o.paint->dx, o.paint->dy);
  return device;
}

void FillSurfaceRect(const TOpened& o, const TRect& surface_rect, std::uint32_t pixel) {
  if (surface_rect.IsEmpty()) return;
  FillRects(*o.paint->surface, ClippedRects(*o.paint, surface_rect), pixel);
}

bool PenColor(const TDeviceContext& dc, COLORREF* color, int* width) {
  const auto& pen = dc.State().pen;
  if (!pen || pen->IsNull()) return false;
  *color = pen->Pen().lopnColor;
  *width = pen->Width();
  return true;
}

bool DCBrushColor(const TDeviceContext& dc, COLORREF* color) {
  const auto& brush = dc.State().brush;
  if (!brush || brush->IsNull()) return false;
  *color = brush->Brush().lbColor;
  return true;
}

// Fills the path in the cairo context with the brush and strokes it with the pen.
void FillAndStroke(const TCairoDC& cairo, const TDeviceContext& dc, bool fill) {
  COLORREF color;
  int width;
  // The brush goes first so that the inner half of the pen covers the edge of the fill; the
  // preserve calls keep the path for the stroke.
  if (fill && DCBrushColor(dc, &color)) {
    cairo.SetColor(color);
    cairo_fill_preserve(cairo.get());
  }
  if (PenColor(dc, &color, &width)) {
    cairo.SetColor(color);
    cairo_set_line_width(cairo.get(), width);
    cairo_stroke_preserve(cairo.get());
  }
  cairo_new_path(cairo.get());
}

void PlotPoint(const TOpened& o, int x, int y, std::uint32_t pixel) {
  if (o.paint->clip.Contains({x, y})) FillRects(*o.paint->surface, {TRect{x, y, x + 1, y + 1}}, pixel);
}

// Inverts the colour bytes of the surface's pixels under a logical rectangle (alpha stays).
void InvertPixels(TSurface& surface, const TRect& logical) {
  // At scale 2 the logical pixel (3, 1) becomes columns 6 to 7 of rows 2 to 3. The rectangle must
  // already be clipped, because the loop writes without a bounds test.
  const TRect r = ScaledRect(logical, surface.Scale());
  for (int y = r.Top; y < r.Bottom; ++y) {
    std::uint32_t* line = surface.Row(y);
    for (int x = r.Left; x < r.Right; ++x) line[x] = (line[x] & 0xFF000000u) | (~line[x] & 0x00FFFFFFu);
  }
}

}  // namespace

int FillRect(HDC dc, const TRect& r, HBRUSH brush) {
  const std::optional<TOpened> o = Open(dc);
  COLORREF color;
  if (!o || !BrushColor(brush, &color)) return 0;
  if (o->paint) FillSurfaceRect(*o, ToSurface(*o, r), OpaquePixel(color));
  return 1;
}

int FrameRect(HDC dc, const TRect& r, HBRUSH brush) {
  const std::optional<TOpened> o = Open(dc);
  COLORREF color;
  if (!o || !BrushColor(brush, &color)) return 0;
  if (!o->paint || r.IsEmpty()) return 1;
  const TRect s = ToSurface(*o, r);
  const std::uint32_t pixel = OpaquePixel(color);
  TRegion frame(s);
  // Taking the rectangle inset by one from the whole leaves the border: 10 x 10 minus 8 x 8 is 36
  // pixels. The clip is applied afterwards, so no border appears along a clip edge.
  frame.Subtract(TRect{s.Left + 1, s.Top + 1, s.Right - 1, s.Bottom - 1});
  frame.Intersect(o->paint->clip);
  FillRects(*o->paint->surface, frame.Rects(), pixel);
  return 1;
}

bool FillRgn(HDC dc, HRGN region, HBRUSH brush) {
  const std::optional<TOpened> o = Open(dc);
  COLORREF color;
  if (!o || !BrushColor(brush, &color) || GetObjectType(region) != OBJ_REGION) return false;
  if (!o->paint) return true;
  TRegion area = GetRegionData(region);
  // The mapped origin serves as the shift for the whole region, which relies on the mapping being
  // a pure move.
  const TPoint shift = o->dc->ToDevice(0, 0);
  area.Offset(shift.X + o->paint->dx, shift.Y + o->paint->dy);
  area.Intersect(o->paint->clip);
  FillRects(*o->paint->surface, area.Rects(), OpaquePixel(color));
  return true;
}

bool InvertRect(HDC dc, const TRect& r) {
  const std::optional<TOpened> o = Open(dc);
  if (!o) return false;
  if (!o->paint) return true;
  // A pixel covered twice would flip back, so this relies on the clipped rectangles not
  // overlapping.
  for (const TRect& part : ClippedRects(*o->paint, ToSurface(*o, r))) InvertPixels(*o->paint->surface, part);
  return true;
}

bool DrawFocusRect(HDC dc, const TRect& r) {
  const std::optional<TOpened> o = Open(dc);
  if (!o) return false;
  if (!o->paint || r.IsEmpty()) return true;
  const TRect s = ToSurface(*o, r);
  auto flip = [&](int x, int y) {
    // The parity comes from surface coordinates, not from the corner of r, so the dots of frames
    // that share an edge fall on the same pixels: (4, 2) flips and (5, 2) does not.
    if (((x + y) & 1) != 0 || !o->paint->clip.Contains({x, y})) return;
    InvertPixels(*o->paint->surface, TRect{x, y, x + 1, y + 1});
  };
  for (int x = s.Left; x < s.Right; ++x) {
    flip(x, s.Top);
    if (s.Bottom - 1 > s.Top) flip(x, s.Bottom - 1);
  }
  // The corners belong to the rows above, so the columns start one lower and stop one sooner; a
  // corner flipped twice would lose its dot.
  for (int y = s.Top + 1; y < s.Bottom - 1; ++y) {
    flip(s.Left, y);
    if (s.Right - 1 > s.Left) flip(s.Right - 1, y);
  }
  return true;
}

bool Rectangle(HDC dc, int left, int top, int right, int bottom) {
  const std::optional<TOpened> o = Open(dc);
  if (!o) return false;
  if (!o->paint) return true;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  COLORREF pen_color, brush_color;
  int width;
  const bool has_pen = PenColor(*o->dc, &pen_color, &width);
  const bool has_brush = DCBrushColor(*o->dc, &brush_color);
  const TRect s = ToSurface(*o, TRect{left, top, right, bottom});
  if (!has_pen) {
    if (has_brush) FillSurfaceRect(*o, TRect{s.Left, s.Top, s.Right - 1, s.Bottom - 1}, OpaquePixel(brush_color));
    return true;
  }
  if (has_brush) {
    // For a 10 x 10 rectangle at the origin with a pen 2 wide, the brush covers pixels 2 to 7 each
    // way and the pen the ring around them, so neither paints over the other.
    FillSurfaceRect(*o, TRect{s.Left + width, s.Top + width, s.Right - width, s.Bottom - width},
                    OpaquePixel(brush_color));
  }
  TRegion frame(s);
  frame.Subtract(TRect{s.Left + width, s.Top + width, s.Right - width, s.Bottom - width});
  frame.Intersect(o->paint->clip);
  FillRects(*o->paint->surface, frame.Rects(), OpaquePixel(pen_color));
  return true;
}

bool RoundRect(HDC dc, int left, int top, int right, int bottom, int corner_width, int corner_height) {
  const auto context = LookupDC(dc);
  if (!context) return false;
  const TCairoDC cairo(dc, false);
  if (!cairo) return true;
  cairo_t* cr = cairo.get();
  // The outline runs through pixel centres, like a one-pixel pen on the system.
  const double x0 = left + 0.5, y0 = top + 0.5, x1 = right - 0.5, y1 = bottom - 0.5;
  // Corner sizes are full diameters, so half is the radius, limited to half the outline. With left
  // 0 and right 10 the outline runs from 0.5 to 9.5: a corner width of 6 gives 3, and one of 20 is
  // held at 4.5.
  const double rx = std::min(std::abs(corner_width) / 2.0, (x1 - x0) / 2.0);
  const double ry = std::min(std::abs(corner_height) / 2.0, (y1 - y0) / 2.0);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  } else {
    cairo_save(cr);
    cairo_new_sub_path(cr);
    // Each corner is a quarter of a unit circle stretched to rx by ry. Restoring the matrix keeps
    // the path but undoes the stretch, so the pen later has an even width.
    auto corner = [&](double cx, double cy, double from, double to) {
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      cairo_scale(cr, rx, ry);
      cairo_arc(cr, 0, 0, 1, from, to);
      cairo_restore(cr);
    };
    // The corners go clockwise from the top right; cairo_arc joins each to the one before with a
    // straight side, and closing the path adds the top side.
    corner(x1 - rx, y0 + ry, -M_PI / 2, 0);
    corner(x1 - rx, y1 - ry, 0, M_PI / 2);
    corner(x0 + rx, y1 - ry, M_PI / 2, M_PI);
    corner(x0 + rx, y0 + ry, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_restore(cr);
  }
  FillAndStroke(cairo, *context, true);
  return true;
}

bool Ellipse(HDC dc, int left, int top, int right, int bottom) {
  const auto context = LookupDC(dc);
  if (!context) return false;
  const TCairoDC cairo(dc, false);
  if (!cairo || right - left < 1 || bottom - top < 1) return true;
  cairo_t* cr = cairo.get();
  cairo_save(cr);
  cairo_translate(cr, (left + right) / 2.0, (top + bottom) / 2.0);
  // One less than the size puts the outline on pixel centres: from 0 to 10 the centre is 5 and the
  // radius 4.5. The matrix is restored before the stroke so that the pen is not stretched.
  cairo_scale(cr, (right - left - 1) / 2.0, (bottom - top - 1) / 2.0);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  FillAndStroke(cairo, *context, true);
  return true;
}

bool Polygon(HDC dc, const TPoint* points, int count) {
  const auto context = LookupDC(dc);
  if (!context || points == nullptr || count < 2) return false;
  const TCairoDC cairo(dc, false);
  if (!cairo) return true;
  for (int i = 0; i < count; ++i) cairo_line_to(cairo.get(), points[i].X + 0.5, points[i].Y + 0.5);
  cairo_close_path(cairo.get());
  FillAndStroke(cairo, *context, true);
  return true;
}

bool Polyline(HDC dc, const TPoint* points, int count) {
  if (LookupDC(dc) == nullptr || points == nullptr || count < 2) return false;
  TPoint saved;
  // LineTo starts from the current position, so the caller's is saved here and put back at the
  // end. Each segment leaves out its end point and the next one starts there, so one-pixel joints
  // are drawn once.
  MoveToEx(dc, points[0].X, points[0].Y, &saved);
  for (int i = 1; i < count; ++i) LineTo(dc, points[i].X, points[i].Y);
  MoveToEx(dc, saved.X, saved.Y, nullptr);
  return true;
}

bool LineTo(HDC dc, int x, int y) {
  const std::optional<TOpened> o = Open(dc);
  if (!o) return false;
  const TPoint from = o->dc->State().position;
  // The position moves before the early return below, so it advances even without a pen or a
  // surface.
  o->dc->State().position = {x, y};
  COLORREF color;
  int width;
  if (!o->paint || !PenColor(*o->dc, &color, &width)) return true;
  if (width > 1) {
    const TCairoDC cairo(dc, false);
    if (!cairo) return true;
    cairo_set_line_cap(cairo.get(), CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cairo.get(), from.X + 0.5, from.Y + 0.5);
    cairo_line_to(cairo.get(), x + 0.5, y + 0.5);
    cairo.SetColor(color);
    cairo_set_line_width(cairo.get(), width);
    cairo_stroke(cairo.get());
    return true;
  }
  // Bresenham from the start to the end point, the end point left out.
  const TPoint shift = o->dc->ToDevice(0, 0);
  int x0 = from.X + shift.X + o->paint->dx, y0 = from.Y + shift.Y + o->paint->dy;
  const int x1 = x + shift.X + o->paint->dx, y1 = y + shift.Y + o->paint->dy;
  const std::uint32_t pixel = OpaquePixel(color);
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  // Both tests below use the same e2, so one pass can step in x, in y or in both. From (0, 0) to
  // (3, 1), dx is 3, dy -1 and err 2: the loop paints (0, 0), (1, 0) and (2, 1), then stops at (3,
  // 1).
  int err = dx + dy;
  while (x0 != x1 || y0 != y1) {
    PlotPoint(*o, x0, y0, pixel);
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
  return true;
}

bool GradientFill(HDC dc, const TRIVERTEX* vertices, UINT vertex_count, const GRADIENT_RECT* meshes,
                  UINT mesh_count, UINT mode) {
  const std::optional<TOpened> o = Open(dc);
  if (!o || vertices == nullptr || meshes == nullptr) return false;
  if (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V) return false;
  // The indices are all checked before the first pixel is written, so a bad mesh fails the call
  // without leaving it half painted.
  for (UINT m = 0; m < mesh_count; ++m) {
    if (meshes[m].UpperLeft >= vertex_count || meshes[m].LowerRight >= vertex_count) return false;
  }
  if (!o->paint) return true;
  for (UINT m = 0; m < mesh_count; ++m) {
    TRIVERTEX a = vertices[meshes[m].UpperLeft];
    TRIVERTEX b = vertices[meshes[m].LowerRight];
    TRect r = SpanRect(a.x, a.y, b.x - a.x, b.y - a.y);
    const bool horizontal = mode == GRADIENT_FILL_RECT_H;
    // The colour runs from the vertex at the left (or top) edge to the other.
    if ((horizontal && a.x > b.x) || (!horizontal && a.y > b.y)) std::swap(a, b);
    // On a scaled surface the colour steps at every device pixel.
    const TRect s = o->paint->Pixels(ToSurface(*o, r));
    const int steps = horizontal ? s.Width() : s.Height();
    TRegion drawable = o->paint->PixelClip();
    drawable.Intersect(s);
    for (const TRect& part : drawable.Rects()) {
      for (int y = part.Top; y < part.Bottom; ++y) {
        std::uint32_t* line = o->paint->surface->Row(y);
        for (int x = part.Left; x < part.Right; ++x) {
          // Counted from the full rectangle, not the clipped part, so repainting a piece gives the
          // same colours as painting the whole.
          const int i = horizontal ? x - s.Left : y - s.Top;
          auto channel = [&](std::uint16_t from, std::uint16_t to) {
            // The product is taken in 64 bits because a channel difference times a large i can
            // overflow int. From 0 to 0xFF00 over 3 steps, i 1 gives 0x7F80 and the byte 0x7F; a
            // single step takes from, avoiding a division by zero.
            const long long v = steps <= 1 ? from : from + (static_cast<long long>(to) - from) * i / (steps - 1);
            return static_cast<std::uint32_t>(v >> 8) & 0xFF;
          };
          line[x] = 0xFF000000u | (channel(a.Red, b.Red) << 16) | (channel(a.Green, b.Green) << 8) |
                    channel(a.Blue, b.Blue);
        }
      }
    }
  }
  return true;
}

bool GradientFillRect(HDC dc, const TRect& r, COLORREF start, COLORREF end, bool vertical) {
  // The 8-bit colour goes in the top byte, the one GradientFill writes out, so over two or more
  // steps the ends show start and end exactly.
  auto vertex = [](int x, int y, COLORREF c) {
    return TRIVERTEX{x, y, static_cast<std::uint16_t>(GetRValue(c) << 8), static_cast<std::uint16_t>(GetGValue(c) << 8),
                     static_cast<std::uint16_t>(GetBValue(c) << 8), 0};
  };
  const TRIVERTEX vertices[2] = {vertex(r.Left, r.Top, start), vertex(r.Right, r.Bottom, end)};
  const GRADIENT_RECT mesh{0, 1};
  return GradientFill(dc, vertices, 2, &mesh, 1, vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
}

bool DrawFrameControl(HDC dc, TRect* r, UINT type, UINT state) {
  const std::optional<TOpened> o = Open(dc);
  if (!o || r == nullptr || type != DFC_SCROLL) return false;
  if (!o->paint || r->IsEmpty()) return true;
  const TRect s = ToSurface(*o, *r);
  FillSurfaceRect(*o, s, OpaquePixel(GetSysColor(COLOR_BTNFACE)));
  // The light sides stop one pixel short, leaving the top-right and bottom-left corners dark.
  auto edge = [&](const TRect& box, int light, int dark) {
    FillSurfaceRect(*o, TRect{box.Left, box.Top, box.Right - 1, box.Top + 1}, OpaquePixel(GetSysColor(light)));
    FillSurfaceRect(*o, TRect{box.Left, box.Top, box.Left + 1, box.Bottom - 1}, OpaquePixel(GetSysColor(light)));
    FillSurfaceRect(*o, TRect{box.Left, box.Bottom - 1, box.Right, box.Bottom}, OpaquePixel(GetSysColor(dark)));
    FillSurfaceRect(*o, TRect{box.Right - 1, box.Top, box.Right, box.Bottom}, OpaquePixel(GetSysColor(dark)));
  };
  const bool pushed = (state & DFCS_PUSHED) != 0;
  if (pushed || (state & DFCS_FLAT) != 0) {
    TRegion frame(s);
    frame.Subtract(TRect{s.Left + 1, s.Top + 1, s.Right - 1, s.Bottom - 1});
    frame.Intersect(o->paint->clip);
    FillRects(*o->paint->surface, frame.Rects(), OpaquePixel(GetSysColor(COLOR_BTNSHADOW)));
  } else {
    edge(s, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    edge(TRect{s.Left + 1, s.Top + 1, s.Right - 1, s.Bottom - 1}, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
  }
  // The arrow: a filled triangle of rows 1, 3, 5 ... pixels wide, centred, moved by one pixel
  // while pushed.
  const int size = std::max(1, std::min(s.Width(), s.Height()) / 4);
  const int shift = pushed ? 1 : 0;
  const int cx = s.Left + s.Width() / 2 + shift, cy = s.Top + s.Height() / 2 + shift;
  const std::uint32_t pixel = OpaquePixel(GetSysColor((state & DFCS_INACTIVE) != 0 ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  // The low two bits pick the direction, with the right arrow as the default case. Each case
  // starts at the tip when i is 0 and widens towards the base.
  const UINT direction = state & 0x3;
  for (int i = 0; i < size; ++i) {
    switch (direction) {
      case DFCS_SCROLLUP:
        FillSurfaceRect(*o, TRect{cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1}, pixel);
        break;
      case DFCS_SCROLLDOWN:
        FillSurfaceRect(*o, TRect{cx - i, cy + size / 2 - i, cx + i + 1, cy + size / 2 - i + 1}, pixel);
        break;
      case DFCS_SCROLLLEFT:
        FillSurfaceRect(*o, TRect{cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy + i + 1}, pixel);
        break;
      default:
        FillSurfaceRect(*o, TRect{cx + size / 2 - i, cy - i, cx + size / 2 - i + 1, cy + i + 1}, pixel);
        break;
    }
  }
  return true;
}
