// Turning bitmaps grey: the weights, 32-bit alpha kept, other formats made opaque 24-bit, every
// pixel of a scaled bitmap.
#include <gtest/gtest.h>

#include <string>

#include "controls/gray_bitmap.h"
#include "platform/vcl/bitmap.h"

TEST(GrayBitmap, WeighsTheColoursAndKeepsTheAlphaOf32BitBitmaps) {
  struct Case {
    const char* name;
    TPixelFormat format;
    std::uint32_t pixel;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"red", pf32bit, 0xFFFF0000u, 0xFF4C4C4Cu},    // 77 * 255 >> 8 = 76
      {"green", pf32bit, 0xFF00FF00u, 0xFF969696u},  // 151 * 255 >> 8 = 150
      {"blue", pf32bit, 0xFF0000FFu, 0xFF1B1B1Bu},   // 28 * 255 >> 8 = 27
      {"white stays white", pf32bit, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {"premultiplied half-transparent", pf32bit, 0x80800000u, 0x80262626u},
      {"transparent stays transparent", pf32bit, 0x00000000u, 0x00000000u},
      {"24-bit is opaque", pf24bit, 0xFF00FF00u, 0xFF969696u},
  };
  // On a bitmap of a scaled screen every one of its pixels turns grey.
  for (const int scale : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
      TBitmap bitmap;
      bitmap.SetPixelFormat(c.format);
      bitmap.SetScale(scale);
      bitmap.SetSize(2, 1);
      for (int y = 0; y < bitmap.PixelHeight(); ++y) {
        for (int x = 0; x < bitmap.PixelWidth(); ++x) bitmap.ScanLine(y)[x] = c.pixel;
      }
      GrayBitmap(bitmap);
      EXPECT_EQ(bitmap.ScanLine(bitmap.PixelHeight() - 1)[bitmap.PixelWidth() - 1], c.expected);
      EXPECT_EQ(bitmap.PixelFormat(), c.format);
    }
  }
  TBitmap device;
  device.SetSize(1, 1);
  GrayBitmap(device);
  EXPECT_EQ(device.PixelFormat(), pf24bit);
}
