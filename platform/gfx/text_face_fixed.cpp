// The fixed-metrics face: simple, exact metrics and boxes for glyphs, so that tests can work
// out text layouts and pixels by hand.
#include <algorithm>

#include "platform/base/utf8_walk.h"
#include "platform/gfx/text_face.h"

namespace {

class TFixedMetricsFace : public TTextFace {
 public:
  // The sign of lfHeight is ignored and heights below 2 become 2. For -16: descent 3, ascent 13,
  // external leading 1, width 8, strike-out 6 rows up.
  explicit TFixedMetricsFace(const LOGFONT& font) {
    int h = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
    if (h == 0) h = 10;
    h = std::max(h, 2);
    metrics_.height = h;
    metrics_.descent = h / 5;
    metrics_.ascent = h - metrics_.descent;
    metrics_.external_leading = h / 10;
    metrics_.ave_char_width = std::max(h / 2, 1);
    metrics_.max_char_width = metrics_.ave_char_width;
    metrics_.weight = font.lfWeight == 0 ? FW_NORMAL : font.lfWeight;
    metrics_.italic = font.lfItalic;
    // Offset 0 is the row at the baseline itself, which the boxes leave free because their bottom
    // edge is exclusive.
    metrics_.underline_offset = 0;
    metrics_.underline_thickness = 1;
    metrics_.strikeout_offset = metrics_.ascent / 2;
    metrics_.strikeout_thickness = 1;
  }

  const TTextFaceMetrics& Metrics() const override { return metrics_; }

  TShapedRunPtr ShapeText(const TDrawableText& text) const override {
    // One cell per character: the drawable text has the same characters as the original.
    const std::string_view utf8 = text.Original();
    // Indexed by the original's bytes, with the width on a character's first byte: a one-byte and
    // a two-byte character at height 10 give {5, 5, 0}.
    std::vector<int> advances(utf8.size(), 0);
    for (std::size_t i = 0; i < utf8.size();) {
      const TUtf8Char c = Utf8CharAt(utf8, i);
      advances[i] = metrics_.ave_char_width;
      i += c.length;
    }
    return std::make_shared<TShapedRun>(std::string(utf8), std::move(advances), true);
  }

  void DrawShaped(const TTextTarget& target, const TRegion& clip, int x, int baseline, const TShapedRun& run,
                  std::size_t from, std::size_t to, COLORREF color) const override {
    const std::uint32_t pixel = OpaquePixel(color);
    const int w = metrics_.ave_char_width;
    const std::string_view text = run.Text();
    TRegion boxes;
    const TRect bounds = clip.Bounds();
    // From here x is the left edge of the current cell, no longer that of the run.
    x += run.Offset(from);
    // The loop header moves x, so skipped characters still take up their cell; i moves in the
    // body, before the skip.
    for (std::size_t i = from; i < to && x < bounds.Right; x += w) {
      const TUtf8Char c = Utf8CharAt(text, i);
      i += c.length;
      const char32_t shown = DrawableCharacter(c.code);
      if (shown == U' ' || shown == 0xA0 || x + w <= bounds.Left) continue;  // blank, or left of the clip
      // At height 10, x 100 and baseline 20 the box covers columns 100 to 103 and rows 12 to 19.
      boxes.Union(TRect{x, baseline - metrics_.ascent, x + w - 1, baseline});
    }
    TSurface& surface = *target.surface;
    boxes.Intersect(clip);
    // The fill below writes straight into the rows with no bounds check of its own, so the boxes
    // must be cut to the surface first, while still in logical pixels.
    boxes.Intersect(surface.LogicalBounds());
    for (const TRect& logical : boxes.Rects()) {
      const TRect r = ScaledRect(logical, surface.Scale());
      for (int y = r.Top; y < r.Bottom; ++y) std::fill(surface.Row(y) + r.Left, surface.Row(y) + r.Right, pixel);
    }
  }

 private:
  TTextFaceMetrics metrics_;
};

}  // namespace

// Makes a new face with an empty cache on each call; sharing comes from ResolveTextFace.
std::shared_ptr<const TTextFace> MakeFixedMetricsFace(const LOGFONT& font) {
  return std::make_shared<TFixedMetricsFace>(font);
}
