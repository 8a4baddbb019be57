/*
 * Holds the drawing state behind device context handles and works out where and how far each
 * context can draw. The create functions build a TDeviceContext, select the stock objects into it
 * and register it; the other handle functions look it up again and read or change its TState.
 * Drawing code then asks Surface, DeviceClip, Paint or Cairo, which derive their answers from the
 * current state, so a newly selected bitmap or clip counts from the next call. Clips are kept in
 * device coordinates; Paint adds the context's origin to reach surface coordinates. SaveDC and
 * RestoreDC copy whole states to and from a stack.
 */
#include "platform/gfx/dc.h"

#include <cairo.h>

#include <algorithm>

#include "platform/gfx/device_context.h"

namespace {

// One bitmap, made on first use, is shared by the memory contexts that have no bitmap of their own
// yet. Its handle also serves as a mark: Scale compares against it to tell that nothing real is
// selected.
HBITMAP DefaultBitmap() {
  static const HBITMAP bitmap = CreateBitmap32(1, 1);
  return bitmap;
}

// Handle and object are set in pairs: the handle is what SelectObject hands back later, the object
// is what drawing uses. Only a memory context gets a bitmap, since the other kinds do not draw
// into a selected one.
void SelectDefaults(TDeviceContext& dc) {
  TDeviceContext::TState& s = dc.State();
  s.pen_handle = GetStockObject(BLACK_PEN);
  s.pen = LookupGdi<TPenObject>(s.pen_handle, TGdiKind::Pen);
  s.brush_handle = GetStockObject(WHITE_BRUSH);
  s.brush = LookupGdi<TBrushObject>(s.brush_handle, TGdiKind::Brush);
  s.font_handle = GetStockObject(SYSTEM_FONT);
  s.font = LookupGdi<TFontObject>(s.font_handle, TGdiKind::Font);
  if (dc.Target() == TDeviceContext::TTarget::Memory) {
    s.bitmap_handle = DefaultBitmap();
    s.bitmap = LookupGdi<TBitmapObject>(s.bitmap_handle, TGdiKind::Bitmap);
  }
}

// The defaults go in before the handle exists, so no caller can meet a context without its stock
// objects.
HDC Register(std::shared_ptr<TDeviceContext> dc) {
  SelectDefaults(*dc);
  return static_cast<HDC>(RegisterGdiObject(std::move(dc)));
}

int KindOf(const TRegion& region) {
  if (region.IsEmpty()) return NULLREGION;
  return region.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Combines the context's clip region with a region (device coordinates).
int CombineClip(TDeviceContext& dc, const TRegion& region, int mode) {
  std::optional<TRegion>& clip = dc.State().clip;
  if (mode == RGN_COPY) {
    clip = region;
  } else {
    // Without a clip of its own the context starts from all it can draw on, so RGN_DIFF cuts a
    // hole in the whole area rather than in nothing.
    TRegion current = clip ? *clip : dc.DeviceClip();
    switch (mode) {
      case RGN_AND: current.Intersect(region); break;
      case RGN_OR: current.Union(region); break;
      case RGN_XOR: current.Xor(region); break;
      case RGN_DIFF: current.Subtract(region); break;
      default: return RGN_ERROR;
    }
    // Stored only once the mode is known to be good: an unknown mode returns above and leaves the
    // old clip as it was.
    clip = std::move(current);
  }
  // The answer describes the clip after it is cut to the drawable area, so a region wholly outside
  // the bitmap gives NULLREGION although it is stored.
  return KindOf(dc.DeviceClip());
}

}  // namespace

TDeviceContext::TDeviceContext(TTarget target, TSurfacePtr surface, TPoint origin, TRegion visible)
    : TGdiObject(TGdiKind::DC),
      target_(target),
      fixed_surface_(std::move(surface)),
      origin_(origin),
      visible_(std::move(visible)) {}

// The body runs before the members are destroyed, so cairo lets go of its surface while
// fixed_surface_ and state_ still exist.
TDeviceContext::~TDeviceContext() { cairo_.Reset(); }

// cairo_create takes its own reference to the surface, so both references have to be dropped here.
// Clearing the fields at the end makes a second Reset harmless and makes Cairo build a new pair.
void TDeviceContext::TCairoState::Reset() {
  if (cairo != nullptr) cairo_destroy(cairo);
  if (surface != nullptr) {
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
  }
  *this = TCairoState{};
}

// Returns the cached cairo context, rebuilt when the pixel address or size differs from the one it
// was made for. The device context keeps ownership, so callers must not destroy it, and a pointer
// kept across a bitmap change may be stale.
cairo_t* TDeviceContext::Cairo() const {
  const TSurfacePtr surface = Surface();
  if (!surface || surface->IsEmpty()) {
    cairo_.Reset();
    return nullptr;
  }
  // A resized or reselected bitmap has other pixels: the context follows them.
  if (cairo_.cairo == nullptr || cairo_.bits != surface->Bits() || cairo_.width != surface->Width() ||
      cairo_.height != surface->Height()) {
    cairo_.Reset();
    // Cairo draws straight into this memory and neither copies nor owns it, so the pixels must
    // outlive the cairo surface.
    cairo_.surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(surface->Bits()),
                                                         CAIRO_FORMAT_ARGB32, surface->Width(), surface->Height(),
                                                         surface->Stride());
    cairo_.cairo = cairo_create(cairo_.surface);
    cairo_.bits = surface->Bits();
    cairo_.width = surface->Width();
    cairo_.height = surface->Height();
  }
  return cairo_.cairo;
}

