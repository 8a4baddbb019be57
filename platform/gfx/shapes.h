#pragma once
// Fills, frames, lines and shapes with the selected pen and brush, drawn without anti-aliasing
// like the system's: rectangles and one-pixel lines are exact (our own code); round rectangles,
// ellipses, polygons and wide lines go through cairo with anti-aliasing off. Pen styles other
// than PS_NULL draw solid. Everything writes opaque pixels.
#include "platform/gfx/dc.h"

// Fills r (right and bottom edge outside). The brush may be a system colour index plus one.
int FillRect(HDC dc, const TRect& r, HBRUSH brush);
// One-pixel border just inside r.
int FrameRect(HDC dc, const TRect& r, HBRUSH brush);
bool FillRgn(HDC dc, HRGN region, HBRUSH brush);  // region in logical coordinates
// Inverts the colour bytes.
bool InvertRect(HDC dc, const TRect& r);
// A one-pixel dotted frame just inside r, every other pixel inverted (twice undoes it).
bool DrawFocusRect(HDC dc, const TRect& r);

// The pen outlines the rectangle just inside (left, top, right, bottom), the brush fills what is
// inside the outline; with a null pen the brush fills (left, top, right - 1, bottom - 1).
bool Rectangle(HDC dc, int left, int top, int right, int bottom);
bool RoundRect(HDC dc, int left, int top, int right, int bottom, int corner_width, int corner_height);
bool Ellipse(HDC dc, int left, int top, int right, int bottom);
bool Polygon(HDC dc, const TPoint* points, int count);
bool Polyline(HDC dc, const TPoint* points, int count);
// A line from the current position to (x, y), the end point itself left out; the current
// position moves to (x, y).
bool LineTo(HDC dc, int x, int y);

// Gradient fills of rectangles (GradientFill with GRADIENT_RECT meshes). Along the gradient the
// pixel at step i of n takes start + (end - start) * i / (n - 1) of each 16-bit channel, the top
// byte of which is written; the pixels are opaque (the vertices' alpha is not used).
struct TRIVERTEX {
  int x = 0;
  int y = 0;
  std::uint16_t Red = 0;
  std::uint16_t Green = 0;
  std::uint16_t Blue = 0;
  std::uint16_t Alpha = 0;
};
struct GRADIENT_RECT {
  UINT UpperLeft = 0;
  UINT LowerRight = 0;
};
constexpr UINT GRADIENT_FILL_RECT_H = 0;  // left to right
constexpr UINT GRADIENT_FILL_RECT_V = 1;  // top to bottom
bool GradientFill(HDC dc, const TRIVERTEX* vertices, UINT vertex_count, const GRADIENT_RECT* meshes,
                  UINT mesh_count, UINT mode);
// Two colours over a rectangle (the common case of the above).
bool GradientFillRect(HDC dc, const TRect& r, COLORREF start, COLORREF end, bool vertical);

// Frame controls: only the scroll-bar arrow buttons (DFC_SCROLL) are drawn.
constexpr UINT DFC_SCROLL = 3;
constexpr UINT DFCS_SCROLLUP = 0x0000;
constexpr UINT DFCS_SCROLLDOWN = 0x0001;
constexpr UINT DFCS_SCROLLLEFT = 0x0002;
constexpr UINT DFCS_SCROLLRIGHT = 0x0003;
constexpr UINT DFCS_INACTIVE = 0x0100;
constexpr UINT DFCS_PUSHED = 0x0200;
constexpr UINT DFCS_HOT = 0x1000;
constexpr UINT DFCS_FLAT = 0x4000;
bool DrawFrameControl(HDC dc, TRect* r, UINT type, UINT state);
