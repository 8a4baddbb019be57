#pragma once
// PNG pictures whose pixels the test chooses, opaque or with alpha, for what draws them.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "controls/png_image.h"

// A PNG picture of w x h whose pixels come from `color_at(x, y)` (0x00BBGGRR) and, when
// `alpha_at` is given, their alpha from `alpha_at(x, y)` (0 .. 255; colour type 6, else 2).
template <class F, class A>
std::unique_ptr<TPngImage> PatternPngOf(int w, int h, F color_at, const A* alpha_at) {
  auto png = std::make_unique<TPngImage>();
  png->CreateEmptyImage(alpha_at != nullptr ? 6 : 2, 8, w, h);
  TChunkIHDR* header = png->Header();
  for (int y = 0; y < h; ++y) {
    // Rows are stored bottom row first; the alpha plane top row first.
    std::uint8_t* row = header->Rows() + static_cast<std::size_t>(h - 1 - y) * header->RowSize();
    for (int x = 0; x < w; ++x) {
      const COLORREF c = color_at(x, y);
      row[3 * x] = GetBValue(c);
      row[3 * x + 1] = GetGValue(c);
      row[3 * x + 2] = GetRValue(c);
      if (alpha_at != nullptr) {
        header->Alpha()[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>((*alpha_at)(x, y));
      }
    }
  }
  return png;
}

// An opaque PNG picture of w x h whose pixels come from `color_at(x, y)` (0x00BBGGRR).
template <class F>
std::unique_ptr<TPngImage> PatternPng(int w, int h, F color_at) {
  using TNoAlpha = int (*)(int, int);
  return PatternPngOf(w, h, color_at, static_cast<const TNoAlpha*>(nullptr));
}

// The same with alpha from `alpha_at(x, y)` (0 .. 255).
template <class F, class A>
std::unique_ptr<TPngImage> PatternPng(int w, int h, F color_at, A alpha_at) {
  return PatternPngOf(w, h, color_at, &alpha_at);
}
