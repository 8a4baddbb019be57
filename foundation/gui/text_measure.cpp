/*
 * Measures text by a calculate-only draw that sets a rectangle's size.
 */
#include "foundation/gui/text_measure.h"

int GetTextWidth(TCanvas* canvas, TFont* font, const std::string& text) {
  canvas->SetFont(font);
  TRect rect{0, 0, 0, 0};
  std::string measured = text;
  canvas->TextRect(rect, measured, {tfCalcRect});
  return rect.Width();
}
