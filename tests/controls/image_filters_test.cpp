// The pixel access of the filters (binding, strides, premultiplied alpha) and the filters
// themselves: the kernel, the edge-extended copy, the convolution's rounding, the blur's impulse
// response and rim, transparent pixels, and the unsharp mask's step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "controls/image_filters.h"

namespace {

// Packs colours into 32-bit values, writes them into bitmaps or stand-alone scan line images, runs
// the filter functions on those and compares the result channel by channel or as whole pixels. The
// low-level steps are driven one at a time on images of a few pixels, so that the expected values
// can be worked out by hand. GaussianBlurBitmap and UnsharpMaskBitmap are then run on whole
// bitmaps. Tests make their own images, so nothing passes from one to another. Channel values must
// lie within 0 to 255: packing does not mask them, and a larger one would spill into the
// neighbouring channel.
constexpr std::uint32_t Pixel(int r, int g, int b, int a = 255) {
  return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
         (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}
int Red(std::uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int Green(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int Blue(std::uint32_t p) { return static_cast<int>(p & 0xFF); }
// Needs no mask: the shift of an unsigned value by 24 leaves just the top 8 bits.
int Alpha(std::uint32_t p) { return static_cast<int>(p >> 24); }

// Writes one whole 32-bit value per pixel whatever the format, so x counts pixels for pf24bit
// bitmaps as well and the alpha byte is written along with the colour.
void Fill(TBitmap& bitmap, int width, int height, TPixelFormat format, std::uint32_t pixel) {
  bitmap.SetPixelFormat(format);
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) bitmap.ScanLine(y)[x] = pixel;
  }
}

std::uint32_t At(TBitmap& bitmap, int x, int y) { return bitmap.ScanLine(y)[x]; }

// A 32-bit image of its own from rows of pixels.
void MakeImage(TScanLineImage& image, const std::vector<std::vector<std::uint32_t>>& rows) {
  // The width comes from the first row, so there must be at least one row and no later row may be
  // shorter than the first.
  NewScanLineImage(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), pf32bit, image);
  for (int y = 0; y < image.Height; ++y) {
    for (int x = 0; x < image.Width; ++x) {
      reinterpret_cast<std::uint32_t*>(image.Row(y))[x] = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    }
  }
}
std::uint32_t ImageAt(const TScanLineImage& image, int x, int y) {
  // Goes through Row and not through Scan0 plus an offset, so it also reads a flipped image in its
  // flipped order.
  return reinterpret_cast<const std::uint32_t*>(image.Row(y))[x];
}

}  // namespace

TEST(ScanLineImageTest, StridesAreComputedPerFormatAndUnknownFormatsAreRefused) {
  struct Case {
    TPixelFormat format;
    int width;
    // Bytes per row, rounded up to a multiple of 4: 9 pixels of 4 bits take 36 bits, so 5 bytes,
    // so 8; 3 pixels of 24 bits take 9 bytes, so 12. A 15-bit pixel takes 2 bytes, as a 16-bit one
    // does.
    int stride;
    std::uint32_t code;
  };
  for (const Case& c : {Case{pf1bit, 3, 4, 0x100}, Case{pf4bit, 9, 8, 0x400}, Case{pf8bit, 5, 8, 0x800},
                        Case{pf15bit, 3, 8, 0x1005}, Case{pf16bit, 2, 4, 0x1000}, Case{pf24bit, 3, 12, 0x1800},
                        Case{pf32bit, 3, 12, 0x2000}}) {
    TScanLineImage image;
    InitScanLineImage(c.width, 2, 0, image, false, c.format, nullptr);
    EXPECT_EQ(image.Stride, c.stride) << c.format;
    EXPECT_EQ(image.PixelFormat, c.code) << c.format;
    EXPECT_FALSE(image.OwnsMemory);
  }
  TScanLineImage image;
  // EXPECT_THROW would check the type alone; the catch block is there to compare the message too.
  try {
    InitScanLineImage(3, 2, 0, image, false, pfDevice, nullptr);
    FAIL() << "pfDevice accepted";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Does not support the pixel format images.");
  }
  EXPECT_THROW(InitScanLineImage(3, 2, 0, image, false, pfCustom, nullptr), EInvalidGraphic);
}

