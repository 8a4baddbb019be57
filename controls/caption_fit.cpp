/*
 * Measures the text with the canvas's own font and shrinks that font in place, so the smaller size
 * stays set after the call.
 */
#include "controls/caption_fit.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gfx/draw_text.h"
#include "platform/vcl/graphics.h"

namespace {

int OneLineWidth(TCanvas* canvas, const std::string& text) {
  TRect box{0, 0, 0, 0};
  DrawText(canvas->Handle(), text, &box, DT_SINGLELINE | DT_CALCRECT | DT_NOCLIP);
  return box.Width();
}

}  // namespace

bool FitFontToWidth(TCanvas* canvas, const std::string& text, int width) {
  if (canvas == nullptr || text.empty() || width <= 0) return false;
  TFont* font = canvas->Font();
  const int height = font->Height();
  const int pixels = std::abs(height);
  if (pixels == 0) return false;
  // Rounded up: 20 pixels may shrink to 15; for 10 the share gives 8, so 9 holds. A font already
  // at 9 or less stays unchanged.
  const int least = std::max(kLeastCaptionPixels, (pixels * kLeastCaptionPercent + 99) / 100);
  int size = pixels;
  while (size > least && OneLineWidth(canvas, text) > width) {
    --size;
    font->SetHeight(height < 0 ? -size : size);
  }
  return size != pixels;
}
