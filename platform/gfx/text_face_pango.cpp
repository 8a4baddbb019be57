// The pango face: every real font. A text is itemized (script, direction, and the face that has
// its characters: pango falls back to other faces for characters the font lacks) and shaped by
// pango; the run keeps the glyphs with cairo's scaled fonts, so it is drawn with cairo alone, on
// any thread.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/gfx/pango_text.h"
#include "platform/gfx/text_face.h"

namespace {

int PangoPixels(int units) { return static_cast<int>(std::lround(units / double(PANGO_SCALE))); }

// A stretch of glyphs in one font.
struct TGlyphPiece {
  cairo_scaled_font_t* font = nullptr;  // one reference held
  std::vector<cairo_glyph_t> glyphs;    // x from the run's left end, y from the baseline
  std::vector<std::uint32_t> clusters;  // the byte each glyph's character starts at
};

// A character no face has: drawn as an empty box over its advance.
struct TMissingBox {
  double x = 0;
  double width = 0;
  std::size_t cluster = 0;
};

class TPangoShapedRun : public TShapedRun {
 public:
  TPangoShapedRun(std::string text, std::vector<int> advances, bool divisible, std::vector<TGlyphPiece> pieces,
                  std::vector<TMissingBox> boxes)
      : TShapedRun(std::move(text), std::move(advances), divisible),
        pieces_(std::move(pieces)),
        boxes_(std::move(boxes)) {}

  ~TPangoShapedRun() override {
    for (TGlyphPiece& piece : pieces_) cairo_scaled_font_destroy(piece.font);
  }

  std::size_t Bytes() const override {
    std::size_t bytes = TShapedRun::Bytes() + boxes_.capacity() * sizeof(TMissingBox);
    for (const TGlyphPiece& piece : pieces_) {
      bytes += sizeof(piece) + piece.glyphs.capacity() * sizeof(cairo_glyph_t) +
               piece.clusters.capacity() * sizeof(std::uint32_t);
    }
    return bytes;
  }

  const std::vector<TGlyphPiece>& Pieces() const { return pieces_; }
  const std::vector<TMissingBox>& Boxes() const { return boxes_; }

 private:
  std::vector<TGlyphPiece> pieces_;
  std::vector<TMissingBox> boxes_;
};

struct TItemsFree {
  void operator()(GList* items) const { g_list_free_full(items, reinterpret_cast<GDestroyNotify>(pango_item_free)); }
};

struct TGlyphStringFree {
  void operator()(PangoGlyphString* glyphs) const { pango_glyph_string_free(glyphs); }
};

struct TAttrListFree {
  void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};

// Draws into the target's cairo context, or a context of its own over the target's pixels.
class TCairoFor {
 public:
  explicit TCairoFor(const TTextTarget& target) : cairo_(target.cairo) {
    if (cairo_ == nullptr) {
      TSurface& s = *target.surface;
      own_surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(s.Bits()),
                                                         CAIRO_FORMAT_ARGB32, s.Width(), s.Height(), s.Stride());
      cairo_ = own_ = cairo_create(own_surface_);
    }
    cairo_save(cairo_);
  }
  ~TCairoFor() {
    cairo_restore(cairo_);
    if (own_ != nullptr) cairo_destroy(own_);
    if (own_surface_ != nullptr) {
      cairo_surface_flush(own_surface_);
      cairo_surface_destroy(own_surface_);
    }
  }
  TCairoFor(const TCairoFor&) = delete;
  TCairoFor& operator=(const TCairoFor&) = delete;
  cairo_t* get() const { return cairo_; }

 private:
  cairo_t* cairo_ = nullptr;
  cairo_t* own_ = nullptr;
  cairo_surface_t* own_surface_ = nullptr;
};

