#pragma once
// Drawing objects by handle, as the system hands them around: bitmaps, fonts, pens, brushes and
// regions, created by the Create* calls, selected into device contexts and freed by
// DeleteObject. Handles are numbers in a table, never pointers: a stale or foreign handle is
// refused (the call fails) instead of touching freed memory. An object stays alive while a
// device context still has it selected, even after DeleteObject. All calls may be made from
// any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/gfx/gdi_types.h"
#include "platform/gfx/surface.h"

using HGDIOBJ = void*;
struct HDC__;
struct HBITMAP__;
struct HFONT__;
struct HPEN__;
struct HBRUSH__;
struct HRGN__;
using HDC = HDC__*;
using HBITMAP = HBITMAP__*;
using HFONT = HFONT__*;
using HPEN = HPEN__*;
using HBRUSH = HBRUSH__*;
using HRGN = HRGN__*;

// Object types (GetObjectType).
constexpr UINT OBJ_PEN = 1;
constexpr UINT OBJ_BRUSH = 2;
constexpr UINT OBJ_DC = 3;
constexpr UINT OBJ_FONT = 6;
constexpr UINT OBJ_BITMAP = 7;
constexpr UINT OBJ_REGION = 8;
constexpr UINT OBJ_MEMDC = 10;

// Fonts. lfHeight < 0: character height (em size) in pixels; > 0: cell height (ascent plus
// descent) in pixels; 0: the default size. Faces are found by fontconfig, so a face the system
// does not have ("Tahoma") falls back to a similar one.
constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE NONANTIALIASED_QUALITY = 3;  // glyphs drawn without anti-aliasing
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE CLEARTYPE_QUALITY = 5;  // drawn like ANTIALIASED_QUALITY (grey anti-aliasing)

struct LOGFONT {
  int lfHeight = 0;
  int lfWidth = 0;  // ignored: glyphs keep their proportions
  int lfEscapement = 0;
  int lfOrientation = 0;
  int lfWeight = FW_NORMAL;
  bool lfItalic = false;
  bool lfUnderline = false;
  bool lfStrikeOut = false;
  BYTE lfCharSet = DEFAULT_CHARSET;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = DEFAULT_QUALITY;
  BYTE lfPitchAndFamily = 0;
  std::string lfFaceName;  // UTF-8
  friend bool operator==(const LOGFONT&, const LOGFONT&) = default;
};

// Pens.
constexpr UINT PS_SOLID = 0;
constexpr UINT PS_DASH = 1;
constexpr UINT PS_DOT = 2;
constexpr UINT PS_DASHDOT = 3;
constexpr UINT PS_DASHDOTDOT = 4;
constexpr UINT PS_NULL = 5;
constexpr UINT PS_INSIDEFRAME = 6;

struct LOGPEN {
  UINT lopnStyle = PS_SOLID;
  TPoint lopnWidth{1, 0};  // X is the width
  COLORREF lopnColor = 0;
};

// Brushes: solid or hollow.
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;

struct LOGBRUSH {
  UINT lbStyle = BS_SOLID;
  COLORREF lbColor = 0;
  UINT_PTR lbHatch = 0;
};

struct BITMAP {
  int bmType = 0;
  int bmWidth = 0;
  int bmHeight = 0;
  int bmWidthBytes = 0;
  WORD bmPlanes = 1;
  WORD bmBitsPixel = 32;
  void* bmBits = nullptr;  // top-down rows of 32-bit pixels (see surface.h)
};

// Stock objects (GetStockObject). They live for the whole process; DeleteObject ignores them.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

HGDIOBJ GetStockObject(int which);
// Frees the object (its handle becomes invalid at once). False for an unknown handle.
bool DeleteObject(HGDIOBJ object);
// OBJ_* of the handle, 0 for an unknown one.
UINT GetObjectType(HGDIOBJ object);

HFONT CreateFontIndirect(const LOGFONT& font);
HPEN CreatePen(UINT style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN& pen);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH& brush);

// A 32-bit top-down bitmap, all pixels zero (transparent black); bits (when given) receives
// its first pixel. Null for negative sizes or sizes above TSurface::kMaxPixels.
HBITMAP CreateBitmap32(int width, int height, void** bits = nullptr);
// A 32-bit bitmap of width x height logical pixels, each `scale` x `scale` pixels (1 to
// TSurface::kMaxScale), all zero: what drawing at a screen's resolution goes into. Null for bad
// sizes or scales.
HBITMAP CreateScaledBitmap32(int width, int height, int scale);
// A bitmap of the context's scale (GetDCScale): an off-screen buffer for a window of a scaled
// screen holds all of its pixels. Device contexts here are all 32-bit.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// The pixel block of a bitmap, shared with the bitmap (null for an unknown handle).
TSurfacePtr GetBitmapSurface(HBITMAP bitmap);

bool GetObject(HBITMAP bitmap, BITMAP& out);
bool GetObject(HFONT font, LOGFONT& out);
bool GetObject(HPEN pen, LOGPEN& out);
bool GetObject(HBRUSH brush, LOGBRUSH& out);

// Regions. Results of CombineRgn and the like: the kind of the resulting region.
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

class TRegion;
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const TRect& rect);
HRGN CreateRegionFrom(const TRegion& region);
bool SetRectRgn(HRGN region, int left, int top, int right, int bottom);
// dest := source1 (mode) source2; RGN_COPY ignores source2.
int CombineRgn(HRGN dest, HRGN source1, HRGN source2, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, TRect* box);
bool PtInRegion(HRGN region, int x, int y);
bool EqualRgn(HRGN a, HRGN b);
// A copy of the region behind a handle (empty for an unknown one).
TRegion GetRegionData(HRGN region);

// Owns one handle and deletes it when it goes: TGdiHandle<HBITMAP> bitmap(CreateBitmap32(...)).
template <class Handle>
class TGdiHandle {
 public:
  TGdiHandle() = default;
  explicit TGdiHandle(Handle handle) : handle_(handle) {}
  TGdiHandle(const TGdiHandle&) = delete;
  TGdiHandle& operator=(const TGdiHandle&) = delete;
  TGdiHandle(TGdiHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  TGdiHandle& operator=(TGdiHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  ~TGdiHandle() { reset(); }

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  Handle release() { return std::exchange(handle_, nullptr); }
  void reset(Handle handle = nullptr) {
    if (handle_ != nullptr) DeleteObject(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = nullptr;
};
