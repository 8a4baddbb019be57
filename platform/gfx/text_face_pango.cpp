// The pango face: every real font. Faces come from fontconfig; characters the face lacks are
// taken from other faces by pango's fallback.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/gfx/pango_text.h"
#include "platform/gfx/text_face.h"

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

TGObjectPtr<PangoContext> MakeContext(bool antialias) {
  PangoFontMap* map = pango_cairo_font_map_get_default();  // the thread's own map
  TGObjectPtr<PangoContext> context(pango_font_map_create_context(map));
  pango_cairo_context_set_resolution(context.get(), kScreenPixelsPerInch);
  std::unique_ptr<cairo_font_options_t, TFontOptionsFree> options(cairo_font_options_create());
  cairo_font_options_set_antialias(options.get(),
                                   antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
  pango_cairo_context_set_font_options(context.get(), options.get());
  pango_context_set_round_glyph_positions(context.get(), TRUE);
  return context;
}

int PangoPixels(int units) { return static_cast<int>(std::lround(units / double(PANGO_SCALE))); }

// Ascent plus descent (whole pixels, as the face reports them hinted) at an em size.
int CellAt(const std::string& family, int weight, bool italic, int em) {
  LOGFONT probe;
  probe.lfHeight = -em;
  probe.lfWeight = weight;
  probe.lfItalic = italic;
  probe.lfFaceName = family;
  const TPangoFontDescriptionPtr description = PangoFontFor(probe);
  PangoFontMetrics* metrics = pango_context_get_metrics(ThreadPangoContext(true), description.get(), nullptr);
  const int cell = PangoPixels(pango_font_metrics_get_ascent(metrics)) + PangoPixels(pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
  return cell;
}

// The largest em size whose cell is not higher than `cell` (at least 1).
int EmForCell(const std::string& family, int weight, bool italic, int cell) {
  static std::mutex lock;
  static std::map<std::tuple<std::string, int, bool, int>, int> cache;
  const auto key = std::make_tuple(family, weight, italic, cell);
  {
    std::lock_guard guard(lock);
    const auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  const int reference = std::max(1, CellAt(family, weight, italic, 100));
  int em = std::max(1, cell * 100 / reference);
  while (em > 1 && CellAt(family, weight, italic, em) > cell) --em;
  while (em < 4 * cell && CellAt(family, weight, italic, em + 1) <= cell) ++em;
  std::lock_guard guard(lock);
  cache[key] = em;
  return em;
}

class TPangoFace : public TTextFace {
 public:
  explicit TPangoFace(const LOGFONT& font)
      : description_(PangoFontFor(font)), antialias_(font.lfQuality != NONANTIALIASED_QUALITY) {
    PangoFontMetrics* metrics = pango_context_get_metrics(Context(), description_.get(), nullptr);
    metrics_.ascent = PangoPixels(pango_font_metrics_get_ascent(metrics));
    metrics_.descent = PangoPixels(pango_font_metrics_get_descent(metrics));
    metrics_.height = metrics_.ascent + metrics_.descent;
    metrics_.internal_leading = std::max(0, metrics_.height - FontEmPixels(font));
    metrics_.external_leading = 0;
    metrics_.ave_char_width = std::max(1, PangoPixels(pango_font_metrics_get_approximate_char_width(metrics)));
    metrics_.max_char_width = std::max(metrics_.ave_char_width, metrics_.height);
    metrics_.weight = font.lfWeight == 0 ? FW_NORMAL : font.lfWeight;
    metrics_.italic = font.lfItalic;
    metrics_.underline_offset = std::max(1, PangoPixels(-pango_font_metrics_get_underline_position(metrics)));
    metrics_.underline_thickness = std::max(1, PangoPixels(pango_font_metrics_get_underline_thickness(metrics)));
    metrics_.strikeout_offset = std::max(1, PangoPixels(pango_font_metrics_get_strikethrough_position(metrics)));
    metrics_.strikeout_thickness =
        std::max(1, PangoPixels(pango_font_metrics_get_strikethrough_thickness(metrics)));
    pango_font_metrics_unref(metrics);
  }

  const TTextFaceMetrics& Metrics() const override { return metrics_; }

  std::vector<int> CharAdvances(std::string_view utf8) const override {
    std::vector<int> advances(utf8.size(), 0);
    if (utf8.empty()) return advances;
    const TGObjectPtr<PangoLayout> layout = Layout(utf8);
    // Cluster widths in logical order, rounded on their running total so that the advances
    // add up to the width of the whole run.
    std::vector<std::pair<int, int>> clusters;  // byte index, width in pango units
    PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
    do {
      PangoRectangle logical;
      pango_layout_iter_get_cluster_extents(iter, nullptr, &logical);
      clusters.emplace_back(pango_layout_iter_get_index(iter), std::abs(logical.width));
    } while (pango_layout_iter_next_cluster(iter));
    pango_layout_iter_free(iter);
    std::sort(clusters.begin(), clusters.end());
    long long total = 0;
    for (const auto& [index, width] : clusters) {
      if (index < 0 || static_cast<std::size_t>(index) >= utf8.size()) continue;
      const int before = PangoPixels(static_cast<int>(total));
      total += width;
      advances[static_cast<std::size_t>(index)] += PangoPixels(static_cast<int>(total)) - before;
    }
    return advances;
  }

  void DrawRun(TSurface& surface, const TRegion& clip, int x, int baseline, std::string_view utf8,
               COLORREF color) const override {
    if (utf8.empty() || surface.IsEmpty()) return;
    TRegion area = clip;
    area.Intersect(surface.Bounds());
    if (area.IsEmpty()) return;
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(surface.Bits()), CAIRO_FORMAT_ARGB32, surface.Width(),
        surface.Height(), surface.Stride());
    cairo_t* cr = cairo_create(target);
    for (const TRect& r : area.Rects()) cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
    cairo_clip(cr);
    const TGObjectPtr<PangoLayout> layout = Layout(utf8);
    const int layout_baseline = PangoPixels(pango_layout_get_baseline(layout.get()));
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
    cairo_move_to(cr, x, baseline - layout_baseline);
    pango_cairo_show_layout(cr, layout.get());
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
  }

 private:
  PangoContext* Context() const { return ThreadPangoContext(antialias_); }

  TGObjectPtr<PangoLayout> Layout(std::string_view utf8) const {
    TGObjectPtr<PangoLayout> layout(pango_layout_new(Context()));
    pango_layout_set_font_description(layout.get(), description_.get());
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    pango_layout_set_text(layout.get(), utf8.data(), static_cast<int>(utf8.size()));
    return layout;
  }

  TPangoFontDescriptionPtr description_;
  bool antialias_;
  TTextFaceMetrics metrics_;
};

}  // namespace

void TPangoFontDescriptionFree::operator()(PangoFontDescription* description) const {
  pango_font_description_free(description);
}

PangoContext* ThreadPangoContext(bool antialias) {
  thread_local TGObjectPtr<PangoContext> smooth;
  thread_local TGObjectPtr<PangoContext> sharp;
  TGObjectPtr<PangoContext>& slot = antialias ? smooth : sharp;
  if (!slot) slot = MakeContext(antialias);
  return slot.get();
}

int FontEmPixels(const LOGFONT& font) {
  if (font.lfHeight < 0) return -font.lfHeight;
  if (font.lfHeight == 0) return kDefaultEmPixels;
  return EmForCell(font.lfFaceName, font.lfWeight, font.lfItalic, font.lfHeight);
}

TPangoFontDescriptionPtr PangoFontFor(const LOGFONT& font) {
  TPangoFontDescriptionPtr description(pango_font_description_new());
  pango_font_description_set_family(description.get(),
                                    font.lfFaceName.empty() ? "Sans" : font.lfFaceName.c_str());
  const int weight = font.lfWeight == 0 ? FW_NORMAL : std::clamp(font.lfWeight, 100, 1000);
  pango_font_description_set_weight(description.get(), static_cast<PangoWeight>(weight));
  pango_font_description_set_style(description.get(), font.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(description.get(), FontEmPixels(font) * double(PANGO_SCALE));
  return description;
}

std::shared_ptr<const TTextFace> MakePangoFace(const LOGFONT& font) {
  return std::make_shared<TPangoFace>(font);
}
