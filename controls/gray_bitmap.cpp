/*
 * Replaces the colours of a bitmap with grey in place, row by row, and marks it as modified.
 */
#include "controls/gray_bitmap.h"

#include <cstdint>

#include "platform/vcl/bitmap.h"

void GrayBitmap(TBitmap& bitmap) {
  if (bitmap.PixelFormat() != pf32bit) bitmap.SetPixelFormat(pf24bit);
  for (int y = 0; y < bitmap.PixelHeight(); ++y) {
    std::uint32_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.PixelWidth(); ++x) {
      const std::uint32_t p = row[x];
      const std::uint32_t b = p & 0xFF;
      const std::uint32_t g = (p >> 8) & 0xFF;
      const std::uint32_t r = (p >> 16) & 0xFF;
      // Red 200, green 100 and blue 50 give 31900, which shifted is 124; white stays 255.
      const std::uint32_t grey = (77 * r + 151 * g + 28 * b) >> 8;
      row[x] = (p & 0xFF000000u) | (grey << 16) | (grey << 8) | grey;
    }
  }
  bitmap.SetModified(true);
}
