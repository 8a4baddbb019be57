/*
 * Checks the bitmap copying calls by drawing onto small canvases and reading back single 32-bit
 * pixels. A test fills a source canvas, often with numbered pixels so that a result tells which
 * source pixel it came from, draws through the device contexts and compares the target with
 * worked-out values. Targets start white unless a colour is given, so a white pixel afterwards
 * usually means that nothing was written there. The halftone test recomputes its expected pixels
 * with a plain reference loop, while the blending test lists them by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "platform/gfx/blit.h"
#include "platform/gfx/shapes.h"
#include "tests/platform/gfx/gfx_test_support.h"

namespace {

// Pixels hold alpha in the top byte, then red, green and blue. RGB() builds the opposite order,
// with red in the lowest byte, so the two kinds of value can't be compared directly.
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;

// A source whose pixel (x, y) is 0xFF0000xy-like: distinct and easy to read.
TTestCanvas Numbered(int width, int height) {
  TTestCanvas canvas(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) canvas.Surface().At(x, y) = 0xFF000000u | static_cast<std::uint32_t>(y * 16 + x);
  }
  return canvas;
}

// The value Numbered gives pixel (x, y), so the two formulas must stay the same: N(3, 1) is
// 0xFF000013. Values are distinct only while x stays below 16.
std::uint32_t N(int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(y * 16 + x); }

}  // namespace

TEST(Blit, BitBltCopiesAllFourBytesInsideTheClip) {
  TTestCanvas source(4, 4);
  source.Surface().Fill(0x80402010u);  // half-transparent premultiplied pixel
  TTestCanvas target(8, 8);
  // The clip keeps columns 0 to 2. The copy covers columns 1 to 4 and rows 1 to 4, so only its
  // columns 1 and 2 land, with the source's alpha of 0x80 copied rather than blended.
  IntersectClipRect(target.dc(), 0, 0, 3, 8);
  ASSERT_TRUE(BitBlt(target.dc(), 1, 1, 4, 4, source.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(target.At(0, 1), kWhite);
  EXPECT_EQ(target.At(1, 1), 0x80402010u);
  EXPECT_EQ(target.At(2, 4), 0x80402010u);
  EXPECT_EQ(target.At(3, 1), kWhite);  // clipped
  EXPECT_EQ(target.At(1, 5), kWhite);
}

TEST(Blit, OriginsMoveTargetAndSource) {
  TTestCanvas source = Numbered(6, 6);
  TTestCanvas target(6, 6);
  SetViewportOrgEx(target.dc(), 2, 1, nullptr);
  SetWindowOrgEx(source.dc(), -1, 0, nullptr);  // logical (0, 0) of the source is device (1, 0)
  // Both origins apply: target logical (1, 1) is device (3, 2), and source logical (1, 1) is
  // device (2, 1), hence N(2, 1) below.
  ASSERT_TRUE(BitBlt(target.dc(), 0, 0, 2, 2, source.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(target.At(2, 1), N(1, 0));
  EXPECT_EQ(target.At(3, 2), N(2, 1));
  EXPECT_EQ(target.At(1, 1), kWhite);
}

TEST(Blit, MissingSourcePixelsLeaveTheTarget) {
  TTestCanvas source = Numbered(2, 2);
  TTestCanvas target(4, 4);
  // Target column x reads source column x - 1. Columns 0 and 3 and rows 2 and 3 have no source
  // pixel and stay white, yet the call succeeds.
  ASSERT_TRUE(BitBlt(target.dc(), 0, 0, 4, 4, source.dc(), -1, 0, SRCCOPY));
  EXPECT_EQ(target.At(0, 0), kWhite);
  EXPECT_EQ(target.At(1, 0), N(0, 0));
  EXPECT_EQ(target.At(2, 1), N(1, 1));
  EXPECT_EQ(target.At(3, 0), kWhite);
  EXPECT_EQ(target.At(1, 2), kWhite);
  // A negative width makes BitBlt fail; StretchBlt takes it as mirroring.
  EXPECT_FALSE(BitBlt(target.dc(), 0, 0, -1, 2, source.dc(), 0, 0, SRCCOPY));
}

TEST(Blit, OverlappingCopyWithinOneBitmapReadsOldPixels) {
  TTestCanvas canvas = Numbered(8, 1);
  // The target lies one pixel to the right of its source in the same row. Copying in place from
  // left to right would spread pixel 0 over the whole row.
  ASSERT_TRUE(BitBlt(canvas.dc(), 1, 0, 6, 1, canvas.dc(), 0, 0, SRCCOPY));
  for (int x = 1; x < 7; ++x) EXPECT_EQ(canvas.At(x, 0), N(x - 1, 0)) << x;
}

TEST(Blit, StretchBltNearestHalftoneAndMirror) {
  TTestCanvas source = Numbered(4, 2);
  struct Case {
    const char* name;
    int x, width, source_x, source_width;
    int mode;
    std::vector<std::uint32_t> row0;  // the first 8 target pixels of row 0
  };
  // Only the low byte differs between numbered pixels, so it alone is averaged, and the added 2
  // rounds to nearest: avg(0, 1) is (0 + 1 + 16 + 17 + 2) / 4 = 9.
  auto avg = [](int a, int b) {  // average of two numbered pixels on row 0 and row 1 (2x2 box)
    const int sum = N(a, 0) % 256 + N(b, 0) % 256 + N(a, 1) % 256 + N(b, 1) % 256;
    return 0xFF000000u | static_cast<std::uint32_t>((sum + 2) / 4);
  };
  // COLORONCOLOR takes the source pixel under the target pixel's centre. Halving puts the centre
  // of target 0 at 0.5 * 2 = 1 in both directions, giving N(1, 1), and that of target 1 at column
  // 3. A negative extent runs left from its start, so x 4 with width -4 covers columns 0 to 3.
  const Case cases[] = {
      {"double", 0, 8, 0, 4, COLORONCOLOR,
       {N(0, 0), N(0, 0), N(1, 0), N(1, 0), N(2, 0), N(2, 0), N(3, 0), N(3, 0)}},
      {"mirror by target", 4, -4, 0, 4, COLORONCOLOR, {N(3, 0), N(2, 0), N(1, 0), N(0, 0), kWhite, kWhite, kWhite, kWhite}},
      {"mirror by source", 0, 4, 4, -4, COLORONCOLOR, {N(3, 0), N(2, 0), N(1, 0), N(0, 0), kWhite, kWhite, kWhite, kWhite}},
      {"halve", 0, 2, 0, 4, COLORONCOLOR, {N(1, 1), N(3, 1), kWhite, kWhite, kWhite, kWhite, kWhite, kWhite}},
      {"halve halftone", 0, 2, 0, 4, HALFTONE, {avg(0, 1), avg(2, 3), kWhite, kWhite, kWhite, kWhite, kWhite, kWhite}},
  };
  for (const Case& c : cases) {
    TTestCanvas target(8, 2);
    SetStretchBltMode(target.dc(), c.mode);
    const int height = std::abs(c.width) == 2 ? 1 : 2;  // the halving cases halve both ways
    ASSERT_TRUE(StretchBlt(target.dc(), c.x, 0, c.width, height, source.dc(), c.source_x, 0, c.source_width, 2, SRCCOPY))
        << c.name;
    for (int x = 0; x < 8; ++x) EXPECT_EQ(target.At(x, 0), c.row0[static_cast<std::size_t>(x)]) << c.name << " x=" << x;
  }
}

// Halftone stretching by its definition: each target pixel is the rounded per-byte average of
// the source pixels whose span falls on it (spans i*s/t .. (i+1)*s/t, at least one pixel), over
// the source pixels that exist, put in with the raster operation where the clip lets it.
// Widened, narrowed, mirrored, clipped and partly missing sources all agree.
TEST(Blit, HalftoneIsTheAverageOfEachTargetPixelsSourceBox) {
  struct Case {
    const char* name;
    int width, height, source_x, source_width, source_height;
    TRect clip = {};  // none when empty
    DWORD rop = SRCCOPY;
  };
  const Case cases[] = {
      {"wider and lower", 13, 3, 0, 4, 5},    {"narrower and higher", 3, 7, 0, 7, 2},
      {"narrower and lower", 3, 2, 0, 7, 5},  {"wider, mirrored", -11, 2, 0, 5, 5},
      {"wider, source partly missing", 9, 2, -2, 5, 5},
      // The clip ends inside the pixels of one source column, and leaves out a row.
      {"wider, clipped", 29, 4, 0, 4, 5, {4, 1, 20, 4}},
      {"wider, mirrored and clipped", -29, 3, 0, 5, 5, {0, 0, 9, 3}},
      {"wider, inverted", 13, 3, 0, 4, 5, {}, SRCINVERT},
      {"narrower, clipped and inverted", 3, 2, 0, 7, 5, {1, 0, 3, 1}, SRCINVERT},
  };
  TTestCanvas source(7, 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      // The different factors and moduli give the three colour bytes different patterns, so a
      // swapped channel or a wrong column or row shows up. Each modulus also keeps its value
      // within one byte.
      const auto v = static_cast<std::uint32_t>(x * 37 + y * 91);
      source.Surface().At(x, y) = 0xFF000000u | (v % 251) << 16 | (v * 7 % 253) << 8 | (v * 13 % 255);
    }
  }
  // Narrowing 7 to 3 gives the spans 0..2, 2..4 and 4..7, ends excluded. Widening 4 to 13 would
  // make the first one 0..0, so its end is raised to 1.
  auto span = [](int i, int target_size, int source_size) {
    int a = i * source_size / target_size, b = (i + 1) * source_size / target_size;
    return std::pair<int, int>{a, std::max(b, a + 1)};
  };
  for (const Case& c : cases) {
    const int tw = std::abs(c.width);
    TTestCanvas target(tw, c.height);
    SetStretchBltMode(target.dc(), HALFTONE);
    if (!c.clip.IsEmpty()) IntersectClipRect(target.dc(), c.clip.Left, c.clip.Top, c.clip.Right, c.clip.Bottom);
    // A negative width starts at the right edge, so that the mirrored picture still fills columns
    // 0 to tw - 1.
    ASSERT_TRUE(StretchBlt(target.dc(), c.width < 0 ? tw : 0, 0, c.width, c.height, source.dc(), c.source_x, 0,
                           c.source_width, c.source_height, c.rop))
        << c.name;
    for (int ty = 0; ty < c.height; ++ty) {
      for (int tx = 0; tx < tw; ++tx) {
        auto [x0, x1] = span(tx, tw, c.source_width);
        // Mirroring turns the span round within the source width: with 5 source columns, 0..1
        // becomes 4..5.
        if (c.width < 0) std::tie(x0, x1) = std::pair<int, int>{c.source_width - x1, c.source_width - x0};
        const auto [y0, y1] = span(ty, c.height, c.source_height);
        std::uint32_t sum[4] = {0, 0, 0, 0}, count = 0;
        for (int y = y0; y < y1; ++y) {
          for (int x = c.source_x + x0; x < c.source_x + x1; ++x) {
            // Only the left edge needs this test, because no case reaches past the source's last
            // column or row. With source_x -2 and 5 columns stretched to 9, target columns 0 to 3
            // find no pixel at all.
            if (x < 0) continue;
            for (int k = 0; k < 4; ++k) sum[k] += source.Surface().At(x, y) >> (8 * k) & 0xFF;
            ++count;
          }
        }
        std::uint32_t expected = kWhite;
        // Where no source pixel exists or the clip shuts the pixel out, the target must keep its
        // white.
        if (count != 0 && (c.clip.IsEmpty() || c.clip.Contains({tx, ty}))) {
          expected = 0;
          // Adding half the count rounds to nearest, halves upwards: a sum of 10 over 4 pixels
          // gives (10 + 2) / 4 = 3.
          for (int k = 0; k < 4; ++k) expected |= (sum[k] + count / 2) / count << (8 * k);
          // Over white, an inverting copy gives the average's colour inverted.
          if (c.rop == SRCINVERT) expected = kBlack | (~expected & 0x00FFFFFFu);
        }
        EXPECT_EQ(target.At(tx, ty), expected) << c.name << " at " << tx << "," << ty;
      }
    }
  }
}

// Each expected byte is the source byte scaled by the constant alpha, plus the target byte scaled
// by 255 less the scaled source alpha. Alpha follows the same rule: half red over white gives 128
// + 127 = 255, so an opaque target stays opaque.
TEST(Blit, AlphaBlendFollowsThePremultipliedFormula) {
  struct Case {
    const char* name;
    std::uint32_t source;
    std::uint32_t target;
    BYTE constant;
    BYTE format;
    std::uint32_t expected;
  };
  // m(a, b) = (a * b + 127) / 255
  const Case cases[] = {
      {"opaque source replaces", 0xFF102030u, kWhite, 255, AC_SRC_ALPHA, 0xFF102030u},
      {"transparent source keeps", 0x00000000u, 0xFF406080u, 255, AC_SRC_ALPHA, 0xFF406080u},
      // half-transparent red (premultiplied 0x80): r = 128 + m(255, 127) = 128 + 127
      {"half red over white", 0x80800000u, kWhite, 255, AC_SRC_ALPHA, 0xFFFF7F7Fu},
      // constant alpha 128 on an opaque black source over white: m(255, 127) = 127
      {"constant alpha", 0xFF000000u, kWhite, 128, 0, 0xFF7F7F7Fu},
      // both: sa = m(128, 128) = 64; colour m(128, 128) + m(255, 191) = 64 + 191
      {"both", 0x80800000u, kWhite, 128, AC_SRC_ALPHA, 0xFFFFBFBFu},
      {"onto transparent", 0x80800000u, 0x00000000u, 255, AC_SRC_ALPHA, 0x80800000u},
  };
  for (const Case& c : cases) {
    TTestCanvas source(1, 1, c.source);
    TTestCanvas target(1, 1, c.target);
    BLENDFUNCTION blend;
    blend.SourceConstantAlpha = c.constant;
    blend.AlphaFormat = c.format;
    ASSERT_TRUE(AlphaBlend(target.dc(), 0, 0, 1, 1, source.dc(), 0, 0, 1, 1, blend)) << c.name;
    EXPECT_EQ(target.At(0, 0), c.expected) << c.name;
  }
}

TEST(Blit, AlphaBlendStretchesAndRefusesBadRectangles) {
  TTestCanvas source = Numbered(2, 1);
  TTestCanvas target(4, 2);
  BLENDFUNCTION blend;
  blend.AlphaFormat = AC_SRC_ALPHA;
  // The constant alpha is left at its default, and the opaque source must still replace the white
  // entirely. Each source pixel covers a 2x2 block, so column 1 shows pixel 0 and column 2 shows
  // pixel 1.
  ASSERT_TRUE(AlphaBlend(target.dc(), 0, 0, 4, 2, source.dc(), 0, 0, 2, 1, blend));
  EXPECT_EQ(target.At(1, 1), N(0, 0));
  EXPECT_EQ(target.At(2, 0), N(1, 0));
  // One fresh canvas takes all the refused calls, so the last check shows that none of them drew
  // at its first pixel.
  TTestCanvas untouched(4, 2);
  EXPECT_FALSE(AlphaBlend(untouched.dc(), 0, 0, -2, 1, source.dc(), 0, 0, 2, 1, blend));
  // Source columns 1 and 2 are asked for and the bitmap ends after column 1. AlphaBlend fails
  // here, where BitBlt would skip the missing pixel.
  EXPECT_FALSE(AlphaBlend(untouched.dc(), 0, 0, 2, 1, source.dc(), 1, 0, 2, 1, blend));  // past the bitmap
  blend.BlendOp = 1;
  EXPECT_FALSE(AlphaBlend(untouched.dc(), 0, 0, 2, 1, source.dc(), 0, 0, 2, 1, blend));
  EXPECT_EQ(untouched.At(0, 0), kWhite);
}

TEST(Blit, TransparentBltSkipsTheKeyColour) {
  TTestCanvas source(3, 1, kRed);
  source.Surface().At(1, 0) = 0x00FF00FFu;  // magenta with alpha 0: the key ignores alpha
  TTestCanvas target(3, 1);
  // The middle pixel matches the key and leaves the target's white showing; its neighbours are
  // copied.
  ASSERT_TRUE(TransparentBlt(target.dc(), 0, 0, 3, 1, source.dc(), 0, 0, 3, 1, RGB(255, 0, 255)));
  EXPECT_EQ(target.At(0, 0), kRed);
  EXPECT_EQ(target.At(1, 0), kWhite);
  EXPECT_EQ(target.At(2, 0), kRed);
  EXPECT_FALSE(TransparentBlt(target.dc(), 0, 0, -3, 1, source.dc(), 0, 0, 3, 1, 0));
}

TEST(Blit, PatBltAndRasterOperations) {
  TTestCanvas canvas(4, 1, 0xFF00FF00u);
  TGdiHandle<HBRUSH> brush(CreateSolidBrush(RGB(0, 0, 255)));
  // PATCOPY paints with the brush selected into the context, so this must come before the first
  // PatBlt.
  SelectObject(canvas.dc(), brush.get());
  ASSERT_TRUE(PatBlt(canvas.dc(), 1, 0, -1, 1, PATCOPY));  // negative width spans to the left
  EXPECT_EQ(canvas.At(0, 0), 0xFF0000FFu);
  EXPECT_EQ(canvas.At(1, 0), 0xFF00FF00u);
  // Inverting turns green into magenta but leaves the alpha byte at 0xFF.
  ASSERT_TRUE(PatBlt(canvas.dc(), 1, 0, 1, 1, DSTINVERT));
  EXPECT_EQ(canvas.At(1, 0), 0xFFFF00FFu);
  ASSERT_TRUE(PatBlt(canvas.dc(), 2, 0, 1, 1, BLACKNESS));
  EXPECT_EQ(canvas.At(2, 0), kBlack);
  // SRCCOPY needs a source bitmap, which PatBlt doesn't have.
  EXPECT_FALSE(PatBlt(canvas.dc(), 0, 0, 1, 1, SRCCOPY));
}

TEST(Blit, PixelsInsideAndOutside) {
  TTestCanvas canvas(2, 2);
  // The result is the colour as RGB() packs it, 0x00030201, while the stored pixel is 0xFF010203.
  EXPECT_EQ(SetPixel(canvas.dc(), 1, 1, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(canvas.At(1, 1), 0xFF010203u);
  EXPECT_EQ(GetPixel(canvas.dc(), 1, 1), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(canvas.dc(), 2, 0), CLR_INVALID);
  ExcludeClipRect(canvas.dc(), 0, 0, 1, 1);
  // The pixel lies in the bitmap but has just been cut out of the clip, so SetPixel reports
  // failure as it would outside.
  EXPECT_EQ(SetPixel(canvas.dc(), 0, 0, 0), CLR_INVALID);
}
