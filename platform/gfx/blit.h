#pragma once
// Copying pixels between device contexts, with exact results (our own code, so tests can check
// every pixel). Coordinates are logical; the source context's clip region is not used, the
// target's is. Pixels are premultiplied BGRA words (surface.h).
#include "platform/gfx/dc.h"

// Raster operations. The copies move all four bytes; the bitwise ones combine the colour bytes
// and leave the pixel opaque; the fills (PATCOPY, BLACKNESS, WHITENESS) write opaque pixels;
// DSTINVERT inverts the colour bytes and keeps alpha.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;  // source OR target
constexpr DWORD SRCAND = 0x008800C6;    // source AND target
constexpr DWORD SRCINVERT = 0x00660046; // source XOR target
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Copies a w x h block. Pixels of the block whose source lies outside the source bitmap are
// left as they are. Negative sizes fail; zero sizes do nothing and succeed.
bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y,
            DWORD rop);

// Scales the source rectangle into the target one. Where the signs of the two widths (or
// heights) differ, the picture is mirrored along that axis; each rectangle spans from its
// corner to corner + size, whichever way round. Pixels are picked nearest-neighbour (source
// column for target column i of w: (2i + 1) * |sw| / (2 |w|)), or averaged in HALFTONE mode.
bool StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x,
                int source_y, int source_width, int source_height, DWORD rop);

// Fills a rectangle by a raster operation that needs no source (PATCOPY uses the selected
// brush). A negative size spans the other way from the corner.
bool PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;

struct BLENDFUNCTION {
  BYTE BlendOp = AC_SRC_OVER;
  BYTE BlendFlags = 0;
  BYTE SourceConstantAlpha = 255;
  BYTE AlphaFormat = 0;
};

// Blends the source rectangle (scaled nearest-neighbour) over the target. With AC_SRC_ALPHA the
// source is taken as premultiplied; for each of the four bytes, with m(a, b) = (a * b + 127) / 255
// and sa = m(source alpha, constant alpha):
//   target = m(source byte, constant alpha) + m(target byte, 255 - sa).
// Without AC_SRC_ALPHA the source is taken as opaque (its alpha as 255). Fails, drawing nothing,
// for negative sizes, a source rectangle that is not inside the source bitmap, or another BlendOp.
bool AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int source_x,
                int source_y, int source_width, int source_height, BLENDFUNCTION blend);

// Copies the source rectangle (scaled nearest-neighbour) except the pixels whose colour bytes
// equal `transparent` (alpha is not compared). Fails like AlphaBlend.
bool TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x,
                    int source_y, int source_width, int source_height, UINT transparent);

// The colour bytes of one pixel; CLR_INVALID outside what can be drawn.
COLORREF GetPixel(HDC dc, int x, int y);
// Sets one opaque pixel; answers the colour, or CLR_INVALID when it is outside.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
