#pragma once
// Device contexts: where drawing goes. A memory context draws into the bitmap selected into it;
// the window system hands out contexts over a window's part of its top-level back buffer
// (GetDC, BeginPaint in platform/win); an information context (CreateCompatibleDC(nullptr) with
// nothing selected, or CreateInfoDC) only measures.
//
// Coordinates: logical points map to device points as device = logical - window origin +
// viewport origin (the only mapping mode is MM_TEXT: one unit is one pixel, y grows downwards).
// Device (0, 0) is the top-left corner of the bitmap, or of the window's client area (or of the
// whole window for GetWindowDC). Clip regions are kept in device coordinates; a window context
// never draws outside the window's visible part, whatever clip is selected.
//
// A context is used by one thread at a time; different contexts may be used on different threads.
#include <utility>

#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/region.h"
#include "platform/gfx/surface.h"

// A memory context compatible with any other (all are 32-bit); a 1 x 1 bitmap is selected. It
// keeps the scale of `dc` for the bitmaps made compatible with it.
HDC CreateCompatibleDC(HDC dc);
// A context that draws nowhere and measures text (like the screen's context for measuring), for
// a screen of that scale.
HDC CreateInfoDC(int scale = 1);
// A context over a surface: device (0, 0) is surface pixel `origin`, and drawing stays inside
// `visible` (device coordinates). For the window system.
HDC CreateSurfaceDC(TSurfacePtr surface, TPoint origin, const TRegion& visible);
bool DeleteDC(HDC dc);
// The surface the context draws into now (the selected bitmap's), null for none.
TSurfacePtr GetDCSurface(HDC dc);
// How many pixels across (and down) one logical pixel of the context is: its surface's scale,
// or for a context without one the scale it was made for. 1 for an unknown context.
int GetDCScale(HDC dc);

// Selects a bitmap (memory contexts only), font, pen or brush and answers the one it replaces
// (null on failure). A region is selected as the clip region (see SelectClipRgn) and the answer
// is then the region kind, cast to a handle.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);  // OBJ_BITMAP, OBJ_FONT, OBJ_PEN, OBJ_BRUSH

// Saves the whole state (origins, clip, objects, colours, modes); answers the new depth (from 1)
// or 0 on failure. RestoreDC(dc, n) returns to depth n; a negative n counts back from the top
// (-1: the last save).
int SaveDC(HDC dc);
bool RestoreDC(HDC dc, int saved);

bool SetViewportOrgEx(HDC dc, int x, int y, TPoint* old);
bool GetViewportOrgEx(HDC dc, TPoint* origin);
bool OffsetViewportOrgEx(HDC dc, int dx, int dy, TPoint* old);
bool SetWindowOrgEx(HDC dc, int x, int y, TPoint* old);
bool GetWindowOrgEx(HDC dc, TPoint* origin);
bool OffsetWindowOrgEx(HDC dc, int dx, int dy, TPoint* old);
bool LPtoDP(HDC dc, TPoint* points, int count);
bool DPtoLP(HDC dc, TPoint* points, int count);

// Clipping. Rectangles are logical; regions are device coordinates. The results are region
// kinds (NULLREGION, SIMPLEREGION, COMPLEXREGION, RGN_ERROR).
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int SelectClipRgn(HDC dc, HRGN region);  // a copy; null removes the clip region
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);  // RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY
// The smallest rectangle around what can be drawn, in logical coordinates.
int GetClipBox(HDC dc, TRect* box);
// 1 and a copy of the clip region (device coordinates) when one is selected, 0 when none, -1 on error.
int GetClipRgn(HDC dc, HRGN region);
bool PtVisible(HDC dc, int x, int y);
bool RectVisible(HDC dc, const TRect& rect);

// Colours and modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
COLORREF SetTextColor(HDC dc, COLORREF color);  // CLR_INVALID on failure
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);  // answers the previous mode, 0 on failure
int GetBkMode(HDC dc);

constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT TA_UPDATECP = 1;
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);

constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
// HALFTONE averages the source pixels that fall on each target pixel; the other modes pick
// the nearest one.
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);

bool MoveToEx(HDC dc, int x, int y, TPoint* old);
bool GetCurrentPositionEx(HDC dc, TPoint* position);

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
int GetDeviceCaps(HDC dc, int index);

// Owns one memory or information context and deletes it when it goes.
class TDCHandle {
 public:
  TDCHandle() = default;
  explicit TDCHandle(HDC dc) : dc_(dc) {}
  TDCHandle(const TDCHandle&) = delete;
  TDCHandle& operator=(const TDCHandle&) = delete;
  TDCHandle(TDCHandle&& other) noexcept : dc_(std::exchange(other.dc_, nullptr)) {}
  TDCHandle& operator=(TDCHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.dc_, nullptr));
    return *this;
  }
  ~TDCHandle() { reset(); }
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }
  void reset(HDC dc = nullptr) {
    if (dc_ != nullptr) DeleteDC(dc_);
    dc_ = dc;
  }

 private:
  HDC dc_ = nullptr;
};