TEST(ScanLineImageTest, AllocationFailureIsReportedAsOutOfMemory) {
  TScanLineImage image;
  try {
    // 2^30 pixels of 4 bytes make a row of 2^32 bytes, and 2^20 such rows make 2^52. In 32-bit
    // arithmetic both products would wrap to 0 and pass for a tiny request.
    NewScanLineImage(1 << 30, 1 << 20, pf32bit, image);
    FAIL() << "a terabyte image was made";
  } catch (const EOutOfMemory& e) {
    EXPECT_STREQ(e.what(), "Scan line image memory allocation failed.");
  }
  // A negative width ends in the same exception type as a failed allocation, so callers have one
  // error to handle.
  EXPECT_THROW(NewScanLineImage(-1, 4, pf32bit, image), EOutOfMemory);
}

TEST(ScanLineImageTest, BindingForcesThirtyTwoBitsAndOpaqueAlphaOnlyForOtherFormats) {
  TBitmap rgb;
  Fill(rgb, 3, 2, pf24bit, Pixel(10, 20, 30));
  TScanLineImage image;
  // Binding changes the bitmap itself, not a copy: its format becomes pf32bit, and the stride is
  // then 3 x 4 = 12. HasAlpha records that the format was a different one before.
  BitmapScanLineImage(rgb, true, image);
  EXPECT_EQ(rgb.PixelFormat(), pf32bit);
  EXPECT_FALSE(image.HasAlpha);
  EXPECT_EQ(image.Width, 3);
  EXPECT_EQ(image.Height, 2);
  EXPECT_EQ(image.Stride, 12);
  // Equal addresses show that the image shares the bitmap's memory, so whatever a filter writes
  // through Row lands in the bitmap.
  EXPECT_EQ(image.Row(1), reinterpret_cast<std::uint8_t*>(rgb.ScanLine(1)));  // row 0 is the top row
  EXPECT_EQ(Alpha(At(rgb, 2, 1)), 255);

  TBitmap argb;
  Fill(argb, 2, 2, pf32bit, Pixel(10, 20, 30, 40));
  // The format is pf32bit already, so the alpha of 40 counts as real data and must survive the
  // binding.
  BitmapScanLineImage(argb, true, image);
  EXPECT_TRUE(image.HasAlpha);
  EXPECT_EQ(Alpha(At(argb, 1, 1)), 40);

  TBitmap empty;
  // The image still describes argb at this point. Binding an empty bitmap has to clear Scan0, or
  // the image would go on pointing at the other bitmap's pixels.
  BitmapScanLineImage(empty, true, image);
  EXPECT_EQ(image.Scan0, nullptr);
}

TEST(ScanLineImageTest, FlippingWalksTheRowsBackwardsAndFreeingUndoesIt) {
  TScanLineImage image;
  MakeImage(image, {{Pixel(1, 0, 0), Pixel(2, 0, 0)}, {Pixel(3, 0, 0), Pixel(4, 0, 0)}});
  std::uint8_t* top = image.Scan0;
  FlipScanLineImage(image);
  // Two pixels of 4 bytes give a stride of 8, and flipping negates it: Row(0) is now the row
  // stored last, and the next row lies 8 bytes before it.
  EXPECT_EQ(image.Stride, -8);
  EXPECT_EQ(Red(ImageAt(image, 0, 0)), 3);
  EXPECT_EQ(Red(ImageAt(image, 1, 1)), 2);
  TScanLineImage copy;
  NewScanLineImage(2, 2, pf32bit, copy);
  // The copy has a positive stride and the source a negative one. Copying row by row keeps the
  // visible order, so 3 comes out on top; one block copy of the memory would put 1 there.
  CopyScanLineImage(copy, image);
  EXPECT_EQ(Red(ImageAt(copy, 0, 0)), 3);
  FlipScanLineImage(image);
  EXPECT_EQ(image.Scan0, top);
  // Flipped once more so that the image is freed while Scan0 is not the start of its memory. The
  // positive stride afterwards shows that freeing also resets the direction.
  FlipScanLineImage(image);
  FreeScanLineImage(image);
  EXPECT_EQ(image.Scan0, nullptr);
  EXPECT_FALSE(image.OwnsMemory);
  EXPECT_FALSE(image.HasAlpha);
  EXPECT_GT(image.Stride, 0);
}