// A memory context answers with whatever bitmap is selected now, a surface context with the one it
// was built on, and an information context with null, which callers must expect.
TSurfacePtr TDeviceContext::Surface() const {
  switch (target_) {
    case TTarget::Memory: return state_.bitmap ? state_.bitmap->Surface() : nullptr;
    case TTarget::Surface: return fixed_surface_;
    case TTarget::Info: return nullptr;
  }
  return nullptr;
}

int TDeviceContext::Scale() const {
  // A memory context's stand-in 1 x 1 bitmap says nothing of the screen it serves.
  const TSurfacePtr surface = target_ == TTarget::Memory && state_.bitmap_handle == DefaultBitmap() ? nullptr : Surface();
  return surface ? surface->Scale() : scale_;
}

// The result is in device coordinates, before the context's origin is added. An information
// context starts from an empty area, so it stays empty whatever clip is set.
TRegion TDeviceContext::DeviceClip() const {
  TRegion area;
  if (target_ == TTarget::Memory) {
    const TSurfacePtr surface = Surface();
    if (surface) area = TRegion(surface->LogicalBounds());
  } else if (target_ == TTarget::Surface) {
    area = visible_;
  }
  if (state_.clip) area.Intersect(*state_.clip);
  return area;
}

std::optional<TDeviceContext::TPaint> TDeviceContext::Paint() const {
  const TSurfacePtr surface = Surface();
  if (!surface || surface->IsEmpty()) return std::nullopt;
  TPaint paint;
  // A plain pointer that keeps nothing alive: the result is good only while the context holds on
  // to this surface.
  paint.surface = surface.get();
  paint.dx = origin_.X;
  paint.dy = origin_.Y;
  paint.scale = surface->Scale();
  paint.clip = DeviceClip();
  // The shift must come before the cut, because the surface's bounds are in surface coordinates.
  // With origin 20 and a clip of 0..50 across, the clip becomes 20..70, and a surface 60 wide
  // leaves 20..60.
  paint.clip.Offset(paint.dx, paint.dy);
  paint.clip.Intersect(surface->LogicalBounds());
  if (paint.clip.IsEmpty()) return std::nullopt;
  return paint;
}

std::shared_ptr<TDeviceContext> LookupDC(HDC dc) { return LookupGdi<TDeviceContext>(dc, TGdiKind::DC); }

HDC CreateCompatibleDC(HDC dc) {
  auto context = std::make_shared<TDeviceContext>(TDeviceContext::TTarget::Memory, nullptr, TPoint{}, TRegion());
  // The scale is taken over so that the new context reports that of its model until a real bitmap
  // is selected. A null or unknown handle gives 1.
  context->SetScale(GetDCScale(dc));
  return Register(std::move(context));
}

HDC CreateInfoDC(int scale) {
  auto context = std::make_shared<TDeviceContext>(TDeviceContext::TTarget::Info, nullptr, TPoint{}, TRegion());
  context->SetScale(std::clamp(scale, 1, TSurface::kMaxScale));
  return Register(std::move(context));
}

