#include "controls/sk_bitmap.h"

#include <algorithm>

void TSkBitmap::SetSize(int width, int height) {
  if (width <= 0 || height <= 0) {
    FreeCanvas();  // a canvas that is locked for drawing stays
    width = std::max(width, 0);
    height = std::max(height, 0);
  }
  TBitmap::SetSize(width, height);
}
