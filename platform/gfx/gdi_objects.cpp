/*
 * Keeps every drawing object in one locked table that maps a number to a shared pointer. Create
 * calls check their input, build an object and register it; the other calls look the handle up,
 * check its kind and work on the object through their own reference. Deleting takes the entry out
 * of the table, and the object goes when its last holder lets go. Stock objects sit in the same
 * table but are marked permanent, which DeleteObject checks before it removes anything.
 */
#include "platform/gfx/gdi_objects.h"

#include <array>
#include <unordered_map>

#include "platform/gfx/dc.h"
#include "platform/gfx/gdi_internal.h"
#include "platform/gfx/text_face.h"

namespace {

// Handles are numbers counted up from a start far above small integers, never reused, so a
// handle kept after DeleteObject can not reach a newer object.
class THandleTable {
 public:
  HGDIOBJ Add(std::shared_ptr<TGdiObject> object) {
    std::lock_guard guard(lock_);
    // Counted up before use, so the first handle is 0x10008 and the next 0x10010. Zero is not
    // handed out, which leaves null free to mean failure.
    next_ += 8;
    objects_.emplace(next_, std::move(object));
    return reinterpret_cast<HGDIOBJ>(next_);
  }

  // The pointer is copied under the lock, so the object outlives a Remove made by another thread
  // while the caller still works with it.
  std::shared_ptr<TGdiObject> Find(HGDIOBJ handle) {
    std::lock_guard guard(lock_);
    const auto it = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == objects_.end() ? nullptr : it->second;
  }

  // The table's reference passes to the caller, so a destructor it triggers runs after the lock is
  // released.
  std::shared_ptr<TGdiObject> Remove(HGDIOBJ handle) {
    std::lock_guard guard(lock_);
    const auto it = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == objects_.end()) return nullptr;
    std::shared_ptr<TGdiObject> object = std::move(it->second);
    objects_.erase(it);
    return object;
  }

 private:
  std::mutex lock_;
  std::uintptr_t next_ = 0x10000;
  std::unordered_map<std::uintptr_t, std::shared_ptr<TGdiObject>> objects_;
};

// The table is not destroyed at exit, so a static object that deletes its handle during shutdown
// still finds it.
THandleTable& Table() {
  static THandleTable* table = new THandleTable();  // lives to the very end of the process
  return *table;
}

LOGFONT DefaultGuiFont() {
  LOGFONT font;
  font.lfHeight = -11;
  font.lfFaceName = "Tahoma";
  return font;
}

