#pragma once
// A control painted onto white paper (through WM_PAINT with a memory context), and questions
// about the pixels it left there.
#include <utility>

#include "controls/sk_bitmap.h"
#include "platform/vcl/controls.h"

constexpr COLORREF kPaperColor = RGB(255, 255, 255);

class TPainted {
 public:
  explicit TPainted(TControl* control);
  COLORREF At(int x, int y) { return bitmap_.Canvas()->Pixels(x, y); }
  // The box around every pixel of that colour (empty when there is none).
  TRect Extent(COLORREF color);
  // Whether a pixel of the row band [top, bottom) has that colour.
  bool BandHas(int top, int bottom, COLORREF color);
  // On one row, the first column of that colour and one past the last (-1 and 0: none).
  std::pair<int, int> Columns(int y, COLORREF color);

 private:
  TSkBitmap bitmap_;
};
