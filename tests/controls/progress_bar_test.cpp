// The progress bar: how wide the bar is drawn for a position between Min and Max, with values
// that arrive unchecked (Min above Max, positions outside the range) and values past 32-bit products.
#include <gtest/gtest.h>

#include <climits>

#include "controls/sk_bitmap.h"
#include "controls/sk_progress_bar.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

constexpr TColor kGroove = static_cast<TColor>(0x602000);
constexpr TColor kBar = static_cast<TColor>(0x0020E0);

void Fill(TPicture* picture, TColor color) {
  TBitmap bitmap(16, 9);
  bitmap.Canvas()->Brush()->SetColor(color);
  bitmap.Canvas()->FillRect({0, 0, 16, 9});
  picture->Assign(&bitmap);
}

class SkProgressBarTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = Application().CreateForm<TForm>();
    bar_ = MakeComponent<TSkProgressBar>(form_);
    bar_->SetBounds(0, 0, 200, 9);
    Fill(bar_->ImgBackground(), kGroove);
    Fill(bar_->ImgBar(), kBar);
    bar_->ImgBackgroundOption()->SetMargins(4, 3, 4, 3);
    bar_->ImgBarOption()->SetMargins(4, 3, 4, 3);
  }
  // The width of the bar drawn over the groove (the bar starts at the left edge).
  int DrawnBarWidth() {
    TSkBitmap surface(bar_->Width(), bar_->Height());
    bar_->Perform(WM_PAINT, reinterpret_cast<WPARAM>(surface.Canvas()->Handle()), 0);
    int width = 0;
    while (width < bar_->Width() && surface.Canvas()->Pixels(width, 4) == static_cast<COLORREF>(kBar)) ++width;
    for (int x = width; x < bar_->Width(); ++x) {
      EXPECT_EQ(surface.Canvas()->Pixels(x, 4), static_cast<COLORREF>(kGroove)) << "x " << x;
    }
    return width;
  }
  TForm* form_ = nullptr;
  TSkProgressBar* bar_ = nullptr;
};

}  // namespace

TEST_F(SkProgressBarTest, BarWidthFollowsThePositionRoundedUp) {
  struct Case {
    int min, max, position;
    int width;
  };
  const Case cases[] = {
      {0, 3, 1, 67},         // 200 / 3 rounded up
      {0, 3, 2, 134},
      {0, 100, 50, 100},
      {0, 100, 0, 0},        // at Min: the groove only
      {0, 100, -5, 0},       // below Min
      {0, 100, 150, 200},    // past Max: full
      {0, 1000, 1, 8},       // never narrower than the bar's two edges (4 + 4)
      {5, 5, 5, 0},          // Max equal to Min: no bar at any position
      {5, 5, 9, 0},
      {10, 0, 5, 0},         // Min above Max
      {-50, 50, 0, 100},
      // Products and ranges past 32 bits.
      {0, 2000000000, 1000000000, 100},
      {-2000000000, 2000000000, 0, 100},
      {INT_MIN, INT_MAX, INT_MAX, 200},
      {0, INT_MAX, INT_MAX / 2, 100},
      {INT_MIN, 0, INT_MAX, 200},
  };
  for (const Case& c : cases) {
    bar_->SetMin(c.min);
    bar_->SetMax(c.max);
    bar_->SetPosition(c.position);
    EXPECT_EQ(DrawnBarWidth(), c.width) << c.min << ".." << c.max << " at " << c.position;
  }
}

TEST_F(SkProgressBarTest, SkinOptionsAskForMarginsOfAThirdOfTheirPicture) {
  bar_->ImgBarOption()->SetEmpty(true);
  bar_->ImgBarOption()->SetEmpty(false);
  EXPECT_EQ(bar_->ImgBarOption()->Left(), 16 / 3);
  EXPECT_EQ(bar_->ImgBarOption()->Top(), 9 / 3);
  EXPECT_EQ(bar_->ImgBarOption()->Right(), 16 / 3);
  EXPECT_EQ(bar_->ImgBackgroundOption()->Left(), 4) << "the other option keeps its margins";

  bool painted = false;
  bar_->OnPaint = [&](TObject*) { painted = true; };
  bar_->SetPosition(1);
  EXPECT_EQ(DrawnBarWidth(), 2 * (16 / 3));
  EXPECT_TRUE(painted) << "OnPaint runs after the bar is drawn";
}
