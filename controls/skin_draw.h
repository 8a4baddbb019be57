#pragma once
// Drawing a skin picture into a rectangle by the rules of its design rect: nine slices (four
// corners at their own size, edges and centre stretched or tiled), or the whole picture
// stretched when the design rect is empty.
#include "controls/design_rect.h"
#include "platform/gfx/blit.h"
#include "platform/vcl/bitmap.h"

class TPngImage;

// Nothing when canvas or graphic is null; else DrawSkinGraphicEx.
void DrawSkinGraphic(TCanvas* canvas, const TRect& rect, TDesignRect* design_rect, TGraphic* graphic);
// Canvas and design rect must be given. Bitmaps and PNG pictures are drawn straight; other
// graphics through a temporary bitmap.
void DrawSkinGraphicEx(TCanvas* canvas, TGraphic* graphic, const TRect& rect, TDesignRect* design_rect);

// The picture one blit draws from: a PNG picture, or a bitmap's context.
struct TSkinSource {
  TPngImage* png = nullptr;
  HDC dc = nullptr;
  COLORREF transparent_color = 0;
};
// One blit: (target, destination rectangle, source, source rectangle, blend).
using TSkinBlit = bool (*)(HDC dest, int x, int y, int w, int h, const TSkinSource& source, int sx, int sy, int sw,
                           int sh, const BLENDFUNCTION& blend);
bool PngBlit(HDC dest, int x, int y, int w, int h, const TSkinSource& source, int sx, int sy, int sw, int sh,
             const BLENDFUNCTION& blend);
bool AlphaBitmapBlit(HDC dest, int x, int y, int w, int h, const TSkinSource& source, int sx, int sy, int sw, int sh,
                     const BLENDFUNCTION& blend);
bool TransparentBitmapBlit(HDC dest, int x, int y, int w, int h, const TSkinSource& source, int sx, int sy, int sw,
                           int sh, const BLENDFUNCTION& blend);
bool CopyBitmapBlit(HDC dest, int x, int y, int w, int h, const TSkinSource& source, int sx, int sy, int sw, int sh,
                    const BLENDFUNCTION& blend);

// The nine-slice engine (a TBitmap or a TPngImage; anything else is ignored).
void DrawNineSlice(BLENDFUNCTION& blend, HDC dc, TGraphic* graphic, const TRect& dest, int left, int top, int right,
                   int bottom, TSuperStretchMode mode);
// Lays unscaled copies of the source piece over the destination area from its top-left corner;
// the last column and row take the top-left part of the piece.
void DrawTiledPiece(TSkinBlit blit, HDC dc, int dest_x, int dest_y, int dest_w, int dest_h, const TSkinSource& source,
                    int src_x, int src_y, int src_w, int src_h, const BLENDFUNCTION& blend);
