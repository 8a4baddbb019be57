#pragma once
// Pango for the fonts of the drawing layer: one pango context per thread (96 pixels per inch,
// whole-pixel glyph advances), and the pango description of a font, for code that draws
// anti-aliased text with cairo (cairo_dc.h) in the same faces that DrawText uses.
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

// The pango description (family, weight, style, absolute pixel size) of a font.
TPangoFontDescriptionPtr PangoFontFor(const LOGFONT& font);
// The em size in pixels that a font description asks for (see LOGFONT.lfHeight).
int FontEmPixels(const LOGFONT& font);
