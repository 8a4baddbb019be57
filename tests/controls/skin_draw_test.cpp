// Nine-slice drawing by design rects, tiling, and the design rect, font and bitmap objects.
#include <gtest/gtest.h>

#include "controls/design_rect.h"
#include "controls/png_image.h"
#include "controls/sk_bitmap.h"
#include "controls/sk_font.h"
#include "controls/skin_draw.h"

namespace {

// 30 x 30, nine 10 x 10 regions, region (column i, row j) red 10 + 80 i, green 10 + 80 j.
std::uint32_t RegionPixel(int i, int j) { return 0xFF000000u | ((10u + 80u * i) << 16) | ((10u + 80u * j) << 8) | 0x33u; }

// Writes the 30 x 30 test picture in 24-bit RGB. Rows lie bottom up in memory, so picture row y
// goes to index 29 - y, and each pixel is stored blue, green, red. The pixel at x = 12, y = 5 gets
// RegionPixel(1, 0).
void NineRegions(TPngImage& png) {
  png.CreateEmptyImage(2, 8, 30, 30);
  TChunkIHDR* h = png.Header();
  for (int y = 0; y < 30; ++y) {
    std::uint8_t* row = h->Rows() + static_cast<std::size_t>(29 - y) * h->RowSize();
    for (int x = 0; x < 30; ++x) {
      const std::uint32_t p = RegionPixel(x / 10, y / 10);
      row[3 * x] = p & 0xFF;
      row[3 * x + 1] = (p >> 8) & 0xFF;
      row[3 * x + 2] = (p >> 16) & 0xFF;
    }
  }
}

// A picture whose every pixel differs (for telling tiling from stretching).
void Gradient(TPngImage& png, int w, int h) {
  png.CreateEmptyImage(2, 8, w, h);
  TChunkIHDR* hd = png.Header();
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = hd->Rows() + static_cast<std::size_t>(h - 1 - y) * hd->RowSize();
    for (int x = 0; x < w; ++x) {
      // Blue carries the column and green the row, so a probe tells its source pixel. x * 20 fits
      // a byte up to x = 12 (240); beyond that this wraps while GradientPixel spills into the next
      // channel, so keep w and h at 13 or less.
      row[3 * x] = static_cast<std::uint8_t>(x * 20);
      row[3 * x + 1] = static_cast<std::uint8_t>(y * 20);
      row[3 * x + 2] = 7;
    }
  }
}
std::uint32_t GradientPixel(int x, int y) { return 0xFF070000u | ((y * 20u) << 8) | (x * 20u); }

// A 32-bit surface filled with one opaque colour, so that a pixel the drawing left alone can be
// recognised. The fill and at() rely on one 32-bit value per pixel, and at() does not check its
// coordinates.
struct TTarget {
  TBitmap bitmap;
  TTarget(int w, int h) {
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetSize(w, h);
    for (int y = 0; y < h; ++y) std::fill(bitmap.ScanLine(y), bitmap.ScanLine(y) + w, 0xFF123456u);
  }
  std::uint32_t at(int x, int y) { return bitmap.ScanLine(y)[x]; }
};

TDesignRect Margins(int l, int t, int r, int b, TSuperStretchMode mode = sdmDefault) {
  TDesignRect d;
  d.SetMargins(l, t, r, b);
  d.SetStretchMode(mode);
  return d;
}

}  // namespace

TEST(NineSlice, TableOfTargetsOnThirtyByThirty) {
  TPngImage png;
  NineRegions(png);
  struct TCase {
    int w, h;
    // (x, y) in the target and the region (column, row) it must show.
    std::vector<std::tuple<int, int, int, int>> probes;
  };
  const TCase cases[] = {
      // Widths differ by 1: left and right margins are 0; three bands across the full width.
      {31, 100, {{2, 5, 0, 0}, {15, 5, 1, 0}, {29, 5, 2, 0}, {2, 50, 0, 1}, {29, 50, 2, 1}, {15, 95, 1, 2}, {2, 12, 0, 1}}},
      // Heights equal: top and bottom margins are 0; a left column, a stretched centre, a right column.
      {100, 30, {{5, 5, 0, 0}, {5, 25, 0, 2}, {50, 15, 1, 1}, {12, 5, 1, 0}, {88, 25, 1, 2}, {95, 15, 2, 1}}},
      // Both bigger: four corners at their size, edges and centre stretched.
      {100, 80, {{5, 5, 0, 0}, {95, 5, 2, 0}, {5, 75, 0, 2}, {95, 75, 2, 2}, {50, 5, 1, 0}, {50, 40, 1, 1}, {5, 40, 0, 1}, {95, 40, 2, 1}, {50, 75, 1, 2}}},
  };
  // In the 100 x 80 case the right column starts at 90 and the bottom row at 70, so (95, 75) shows
  // region (2, 2). Each case gets a fresh target, so pixels of one cannot pass for another's.
  for (const TCase& c : cases) {
    TTarget t(c.w, c.h);
    TDesignRect d = Margins(10, 10, 10, 10);
    DrawSkinGraphic(t.bitmap.Canvas(), TRect{0, 0, c.w, c.h}, &d, &png);
    for (auto [x, y, i, j] : c.probes) {
      EXPECT_EQ(t.at(x, y), RegionPixel(i, j)) << c.w << "x" << c.h << " at " << x << "," << y;
    }
  }
}

