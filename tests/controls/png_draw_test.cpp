// Region drawing of PNG pictures onto 32-bit bitmaps.
#include <gtest/gtest.h>

#include "controls/png_image.h"
#include "platform/gfx/blit.h"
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