TEST(ScanLineImageTest, PremultiplyingRoundsToNearestAndHalvesToEven) {
  struct Case {
    std::uint32_t in;
    // The expected pixel. In the second loop, which runs the other way, it holds the result of
    // UnpremultiplyImage.
    std::uint32_t premultiplied;
  };
  for (const Case& c : {Case{Pixel(200, 100, 50, 128), Pixel(100, 50, 25, 128)},
                        Case{Pixel(255, 255, 255, 0), Pixel(0, 0, 0, 0)},
                        Case{Pixel(7, 130, 255, 255), Pixel(7, 130, 255, 255)},
                        Case{Pixel(1, 2, 3, 1), Pixel(0, 0, 0, 1)}}) {
    TScanLineImage image;
    MakeImage(image, {{c.in}});
    // Each colour becomes c x a / 255 and the alpha stays: 200 x 128 / 255 = 100.4 gives 100, and
    // 3 x 1 / 255 gives 0.
    PremultiplyImage(image);
    EXPECT_EQ(ImageAt(image, 0, 0), c.premultiplied) << std::hex << c.in;
  }
  // c x 255 / a: 1 x 255 / 102 = 2.5 goes to 2, 3 x 255 / 102 = 7.5 to 8 (halves to even);
  // values above the alpha saturate; alpha 0 gives colour 0.
  for (const Case& c : {Case{Pixel(1, 3, 102, 102), Pixel(2, 8, 255, 102)},
                        Case{Pixel(100, 50, 25, 128), Pixel(199, 100, 50, 128)},
                        Case{Pixel(200, 90, 10, 100), Pixel(255, 230, 26, 100)},
                        Case{Pixel(9, 9, 9, 0), Pixel(0, 0, 0, 0)}}) {
    TScanLineImage image;
    MakeImage(image, {{c.in}});
    // 100 x 255 / 128 = 199.2 gives 199, so the 200 of the first table does not come back exactly.
    // 90 x 255 / 100 = 229.5 goes to the even 230, while 200 x 255 / 100 = 510 is held at 255.
    UnpremultiplyImage(image);
    EXPECT_EQ(ImageAt(image, 0, 0), c.premultiplied) << std::hex << c.in;
  }
}

