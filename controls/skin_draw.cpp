/*
 * Draws a picture into a rectangle so that its corners keep their size while the rest fills the
 * room. DrawSkinGraphic and DrawSkinGraphicEx deal with missing arguments, plain stretching and
 * graphics that are neither bitmap nor PNG. DrawNineSlice then picks one blit for the kind of
 * picture and feeds it up to nine pairs of source and destination rectangles. The four blits share
 * one signature, so neither the slicing nor DrawTiledPiece has to know the kind.
 */
#include "controls/skin_draw.h"

#include <cstdlib>

#include "controls/png_image.h"

// Takes no part of the blend: a fixed 255 is passed to DrawRegion in its place.
bool PngBlit(HDC dest, int x, int y, int w, int h, const TSkinSource& source, int sx, int sy, int sw, int sh,
             const BLENDFUNCTION&) {
  source.png->DrawRegion(dest, x, y, w, h, sx, sy, sw, sh, 255);
  return true;
}

bool AlphaBitmapBlit(HDC dest, int x, int y, int w, int h, const TSkinSource& source, int sx, int sy, int sw, int sh,
                     const BLENDFUNCTION& blend) {
  return AlphaBlend(dest, x, y, w, h, source.dc, sx, sy, sw, sh, blend);
}

// Leaves out the pixels that have the source's transparent colour, so the target shows through
// there.
bool TransparentBitmapBlit(HDC dest, int x, int y, int w, int h, const TSkinSource& source, int sx, int sy, int sw,
                           int sh, const BLENDFUNCTION&) {
  return TransparentBlt(dest, x, y, w, h, source.dc, sx, sy, sw, sh, source.transparent_color);
}

bool CopyBitmapBlit(HDC dest, int x, int y, int w, int h, const TSkinSource& source, int sx, int sy, int sw, int sh,
                    const BLENDFUNCTION&) {
  return StretchBlt(dest, x, y, w, h, source.dc, sx, sy, sw, sh, SRCCOPY);
}

void DrawTiledPiece(TSkinBlit blit, HDC dc, int dest_x, int dest_y, int dest_w, int dest_h, const TSkinSource& source,
                    int src_x, int src_y, int src_w, int src_h, const BLENDFUNCTION& blend) {
  // The piece's size is the step of both loops; a step of zero would never reach the far edge.
  if (src_w <= 0 || src_h <= 0) return;
  const int right = dest_x + dest_w;
  const int bottom = dest_y + dest_h;
  for (int col = dest_x; col < right; col += src_w) {
    // A 10 wide piece over a 25 wide area gives columns at 0, 10 and 20 with widths 10, 10 and 5.
    // The source is cut to the same width, so the last column is clipped, not squeezed.
    const int w = col < right - src_w ? src_w : right - col;
    for (int row = dest_y; row < bottom; row += src_h) {
      const int h = row < bottom - src_h ? src_h : bottom - row;
      blit(dc, col, row, w, h, source, src_x, src_y, w, h, blend);
    }
  }
}

