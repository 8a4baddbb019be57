#pragma once
// Drawing one run of text into a context's pixels (drawing layer only; TextOut and DrawText).
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gfx/device_context.h"
#include "platform/gfx/text_face.h"

// The face of the context's font (the stock font when none can be had); never null.
std::shared_ptr<const TTextFace> FaceOf(const TDeviceContext& dc);
const LOGFONT& LogFontOf(const TDeviceContext& dc);

// A part of a shaped run: its bytes [from, to), placed `x` pixels from the left of the text run.
struct TTextPiece {
  const TShapedRun* run = nullptr;
  std::size_t from = 0;
  std::size_t to = 0;
  int x = 0;
};

struct TTextRun {
  int x = 0;  // logical left of the cell
  int y = 0;  // logical top of the cell
  int width = 0;  // the run's width (its cell)
  std::vector<TTextPiece> pieces;
  // Pixel spans [left, right) from x to underline besides what the font underlines.
  std::vector<std::pair<int, int>> underlined;
};

// Draws the run; `clip` (logical, optional) further limits it. Background filling follows the
// background mode; underline and strike-out follow the font.
void PaintTextRun(const TDeviceContext& dc, const TDeviceContext::TPaint& paint, const TTextFace& face,
                  const TTextRun& run, const TRect* clip);