TEST(GaussKernelTest, RadiusAndWeights) {
  struct Case {
    int radius;
    double sigma;
    int made;
  };
  // Radius 0 or below: found from sigma (255 x weight over the kernel's sum rounds to 0 at 14
  // for sigma 5); sigma is taken as |sigma| and at least 0.1.
  for (const Case& c : {Case{10, 5, 10}, Case{0, 5, 13}, Case{-3, -5, 13}, Case{0, 0.1, 1}, Case{0, 0, 1},
                        Case{2, 1, 2}, Case{1, 400, 1}}) {
    TGaussKernel kernel;
    // The return value is the radius really used. A mismatch must end the test here, as the loop
    // below indexes Weights by it.
    ASSERT_EQ(MakeGaussKernel(kernel, c.radius, c.sigma), c.made) << c.radius << " " << c.sigma;
    ASSERT_EQ(kernel.Weights.size(), static_cast<std::size_t>(c.made) + 1);
    // Just one half of the symmetric kernel is stored, from the farthest weight at index 0 to the
    // centre at the end. The centre therefore counts once and the others twice.
    double sum = kernel.Weights.back();
    for (int k = 0; k < c.made; ++k) {
      sum += 2.0 * kernel.Weights[static_cast<std::size_t>(k)];
      // Equality is allowed because a very wide sigma makes the kernel almost flat: for radius 1
      // and sigma 400 the two weights differ by about three millionths of their size.
      EXPECT_LE(kernel.Weights[static_cast<std::size_t>(k)], kernel.Weights[static_cast<std::size_t>(k) + 1]);
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
  }
  TGaussKernel kernel;
  ASSERT_EQ(MakeGaussKernel(kernel, 2, 1.0), 2);
  // For sigma 1 the raw weight at distance d is exp(-d x d / 2): 1, exp(-0.5) and exp(-2).
  // Dividing by the sum of all five entries makes the kernel add up to 1.
  const double total = 1 + 2 * (std::exp(-0.5) + std::exp(-2.0));
  EXPECT_FLOAT_EQ(kernel.Weights[0], static_cast<float>(std::exp(-2.0) / total));
  EXPECT_FLOAT_EQ(kernel.Weights[1], static_cast<float>(std::exp(-0.5) / total));
  EXPECT_FLOAT_EQ(kernel.Weights[2], static_cast<float>(1 / total));
  // A radius above the limit is refused with 0, not reduced to the limit, so a caller must check
  // the result before using the kernel.
  EXPECT_EQ(MakeGaussKernel(kernel, kMaxGaussRadius + 1, 5), 0);
}

TEST(ImageFiltersTest, TheBorderRepeatsTheEdgePixels) {
  const std::uint32_t a = Pixel(1, 0, 0), b = Pixel(2, 0, 0), c = Pixel(3, 0, 0), d = Pixel(4, 0, 0, 9);
  TScanLineImage image;
  MakeImage(image, {{a, b}, {c, d}});
  // Set by hand so that the copying of the flag into the expanded image can be checked.
  image.HasAlpha = true;
  TScanLineImage expanded;
  // A border of 2 on both sides turns 2 x 2 into 6 x 6. Columns 0 to 2 take source column 0 and
  // columns 3 to 5 take column 1, and rows likewise; the alpha of 9 in d is copied along.
  ExpandImageBorder(image, 2, expanded);
  ASSERT_EQ(expanded.Width, 6);
  ASSERT_EQ(expanded.Height, 6);
  EXPECT_TRUE(expanded.HasAlpha);
  const std::vector<std::vector<std::uint32_t>> expected = {
      {a, a, a, b, b, b}, {a, a, a, b, b, b}, {a, a, a, b, b, b},
      {c, c, c, d, d, d}, {c, c, c, d, d, d}, {c, c, c, d, d, d}};
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(ImageAt(expanded, x, y), expected[y][x]) << x << "," << y;
  }
}

TEST(ImageFiltersTest, TheConvolutionRoundsHalvesToEvenInEachPass) {
  // Kernel (0.25, 0.5): a column 0, v, 0 gives v / 2 in the vertical pass; the horizontal pass
  // over three equal columns keeps that value.
  TGaussKernel kernel;
  kernel.Weights = {0.25f, 0.5f};
  struct Case {
    int v;
    int out;
  };
  // 2.5 goes to 2 but 3.5 to 4, and 127.5 to 128. Both weights are exact in binary, so these are
  // true halves.
  for (const Case& c : {Case{5, 2}, Case{7, 4}, Case{3, 2}, Case{1, 0}, Case{9, 4}, Case{255, 128}}) {
    TScanLineImage image;
    MakeImage(image, {{0}});
    TScanLineImage expanded;
    const std::uint32_t mid = Pixel(c.v, c.v, c.v, c.v);
    // Built by hand, one pixel larger on each side as radius 1 needs: ExpandImageBorder would
    // repeat the single pixel and leave no column of 0, v, 0.
    MakeImage(expanded, {{0, 0, 0}, {mid, mid, mid}, {0, 0, 0}});
    ConvolveGauss(image, expanded, kernel, 1);
    EXPECT_EQ(ImageAt(image, 0, 0), Pixel(c.out, c.out, c.out, c.out)) << c.v;
  }
}