TEST(NineSlice, FrameLeavesTheCentre) {
  TPngImage png;
  NineRegions(png);
  TTarget t(60, 60);
  TDesignRect d = Margins(10, 10, 10, 10, sdmFrame);
  DrawSkinGraphic(t.bitmap.Canvas(), TRect{0, 0, 60, 60}, &d, &png);
  EXPECT_EQ(t.at(30, 30), 0xFF123456u);
  EXPECT_EQ(t.at(30, 5), RegionPixel(1, 0));
}

TEST(NineSlice, EmptyDesignRectStretchesOrTiles) {
  TPngImage png;
  Gradient(png, 8, 8);
  {
    TTarget t(16, 16);
    TDesignRect d;
    DrawSkinGraphic(t.bitmap.Canvas(), TRect{0, 0, 16, 16}, &d, &png);
    // 8 pixels become 16, so target n shows source n / 2: 15 gives 7 and 2 gives 1.
    EXPECT_EQ(t.at(15, 15), GradientPixel(7, 7)) << "stretched";
    EXPECT_EQ(t.at(2, 2), GradientPixel(1, 1));
  }
  {
    TTarget t(20, 19);
    TDesignRect d = Margins(0, 0, 0, 0, sdmFill);
    DrawSkinGraphic(t.bitmap.Canvas(), TRect{0, 0, 20, 19}, &d, &png);
    // Tiles repeat every 8 pixels: 9 = 8 + 1 and 10 = 8 + 2, then 19 = 16 + 3 and 18 = 16 + 2 in
    // the cut last tiles.
    EXPECT_EQ(t.at(9, 10), GradientPixel(1, 2)) << "tiled at its own size";
    EXPECT_EQ(t.at(19, 18), GradientPixel(3, 2)) << "the last column and row clipped";
  }
}

TEST(NineSlice, ThinEdgesAreStretchedInFillMode) {
  TPngImage png;
  Gradient(png, 12, 12);
  TTarget t(40, 12);
  // Top edge 3 px high: stretched. Width 40 so the left/right margins count.
  TDesignRect d = Margins(4, 3, 4, 4, sdmFill);
  DrawSkinGraphic(t.bitmap.Canvas(), TRect{0, 0, 40, 30}, &d, &png);
  // Stretched 4 px -> 32 px: target column 4 + 31 comes from source column 4 + 3.
  EXPECT_EQ(t.at(35, 1), GradientPixel(7, 1));
  TTarget u(40, 40);
  DrawSkinGraphic(u.bitmap.Canvas(), TRect{0, 0, 40, 40}, &d, &png);
  // The centre (source 4 x 5) is tiled: column 4 + 4 shows source column 4 again.
  EXPECT_EQ(u.at(8, 3), GradientPixel(4, 3));
}

TEST(NineSlice, TargetNarrowerThanTheMargins) {
  TPngImage png;
  NineRegions(png);
  TTarget t(15, 40);
  // The left corner covers columns 0 to 9 and the right one 5 to 14. The probes at 2 and 12 avoid
  // the shared columns 5 to 9, whose content depends on the drawing order.
  TDesignRect d = Margins(10, 10, 10, 10);
  DrawSkinGraphic(t.bitmap.Canvas(), TRect{0, 0, 15, 40}, &d, &png);
  EXPECT_EQ(t.at(2, 2), RegionPixel(0, 0));
  EXPECT_EQ(t.at(12, 2), RegionPixel(2, 0)) << "the corners keep their size and overlap";
}

TEST(NineSlice, BitmapsOfEveryKind) {
  TBitmap alpha;
  alpha.SetPixelFormat(pf32bit);
  alpha.SetSize(4, 4);
  for (int y = 0; y < 4; ++y) std::fill(alpha.ScanLine(y), alpha.ScanLine(y) + 4, 0xFF00FF00u);
  ASSERT_EQ(alpha.AlphaFormat(), afIgnored);
  TTarget t(8, 8);
  TDesignRect d = Margins(1, 1, 1, 1);
  DrawSkinGraphic(t.bitmap.Canvas(), TRect{0, 0, 8, 8}, &d, &alpha);
  // Drawing changes its source: a 32-bit bitmap that ignored its alpha is switched to afDefined
  // and stays so for the caller. Its alpha bytes therefore count; here they are opaque.
  EXPECT_EQ(alpha.AlphaFormat(), afDefined);
  EXPECT_EQ(t.at(4, 4), 0xFF00FF00u);

  TBitmap plain(4, 4);
  plain.SetPixelFormat(pf24bit);
  // TColor keeps red in the low byte, so 0x0000FF is red and reads back as 0xFFFF0000 from the
  // ARGB target.
  plain.Canvas()->Brush()->SetColor(static_cast<TColor>(0x0000FF));
  plain.Canvas()->FillRect(TRect{0, 0, 4, 4});
  TTarget u(8, 8);
  DrawSkinGraphic(u.bitmap.Canvas(), TRect{0, 0, 8, 8}, &d, &plain);
  EXPECT_EQ(u.at(5, 5), 0xFFFF0000u);
  DrawSkinGraphic(nullptr, TRect{0, 0, 8, 8}, &d, &plain);  // nothing
}