// The visible region is in device coordinates, relative to origin, as Paint adds the origin to it
// later.
HDC CreateSurfaceDC(TSurfacePtr surface, TPoint origin, const TRegion& visible) {
  if (!surface) return nullptr;
  return Register(std::make_shared<TDeviceContext>(TDeviceContext::TTarget::Surface, std::move(surface),
                                                   origin, visible));
}

// The lookup makes sure the handle is a device context, so a pen or bitmap handle passed here is
// not unregistered.
bool DeleteDC(HDC dc) {
  if (!LookupDC(dc)) return false;
  return UnregisterGdiObject(dc) != nullptr;
}

TSurfacePtr GetDCSurface(HDC dc) {
  const auto context = LookupDC(dc);
  return context ? context->Surface() : nullptr;
}

int GetDCScale(HDC dc) {
  const auto context = LookupDC(dc);
  return context ? context->Scale() : 1;
}

// Swaps in the object and returns the handle it replaces, which the caller keeps to put back
// later. Null means failure, with the state unchanged.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  const auto context = LookupDC(dc);
  const std::shared_ptr<TGdiObject> found = LookupGdiObject(object);
  if (!context || !found) return nullptr;
  TDeviceContext::TState& s = context->State();
  HGDIOBJ previous = nullptr;
  switch (found->Kind()) {
    case TGdiKind::Pen:
      previous = std::exchange(s.pen_handle, object);
      s.pen = std::static_pointer_cast<TPenObject>(found);
      return previous;
    case TGdiKind::Brush:
      previous = std::exchange(s.brush_handle, object);
      s.brush = std::static_pointer_cast<TBrushObject>(found);
      return previous;
    case TGdiKind::Font:
      previous = std::exchange(s.font_handle, object);
      s.font = std::static_pointer_cast<TFontObject>(found);
      return previous;
    case TGdiKind::Bitmap:
      if (context->Target() != TDeviceContext::TTarget::Memory) return nullptr;
      previous = std::exchange(s.bitmap_handle, object);
      s.bitmap = std::static_pointer_cast<TBitmapObject>(found);
      return previous;
    case TGdiKind::Region:
      // For a region the result is the region kind cast to a handle, not an earlier object, so it
      // must not be selected back. The clip takes a copy of the region.
      return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(SelectClipRgn(dc, static_cast<HRGN>(object))));
    case TGdiKind::DC: return nullptr;
  }
  return nullptr;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  const auto context = LookupDC(dc);
  if (!context) return nullptr;
  const TDeviceContext::TState& s = context->State();
  switch (type) {
    case OBJ_PEN: return s.pen_handle;
    case OBJ_BRUSH: return s.brush_handle;
    case OBJ_FONT: return s.font_handle;
    case OBJ_BITMAP: return s.bitmap_handle;
    default: return nullptr;
  }
}

// Returns the new depth of the stack, so the first save gives 1 and 0 is free to mean failure.
int SaveDC(HDC dc) {
  const auto context = LookupDC(dc);
  if (!context) return 0;
  context->Saved().push_back(context->State());
  return static_cast<int>(context->Saved().size());
}

bool RestoreDC(HDC dc, int saved) {
  const auto context = LookupDC(dc);
  if (!context) return false;
  std::vector<TDeviceContext::TState>& stack = context->Saved();
  const int depth = static_cast<int>(stack.size());
  // A negative number counts back from the newest save: with three saved, -1 gives level 3 and -3
  // gives level 1. Both 0 and -4 come to level 0 and are refused.
  const int level = saved < 0 ? depth + saved + 1 : saved;
  if (level < 1 || level > depth) return false;
  context->State() = std::move(stack[static_cast<std::size_t>(level - 1)]);
  // The restored level goes along with those above it, its content having been moved out.
  // Restoring level 1 of 3 leaves the stack empty.
  stack.resize(static_cast<std::size_t>(level - 1));
  return true;
}

