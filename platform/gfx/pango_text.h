#pragma once
// Pango for the fonts of the drawing layer: one pango context per thread over the program's own
// font set-up (font_config.h; 96 pixels per inch, whole-pixel glyph advances), and the pango
// description of a font, for code that draws anti-aliased text with cairo (cairo_dc.h) in the
// same faces that DrawText uses.
#include <memory>

#include "platform/gfx/gdi_objects.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;

// Screen resolution the system's font sizes refer to.
constexpr int kScreenPixelsPerInch = 96;

// The calling thread's context; anti-aliased (grey) or not. Owned by the thread.
PangoContext* ThreadPangoContext(bool antialias);

struct TPangoFontDescriptionFree {
  void operator()(PangoFontDescription* description) const;
};
using TPangoFontDescriptionPtr = std::unique_ptr<PangoFontDescription, TPangoFontDescriptionFree>;

// The cell of a font as the system works it out from the face's own vertical metrics (the
// clipping ascent and descent of its OS/2 table, else its ascender and descender): for a
// negative lfHeight the em is -lfHeight pixels and ascent and descent are each rounded to whole
// pixels; for a positive one the cell (ascent + descent) is lfHeight pixels and the em follows.
// lfHeight 0 stands for -11.
struct TFontCell {
  int ascent = 0;
  int descent = 0;
  double em = 0;  // pixels
};
TFontCell FontCellOf(const LOGFONT& font);

// The pango description (family, weight, style, absolute pixel size) of a font.
TPangoFontDescriptionPtr PangoFontFor(const LOGFONT& font);
// The em size in whole pixels that a font description asks for (see LOGFONT.lfHeight).
int FontEmPixels(const LOGFONT& font);
