/*
 * Paints a control into a bitmap of the same size once, in the constructor, and then answers
 * questions by scanning the pixels left there, so later changes to the control do not show.
 */
#include "tests/controls/painted_control.h"

#include <algorithm>

TPainted::TPainted(TControl* control) : bitmap_(control->Width(), control->Height()) {
  bitmap_.Canvas()->Brush()->SetColor(static_cast<TColor>(kPaperColor));
  bitmap_.Canvas()->FillRect({0, 0, control->Width(), control->Height()});
  control->Perform(WM_PAINT, reinterpret_cast<WPARAM>(bitmap_.Canvas()->Handle()), 0);
}

TRect TPainted::Extent(COLORREF color) {
  // Starts inside out, so the first match sets each side; without a match it stays empty. A lone
  // pixel (4, 2) gives {4, 2, 5, 3}.
  TRect box{bitmap_.Width(), bitmap_.Height(), 0, 0};
  for (int y = 0; y < bitmap_.Height(); ++y) {
    for (int x = 0; x < bitmap_.Width(); ++x) {
      if (At(x, y) != color) continue;
      box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1), std::max(box.Bottom, y + 1)};
    }
  }
  return box.IsEmpty() ? TRect{} : box;
}

bool TPainted::BandHas(int top, int bottom, COLORREF color) {
  for (int y = std::max(top, 0); y < bottom && y < bitmap_.Height(); ++y) {
    for (int x = 0; x < bitmap_.Width(); ++x) {
      if (At(x, y) == color) return true;
    }
  }
  return false;
}

std::pair<int, int> TPainted::Columns(int y, COLORREF color) {
  int first = -1;
  int last = -1;
  for (int x = 0; x < bitmap_.Width(); ++x) {
    if (At(x, y) != color) continue;
    if (first < 0) first = x;
    last = x;
  }
  return {first, last + 1};
}
