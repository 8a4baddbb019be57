#pragma once
// Opaque PNG pictures whose pixels the test chooses, for what draws them.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "controls/png_image.h"

// An opaque PNG picture of w x h whose pixels come from `color_at(x, y)` (0x00BBGGRR).
template <class F>
std::unique_ptr<TPngImage> PatternPng(int w, int h, F color_at) {
  auto png = std::make_unique<TPngImage>();
  png->CreateEmptyImage(2, 8, w, h);
  TChunkIHDR* header = png->Header();
  for (int y = 0; y < h; ++y) {
    // Rows are stored bottom row first.
    std::uint8_t* row = header->Rows() + static_cast<std::size_t>(h - 1 - y) * header->RowSize();
    for (int x = 0; x < w; ++x) {
      const COLORREF c = color_at(x, y);
      row[3 * x] = GetBValue(c);
      row[3 * x + 1] = GetGValue(c);
      row[3 * x + 2] = GetRValue(c);
    }
  }
  return png;
}