class TPangoFace : public TTextFace {
 public:
  explicit TPangoFace(const LOGFONT& font)
      : description_(PangoFontFor(font)), antialias_(font.lfQuality != NONANTIALIASED_QUALITY) {
    const TFontCell cell = FontCellOf(font);
    PangoFontMetrics* metrics = pango_context_get_metrics(Context(), description_.get(), nullptr);
    metrics_.ascent = cell.ascent;
    metrics_.descent = cell.descent;
    metrics_.height = metrics_.ascent + metrics_.descent;
    metrics_.internal_leading = std::max(0, metrics_.height - static_cast<int>(std::lround(cell.em)));
    metrics_.external_leading = 0;
    metrics_.ave_char_width = std::max(1, PangoPixels(pango_font_metrics_get_approximate_char_width(metrics)));
    metrics_.max_char_width = std::max(metrics_.ave_char_width, metrics_.height);
    metrics_.weight = font.lfWeight == 0 ? FW_NORMAL : font.lfWeight;
    metrics_.italic = font.lfItalic;
    metrics_.underline_offset =
        std::clamp(PangoPixels(-pango_font_metrics_get_underline_position(metrics)), 1, std::max(1, metrics_.descent));
    metrics_.underline_thickness = std::max(1, PangoPixels(pango_font_metrics_get_underline_thickness(metrics)));
    metrics_.strikeout_offset = std::max(1, PangoPixels(pango_font_metrics_get_strikethrough_position(metrics)));
    metrics_.strikeout_thickness =
        std::max(1, PangoPixels(pango_font_metrics_get_strikethrough_thickness(metrics)));
    pango_font_metrics_unref(metrics);
  }

  const TTextFaceMetrics& Metrics() const override { return metrics_; }

 protected:
  TShapedRunPtr ShapeText(const TDrawableText& drawable) const override {
    // Pango shapes the drawable text (valid UTF-8, no NUL); widths and glyphs are filed under
    // the bytes of the original where their characters start.
    std::string original(drawable.Original());
    const std::string_view text = drawable.Text();
    std::vector<int> advances(original.size(), 0);
    std::vector<TGlyphPiece> pieces;
    std::vector<TMissingBox> boxes;
    bool divisible = true;
    if (text.empty()) return std::make_shared<TPangoShapedRun>(std::move(original), std::move(advances), true,
                                                               std::move(pieces), std::move(boxes));
    const int length = static_cast<int>(text.size());
    const std::unique_ptr<PangoAttrList, TAttrListFree> attributes(pango_attr_list_new());
    pango_attr_list_insert(attributes.get(), pango_attr_font_desc_new(description_.get()));
    // The paragraph runs the way its first strong character does (left to right without one).
    GList* logical =
        pango_itemize_with_base_dir(Context(), PANGO_DIRECTION_WEAK_LTR, text.data(), 0, length, attributes.get(), nullptr);
    const std::unique_ptr<GList, TItemsFree> visual(pango_reorder_items(logical));
    g_list_free(logical);

    // Cluster widths (pango units) by the original byte their character starts at, in logical order.
    std::vector<long long> cluster_widths(original.size(), 0);
    long long x = 0;  // pango units from the left end
    for (GList* node = visual.get(); node != nullptr; node = node->next) {
      PangoItem* item = static_cast<PangoItem*>(node->data);
      if (item->analysis.level % 2 != 0) divisible = false;
      const std::unique_ptr<PangoGlyphString, TGlyphStringFree> glyphs(pango_glyph_string_new());
      pango_shape_with_flags(text.data() + item->offset, item->length, text.data(), length, &item->analysis,
                             glyphs.get(), PANGO_SHAPE_ROUND_POSITIONS);
      TGlyphPiece piece;
      for (int i = 0; i < glyphs->num_glyphs; ++i) {
        const PangoGlyphInfo& info = glyphs->glyphs[i];
        const std::size_t cluster = drawable.SourceOf(
            std::min(text.size(), static_cast<std::size_t>(item->offset + glyphs->log_clusters[i])));
        const int width = info.geometry.width;
        if (cluster < cluster_widths.size()) cluster_widths[cluster] += width;
        if ((info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0) {
          boxes.push_back(TMissingBox{x / double(PANGO_SCALE), width / double(PANGO_SCALE), cluster});
        } else if (info.glyph != PANGO_GLYPH_EMPTY && info.glyph != PANGO_GLYPH_INVALID_INPUT) {
          piece.glyphs.push_back(cairo_glyph_t{info.glyph, (x + info.geometry.x_offset) / double(PANGO_SCALE),
                                               info.geometry.y_offset / double(PANGO_SCALE)});
          piece.clusters.push_back(static_cast<std::uint32_t>(cluster));
        }
        x += width;
      }
      if (!piece.glyphs.empty() && item->analysis.font != nullptr) {
        piece.font = cairo_scaled_font_reference(pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(item->analysis.font)));
        if (piece.font != nullptr) pieces.push_back(std::move(piece));
      }
    }
    // Whole pixels per character, rounded on the running total so that they add up to the
    // width of the whole run.
    long long total = 0;
    for (std::size_t i = 0; i < cluster_widths.size(); ++i) {
      if (cluster_widths[i] == 0) continue;
      const int before = PangoPixels(static_cast<int>(total));
      total += cluster_widths[i];
      advances[i] = PangoPixels(static_cast<int>(total)) - before;
    }
    return std::make_shared<TPangoShapedRun>(std::move(original), std::move(advances), divisible, std::move(pieces),
                                             std::move(boxes));
  }

