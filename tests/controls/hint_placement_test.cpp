// Where hints go: position kinds by quadrant, plain hints beside their control, and skinned hints
// with their arrow band and arrow, kept inside the work area (flipping above at its bottom,
// losing the arrow without a down picture or at the screen's left edge).
#include <gtest/gtest.h>

#include "controls/hint_placement.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

const TRect kScreen{0, 0, 1920, 1040};

TSkinnedHintLayout Layout() {
  TSkinnedHintLayout l;
  l.text = {100, 40};  // a window of 132 x 72 around it, 82 high with the arrow band
  l.arrow_width = 20;
  l.arrow_height = 10;
  return l;
}

}  // namespace

TEST(HintPlacement, KindsFollowTheQuadrantOfTheReferenceArea) {
  const TPoint centre{960, 540};
  struct Case {
    THintAnchor control;
    int kind;
  };
  const Case cases[] = {
      {{100, 100, 80, 24}, 1},
      {{1500, 100, 80, 24}, 2},
      {{100, 900, 80, 24}, 3},
      {{1500, 900, 80, 24}, 4},
      {{900, 516, 118, 48}, 3},  // its middle one pixel left of the centre, level with it: lower
      {{901, 515, 118, 48}, 2},  // on the centre's column: right; one pixel above it: upper
  };
  for (const Case& c : cases) EXPECT_EQ(HintPositionKind(c.control, centre), c.kind) << c.control.x;
  EXPECT_EQ(ApplyArrowAuto(1, true, false), 3);
  EXPECT_EQ(ApplyArrowAuto(2, true, false), 4);
  EXPECT_EQ(ApplyArrowAuto(4, true, false), 4);
  EXPECT_EQ(ApplyArrowAuto(3, false, true), 1);
  EXPECT_EQ(ApplyArrowAuto(4, false, true), 2);
  EXPECT_EQ(ApplyArrowAuto(1, false, true), 1);
}

TEST(HintPlacement, PlainHintsStandBesideTheirControlInsideTheArea) {
  struct Case {
    const char* name;
    THintAnchor control;
    int kind;
    bool centred;
    TRect bounds;
    TRect expected;
  };
  const Case cases[] = {
      {"upper left, centred below", {200, 100, 80, 24}, 1, true, kScreen, {174, 124, 306, 196}},
      {"lower right, above, right edges aligned", {1500, 900, 80, 24}, 4, false, kScreen, {1448, 828, 1580, 900}},
      {"below would pass the bottom: above", {200, 1000, 80, 24}, 1, false, kScreen, {200, 928, 332, 1000}},
      {"control past the right edge: at the edge", {1880, 100, 80, 24}, 2, false, kScreen, {1788, 124, 1920, 196}},
      {"control past the left edge: at the edge", {-40, 100, 80, 24}, 1, false, kScreen, {0, 124, 132, 196}},
      {"kept inside its form", {120, 450, 80, 24}, 1, false, {100, 100, 600, 500}, {120, 378, 252, 450}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlacePlainHint(c.control, c.kind, c.centred, {132, 72}, c.bounds, kScreen), c.expected) << c.name;
  }
}

TEST(HintPlacement, SkinnedHintsPointTheirArrowAtTheControl) {
  struct Case {
    const char* name;
    THintAnchor control;
    int kind;
    bool centred;
    bool has_far_picture;
    TRect window;
    TRect arrow;  // empty: no arrow
    bool near;
    bool mirror;
  };
  const Case cases[] = {
      {"upper left, centred: below, arrow in the middle of the top band", {200, 100, 80, 24}, 1, true, true,
       {174, 124, 306, 206}, {56, 0, 76, 10}, true, false},
      {"upper right: below, right edges aligned, arrow under the control's middle, mirrored",
       {1500, 100, 80, 24}, 2, false, true, {1448, 124, 1580, 206}, {82, 0, 102, 10}, true, true},
      {"lower left: above, the arrow in the bottom band", {200, 900, 80, 24}, 3, false, true,
       {200, 818, 332, 900}, {30, 72, 50, 82}, false, false},
      {"lower right: above, mirrored", {1500, 900, 80, 24}, 4, false, true, {1448, 818, 1580, 900},
       {82, 72, 102, 82}, false, true},
      {"a wide control: the arrow in the window's middle", {1300, 900, 280, 24}, 4, false, true,
       {1448, 818, 1580, 900}, {56, 72, 76, 82}, false, true},
      {"at the bottom of the work area: flipped above, arrow in the bottom band", {200, 980, 80, 24}, 1, false,
       true, {200, 898, 332, 980}, {30, 72, 50, 82}, false, false},
      {"flipped above without a down picture: no arrow and no band", {200, 980, 80, 24}, 1, false, false,
       {200, 908, 332, 980}, {}, false, false},
      {"at the left screen edge with 10 pixels of control showing: no arrow", {-50, 300, 60, 24}, 1, false, true,
       {0, 324, 132, 396}, {}, true, false},
      {"at the left screen edge with 70 pixels showing: the arrow under them", {-30, 300, 100, 24}, 1, false,
       true, {0, 324, 132, 406}, {25, 0, 45, 10}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSkinnedHintLayout layout = Layout();
    layout.has_far_picture = c.has_far_picture;
    const TSkinnedHintPlacement p = PlaceSkinnedHint(layout, c.control, c.kind, c.centred, kScreen, kScreen);
    EXPECT_EQ(p.window, c.window);
    EXPECT_EQ(p.arrow_shown, !c.arrow.IsEmpty());
    EXPECT_EQ(p.arrow, c.arrow);
    if (p.arrow_shown) {
      EXPECT_EQ(p.arrow_near, c.near);
      EXPECT_EQ(p.mirror, c.mirror);
    }
  }
}

TEST(HintPlacement, SkinnedHintsBesideTheControlAreNeverMoved) {
  TSkinnedHintLayout layout = Layout();
  layout.horizontal = true;
  layout.arrow_width = 10;
  layout.arrow_height = 20;
  // Right of a control at the screen's right edge: it stays there, centred on the low control,
  // with the arrow on its left and a clear band of the arrow's width on its right.
  TSkinnedHintPlacement p = PlaceSkinnedHint(layout, {1850, 500, 60, 24}, 1, false, kScreen, kScreen);
  EXPECT_EQ(p.window, (TRect{1910, 476, 2062, 548}));
  EXPECT_EQ(p.arrow, (TRect{0, 26, 10, 46}));
  EXPECT_TRUE(p.arrow_near);
  // Left of a tall control, bottom edges aligned, the arrow on the right at the control's middle.
  p = PlaceSkinnedHint(layout, {500, 300, 80, 200}, 4, false, kScreen, kScreen);
  EXPECT_EQ(p.window, (TRect{358, 428, 500, 500}));
  EXPECT_EQ(p.arrow, (TRect{132, 26, 142, 46})) << "the control's middle lies too far up: the window's middle";
  EXPECT_FALSE(p.arrow_near);
}

TEST(HintPlacement, TallTextIsCutToTheLargestHeight) {
  TSkinnedHintLayout layout = Layout();
  layout.text = {100, 700};
  const TSkinnedHintPlacement p = PlaceSkinnedHint(layout, {200, 100, 80, 24}, 1, true, kScreen, kScreen);
  EXPECT_EQ(p.window, (TRect{174, 124, 306, 734}));
  EXPECT_EQ(p.text_height, 600 - 2 * 16);
  EXPECT_TRUE(p.arrow_shown);
}
