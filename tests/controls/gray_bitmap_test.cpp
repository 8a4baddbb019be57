// Turning bitmaps grey: the weights, 32-bit alpha kept, other formats made opaque 24-bit.
#include <gtest/gtest.h>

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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bitmap;
    bitmap.SetPixelFormat(c.format);
    bitmap.SetSize(2, 1);
    bitmap.ScanLine(0)[0] = c.pixel;
    bitmap.ScanLine(0)[1] = c.pixel;
    GrayBitmap(bitmap);
    EXPECT_EQ(bitmap.ScanLine(0)[1], c.expected);
    EXPECT_EQ(bitmap.PixelFormat(), c.format);
  }
  TBitmap device;
  device.SetSize(1, 1);
  GrayBitmap(device);
  EXPECT_EQ(device.PixelFormat(), pf24bit);
}
