// Region drawing of PNG pictures onto 32-bit bitmaps.
#include <gtest/gtest.h>

#include <functional>

#include "controls/png_image.h"
#include "platform/gfx/blit.h"
#include "tests/controls/pattern_picture.h"
#include "tests/controls/png_oracle.h"

namespace {

// A 32-bit target filled with one premultiplied pixel.
struct TTarget {
  TBitmap bitmap;
  explicit TTarget(int w, int h, std::uint32_t fill = 0xFFFFFFFFu) {
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetAlphaFormat(afDefined);
    bitmap.SetSize(w, h);
    for (int y = 0; y < h; ++y) std::fill(bitmap.ScanLine(y), bitmap.ScanLine(y) + w, fill);
  }
  HDC dc() { return bitmap.Canvas()->Handle(); }
  std::uint32_t at(int x, int y) { return bitmap.ScanLine(y)[x]; }
};

// An RGB(A) picture of one colour (alpha < 0: RGB).
void Solid(TPngImage& png, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, int alpha) {
  png.CreateEmptyImage(alpha < 0 ? 2 : 6, 8, w, h);
  TChunkIHDR* hd = png.Header();
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = hd->Rows() + static_cast<std::size_t>(y) * hd->RowSize();
    for (int x = 0; x < w; ++x) {
      row[3 * x] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
    }
  }
  if (alpha >= 0) std::fill(hd->Alpha(), hd->Alpha() + static_cast<std::size_t>(w) * h, static_cast<std::uint8_t>(alpha));
}

}  // namespace

TEST(PngDraw, OpacityZeroDrawsNothingAndHalfBlends) {
  TPngImage red;
  Solid(red, 4, 4, 255, 0, 0, -1);
  TTarget t(4, 4);
  red.DrawRegion(t.dc(), 0, 0, 4, 4, 0, 0, 4, 4, 0);
  EXPECT_EQ(t.at(1, 1), 0xFFFFFFFFu);
  red.DrawRegion(t.dc(), 0, 0, 4, 4, 0, 0, 4, 4, 128);
  EXPECT_EQ(t.at(1, 1), 0xFFFF7F7Fu);
}

TEST(PngDraw, OpaquePicturesLeaveAlpha255) {
  TPngImage blue;
  Solid(blue, 3, 3, 0, 0, 200, -1);
  TTarget t(10, 10, 0);
  blue.DrawRegion(t.dc(), 2, 2, 6, 6, 0, 0, 3, 3, 255);
  EXPECT_EQ(t.at(4, 4), 0xFF0000C8u);
  EXPECT_EQ(t.at(1, 1), 0u);
  EXPECT_EQ(t.at(8, 8), 0u);
}

TEST(PngDraw, StripsAndTheCompositorAgree) {
  TPngImage half;
  Solid(half, 4, 40, 0, 255, 0, 128);
  TTarget one(300, 40, 0xFF000000u), two(300, 40, 0xFF000000u);
  half.DrawRegion(one.dc(), 0, 0, 300, 40, 1, 0, 1, 40, 255);  // a one-pixel strip (AlphaBlend)
  half.DrawRegion(two.dc(), 0, 0, 300, 40, 1, 0, 2, 40, 255);  // two pixels wide (compositor)
  EXPECT_EQ(one.at(150, 20), 0xFF008000u);
  EXPECT_EQ(two.at(150, 20), 0xFF008000u);
  EXPECT_EQ(one.at(299, 39), two.at(299, 39));
}