TEST(ImageFiltersTest, ABlurredImpulseShowsTheKernel) {
  // The impulse sits at 10 and the kernel reaches 4 pixels, so it touches 6 to 14 and the edge
  // handling plays no part.
  constexpr int kSize = 21;
  constexpr int kMid = kSize / 2;
  TBitmap bitmap;
  Fill(bitmap, kSize, kSize, pf24bit, Pixel(0, 0, 0));
  bitmap.ScanLine(kMid)[kMid] = Pixel(255, 255, 255);
  GaussianBlurBitmap(bitmap, 2);  // radius 4, sigma 2
  EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
  TGaussKernel kernel;
  ASSERT_EQ(MakeGaussKernel(kernel, 4, 2), 4);
  // The weight at a distance; each pass rounds.
  auto weight = [&](int distance) { return kernel.Weights[static_cast<std::size_t>(4 - std::abs(distance))]; };
  int sum = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const std::uint32_t p = At(bitmap, x, y);
      const int dx = x - kMid;
      const int dy = y - kMid;
      int expected = 0;
      if (std::abs(dx) <= 4 && std::abs(dy) <= 4) {
        // The vertical pass comes first and is rounded before the horizontal one, as in the
        // filter. At the centre the weight is about 0.204: 255 gives 52, and 52 then gives 11.
        const long vertical = std::lrint(255.0f * weight(dy));
        expected = static_cast<int>(std::lrint(static_cast<float>(vertical) * weight(dx)));
      }
      ASSERT_EQ(Red(p), expected) << dx << "," << dy;
      EXPECT_EQ(Green(p), Red(p));
      EXPECT_EQ(Blue(p), Red(p));
      EXPECT_EQ(Alpha(p), 255);
      // Symmetric about both axes (not about the diagonal: each pass rounds on its own).
      EXPECT_EQ(p, At(bitmap, kSize - 1 - x, y));
      EXPECT_EQ(p, At(bitmap, x, kSize - 1 - y));
      sum += Red(p);
    }
  }
  EXPECT_GT(Red(At(bitmap, kMid, kMid)), Red(At(bitmap, kMid + 1, kMid)));
  EXPECT_NEAR(sum, 255, 12);  // the kernel sums to 1, less what the rounding of each pixel takes
}

TEST(ImageFiltersTest, TheRimIsBlurredWithTheEdgeNotWithBlack) {
  TBitmap bitmap;
  // One colour all over must come back unchanged. If pixels outside counted as black, the corners
  // and sides would turn darker.
  Fill(bitmap, 9, 7, pf24bit, Pixel(200, 120, 40));
  GaussianBlurBitmap(bitmap, 5);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {8, 0}, {0, 6}, {8, 6}, {4, 3}, {0, 3}}) {
    EXPECT_EQ(At(bitmap, x, y), Pixel(200, 120, 40)) << x << "," << y;
  }
}

TEST(ImageFiltersTest, TransparentPixelsNeitherBleedNorKeepTheirColour) {
  // Left half transparent (with a stray red colour), right half opaque green.
  TBitmap bitmap;
  Fill(bitmap, 16, 3, pf32bit, Pixel(255, 0, 0, 0));
  for (int y = 0; y < 3; ++y) {
    for (int x = 8; x < 16; ++x) bitmap.ScanLine(y)[x] = Pixel(0, 255, 0, 255);
  }
  GaussianBlurBitmap(bitmap, 1);  // radius 2, sigma 1
  EXPECT_EQ(At(bitmap, 0, 1), Pixel(0, 0, 0, 0));
  // Column 7 is the last transparent one, and radius 2 lets it see the green columns 8 and 9.
  // About 0.3 of the weight falls on them, so alpha and premultiplied green both come to about 76,
  // and dividing by alpha restores a green near 255. The red has alpha 0 and adds nothing.
  const std::uint32_t fringe = At(bitmap, 7, 1);
  EXPECT_GT(Alpha(fringe), 0);
  EXPECT_LT(Alpha(fringe), 255);
  EXPECT_EQ(Red(fringe), 0);
  EXPECT_NEAR(Green(fringe), 255, 2);
  EXPECT_EQ(At(bitmap, 15, 1), Pixel(0, 255, 0, 255));
  EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
}