TEST(DesignRect, NotificationsAndAssign) {
  TDesignRect d;
  int calls = 0;
  d.OnChange = [&](TObject*) { ++calls; };
  d.SetLeft(5);
  d.SetLeft(5);
  EXPECT_EQ(calls, 1);
  d.SetEmpty(true);
  d.SetEmpty(true);
  EXPECT_EQ(calls, 3) << "Empty := True notifies even when already empty";
  EXPECT_TRUE(d.Empty());
  bool requested = false;
  // The handler answers from inside the notification. This works because SetMargins itself does
  // not notify (the count for e below stays 0); otherwise the handler would call itself again. The
  // request flag is up during the call and down once the margins are set.
  d.OnChange = [&](TObject* sender) {
    requested = static_cast<TDesignRect*>(sender)->AutoMarginsRequested();
    // The owner's answer: a third of a 30 x 21 picture.
    static_cast<TDesignRect*>(sender)->SetMargins(30 / 3, 21 / 3, -1000, -1000);
  };
  d.SetEmpty(false);
  EXPECT_TRUE(requested);
  EXPECT_FALSE(d.AutoMarginsRequested());
  EXPECT_EQ(d.Right(), 10);
  EXPECT_EQ(d.Bottom(), 7);

  TDesignRect e;
  int e_calls = 0;
  e.OnChange = [&](TObject*) { ++e_calls; };
  // -1000 for right or bottom makes that side take the left or top value: 12 and 9 here, 10 and 7
  // above.
  e.SetMargins(12, 9, -1000, -1000);
  EXPECT_EQ(e_calls, 0);
  EXPECT_EQ(e.Right(), 12);
  EXPECT_EQ(e.Bottom(), 9);
  TDesignRect same = Margins(12, 9, 12, 9, sdmFill);
  // Equal margins keep Assign silent, and the differing stretch mode is not taken over either.
  e.Assign(&same);
  EXPECT_EQ(e_calls, 0);
  EXPECT_EQ(e.StretchMode(), sdmDefault);
  TDesignRect other = Margins(1, 2, 3, 4);
  e.Assign(&other);
  EXPECT_EQ(e_calls, 1);
  EXPECT_EQ(e.Bottom(), 4);
  e.Assign(nullptr);
  EXPECT_TRUE(e.Empty());
  TFont font;
  EXPECT_THROW(e.Assign(&font), EConvertError);
}

TEST(SkFont, FollowsTheBaseFontWhereNotCustomised) {
  TFont base;
  base.SetName("Tahoma");
  base.SetColor(static_cast<TColor>(0x000000));
  TSkFont font;
  font.SetBaseFont(&base);
  font.Assign(&base);
  EXPECT_FALSE(font.StoresColor());
  EXPECT_FALSE(font.StoresName());
  font.SetColor(static_cast<TColor>(0x0000FF));
  EXPECT_TRUE(font.StoresColor());
  base.SetColor(static_cast<TColor>(0x00FF00));
  base.SetName("DejaVu Sans");
  // The new name is taken over because the font's name was not set apart from the base; the colour
  // set by hand is.
  font.BaseFontChanged(nullptr);
  EXPECT_EQ(font.Color(), static_cast<TColor>(0x0000FF)) << "the user's colour stays";
  EXPECT_EQ(font.Name(), "DejaVu Sans");
  // The query can overrule the font's own answer: the name equals the base font's, yet StoresName
  // turns true. It asks with index 3.
  font.OnStoredQuery = [](TObject*, int index, bool& stored) {
    if (index == 3) stored = true;
  };
  EXPECT_TRUE(font.StoresName());
  TSkFont alone;
  EXPECT_TRUE(alone.StoresName());
  EXPECT_FALSE(alone.StoresStyle());
}

TEST(SkBitmap, AnySizeIsAccepted) {
  TSkBitmap bitmap(4, 4);
  // Asking for the canvas creates it, so HasCanvas being false after the resize shows that an
  // empty size frees it.
  bitmap.Canvas();
  bitmap.SetSize(0, 0);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_FALSE(bitmap.HasCanvas());
  // A negative side becomes 0 by itself; the other side is kept.
  bitmap.SetSize(-5, 10);
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 10);
  TSkBitmap locked(3, 3);
  locked.Canvas()->Lock();
  locked.SetSize(0, 3);
  EXPECT_TRUE(locked.HasCanvas()) << "a canvas in use is not freed";
  locked.Canvas()->Unlock();
}
