#pragma once
// What measures and draws the text of one font: the pango face for every real font (found by
// fontconfig), and a face with fixed, simple metrics for tests, chosen by the face name
// kFixedMetricsFaceName. Drawing text and laying it out (DrawText) go through this interface.
#include <memory>
#include <string_view>
#include <vector>

#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/region.h"

// The fixed-metrics face, for tests that compute text layouts by hand. For a font with pixel
// height h (lfHeight -h or h; 10 when 0): cell height h, ascent h - h/5, descent h/5, no
// internal leading, external leading h/10, and every character h/2 pixels wide (at least 1).
// A character other than a blank or a control character is drawn as a solid box over its cell
// less the last column, from the top of the cell down to the baseline; blanks draw nothing.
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

class TTextFace {
 public:
  virtual ~TTextFace() = default;

  virtual const TTextFaceMetrics& Metrics() const = 0;
  // One entry per byte of the UTF-8 text: the advance of the character (cluster) that starts at
  // that byte, 0 for the other bytes. The entries add up to the width of the whole run.
  virtual std::vector<int> CharAdvances(std::string_view utf8) const = 0;
  // Draws one line of text with its left end at x and its baseline at y (surface pixels), clipped
  // to the region (surface pixels), blending over what is there.
  virtual void DrawRun(TSurface& surface, const TRegion& clip, int x, int baseline,
                       std::string_view utf8, COLORREF color) const = 0;

  int TextWidth(std::string_view utf8) const;
};

// The face for a font description (cached: equal descriptions share one face).
std::shared_ptr<const TTextFace> ResolveTextFace(const LOGFONT& font);

// The face of the fixed-metrics font (kFixedMetricsFaceName).
std::shared_ptr<const TTextFace> MakeFixedMetricsFace(const LOGFONT& font);
// The pango face of any other font.
std::shared_ptr<const TTextFace> MakePangoFace(const LOGFONT& font);