  void DrawShaped(const TTextTarget& target, const TRegion& clip, int x, int baseline, const TShapedRun& shaped,
                  std::size_t from, std::size_t to, COLORREF color) const override {
    const auto& run = static_cast<const TPangoShapedRun&>(shaped);
    TRegion area = clip;
    area.Intersect(target.surface->LogicalBounds());
    if (area.IsEmpty()) return;
    const TCairoFor cairo(target);
    cairo_t* cr = cairo.get();
    cairo_reset_clip(cr);
    // On a scaled surface the glyphs are drawn at its resolution, where the run placed them.
    const int scale = target.surface->Scale();
    area.Scale(scale);
    for (const TRect& r : area.Rects()) cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
    cairo_clip(cr);
    cairo_identity_matrix(cr);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, x, baseline);
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
    const bool whole = from == 0 && to >= run.Text().size();
    std::vector<cairo_glyph_t> part;
    for (const TGlyphPiece& piece : run.Pieces()) {
      cairo_set_scaled_font(cr, piece.font);
      if (whole) {
        cairo_show_glyphs(cr, piece.glyphs.data(), static_cast<int>(piece.glyphs.size()));
        continue;
      }
      part.clear();
      for (std::size_t i = 0; i < piece.glyphs.size(); ++i) {
        if (piece.clusters[i] >= from && piece.clusters[i] < to) part.push_back(piece.glyphs[i]);
      }
      if (!part.empty()) cairo_show_glyphs(cr, part.data(), static_cast<int>(part.size()));
    }
    if (!run.Boxes().empty()) {
      const double top = -metrics_.ascent + 1.5, height = metrics_.height - 3.0;
      cairo_set_line_width(cr, 1.0);
      for (const TMissingBox& box : run.Boxes()) {
        if (box.cluster < from || box.cluster >= to || box.width < 3) continue;
        cairo_rectangle(cr, std::floor(box.x) + 1.5, top, std::floor(box.width) - 3.0, height);
      }
      cairo_stroke(cr);
    }
  }

 private:
  PangoContext* Context() const { return ThreadPangoContext(antialias_); }

  TPangoFontDescriptionPtr description_;
  bool antialias_;
  TTextFaceMetrics metrics_;
};

}  // namespace

std::shared_ptr<const TTextFace> MakePangoFace(const LOGFONT& font) { return std::make_shared<TPangoFace>(font); }
