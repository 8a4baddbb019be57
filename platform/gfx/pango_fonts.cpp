// Pango's side of the fonts: the thread's font map and contexts over the program's own font
// set-up, font descriptions, and the cell metrics of a face.
#include <hb-ot.h>
#include <hb.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/base/utf.h"
#include "platform/gfx/font_config.h"
#include "platform/gfx/pango_text.h"

namespace {

constexpr int kDefaultEmPixels = 11;

struct TGObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};

template <class T>
using TGObjectPtr = std::unique_ptr<T, TGObjectUnref>;

struct TFontOptionsFree {
  void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};

TGObjectPtr<PangoContext> MakeContext(PangoFontMap* map, bool antialias) {
  TGObjectPtr<PangoContext> context(pango_font_map_create_context(map));
  pango_cairo_context_set_resolution(context.get(), kScreenPixelsPerInch);
  std::unique_ptr<cairo_font_options_t, TFontOptionsFree> options(cairo_font_options_create());
  cairo_font_options_set_antialias(options.get(), antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
  pango_cairo_context_set_font_options(context.get(), options.get());
  pango_context_set_round_glyph_positions(context.get(), TRUE);
  return context;
}

// The thread's font map (pango's maps belong to one thread each) and its two contexts.
struct TThreadPango {
  TGObjectPtr<PangoFontMap> map;
  TGObjectPtr<PangoContext> smooth;
  TGObjectPtr<PangoContext> sharp;

  TThreadPango() : map(pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT)) {
    // The FreeType map can be null when cairo was built without that backend; the default map then
    // stands in, and it gets the program's font configuration only if it is a fontconfig map.
    if (!map) map.reset(pango_cairo_font_map_new());
    if (PANGO_IS_FC_FONT_MAP(map.get())) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map.get()), ProgramFontConfig());
    smooth = MakeContext(map.get(), true);
    sharp = MakeContext(map.get(), false);
  }
};

// The vertical metrics of a face in its own units.
struct TFaceUnits {
  // These values remain when no font loads or its tables give no usable metrics; the 800 to 200
  // split then makes a cell as high as the em.
  double upem = 1000;
  double ascent = 800;
  double descent = 200;
};

// Loads the face once per lower-cased family, weight and slant, reads its metrics through HarfBuzz
// and caches them for all threads. Fallback units are cached as well, so a failed lookup is not
// repeated.
TFaceUnits FaceUnitsOf(const std::string& family, int weight, bool italic) {
  static std::mutex lock;
  static std::map<std::tuple<std::string, int, bool>, TFaceUnits> cache;
  const auto key = std::make_tuple(AsciiLower(family), weight, italic);
  {
    // The lock is dropped before the font is loaded, so two threads may measure the same face at
    // once; emplace below keeps whichever entry came first and both return it.
    std::lock_guard guard(lock);
    const auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  TFaceUnits units;
  TPangoFontDescriptionPtr description(pango_font_description_new());
  pango_font_description_set_family(description.get(), family.empty() ? "Sans" : family.c_str());
  pango_font_description_set_weight(description.get(), static_cast<PangoWeight>(weight));
  pango_font_description_set_style(description.get(), italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(description.get(), 64.0 * PANGO_SCALE);
  TGObjectPtr<PangoFont> font(pango_context_load_font(ThreadPangoContext(true), description.get()));
  if (font) {
    hb_face_t* face = hb_font_get_face(pango_font_get_hb_font(font.get()));
    // Created from the face alone, so it does not carry the 64-pixel scale of pango's font. Only
    // this object is destroyed below, because the face is merely borrowed.
    hb_font_t* raw = hb_font_create(face);  // scale: font units
    hb_position_t ascent = 0, descent = 0;
    bool found = hb_ot_metrics_get_position(raw, HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_ASCENT, &ascent) &&
                 hb_ot_metrics_get_position(raw, HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_DESCENT, &descent) &&
                 ascent + descent > 0;
    if (!found) {
      found = hb_ot_metrics_get_position(raw, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &ascent) &&
              hb_ot_metrics_get_position(raw, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &descent);
      // The clipping descent is positive downwards, but this descender is negative below the
      // baseline, so its sign is turned: 900 and -300 become 900 and 300.
      descent = -descent;
      found = found && ascent + descent > 0;
    }
    const unsigned upem = hb_face_get_upem(face);
    if (found && upem > 0) units = TFaceUnits{double(upem), double(std::abs(ascent)), double(std::abs(descent))};
    hb_font_destroy(raw);
  }
  std::lock_guard guard(lock);
  return cache.emplace(key, units).first->second;
}

// 0 means normal; other weights are held to 100..1000, so 50 becomes 100.
int Weight(const LOGFONT& font) { return font.lfWeight == 0 ? FW_NORMAL : std::clamp(font.lfWeight, 100, 1000); }

}  // namespace

void TPangoFontDescriptionFree::operator()(PangoFontDescription* description) const {
  pango_font_description_free(description);
}

PangoContext* ThreadPangoContext(bool antialias) {
  // Built on the thread's first call and destroyed when the thread ends, so the returned pointer
  // must not outlive the thread.
  thread_local TThreadPango pango;
  return antialias ? pango.smooth.get() : pango.sharp.get();
}

// With 1000 units per em, ascent 900 and descent 300, lfHeight 24 gives scale 24 / 1200 = 0.02,
// hence ascent 18, descent 6 and em 20; lfHeight -20 has the same scale and reaches the same cell
// from the em.
TFontCell FontCellOf(const LOGFONT& font) {
  const TFaceUnits units = FaceUnitsOf(font.lfFaceName, Weight(font), font.lfItalic);
  TFontCell cell;
  if (font.lfHeight > 0) {
    const double scale = font.lfHeight / (units.ascent + units.descent);
    cell.ascent = static_cast<int>(std::lround(units.ascent * scale));
    // The remainder, not a second rounding, so that ascent and descent add up to exactly lfHeight.
    cell.descent = font.lfHeight - cell.ascent;
    cell.em = units.upem * scale;
  } else {
    cell.em = font.lfHeight < 0 ? -double(font.lfHeight) : kDefaultEmPixels;
    const double scale = cell.em / units.upem;
    cell.ascent = static_cast<int>(std::lround(units.ascent * scale));
    cell.descent = static_cast<int>(std::lround(units.descent * scale));
  }
  return cell;
}

int FontEmPixels(const LOGFONT& font) {
  if (font.lfHeight < 0) return -font.lfHeight;
  if (font.lfHeight == 0) return kDefaultEmPixels;
  return std::max(1, static_cast<int>(std::lround(FontCellOf(font).em)));
}

TPangoFontDescriptionPtr PangoFontFor(const LOGFONT& font) {
  TPangoFontDescriptionPtr description(pango_font_description_new());
  pango_font_description_set_family(description.get(), font.lfFaceName.empty() ? "Sans" : font.lfFaceName.c_str());
  pango_font_description_set_weight(description.get(), static_cast<PangoWeight>(Weight(font)));
  pango_font_description_set_style(description.get(), font.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // Keeps the fractional em for a positive height, where FontEmPixels would round it and the text
  // could miss the requested cell; the minimum of 1 keeps tiny heights from giving a size near
  // zero.
  const double em = font.lfHeight > 0 ? std::max(1.0, FontCellOf(font).em) : FontEmPixels(font);
  pango_font_description_set_absolute_size(description.get(), em * PANGO_SCALE);
  return description;
}