TEST(ImageFiltersTest, AnEmptyBitmapIsLeftAlone) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  GaussianBlurBitmap(bitmap, 5);
  // Both settings are within range, so it is the empty bitmap that is put to the test here, not
  // the check of the settings.
  UnsharpMaskBitmap(bitmap, 150, 50);
  EXPECT_TRUE(bitmap.Empty());
}

TEST(ImageFiltersTest, TheSharpenStepMovesOnlyBeyondTheThreshold) {
  struct Case {
    int saved;
    int blurred;
    // The amount in units where 512 is 100 percent, so 768 multiplies the difference by 1.5 and
    // 2560 by 5.
    int amount512;
    int threshold;
    // With threshold 0, a difference of 1 scales to 1.5 and adds 1, while -1 scales to -1.5 and
    // takes off 2: the scaled value is rounded down, not toward zero. Results are held within 0 to
    // 255.
    int out;
  };
  // Amount 150 is 768: a difference of 40 scales to 60, which is 10 above threshold 50.
  for (const Case& c : {Case{100, 60, 768, 50, 110}, Case{60, 100, 768, 50, 50}, Case{100, 80, 768, 50, 100},
                        Case{100, 67, 768, 50, 100}, Case{250, 100, 768, 0, 255}, Case{5, 200, 768, 0, 0},
                        Case{100, 99, 768, 0, 101}, Case{100, 101, 768, 0, 98}, Case{100, 60, 2560, 255, 100}}) {
    TScanLineImage blurred;
    TScanLineImage saved;
    MakeImage(blurred, {{Pixel(c.blurred, c.blurred, c.blurred, 7)}});
    MakeImage(saved, {{Pixel(c.saved, c.saved, c.saved, 200)}});
    // The first image is both input and result. Its alpha of 7 must give way to the 200 of the
    // saved image.
    SharpenCombine(blurred, saved, c.amount512, c.threshold);
    EXPECT_EQ(ImageAt(blurred, 0, 0), Pixel(c.out, c.out, c.out, 200))
        << c.saved << " " << c.blurred << " " << c.amount512 << " " << c.threshold;
  }
}

TEST(ImageFiltersTest, UnsharpMaskRefusesOutOfRangeSettingsAndSharpensAnEdge) {
  for (const auto& [amount, threshold] : std::vector<std::pair<int, int>>{{0, 0}, {501, 0}, {150, 256}, {150, -1}}) {
    TBitmap bitmap;
    Fill(bitmap, 4, 4, pf24bit, Pixel(60, 60, 60));
    bitmap.ScanLine(1)[1] = Pixel(200, 200, 200);
    UnsharpMaskBitmap(bitmap, amount, threshold);
    // Still pf24bit: the settings are refused before the bitmap is bound, since binding would have
    // made it pf32bit.
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit) << amount << " " << threshold;
    EXPECT_EQ(At(bitmap, 1, 1), Pixel(200, 200, 200));
  }
  TBitmap bitmap;
  Fill(bitmap, 12, 3, pf24bit, Pixel(60, 60, 60));
  for (int y = 0; y < 3; ++y) {
    for (int x = 6; x < 12; ++x) bitmap.ScanLine(y)[x] = Pixel(200, 200, 200);
  }
  UnsharpMaskBitmap(bitmap, 150, 0);
  EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
  // Next to the edge the blur lifts 60 and lowers 200, and sharpening moves each pixel away from
  // its blurred value, so the dark side gets darker and the bright side brighter.
  EXPECT_LT(Red(At(bitmap, 5, 1)), 60);
  EXPECT_GT(Red(At(bitmap, 6, 1)), 200);
  // Far from the edge the blurred and saved values must be equal: with threshold 0 even a
  // difference of 1 would show.
  EXPECT_EQ(At(bitmap, 0, 1), Pixel(60, 60, 60));
  EXPECT_EQ(At(bitmap, 11, 1), Pixel(200, 200, 200));
}
