// Scrolling pixels: every moved pixel takes its source's old value whatever the overlap and
// direction, pixels land only where allowed, and ScrollDC reports the strip it uncovered.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/gfx/scroll_dc.h"
#include "tests/platform/gfx/gfx_test_support.h"

namespace {

std::uint32_t Pattern(int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x * 977 + y * 131); }

void FillPattern(TSurface& s) {
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) s.At(x, y) = Pattern(x, y);
  }
}

}  // namespace

TEST(ScrollPixels, EveryLandedPixelTakesItsSourcesOldValue) {
  // A region with a hole and two bands side by side, so that rows and columns of different
  // rectangles overlap as they move.
  TRegion area(TRect{4, 4, 60, 50});
  area.Subtract(TRect{20, 15, 35, 30});
  area.Union(TRect{62, 10, 78, 40});
  const TPoint moves[] = {{0, 7}, {0, -7}, {9, 0}, {-9, 0}, {5, 6}, {-5, 6}, {5, -6}, {-5, -6}, {30, 0}, {0, 60}};
  for (const TPoint d : moves) {
    SCOPED_TRACE(std::to_string(d.X) + "," + std::to_string(d.Y));
    TSurface s(80, 60);
    FillPattern(s);
    TRegion limit(TRect{0, 0, 80, 60});
    limit.Subtract(TRect{40, 0, 45, 60});  // a column where nothing may land
    const TRegion landed = ScrollSurfacePixels(s, area, d.X, d.Y, limit);
    TRegion expected = area;
    expected.Offset(d.X, d.Y);
    expected.Intersect(limit);
    expected.Intersect(s.Bounds());
    EXPECT_TRUE(landed == expected);
    int wrong = 0;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 80; ++x) {
        const std::uint32_t want = landed.Contains({x, y}) ? Pattern(x - d.X, y - d.Y) : Pattern(x, y);
        wrong += s.At(x, y) != want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(ScrollPixels, ScrollDCMovesInsideTheClipAndAnswersTheUncoveredStrip) {
  TTestCanvas canvas(40, 30);
  FillPattern(canvas.Surface());
  SetViewportOrgEx(canvas.dc(), 5, 0, nullptr);  // logical (0, 0) is pixel (5, 0)
  IntersectClipRect(canvas.dc(), 0, 0, 30, 30);  // pixels 5..34
  TGdiHandle<HRGN> update(CreateRectRgn(0, 0, 0, 0));
  TRect strip;
  const TRect scroll{0, 10, 30, 30};
  ASSERT_TRUE(ScrollDC(canvas.dc(), 0, -4, &scroll, nullptr, update.get(), &strip));
  EXPECT_EQ(strip, (TRect{0, 26, 30, 30}));
  TRect box;
  GetRgnBox(update.get(), &box);
  EXPECT_EQ(box, (TRect{5, 26, 35, 30}));  // device coordinates
  EXPECT_EQ(canvas.At(5, 10), Pattern(5, 14));
  EXPECT_EQ(canvas.At(34, 25), Pattern(34, 29));
  EXPECT_EQ(canvas.At(5, 9), Pattern(5, 9));    // above the scrolled part
  EXPECT_EQ(canvas.At(4, 12), Pattern(4, 12));  // outside the clip
  EXPECT_EQ(canvas.At(10, 27), Pattern(10, 27));  // the uncovered strip keeps what it had
  // Nothing to scroll: nothing uncovered.
  ASSERT_TRUE(ScrollDC(canvas.dc(), 0, 0, &scroll, nullptr, update.get(), &strip));
  EXPECT_TRUE(IsRectEmpty(strip));
}