namespace {

// Serves both origins, picked by the member pointer. The old value is written out before the
// change; a relative call adds to it, so (10, 5) moved by (3, -2) becomes (13, 3).
bool SetOrigin(HDC dc, TPoint TDeviceContext::TState::*member, int x, int y, TPoint* old, bool relative) {
  const auto context = LookupDC(dc);
  if (!context) return false;
  TPoint& origin = context->State().*member;
  if (old != nullptr) *old = origin;
  origin = relative ? TPoint{origin.X + x, origin.Y + y} : TPoint{x, y};
  return true;
}

bool GetOrigin(HDC dc, TPoint TDeviceContext::TState::*member, TPoint* origin) {
  const auto context = LookupDC(dc);
  if (!context || origin == nullptr) return false;
  *origin = context->State().*member;
  return true;
}

}  // namespace

bool SetViewportOrgEx(HDC dc, int x, int y, TPoint* old) {
  return SetOrigin(dc, &TDeviceContext::TState::viewport_origin, x, y, old, false);
}
bool GetViewportOrgEx(HDC dc, TPoint* origin) {
  return GetOrigin(dc, &TDeviceContext::TState::viewport_origin, origin);
}
bool OffsetViewportOrgEx(HDC dc, int dx, int dy, TPoint* old) {
  return SetOrigin(dc, &TDeviceContext::TState::viewport_origin, dx, dy, old, true);
}
bool SetWindowOrgEx(HDC dc, int x, int y, TPoint* old) {
  return SetOrigin(dc, &TDeviceContext::TState::window_origin, x, y, old, false);
}
bool GetWindowOrgEx(HDC dc, TPoint* origin) {
  return GetOrigin(dc, &TDeviceContext::TState::window_origin, origin);
}
bool OffsetWindowOrgEx(HDC dc, int dx, int dy, TPoint* old) {
  return SetOrigin(dc, &TDeviceContext::TState::window_origin, dx, dy, old, true);
}

// Converts the points in place. A null array is accepted when count is zero or less, as the loop
// then does not run.
bool LPtoDP(HDC dc, TPoint* points, int count) {
  const auto context = LookupDC(dc);
  if (!context || (count > 0 && points == nullptr)) return false;
  for (int i = 0; i < count; ++i) points[i] = context->ToDevice(points[i].X, points[i].Y);
  return true;
}

bool DPtoLP(HDC dc, TPoint* points, int count) {
  const auto context = LookupDC(dc);
  if (!context || (count > 0 && points == nullptr)) return false;
  for (int i = 0; i < count; ++i) points[i] = context->ToLogical(points[i].X, points[i].Y);
  return true;
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  const auto context = LookupDC(dc);
  if (!context) return RGN_ERROR;
  // The rectangle is converted now and kept in device coordinates, so moving an origin afterwards
  // does not move the clip.
  return CombineClip(*context, TRegion(context->ToDevice(TRect{left, top, right, bottom})), RGN_AND);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  const auto context = LookupDC(dc);
  if (!context) return RGN_ERROR;
  return CombineClip(*context, TRegion(context->ToDevice(TRect{left, top, right, bottom})), RGN_DIFF);
}

int SelectClipRgn(HDC dc, HRGN region) {
  const auto context = LookupDC(dc);
  if (!context) return RGN_ERROR;
  // A null region removes the clip instead of emptying it: the whole drawable area is open again.
  if (region == nullptr) {
    context->State().clip.reset();
    return KindOf(context->DeviceClip());
  }
  if (!LookupGdi<TRegionObject>(region, TGdiKind::Region)) return RGN_ERROR;
  return CombineClip(*context, GetRegionData(region), RGN_COPY);
}

int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
  const auto context = LookupDC(dc);
  if (!context) return RGN_ERROR;
  if (region == nullptr) {
    // Null stands for "no clip", which only a copy can express; there is nothing to combine in the
    // other modes.
    if (mode != RGN_COPY) return RGN_ERROR;
    return SelectClipRgn(dc, nullptr);
  }
  if (!LookupGdi<TRegionObject>(region, TGdiKind::Region)) return RGN_ERROR;
  return CombineClip(*context, GetRegionData(region), mode);
}

