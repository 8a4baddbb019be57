// Painting of the skinned scroll bar: the plain drawing without pictures (arrows by state, the
// bevelled thumb with its grips), the pictures by state, owner drawing, and the colour routines.
#include <gtest/gtest.h>

#include <memory>

#include "controls/scroll_bar_drawing.h"
#include "controls/sk_bitmap.h"
#include "platform/gfx/shapes.h"
#include "tests/controls/scroll_bar_fixture.h"

namespace {

COLORREF At(TBitmap& bitmap, int x, int y) { return PixelColor(bitmap.ScanLine(y)[x]); }

std::unique_ptr<TSkBitmap> Canvas32(int w, int h) {
  auto bitmap = std::make_unique<TSkBitmap>(w, h);
  bitmap->SetPixelFormat(pf32bit);
  bitmap->Canvas()->Handle();
  return bitmap;
}

COLORREF Rgb(TColor color) { return ColorToRGB(color); }

}  // namespace

TEST(ScrollBarColours, BrightnessAndBlendStayInRange) {
  EXPECT_EQ(ChangeColorBrightness(clWhite, 24), clWhite);
  EXPECT_EQ(ChangeColorBrightness(clBlack, -24), clBlack);
  EXPECT_EQ(ChangeColorBrightness(static_cast<TColor>(RGB(100, 200, 250)), 24), static_cast<TColor>(RGB(124, 224, 255)));
  EXPECT_EQ(ChangeColorBrightness(static_cast<TColor>(RGB(10, 30, 250)), -24), static_cast<TColor>(RGB(0, 6, 226)));
  EXPECT_EQ(ChangeColorBrightness(clBtnFace, 0), static_cast<TColor>(ColorToRGB(clBtnFace))) << "system colours resolved";
  EXPECT_EQ(BlendColors(clWhite, clBlack, 96), static_cast<TColor>(RGB(95, 95, 95)));
  EXPECT_EQ(BlendColors(clBlack, clWhite, 96), static_cast<TColor>(RGB(158, 158, 158)));
  EXPECT_EQ(BlendColors(clWhite, clWhite, 255), static_cast<TColor>(RGB(254, 254, 254)));
  EXPECT_THROW(BlendColors(clWhite, clBlack, 256), EInvalidOperation);
}

TEST(ScrollBarColours, FallbackBoxHasTwoGripsWhenItsInsideIsTenPixelsOrLess) {
  const COLORREF face = Rgb(clActiveBorder);
  const COLORREF light = Rgb(ChangeColorBrightness(clActiveBorder, 24));
  const COLORREF dark = Rgb(ChangeColorBrightness(clActiveBorder, -24));
  const COLORREF frame = Rgb(clWindowFrame);
  struct TProbe {
    int along;  // position along the bar (y when vertical, x when horizontal)
    COLORREF color;
  };
  struct TCase {
    bool horizontal;
    int length;  // the box's length along the bar (its inside is 4 less)
    std::vector<TProbe> probes;
  };
  // Across the middle; along: the frame at 0, ridges light then dark, the face between.
  const TCase cases[] = {
      {false, 14, {{0, frame}, {2, face}, {5, light}, {6, dark}, {7, face}, {8, light}, {9, dark}, {11, face}}},
      {false, 15, {{0, frame}, {2, light}, {3, dark}, {5, light}, {6, dark}, {8, light}, {9, dark}, {11, light}, {12, dark}}},
      {true, 14, {{0, frame}, {2, face}, {5, light}, {6, dark}, {8, light}, {9, dark}, {11, face}}},
      {true, 15, {{0, frame}, {2, light}, {3, dark}, {5, light}, {6, dark}, {11, light}, {12, dark}}},
  };
  for (const TCase& c : cases) {
    const int w = c.horizontal ? c.length : 17, h = c.horizontal ? 17 : c.length;
    const auto bitmap = Canvas32(w, h);
    DrawFallbackBox(bitmap->Canvas(), {0, 0, w, h}, clActiveBorder, false, true, c.horizontal, clWindowFrame);
    for (const TProbe& p : c.probes) {
      const int x = c.horizontal ? p.along : 8, y = c.horizontal ? 8 : p.along;
      EXPECT_EQ(At(*bitmap, x, y), p.color) << (c.horizontal ? "horizontal " : "vertical ") << c.length << " at " << x
                                           << "," << y;
    }
  }
}