void DrawNineSlice(BLENDFUNCTION& blend, HDC dc, TGraphic* graphic, const TRect& dest, int left, int top, int right,
                   int bottom, TSuperStretchMode mode) {
  TSkinSource source;
  TSkinBlit blit = nullptr;
  if (auto* png = dynamic_cast<TPngImage*>(graphic)) {
    source.png = png;
    blit = PngBlit;
  } else if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) {
    source.dc = bitmap->Canvas()->Handle();
    if (bitmap->PixelFormat() == pf32bit) {
      // Changes the caller's bitmap, which keeps the new alpha format after the drawing.
      if (bitmap->AlphaFormat() == afIgnored) bitmap->SetAlphaFormat(afDefined);
      blit = AlphaBitmapBlit;
    } else if (bitmap->Transparent()) {
      // TransparentBlt compares plain RGB values, so a system colour has to be resolved first.
      source.transparent_color = static_cast<COLORREF>(ColorToRGB(bitmap->TransparentColor()));
      blit = TransparentBitmapBlit;
    } else {
      blit = CopyBitmapBlit;
    }
  } else {
    return;
  }
  const int W = graphic->Width();
  const int H = graphic->Height();
  const int X0 = dest.Left;
  const int Y0 = dest.Top;
  const int DW = dest.Width();
  const int DH = dest.Height();
  if (mode == sdmDefault) mode = kDefaultStretchMode;
  // A picture drawn at (about) its own size in one direction is cut only in the other one.
  if (std::abs(DH - H) <= 1) top = bottom = 0;
  // A 100 wide picture drawn 101 wide thus loses its left and right margins: the side pieces
  // become empty and the middle column covers the whole width.
  if (std::abs(DW - W) <= 1) left = right = 0;
  const int L = left, T = top, R = right, B = bottom;

  struct TPiece {
    int x, y, w, h, sx, sy, sw, sh;
    bool middle;
  };
  // Corners have equal source and destination sizes; the edges and the centre are marked as
  // middle. With W = 30, DW = 100 and margins of 10, the top edge takes source columns 10 to 19
  // and fills 80 columns from X0 + 10. The centre must stay last, since sdmFrame ends the loop
  // just before it.
  const TPiece pieces[] = {
      {X0, Y0, L, T, 0, 0, L, T, false},
      {X0 + L, Y0, DW - L - R, T, L, 0, W - L - R, T, true},
      {X0 + DW - R, Y0, R, T, W - R, 0, R, T, false},
      {X0, Y0 + T, L, DH - T - B, 0, T, L, H - T - B, true},
      {X0 + DW - R, Y0 + T, R, DH - T - B, W - R, T, R, H - T - B, true},
      {X0, Y0 + DH - B, L, B, 0, H - B, L, B, false},
      {X0 + L, Y0 + DH - B, DW - L - R, B, L, H - B, W - L - R, B, true},
      {X0 + DW - R, Y0 + DH - B, R, B, W - R, H - B, R, B, false},
      {X0 + L, Y0 + T, DW - L - R, DH - T - B, L, T, W - L - R, H - T - B, true},
  };
  for (int i = 0; i < 9; ++i) {
    if (i == 8 && mode == sdmFrame) break;
    const TPiece& p = pieces[i];
    // Margins of zero make empty pieces, which need no blit.
    if (p.w == 0 || p.h == 0 || p.sw == 0 || p.sh == 0) continue;
    // Pieces of 3 pixels or less in either direction are stretched even in sdmFill; tiling a 1
    // pixel wide piece over 200 pixels would take 200 blits.
    if (p.middle && mode == sdmFill && p.sw > 3 && p.sh > 3) {
      DrawTiledPiece(blit, dc, p.x, p.y, p.w, p.h, source, p.sx, p.sy, p.sw, p.sh, blend);
    } else {
      blit(dc, p.x, p.y, p.w, p.h, source, p.sx, p.sy, p.sw, p.sh, blend);
    }
  }
}

void DrawSkinGraphicEx(TCanvas* canvas, TGraphic* graphic, const TRect& rect, TDesignRect* design_rect) {
  if (graphic == nullptr || graphic->Width() == 0 || graphic->Height() == 0) return;
  // With sdmFill an empty design rect goes on to DrawNineSlice, because StretchDraw could only
  // stretch the picture, not tile it.
  if (design_rect->Empty() && design_rect->StretchMode() != sdmFill) {
    canvas->StretchDraw(rect, graphic);
    return;
  }
  const HDC dc = canvas->Handle();
  // Full constant alpha together with the alpha of each pixel; of the four blits only
  // AlphaBitmapBlit uses it.
  BLENDFUNCTION blend;
  blend.BlendOp = AC_SRC_OVER;
  blend.BlendFlags = 0;
  blend.SourceConstantAlpha = 255;
  blend.AlphaFormat = AC_SRC_ALPHA;
  const int l = design_rect->Left(), t = design_rect->Top(), r = design_rect->Right(), b = design_rect->Bottom();
  if (dynamic_cast<TBitmap*>(graphic) != nullptr || dynamic_cast<TPngImage*>(graphic) != nullptr) {
    DrawNineSlice(blend, dc, graphic, rect, l, t, r, b, design_rect->StretchMode());
    return;
  }
  // DrawNineSlice ignores other kinds of graphic, so they are handed over as a bitmap copy that
  // lives for this call.
  TBitmap temporary;
  temporary.Assign(graphic);
  DrawNineSlice(blend, dc, &temporary, rect, l, t, r, b, design_rect->StretchMode());
}

void DrawSkinGraphic(TCanvas* canvas, const TRect& rect, TDesignRect* design_rect, TGraphic* graphic) {
  if (canvas == nullptr || graphic == nullptr) return;
  // Stands in for a missing design rect, since DrawSkinGraphicEx uses its pointer without a test.
  TDesignRect empty;
  DrawSkinGraphicEx(canvas, graphic, rect, design_rect != nullptr ? design_rect : &empty);
}