int GetClipBox(HDC dc, TRect* box) {
  const auto context = LookupDC(dc);
  if (!context || box == nullptr) return RGN_ERROR;
  TRegion area = context->DeviceClip();
  if (context->Target() == TDeviceContext::TTarget::Info && !context->State().clip) {
    // Nothing to draw into, but measuring code asks: answer an unbounded box.
    area = TRegion(TRect{-0x4000000, -0x4000000, 0x4000000, 0x4000000});
  }
  const TRect device = area.Bounds();
  // Only the corner is converted and the size is carried over. If device 10 is logical 4, a box of
  // 10..50 becomes 4..44.
  const TPoint a = context->ToLogical(device.Left, device.Top);
  *box = {a.X, a.Y, a.X + device.Width(), a.Y + device.Height()};
  return KindOf(area);
}

int GetClipRgn(HDC dc, HRGN region) {
  const auto context = LookupDC(dc);
  const auto target = LookupGdi<TRegionObject>(region, TGdiKind::Region);
  if (!context || !target) return -1;
  // 0 tells the caller that no clip is set and its region was left alone, as distinct from 1,
  // where the region now holds a copy in device coordinates, and -1 for a bad handle.
  if (!context->State().clip) return 0;
  target->Region() = *context->State().clip;
  return 1;
}

bool PtVisible(HDC dc, int x, int y) {
  const auto context = LookupDC(dc);
  return context && context->DeviceClip().Contains(context->ToDevice(x, y));
}

// True as soon as some part of the rectangle can be drawn, not only when all of it can.
bool RectVisible(HDC dc, const TRect& rect) {
  const auto context = LookupDC(dc);
  return context && context->DeviceClip().Intersects(context->ToDevice(rect));
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  const auto context = LookupDC(dc);
  return context ? std::exchange(context->State().text_color, color) : CLR_INVALID;
}

COLORREF GetTextColor(HDC dc) {
  const auto context = LookupDC(dc);
  return context ? context->State().text_color : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  const auto context = LookupDC(dc);
  return context ? std::exchange(context->State().bk_color, color) : CLR_INVALID;
}

COLORREF GetBkColor(HDC dc) {
  const auto context = LookupDC(dc);
  return context ? context->State().bk_color : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
  const auto context = LookupDC(dc);
  // Checked so that the state holds one of the two modes, which leaves 0 to mean failure.
  if (!context || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(context->State().bk_mode, mode);
}

int GetBkMode(HDC dc) {
  const auto context = LookupDC(dc);
  return context ? context->State().bk_mode : 0;
}

UINT SetTextAlign(HDC dc, UINT align) {
  const auto context = LookupDC(dc);
  // Zero is a valid alignment (left and top), so failure needs another value.
  return context ? std::exchange(context->State().text_align, align) : 0xFFFFFFFFu;
}

UINT GetTextAlign(HDC dc) {
  const auto context = LookupDC(dc);
  return context ? context->State().text_align : 0xFFFFFFFFu;
}

int SetStretchBltMode(HDC dc, int mode) {
  const auto context = LookupDC(dc);
  // StretchBlt reads this mode from the target's context, not the source's, and there only
  // HALFTONE changes the way pixels are picked.
  if (!context || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return std::exchange(context->State().stretch_mode, mode);
}

int GetStretchBltMode(HDC dc) {
  const auto context = LookupDC(dc);
  return context ? context->State().stretch_mode : 0;
}

bool MoveToEx(HDC dc, int x, int y, TPoint* old) {
  const auto context = LookupDC(dc);
  if (!context) return false;
  if (old != nullptr) *old = context->State().position;
  // Kept as given, in logical coordinates, and part of the state, so RestoreDC brings an older
  // position back.
  context->State().position = {x, y};
  return true;
}

bool GetCurrentPositionEx(HDC dc, TPoint* position) {
  const auto context = LookupDC(dc);
  if (!context || position == nullptr) return false;
  *position = context->State().position;
  return true;
}

int GetDeviceCaps(HDC dc, int index) {
  const auto context = LookupDC(dc);
  if (!context) return 0;
  switch (index) {
    case LOGPIXELSX:
    // The same at each scale, matching the logical sizes below: callers lay out in logical units
    // and the scale is applied when drawing.
    case LOGPIXELSY: return 96;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case HORZRES: {
      const TSurfacePtr surface = context->Surface();
      // An information context has no surface and so reports 0 here and for the height.
      return surface ? surface->LogicalWidth() : 0;
    }
    case VERTRES: {
      const TSurfacePtr surface = context->Surface();
      return surface ? surface->LogicalHeight() : 0;
    }
    default: return 0;
  }
}