TEST_F(ScrollBarTest, BarWithoutPicturesDrawsSystemArrowsAndABevelledThumb) {
  TSkScrollBar* bar = AddBar(sbVertical, 10, 10, 17, 200);
  bar->SetOption(kOptionAutoArrow, false);
  bar->SetParams(0, 99, 0, 10, false, false);
  Pump();
  // Each arrow as the system draws it in that state.
  auto arrow_is = [&](int top, UINT flags) {
    const auto expected = Canvas32(17, 17);
    TRect r{0, 0, 17, 17};
    DrawFrameControl(expected->Canvas()->Handle(), &r, DFC_SCROLL, flags);
    int differing = 0;
    for (int y = 0; y < 17; ++y) {
      for (int x = 0; x < 17; ++x) differing += PixelAt(bar, x, top + y) != At(*expected, x, y);
    }
    return differing == 0;
  };
  EXPECT_TRUE(arrow_is(0, DFCS_SCROLLUP));
  EXPECT_TRUE(arrow_is(183, DFCS_SCROLLDOWN));
  MoveTo(bar, 8, 190);
  EXPECT_TRUE(arrow_is(183, DFCS_SCROLLDOWN | DFCS_HOT));
  EXPECT_TRUE(arrow_is(0, DFCS_SCROLLUP));
  Press(bar, 8, 190);
  EXPECT_TRUE(arrow_is(183, DFCS_SCROLLDOWN | DFCS_PUSHED | DFCS_FLAT | DFCS_HOT));
  MoveTo(bar, 8, 100);  // a held arrow looks pressed only while the mouse is on it
  EXPECT_TRUE(arrow_is(183, DFCS_SCROLLDOWN));
  Release(bar, 8, 100);

  // The thumb: frame, bevel and four grips on the face; the track shows the form.
  bar->SetPosition(0);
  Pump();
  EXPECT_EQ(PixelAt(bar, 8, 17), Rgb(clWindowFrame));
  EXPECT_EQ(PixelAt(bar, 8, 18), Rgb(ChangeColorBrightness(clActiveBorder, 24)));
  EXPECT_EQ(PixelAt(bar, 3, 25), Rgb(clActiveBorder));
  // The thumb runs 17 .. 34; its inside 19 .. 32 has the middle 25 and grips at 20, 23, 26, 29.
  for (int grip : {20, 23, 26, 29}) {
    EXPECT_EQ(PixelAt(bar, 8, grip), Rgb(ChangeColorBrightness(clActiveBorder, 24))) << grip;
    EXPECT_EQ(PixelAt(bar, 8, grip + 1), Rgb(ChangeColorBrightness(clActiveBorder, -24))) << grip;
  }
  EXPECT_EQ(PixelAt(bar, 8, 100), kFormColor);

  // Disabled: both arrows inactive, no thumb.
  bar->SetParams(0, 99, 0, 100, false, false);
  Pump();
  EXPECT_TRUE(arrow_is(0, DFCS_SCROLLUP | DFCS_INACTIVE));
  EXPECT_TRUE(arrow_is(183, DFCS_SCROLLDOWN | DFCS_INACTIVE));
  EXPECT_EQ(PixelAt(bar, 8, 25), kFormColor);
}

TEST_F(ScrollBarTest, PicturesFollowTheStateOfTheirPart) {
  TSkScrollBar* bar = AddBar(sbVertical, 10, 10, 16, 200);
  TSkScrollBarImages* skin = bar->AllSkinImage();
  const COLORREF arrow = 0x0000C0, arrow_hot = 0x4040FF, track = 0x303030, thumb = 0xC00000, thumb_hot = 0xFF8080;
  SolidPicture(*skin->BtnLeft(), 16, 16, arrow);
  SolidPicture(*skin->BtnLeftHot(), 16, 16, arrow_hot);
  SolidPicture(*skin->BtnRight(), 16, 16, arrow);  // no hot picture: the normal one serves
  SolidPicture(*skin->ScrollBg(), 16, 32, track);
  SolidPicture(*skin->TrackCenter(), 16, 32, thumb);
  SolidPicture(*skin->TrackCenterHot(), 16, 32, thumb_hot);
  bar->SetParams(0, 99, 0, 50, false, false);  // thumb 16 .. 100
  Pump();
  EXPECT_EQ(bar->Width(), 16);
  EXPECT_EQ(PixelAt(bar, 8, 5), arrow);
  EXPECT_EQ(PixelAt(bar, 8, 195), arrow);
  EXPECT_EQ(PixelAt(bar, 8, 50), thumb);
  EXPECT_EQ(PixelAt(bar, 8, 150), track);

  MoveTo(bar, 8, 5);
  EXPECT_EQ(PixelAt(bar, 8, 5), arrow_hot);
  MoveTo(bar, 8, 195);
  EXPECT_EQ(PixelAt(bar, 8, 5), arrow);
  EXPECT_EQ(PixelAt(bar, 8, 195), arrow);
  MoveTo(bar, 8, 50);
  EXPECT_EQ(PixelAt(bar, 8, 50), thumb_hot) << "hot";
  Press(bar, 8, 50);
  MoveTo(bar, 30, 50);  // off the bar while dragging: still pressed
  EXPECT_EQ(PixelAt(bar, 8, 50), thumb_hot) << "pressed";
  Release(bar, 30, 50);
  EXPECT_EQ(PixelAt(bar, 8, 50), thumb) << "normal again";

  // Disabled from outside with no page: the thumb keeps its least length and shows the state
  // with the hot picture; the arrows show the normal one.
  bar->SetParams(0, 99, 0, 0, false, false);
  bar->ScrollBar()->SetEnabled(false);
  Pump();
  EXPECT_FALSE(bar->Enabled());
  EXPECT_EQ(PixelAt(bar, 8, 20), thumb_hot);
  EXPECT_EQ(PixelAt(bar, 8, 5), arrow);
}