// Makes a separate object for each number, even for the three fonts that share one description.
// Numbers without a stock object answer null.
HGDIOBJ MakeStock(int which) {
  auto brush = [](UINT style, COLORREF color) {
    return std::make_shared<TBrushObject>(LOGBRUSH{style, color, 0});
  };
  auto pen = [](UINT style, COLORREF color) {
    return std::make_shared<TPenObject>(LOGPEN{style, {1, 0}, color});
  };
  std::shared_ptr<TGdiObject> object;
  switch (which) {
    case WHITE_BRUSH: object = brush(BS_SOLID, RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: object = brush(BS_SOLID, RGB(192, 192, 192)); break;
    case GRAY_BRUSH: object = brush(BS_SOLID, RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: object = brush(BS_SOLID, RGB(64, 64, 64)); break;
    case BLACK_BRUSH: object = brush(BS_SOLID, RGB(0, 0, 0)); break;
    case NULL_BRUSH: object = brush(BS_NULL, 0); break;
    case WHITE_PEN: object = pen(PS_SOLID, RGB(255, 255, 255)); break;
    case BLACK_PEN: object = pen(PS_SOLID, RGB(0, 0, 0)); break;
    case NULL_PEN: object = pen(PS_NULL, 0); break;
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: object = std::make_shared<TFontObject>(DefaultGuiFont()); break;
    default: return nullptr;
  }
  // Marked before it enters the table, so no other thread can find the object while it is still
  // deletable.
  object->MakePermanent();
  return Table().Add(std::move(object));
}

// The highest stock number plus one, 18 slots; 9 to 11 and 14 to 16 stay null. A stock object with
// a higher number needs this raised.
constexpr int kStockCount = DEFAULT_GUI_FONT + 1;

struct TStockObjects {
  std::array<HGDIOBJ, kStockCount> handles{};
  TStockObjects() {
    for (int i = 0; i < kStockCount; ++i) handles[i] = MakeStock(i);
  }
};

// The first call makes the whole set at once; the static's initialization keeps threads that
// arrive together from making it twice.
const TStockObjects& Stock() {
  static const TStockObjects stock;
  return stock;
}

// Emptiness is tested first because an empty region would otherwise count as complex, not having
// exactly one rectangle.
int RegionKind(const TRegion& region) {
  if (region.IsEmpty()) return NULLREGION;
  return region.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

// Threads that ask together wait for one lookup and share its result. If the lookup throws, the
// flag stays unset and the next call tries again.
std::shared_ptr<const TTextFace> TFontObject::Face() const {
  std::call_once(face_once_, [this] { face_ = ResolveTextFace(font_); });
  return face_;
}

HGDIOBJ RegisterGdiObject(std::shared_ptr<TGdiObject> object) { return Table().Add(std::move(object)); }

// LookupGdi relies on the kind check after this call to make its static cast valid.
std::shared_ptr<TGdiObject> LookupGdiObject(HGDIOBJ handle) {
  return handle == nullptr ? nullptr : Table().Find(handle);
}

std::shared_ptr<TGdiObject> UnregisterGdiObject(HGDIOBJ handle) { return Table().Remove(handle); }

bool IsPermanentObject(HGDIOBJ handle) {
  const std::shared_ptr<TGdiObject> found = LookupGdiObject(handle);
  return found && found->Permanent();
}

HGDIOBJ GetStockObject(int which) {
  if (which < 0 || which >= kStockCount) return nullptr;
  return Stock().handles[which];
}

bool DeleteObject(HGDIOBJ object) {
  if (object == nullptr) return false;
  const std::shared_ptr<TGdiObject> found = LookupGdiObject(object);
  if (!found || found->Kind() == TGdiKind::DC) return false;  // device contexts go by DeleteDC
  // Reported as success although nothing is freed, so callers may delete a stock object like their
  // own.
  if (found->Permanent()) return true;
  // Lookup and removal lock separately. When two threads delete the same handle, the one that
  // finds it already gone gets false.
  return UnregisterGdiObject(object) != nullptr;
}

UINT GetObjectType(HGDIOBJ object) {
  const std::shared_ptr<TGdiObject> found = LookupGdiObject(object);
  if (!found) return 0;
  switch (found->Kind()) {
    case TGdiKind::Bitmap: return OBJ_BITMAP;
    case TGdiKind::Font: return OBJ_FONT;
    case TGdiKind::Pen: return OBJ_PEN;
    case TGdiKind::Brush: return OBJ_BRUSH;
    case TGdiKind::Region: return OBJ_REGION;
    case TGdiKind::DC: return OBJ_DC;
  }
  return 0;
}

// No face is searched for here; that waits for the first call of Face().
HFONT CreateFontIndirect(const LOGFONT& font) {
  return static_cast<HFONT>(RegisterGdiObject(std::make_shared<TFontObject>(font)));
}

// The width is stored as given: with 0, GetObject gives back 0 while TPenObject::Width() answers
// 1.
HPEN CreatePen(UINT style, int width, COLORREF color) {
  return CreatePenIndirect(LOGPEN{style, {width, 0}, color});
}

HPEN CreatePenIndirect(const LOGPEN& pen) {
  // The style is unsigned and the known styles run from 0 to 6 without gaps, so one comparison
  // covers the range.
  if (pen.lopnStyle > PS_INSIDEFRAME) return nullptr;
  return static_cast<HPEN>(RegisterGdiObject(std::make_shared<TPenObject>(pen)));
}

HBRUSH CreateSolidBrush(COLORREF color) { return CreateBrushIndirect(LOGBRUSH{BS_SOLID, color, 0}); }

HBRUSH CreateBrushIndirect(const LOGBRUSH& brush) {
  if (brush.lbStyle != BS_SOLID && brush.lbStyle != BS_NULL) return nullptr;
  return static_cast<HBRUSH>(RegisterGdiObject(std::make_shared<TBrushObject>(brush)));
}

HBITMAP CreateBitmap32(int width, int height, void** bits) {
  // Cleared before the checks, so a refused size leaves the caller with null and not an old
  // pointer.
  if (bits != nullptr) *bits = nullptr;
  // Widened before multiplying: 65536 x 65536 does not fit in an int and could slip past the
  // limit. A zero width or height is accepted.
  if (width < 0 || height < 0 || std::int64_t{width} * height > TSurface::kMaxPixels) return nullptr;
  auto surface = std::make_shared<TSurface>(width, height);
  // Read before the surface is moved into the bitmap object. The pointer does not keep the pixels
  // alive; holding the TSurfacePtr does.
  if (bits != nullptr) *bits = surface->Bits();
  return static_cast<HBITMAP>(RegisterGdiObject(std::make_shared<TBitmapObject>(std::move(surface))));
}

HBITMAP CreateScaledBitmap32(int width, int height, int scale) {
  // The scale counts twice, once per direction: 100 x 50 at scale 2 is checked as 20000 pixels.
  if (width < 0 || height < 0 || scale < 1 || scale > TSurface::kMaxScale ||
      std::int64_t{width} * height * scale * scale > TSurface::kMaxPixels) {
    return nullptr;
  }
  auto surface = std::make_shared<TSurface>(width, height, scale);
  return static_cast<HBITMAP>(RegisterGdiObject(std::make_shared<TBitmapObject>(std::move(surface))));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  return CreateScaledBitmap32(width, height, GetDCScale(dc));
}

TSurfacePtr GetBitmapSurface(HBITMAP bitmap) {
  const auto object = LookupGdi<TBitmapObject>(bitmap, TGdiKind::Bitmap);
  return object ? object->Surface() : nullptr;
}

bool GetObject(HBITMAP bitmap, BITMAP& out) {
  const TSurfacePtr surface = GetBitmapSurface(bitmap);
  if (!surface) return false;
  // Resets the fields not set below to their defaults, such as 1 plane and 32 bits per pixel. On
  // failure the caller's structure is left as it was.
  out = BITMAP{};
  out.bmWidth = surface->Width();
  out.bmHeight = surface->Height();
  out.bmWidthBytes = surface->Stride();
  out.bmBits = surface->Bits();
  return true;
}

bool GetObject(HFONT font, LOGFONT& out) {
  const auto object = LookupGdi<TFontObject>(font, TGdiKind::Font);
  if (!object) return false;
  out = object->LogFont();
  return true;
}

bool GetObject(HPEN pen, LOGPEN& out) {
  const auto object = LookupGdi<TPenObject>(pen, TGdiKind::Pen);
  if (!object) return false;
  out = object->Pen();
  return true;
}

bool GetObject(HBRUSH brush, LOGBRUSH& out) {
  const auto object = LookupGdi<TBrushObject>(brush, TGdiKind::Brush);
  if (!object) return false;
  out = object->Brush();
  return true;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  // Like the system, a rectangle given with its corners swapped is taken the right way round.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  return CreateRegionFrom(TRegion(TRect{left, top, right, bottom}));
}

HRGN CreateRectRgnIndirect(const TRect& rect) {
  return CreateRectRgn(rect.Left, rect.Top, rect.Right, rect.Bottom);
}

HRGN CreateRegionFrom(const TRegion& region) {
  return static_cast<HRGN>(RegisterGdiObject(std::make_shared<TRegionObject>(region)));
}

bool SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  const auto object = LookupGdi<TRegionObject>(region, TGdiKind::Region);
  if (!object) return false;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // The area is replaced inside the existing object, so the handle stays valid and other holders
  // of the object see the new area.
  object->Region() = TRegion(TRect{left, top, right, bottom});
  return true;
}

int CombineRgn(HRGN dest, HRGN source1, HRGN source2, int mode) {
  const auto target = LookupGdi<TRegionObject>(dest, TGdiKind::Region);
  const auto first = LookupGdi<TRegionObject>(source1, TGdiKind::Region);
  if (!target || !first) return RGN_ERROR;
  // Works on a copy, so dest may be the same handle as either source, and a bad source2 or mode
  // leaves dest unchanged.
  TRegion result = first->Region();
  if (mode != RGN_COPY) {
    const auto second = LookupGdi<TRegionObject>(source2, TGdiKind::Region);
    if (!second) return RGN_ERROR;
    switch (mode) {
      case RGN_AND: result.Intersect(second->Region()); break;
      case RGN_OR: result.Union(second->Region()); break;
      case RGN_XOR: result.Xor(second->Region()); break;
      case RGN_DIFF: result.Subtract(second->Region()); break;
      default: return RGN_ERROR;
    }
  }
  target->Region() = std::move(result);
  return RegionKind(target->Region());
}

int OffsetRgn(HRGN region, int dx, int dy) {
  const auto object = LookupGdi<TRegionObject>(region, TGdiKind::Region);
  if (!object) return RGN_ERROR;
  object->Region().Offset(dx, dy);
  return RegionKind(object->Region());
}

int GetRgnBox(HRGN region, TRect* box) {
  const auto object = LookupGdi<TRegionObject>(region, TGdiKind::Region);
  if (!object) return RGN_ERROR;
  // The box is optional; without it the call just answers the region's kind.
  if (box != nullptr) *box = object->Region().Bounds();
  return RegionKind(object->Region());
}

bool PtInRegion(HRGN region, int x, int y) {
  const auto object = LookupGdi<TRegionObject>(region, TGdiKind::Region);
  return object && object->Region().Contains({x, y});
}

bool EqualRgn(HRGN a, HRGN b) {
  const auto first = LookupGdi<TRegionObject>(a, TGdiKind::Region);
  const auto second = LookupGdi<TRegionObject>(b, TGdiKind::Region);
  // An unknown handle equals nothing, not even itself.
  return first && second && first->Region() == second->Region();
}

TRegion GetRegionData(HRGN region) {
  const auto object = LookupGdi<TRegionObject>(region, TGdiKind::Region);
  // An unknown handle and an empty region look the same here; GetRgnBox tells them apart, with
  // RGN_ERROR against NULLREGION.
  return object ? object->Region() : TRegion();
}