TEST(PngDraw, PaletteWithOneTransparentEntry) {
  TOraclePicture p;
  p.width = 2;
  p.height = 1;
  p.color_type = 3;
  p.bit_depth = 8;
  p.palette = {255, 0, 0, 0, 0, 255};
  p.samples = {{0, 1}};
  p.trns_alpha = {0};
  TPngImage png;
  png.LoadFromBytes(LibpngWrite(p));
  ASSERT_EQ(png.TransparencyKind(), ptmBit);
  TTarget t(2, 1, 0x40404040u);
  png.DrawRegion(t.dc(), 0, 0, 2, 1, 0, 0, 2, 1, 255);
  EXPECT_EQ(t.at(0, 0), 0x40404040u) << "the transparent entry leaves the target";
  EXPECT_EQ(t.at(1, 0), 0xFF0000FFu) << "drawn pixels get alpha 255";

  // Palette entries with partial alpha are composited with their alpha.
  p.trns_alpha = {0, 128};
  TPngImage partial;
  partial.LoadFromBytes(LibpngWrite(p));
  ASSERT_EQ(partial.TransparencyKind(), ptmPartial);
  TTarget u(2, 1, 0xFF000000u);
  partial.DrawRegion(u.dc(), 0, 0, 2, 1, 0, 0, 2, 1, 255);
  EXPECT_EQ(u.at(0, 0), 0xFF000000u);
  EXPECT_EQ(u.at(1, 0), 0xFF000080u);
}

TEST(PngDraw, CompositingStopsAtTheClipBox) {
  TPngImage png;
  Solid(png, 10, 10, 255, 255, 255, 200);
  TTarget t(20, 20, 0xFF000000u);
  IntersectClipRect(t.dc(), 0, 0, 15, 15);
  png.DrawRegion(t.dc(), 10, 10, 10, 10, 0, 0, 10, 10, 255);
  EXPECT_NE(t.at(12, 12), 0xFF000000u);
  EXPECT_EQ(t.at(16, 12), 0xFF000000u);
  EXPECT_EQ(t.at(12, 16), 0xFF000000u);
}

TEST(PngDraw, SourceRectanglesAreClippedOnAllSides) {
  TPngImage png;
  Solid(png, 10, 10, 0, 0, 255, 255);
  for (BYTE opacity : {BYTE{255}, BYTE{100}}) {
    TTarget t(40, 40, 0xFF000000u);
    // Source 20x20 from (-5, -5): the picture covers the middle half of the target.
    png.DrawRegion(t.dc(), 0, 0, 40, 40, -5, -5, 20, 20, opacity);
    EXPECT_EQ(t.at(2, 2), 0xFF000000u);
    EXPECT_EQ(t.at(37, 37), 0xFF000000u);
    EXPECT_NE(t.at(20, 20), 0xFF000000u);
  }
  TPngImage opaque;
  Solid(opaque, 10, 10, 0, 0, 255, -1);
  TTarget t(40, 40, 0xFF000000u);
  opaque.DrawRegion(t.dc(), 0, 0, 40, 40, 5, 5, 20, 20, 255);
  EXPECT_EQ(t.at(5, 5), 0xFF0000FFu);
  EXPECT_EQ(t.at(30, 30), 0xFF000000u);
}

TEST(PngDraw, AssignToBitmap) {
  TPngImage png;
  Solid(png, 3, 3, 255, 0, 0, 128);
  TBitmap bitmap;
  bitmap.Assign(&png);
  EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
  EXPECT_EQ(bitmap.AlphaFormat(), afDefined);
  EXPECT_EQ(bitmap.ScanLine(1)[1], 0x80800000u) << "premultiplied red at half alpha on black";

  // And back: a bitmap with alpha becomes an RGBA picture.
  TPngImage back;
  back.Assign(&bitmap);
  EXPECT_EQ(back.Header()->ColorType(), 6);
  EXPECT_EQ(back.PixelAt(1, 1), static_cast<TColor>(0x0000FF));
  EXPECT_EQ(back.Header()->Alpha()[4], 128);
}