TEST_F(ScrollBarTest, OwnerDrawIsCalledOnceOrTwicePerPart) {
  TSkScrollBar* bar = AddBar(sbVertical, 10, 10, 17, 200);
  bar->SetOption(kOptionAutoArrow, false);
  bar->SetParams(0, 99, 0, 10, false, false);
  TSkScrollBarEx* ex = bar->ScrollBar();
  std::vector<std::pair<TScrollBarPos, bool>> calls;
  bool draw_too = false;
  ex->OnDrawControl = [&](TCanvas* canvas, TScrollBarPos part, const TRect& rect, TButtonState state, bool& def) {
    EXPECT_NE(canvas, nullptr);
    EXPECT_EQ(rect, ex->PartRect(part));
    EXPECT_EQ(state, bsExclusive);
    calls.emplace_back(part, def);
    if (!def && draw_too) def = true;
  };
  ex->SetOwnerDraw(true);
  calls.clear();
  ex->Invalidate();
  Pump();
  const std::vector<std::pair<TScrollBarPos, bool>> once = {
      {spRightSpace, false}, {spLeftSpace, false}, {spTrack, false}, {spRightBtn, false}, {spLeftBtn, false}};
  EXPECT_EQ(calls, once);
  EXPECT_EQ(PixelAt(bar, 8, 17), kFormColor) << "the handler drew nothing and neither did the bar";

  draw_too = true;
  calls.clear();
  ex->Invalidate();
  Pump();
  const std::vector<std::pair<TScrollBarPos, bool>> twice = {
      {spRightSpace, false}, {spRightSpace, true}, {spLeftSpace, false}, {spLeftSpace, true}, {spTrack, false},
      {spTrack, true},       {spRightBtn, false},  {spRightBtn, true},   {spLeftBtn, false},  {spLeftBtn, true}};
  EXPECT_EQ(calls, twice);
  EXPECT_EQ(PixelAt(bar, 8, 17), Rgb(clWindowFrame)) << "the bar's own thumb";
}

TEST_F(ScrollBarTest, PartialRepaintKeepsTheTrackCapsAtTheEnds) {
  auto* ex = MakeComponent<TSkScrollBarEx>(form_);
  ex->SetBounds(50, 10, 16, 200);
  ex->SetParent(form_);
  const COLORREF start = 0x0000FF, middle = 0x00FF00, end = 0xFF0000;
  SolidPicture(*ex->AllSkinImage()->ScrollBgTop(), 16, 4, start);
  SolidPicture(*ex->AllSkinImage()->ScrollBg(), 16, 32, middle);
  SolidPicture(*ex->AllSkinImage()->ScrollBgBottom(), 16, 4, end);
  ex->SetParams(0, 99, 0, 100, false, false);  // nothing to scroll: no thumb over the track
  Pump();
  const auto whole = Canvas32(16, 200);
  ex->Perform(WM_PAINT, reinterpret_cast<WPARAM>(whole->Canvas()->Handle()), 0);
  EXPECT_EQ(At(*whole, 8, 1), start);
  EXPECT_EQ(At(*whole, 8, 100), middle);
  EXPECT_EQ(At(*whole, 8, 198), end);
  // Only a band in the middle is repainted: it shows the middle, not a cap at its own ends.
  const auto part = Canvas32(16, 200);
  const HDC dc = part->Canvas()->Handle();
  IntersectClipRect(dc, 0, 60, 16, 100);
  ex->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  EXPECT_EQ(At(*part, 8, 61), middle);
  EXPECT_EQ(At(*part, 8, 98), middle);
}
