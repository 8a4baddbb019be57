#pragma once
// What measures and draws the text of one font: the pango face for every real font (found through
// the program's font set-up, font_config.h), and a face with fixed, simple metrics for tests,
// chosen by the face name kFixedMetricsFaceName. Drawing text and laying it out (DrawText) go
// through this interface.
//
// A text is shaped once into a TShapedRun, which both measures it and draws it. What is shaped
// is the text made safe to draw (drawable_text.h: control characters and broken bytes show as
// U+FFFD), while the run keeps the text as given, with its byte offsets. Each face keeps
// the runs it shaped last in a cache bounded in entries and bytes (least recently used go
// first), so text measured and then drawn, or drawn again on the next paint, is shaped once.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/drawable_text.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/region.h"

typedef struct _cairo cairo_t;

// The fixed-metrics face, for tests that compute text layouts by hand. For a font with pixel
// height h (lfHeight -h or h; 10 when 0): cell height h, ascent h - h/5, descent h/5, no
// internal leading, external leading h/10, and every character h/2 pixels wide (at least 1).
// A character other than a blank is drawn as a solid box over its cell
// less the last column, from the top of the cell down to the baseline; blanks draw nothing.
// Control characters draw as what they are shaped as (drawable_text.h): a box for U+FFFD,
// nothing for the blank controls (tab, line breaks).
// Underlines take the row just below the baseline.
inline constexpr std::string_view kFixedMetricsFaceName = "Tovalin Fixed Metrics";

struct TTextFaceMetrics {
  int height = 0;  // ascent + descent
  int ascent = 0;
  int descent = 0;
  int internal_leading = 0;
  int external_leading = 0;
  int ave_char_width = 0;
  int max_char_width = 0;
  int weight = FW_NORMAL;
  bool italic = false;
  int underline_offset = 1;  // rows below the baseline
  int underline_thickness = 1;
  int strikeout_offset = 0;  // rows above the baseline
  int strikeout_thickness = 1;
};

// One line of text shaped by a face. Immutable once made; may be shared between threads.
class TShapedRun {
 public:
  TShapedRun(std::string text, std::vector<int> advances, bool divisible);
  virtual ~TShapedRun() = default;
  TShapedRun(const TShapedRun&) = delete;
  TShapedRun& operator=(const TShapedRun&) = delete;

  const std::string& Text() const { return text_; }
  // One entry per byte of the text: the advance of the character (cluster) that starts at that
  // byte, 0 for the other bytes. The entries add up to Width().
  const std::vector<int>& Advances() const { return advances_; }
  int Width() const { return width_; }
  // The width of the bytes [0, end).
  int Offset(std::size_t end) const;
  // Whether a part of the run (a byte range at character boundaries) is drawn as it sits in the
  // whole: true for text that runs left to right throughout. Other parts are shaped on their own.
  bool Divisible() const { return divisible_; }
  // What the run holds in memory, for the cache's bound.
  virtual std::size_t Bytes() const;

 private:
  std::string text_;
  std::vector<int> advances_;
  int width_ = 0;
  bool divisible_ = true;
};

using TShapedRunPtr = std::shared_ptr<const TShapedRun>;

// Where a face draws: the pixels, and (optionally) a cairo context over them that the face may
// use (its clip and state are restored after each call); without one the face makes its own.
struct TTextTarget {
  TSurface* surface = nullptr;
  cairo_t* cairo = nullptr;
};

class TTextFace {
 public:
  TTextFace();
  virtual ~TTextFace();
  TTextFace(const TTextFace&) = delete;
  TTextFace& operator=(const TTextFace&) = delete;

  virtual const TTextFaceMetrics& Metrics() const = 0;

  // The shaped text, from the cache when it was shaped lately.
  TShapedRunPtr Shape(std::string_view utf8) const;
  std::vector<int> CharAdvances(std::string_view utf8) const { return Shape(utf8)->Advances(); }
  int TextWidth(std::string_view utf8) const { return Shape(utf8)->Width(); }

  // Draws the bytes [from, to) of the run (at character boundaries) with their left end at x and
  // the baseline at y, clipped to the region, blending over what is there. All in the surface's
  // logical pixels: a scaled surface gets the text at its own resolution.
  void Draw(const TTextTarget& target, const TRegion& clip, int x, int baseline, const TShapedRun& run,
            std::size_t from, std::size_t to, COLORREF color) const;
  void DrawRun(TSurface& surface, const TRegion& clip, int x, int baseline, std::string_view utf8,
               COLORREF color) const;

  // Bytes of text this face has shaped (not found in its cache) since it was made.
  std::size_t ShapedBytes() const;
  // Runs the cache holds now, and the bytes they take.
  std::size_t CachedRuns() const;
  std::size_t CachedBytes() const;

 protected:
  // A run over text.Original() (its text, and its advances by the bytes of it) that shows
  // text.Text().
  virtual TShapedRunPtr ShapeText(const TDrawableText& text) const = 0;
  // Draws the characters of a run that start in [from, to); x is where the run's own left end
  // lies (the run's byte `from` lands at x + run.Offset(from)).
  virtual void DrawShaped(const TTextTarget& target, const TRegion& clip, int x, int baseline, const TShapedRun& run,
                          std::size_t from, std::size_t to, COLORREF color) const = 0;

 private:
  class TCache;
  std::unique_ptr<TCache> cache_;
};

// The bound of every face's cache of shaped runs: entries and bytes per face. 0 entries turn the
// cache off (every call shapes anew), for comparing with uncached drawing. Answers the old bound.
struct TShapedRunCacheLimits {
  std::size_t entries = 4096;
  std::size_t bytes = std::size_t{4} << 20;
};
TShapedRunCacheLimits SetShapedRunCacheLimits(TShapedRunCacheLimits limits);
TShapedRunCacheLimits ShapedRunCacheLimits();

// The face for a font description (cached: equal descriptions share one face).
std::shared_ptr<const TTextFace> ResolveTextFace(const LOGFONT& font);

// The face of the fixed-metrics font (kFixedMetricsFaceName).
std::shared_ptr<const TTextFace> MakeFixedMetricsFace(const LOGFONT& font);
// The pango face of any other font.
std::shared_ptr<const TTextFace> MakePangoFace(const LOGFONT& font);