namespace {

// A picture of w x h pixels whose pixel (x, y) takes colour(x, y) and alpha(x, y).
template <class Colour, class Alpha>
void Painted(TPngImage& png, int w, int h, Colour colour, Alpha alpha) {
  png.Assign(PatternPng(w, h, colour, alpha).get());
}

std::uint32_t Opaque(COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

}  // namespace

// An @2x picture keeps its logical size; on a target of its scale its pixels land one for one,
// and what it leaves uncovered keeps the target's own detail.
TEST(PngDraw, PicturesOfTheScreensScaleLandPixelForPixel) {
  auto checker = [](int x, int y) { return (x + y) % 2 == 0 ? RGB(200, 0, 0) : RGB(0, 0, 200); };
  struct TCase {
    const char* name;
    std::function<int(int, int)> alpha;
    int opacity;
  };
  const TCase cases[] = {
      {"opaque", [](int, int) { return 255; }, 255},
      {"a hole in the middle", [](int x, int y) { return x >= 3 && x < 5 && y >= 3 && y < 5 ? 0 : 255; }, 255},
      {"half-transparent", [](int, int) { return 128; }, 255},
      {"faded", [](int, int) { return 255; }, 100},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPngImage png;
    Painted(png, 8, 8, checker, c.alpha);
    ASSERT_TRUE(png.SetPictureScale(2));
    EXPECT_EQ(png.Width(), 4);
    EXPECT_EQ(png.Height(), 4);
    EXPECT_EQ(png.PixelWidth(), 8);

    // The target: 8 x 8 logical pixels at scale 2, a fine pattern of its own.
    TGdiHandle<HBITMAP> bitmap(CreateScaledBitmap32(8, 8, 2));
    TDCHandle dc(CreateCompatibleDC(nullptr));
    SelectObject(dc.get(), bitmap.get());
    TSurface& target = *GetBitmapSurface(bitmap.get());
    auto background = [](int x, int y) { return Opaque((x + 2 * y) % 3 == 0 ? RGB(0, 160, 0) : RGB(250, 250, 250)); };
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) target.At(x, y) = background(x, y);
    }
    png.DrawRegion(dc.get(), 2, 2, 4, 4, 0, 0, 4, 4, static_cast<BYTE>(c.opacity));
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
        const std::uint32_t pixel = target.At(x, y);
        if (!inside) {
          ASSERT_EQ(pixel, background(x, y)) << x << "," << y;
          continue;
        }
        const int a = c.alpha(x - 4, y - 4) * c.opacity / 255;
        if (a == 255) ASSERT_EQ(pixel, Opaque(checker(x - 4, y - 4))) << x << "," << y;
        if (a == 0) ASSERT_EQ(pixel, background(x, y)) << x << "," << y;
        if (a > 0 && a < 255) {
          // A blend of the picture's pixel and the target's own, both at full resolution.
          const std::uint32_t s = Opaque(checker(x - 4, y - 4)), d = background(x, y);
          for (int k = 0; k < 3; ++k) {
            const int sb = (s >> (8 * k)) & 0xFF, db = (d >> (8 * k)) & 0xFF, got = (pixel >> (8 * k)) & 0xFF;
            ASSERT_NEAR(got, (sb * a + db * (255 - a)) / 255, 2) << x << "," << y << " byte " << k;
          }
        }
      }
    }
  }

  // On a screen of scale 1 the same picture takes its logical size, and as a bitmap too.
  TPngImage png;
  Painted(png, 8, 8, checker, [](int, int) { return 255; });
  ASSERT_TRUE(png.SetPictureScale(2));
  TTarget plain(6, 6);
  png.DrawRegion(plain.dc(), 1, 1, 4, 4, 0, 0, 4, 4, 255);
  EXPECT_EQ(plain.at(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(plain.at(5, 5), 0xFFFFFFFFu);
  for (int y = 1; y < 5; ++y) {
    for (int x = 1; x < 5; ++x) EXPECT_NE(plain.at(x, y), 0xFFFFFFFFu) << x << "," << y;
  }
  // As a bitmap it keeps its logical size and all of its pixels, and back again.
  TBitmap bitmap;
  bitmap.Assign(&png);
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_EQ(bitmap.Height(), 4);
  ASSERT_EQ(bitmap.Scale(), 2);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) ASSERT_EQ(bitmap.ScanLine(y)[x] | 0xFF000000u, Opaque(checker(x, y))) << x << "," << y;
  }
  TPngImage again;
  again.Assign(&bitmap);
  EXPECT_EQ(again.PictureScale(), 2);
  EXPECT_EQ(again.Width(), 4);
  EXPECT_EQ(again.PixelWidth(), 8);
  EXPECT_EQ(static_cast<COLORREF>(again.PixelAt(1, 0)), checker(2, 0));
  EXPECT_FALSE(png.SetPictureScale(3));  // 8 pixels do not divide by 3
  EXPECT_EQ(png.PictureScale(), 2);
}
