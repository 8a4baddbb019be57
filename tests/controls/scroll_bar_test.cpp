// The skinned scroll bar: its range model, layout and hit test, the mouse with auto-repeat on the
// virtual clock, thumb drags, the wheel, AutoHide and the skin object.
#include <gtest/gtest.h>

#include "platform/vcl/ext_ctrls.h"
#include "platform/win/backend.h"
#include "platform/win/scroll_info.h"
#include "tests/controls/scroll_bar_fixture.h"

namespace {

// A vertical bar 17 x 200 with the default arrow boxes (17 x 17): the track runs from 17 to 183.
class VerticalBarTest : public ScrollBarTest {
 protected:
  void SetUp() override {
    ScrollBarTest::SetUp();
    bar_ = AddBar(sbVertical, 10, 10, 17, 200);
    bar_->SetOption(kOptionAutoArrow, false);
    bar_->SetParams(0, 99, 0, 10, false, false);
    Record(bar_);
    Pump();
  }
  TSkScrollBarEx* Ex() { return bar_->ScrollBar(); }
  TSkScrollBar* bar_ = nullptr;
};

}  // namespace

TEST_F(ScrollBarTest, PositionIsClampedToTheRange) {
  TSkScrollBar* bar = AddBar(sbVertical, 10, 10, 17, 200);
  struct TCase {
    int min, max, position, page;
    int want_max, want_page, want_position;
    bool enabled;
  };
  const TCase cases[] = {
      {0, 99, 95, 10, 99, 10, 90, true},     // the last page starts at 90
      {0, 99, 90, 10, 99, 10, 90, true},
      {0, 99, -5, 10, 99, 10, 0, true},
      {0, 99, 150, 0, 99, 0, 99, true},      // no page: up to Max
      {0, 99, 50, -3, 99, 0, 50, true},      // a negative page is none
      {10, 5, 7, 0, 10, 0, 10, true},        // Max raised to Min
      {0, 99, 50, 100, 99, 100, 0, false},   // the page covers the range
      {0, 99, 50, 200, 99, 200, 0, false},
      {-50, 50, -80, 20, 50, 20, -50, true},
      {-50, 50, 80, 20, 50, 20, 31, true},
  };
  for (const TCase& c : cases) {
    bar->SetParams(c.min, c.max, c.position, c.page, false, false);
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " position " << c.position << " page " << c.page);
    EXPECT_EQ(bar->Max(), c.want_max);
    EXPECT_EQ(bar->PageSize(), c.want_page);
    EXPECT_EQ(bar->Position(), c.want_position);
    EXPECT_EQ(bar->ScrollBar()->Enabled(), c.enabled);
  }

  // A new page does not move the position; the next change clamps it.
  bar->SetParams(0, 99, 95, 0, false, false);
  bar->SetPageSize(10);
  EXPECT_EQ(bar->Position(), 95);
  bar->SetPosition(96);
  EXPECT_EQ(bar->Position(), 90);
  // Max and Min follow each other and take the position along.
  bar->SetMax(50);
  EXPECT_EQ(bar->Position(), 41);
  bar->SetMin(60);
  EXPECT_EQ(bar->Min(), 50);
  EXPECT_EQ(bar->Position(), 50);
  bar->SetMax(20);
  EXPECT_EQ(bar->Max(), 50);
}

TEST_F(ScrollBarTest, StepSizesFollowThePageOrTheRange) {
  TSkScrollBar* bar = AddBar(sbVertical, 10, 10, 17, 200);
  struct TCase {
    int min, max, page, stored_small, stored_large;
    int small, large;
  };
  const TCase cases[] = {
      {0, 99, 10, 0, 0, 1, 9},
      {0, 99, 0, 0, 0, 3, 9},
      {0, 9, 0, 0, 0, 1, 1},
      {0, 9999, 1000, 0, 0, 90, 900},
      {0, 9999, 1, 0, 0, 1, 4},
      {0, 99, 10, 7, 30, 7, 30},
      {0, 99, 10, 40000, -5, 32767, 9},  // stored within 0 .. 32767
  };
  for (const TCase& c : cases) {
    bar->SetParams(c.min, c.max, 0, c.page, false, false);
    bar->SetSmallChange(c.stored_small);
    bar->SetLargeChange(c.stored_large);
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " page " << c.page);
    EXPECT_EQ(bar->SmallChange(), c.small);
    EXPECT_EQ(bar->LargeChange(), c.large);
  }
}

TEST_F(VerticalBarTest, PartsAreLaidOutAlongTheBar) {
  EXPECT_EQ(bar_->Width(), 17) << "AutoSize keeps the default thickness without pictures";
  EXPECT_EQ(Ex()->PartRect(spLeftBtn), (TRect{0, 0, 17, 17}));
  EXPECT_EQ(Ex()->PartRect(spRightBtn), (TRect{0, 183, 17, 200}));
  // Track 166; thumb max(round(166 * 10 / 100), 17) = 17 long, moving over 149 pixels for 90 steps.
  struct TCase {
    int position;
    int thumb_top;
  };
  const TCase cases[] = {{0, 17}, {45, 91} /* 17 + 74.5, the half rounded to even */, {46, 93}, {90, 166}};
  for (const TCase& c : cases) {
    bar_->SetPosition(c.position);
    SCOPED_TRACE(c.position);
    EXPECT_EQ(Ex()->PartRect(spTrack), (TRect{0, c.thumb_top, 17, c.thumb_top + 17}));
    EXPECT_EQ(Ex()->PartRect(spLeftSpace), (TRect{0, 17, 17, c.thumb_top}));
    EXPECT_EQ(Ex()->PartRect(spRightSpace), (TRect{0, c.thumb_top + 17, 17, 183}));
  }
  bar_->SetPosition(45);
  const std::pair<TPoint, TScrollBarPos> hits[] = {
      {{8, 0}, spLeftBtn},    {{8, 16}, spLeftBtn},     {{8, 17}, spLeftSpace}, {{8, 90}, spLeftSpace},
      {{8, 91}, spTrack},     {{8, 107}, spTrack},      {{8, 108}, spRightSpace}, {{8, 182}, spRightSpace},
      {{8, 183}, spRightBtn}, {{8, 199}, spRightBtn},   {{8, 200}, spNone},     {{17, 100}, spNone},
  };
  for (const auto& [point, part] : hits) EXPECT_EQ(Ex()->HitTest(point), part) << point.X << "," << point.Y;

  // A page of 50 in 100 values: the thumb is half the track.
  bar_->SetParams(0, 99, 0, 50, false, false);
  EXPECT_EQ(Ex()->PartRect(spTrack), (TRect{0, 17, 17, 100}));
  // The page covers the range: no thumb, the spaces are cut at the empty thumb.
  bar_->SetParams(0, 99, 0, 100, false, false);
  EXPECT_FALSE(Ex()->Enabled());
  EXPECT_EQ(Ex()->PartRect(spTrack).Height(), 0);
}

TEST_F(ScrollBarTest, HorizontalBarsAndArrowsFromPictures) {
  TSkScrollBar* bar = AddBar(sbHorizontal, 10, 10, 200, 30);
  TSkScrollBarEx* ex = bar->ScrollBar();
  bar->SetParams(0, 99, 0, 0, false, false);
  // No arrow pictures and AutoArrow: no arrows, the track is the whole bar.
  EXPECT_EQ(bar->Height(), 17);
  EXPECT_EQ(ex->PartRect(spLeftBtn).Width(), 0);
  EXPECT_EQ(ex->PartRect(spTrack), (TRect{0, 0, 17, 17}));
  bar->SetPosition(99);
  EXPECT_EQ(ex->PartRect(spTrack), (TRect{183, 0, 200, 17}));

  // Pictures set the arrows and the thickness; the thumb caps and middle make the shortest thumb.
  TSkScrollBarImages* skin = bar->AllSkinImage();
  SolidPicture(*skin->BtnLeft(), 12, 14, 0x0000FF);
  SolidPicture(*skin->BtnRight(), 12, 14, 0x00FF00);
  SolidPicture(*skin->ScrollBg(), 32, 14, 0x333333);
  SolidPicture(*skin->TrackTop(), 4, 10, 0x444444);
  SolidPicture(*skin->TrackCenter(), 32, 10, 0x555555);
  SolidPicture(*skin->TrackBottom(), 4, 10, 0x666666);
  EXPECT_EQ(bar->Height(), 14);
  EXPECT_EQ(ex->PartRect(spLeftBtn), (TRect{0, 0, 12, 14}));
  EXPECT_EQ(ex->PartRect(spRightBtn), (TRect{188, 0, 200, 14}));
  bar->SetPosition(0);
  EXPECT_EQ(ex->PartRect(spTrack), (TRect{12, 0, 52, 14})) << "4 + 32 + 4 = 40 px at least";

  // An empty first arrow picture with AutoArrow: no arrows at all.
  skin->SetPicture(sbpBtnLeft, nullptr);
  EXPECT_EQ(ex->PartRect(spLeftBtn).Width(), 0);
  EXPECT_EQ(ex->PartRect(spRightBtn).Width(), 0);
  EXPECT_EQ(ex->PartRect(spTrack).Left, 0);
}

TEST_F(VerticalBarTest, HeldArrowStepsAtOnceAfterTheWaitThenEvery50ms) {
  int track_ends = 0;
  bar_->SetOnTrackEnd([&](TObject*) { ++track_ends; });
  Press(bar_, 8, 190);
  EXPECT_EQ(Ex()->PressedPart(), spRightBtn);
  EXPECT_EQ(bar_->Position(), 1) << "a step at once";
  Advance(499);
  EXPECT_EQ(bar_->Position(), 1);
  Advance(1);
  EXPECT_EQ(bar_->Position(), 2) << "the next after 500 ms";
  Advance(50);
  EXPECT_EQ(bar_->Position(), 3);
  Advance(50);
  EXPECT_EQ(bar_->Position(), 4);

  MoveTo(bar_, 8, 150);  // off the arrow: the repeat pauses
  Advance(1000);
  EXPECT_EQ(bar_->Position(), 4);
  MoveTo(bar_, 8, 195);  // back: it resumes at 50 ms
  Advance(49);
  EXPECT_EQ(bar_->Position(), 4);
  Advance(1);
  EXPECT_EQ(bar_->Position(), 5);

  Release(bar_, 8, 195);
  Advance(1000);
  EXPECT_EQ(bar_->Position(), 5);
  EXPECT_EQ(track_ends, 1);
  const std::vector<TScrollRecord> want = {
      {true, SB_LINEDOWN, smAdd, 1, 1},  {false, SB_LINEDOWN, smAdd, 1, 2}, {false, SB_LINEDOWN, smAdd, 1, 3},
      {false, SB_LINEDOWN, smAdd, 1, 4}, {false, SB_LINEDOWN, smAdd, 1, 5},
  };
  EXPECT_EQ(scrolls, want);

  // The first arrow steps down, and stops at the start of the range.
  Press(bar_, 8, 5);
  Advance(500);
  for (int i = 0; i < 10; ++i) Advance(50);
  Release(bar_, 8, 5);
  EXPECT_EQ(bar_->Position(), 0);
  EXPECT_EQ(scrolls.back(), (TScrollRecord{false, SB_LINEUP, smDec, -1, 0}));
  EXPECT_EQ(track_ends, 2);
}

TEST_F(VerticalBarTest, HeldSpaceStopsWhenTheThumbReachesTheMouse) {
  Press(bar_, 8, 120);
  EXPECT_EQ(Ex()->PressedPart(), spRightSpace);
  EXPECT_EQ(bar_->Position(), 9) << "one large step (90 % of the page) at once";
  Advance(500);
  for (int i = 0; i < 10; ++i) Advance(50);
  // 9, 18, 27, 36, 45, 54: the thumb then covers 106 .. 123, under the mouse.
  EXPECT_EQ(bar_->Position(), 54);
  EXPECT_TRUE(Ex()->PartRect(spTrack).Contains({8, 120}));
  EXPECT_EQ(Ex()->HotPart(), spTrack);
  Release(bar_, 8, 120);
  EXPECT_EQ(scrolls.size(), 6u);
  EXPECT_EQ(scrolls.front(), (TScrollRecord{true, SB_PAGEDOWN, smAdd, 9, 9}));
}

TEST_F(VerticalBarTest, LargeDerivedStepsAreCutNotWrapped) {
  // A tenth of ten million is far more than 16 bits hold: the step is the largest 16-bit one.
  bar_->SetParams(0, 9999999, 0, 0, false, false);
  Click(bar_, 8, 150);
  EXPECT_EQ(bar_->Position(), 65535);
}

TEST_F(VerticalBarTest, SpacePressWhileTheThumbDoesNotFitDoesNothing) {
  bar_->SetHeight(40);  // 17 + 17 of arrows and a 17 px thumb do not fit
  EXPECT_EQ(Ex()->PartRect(spTrack), (TRect{-1, -1, -1, -1}));
  EXPECT_EQ(Ex()->PartRect(spLeftSpace), (TRect{-1, -1, -1, -1}));
  EXPECT_EQ(Ex()->PartRect(spRightSpace), (TRect{0, 17, 17, 23}));
  EXPECT_EQ(Ex()->HitTest({8, 20}), spRightSpace);
  Press(bar_, 8, 20);
  EXPECT_EQ(Ex()->PressedPart(), spNone);
  Advance(1000);
  Release(bar_, 8, 20);
  EXPECT_EQ(bar_->Position(), 0);
  EXPECT_TRUE(scrolls.empty());
  // The arrows still work.
  Click(bar_, 8, 30);
  EXPECT_EQ(bar_->Position(), 1);
}

TEST_F(VerticalBarTest, DraggedThumbStopsAtEitherEnd) {
  int track_ends = 0;
  bar_->SetOnTrackEnd([&](TObject*) { ++track_ends; });
  Press(bar_, 8, 20);
  EXPECT_EQ(Ex()->PressedPart(), spTrack);
  MoveTo(bar_, 8, 95);  // the thumb moves 75 of 149 pixels: round(90 * 75 / 149) = 45
  EXPECT_EQ(bar_->Position(), 45);
  EXPECT_EQ(Ex()->PartRect(spTrack).Top, 92) << "the thumb follows the mouse, not the rounded position";
  MoveTo(bar_, 8, 285);  // far past the end
  EXPECT_EQ(bar_->Position(), 90);
  EXPECT_EQ(Ex()->PartRect(spTrack), (TRect{0, 166, 17, 183}));
  EXPECT_EQ(Ex()->HotPart(), spTrack) << "the hot part stays while dragging";
  MoveTo(bar_, 8, -9);  // past the start
  EXPECT_EQ(bar_->Position(), 0);
  EXPECT_EQ(Ex()->PartRect(spTrack).Top, 17);
  MoveTo(bar_, 8, 95);
  Release(bar_, 8, 95);
  EXPECT_EQ(track_ends, 1);
  EXPECT_EQ(bar_->Position(), 45);
  EXPECT_EQ(Ex()->PartRect(spTrack).Top, 91) << "laid out from the position again: 17 + 74.5 rounded to even";
  const std::vector<TScrollRecord> want = {
      {true, SB_THUMBTRACK, smAdd, 45, 45},
      {false, SB_THUMBTRACK, smAdd, 45, 90},
      {false, SB_THUMBTRACK, smDec, -90, 0},
      {false, SB_THUMBTRACK, smAdd, 45, 45},
  };
  EXPECT_EQ(scrolls, want);
}

TEST_F(VerticalBarTest, WheelMovesByTwoSmallStepsAndPassesOnAtTheEnd) {
  int passed_on = 0;
  form_->OnMouseWheel = [&](TObject*, TShiftState, int, TPoint, bool& handled) {
    ++passed_on;
    handled = true;
  };
  bar_->SetSmallChange(3);
  const TPoint over = bar_->ClientToScreen({8, 100});
  InjectMouseWheel(-120, over);
  Pump();
  EXPECT_EQ(bar_->Position(), 6);
  EXPECT_EQ(scrolls.back(), (TScrollRecord{false, kScrollCodeWheelDown, smAdd, 6, 6}));
  InjectMouseWheel(120, over);
  Pump();
  EXPECT_EQ(bar_->Position(), 0);
  EXPECT_EQ(scrolls.back(), (TScrollRecord{false, kScrollCodeWheelUp, smDec, -6, 0}));
  EXPECT_EQ(passed_on, 0);
  // At the start of the range a turn up is not handled: it goes on to the parent.
  InjectMouseWheel(120, over);
  Pump();
  EXPECT_EQ(passed_on, 1);
  bar_->SetPosition(90);
  InjectMouseWheel(-120, over);
  Pump();
  EXPECT_EQ(passed_on, 2);
  EXPECT_EQ(bar_->Position(), 90);
}

TEST_F(ScrollBarTest, AutoHideHidesTheHostWithTheBar) {
  TSkScrollBar* bar = AddBar(sbVertical, 10, 10, 17, 200);
  bar->SetOption(kOptionAutoHide, true);
  bar->SetParams(0, 9, 0, 10, false, false);
  EXPECT_FALSE(bar->ScrollBar()->Visible());
  EXPECT_FALSE(bar->Visible()) << "the host hides with its bar";
  bar->SetParams(0, 99, 0, 10, false, false);
  EXPECT_TRUE(bar->ScrollBar()->Visible());
  EXPECT_TRUE(bar->Visible());
  // Visibility follows both ways.
  bar->SetVisible(false);
  EXPECT_FALSE(bar->ScrollBar()->Visible());
  bar->SetVisible(true);
  EXPECT_TRUE(bar->ScrollBar()->Visible());
  // Without AutoHide a bar with nothing to scroll stays, disabled with its host.
  bar->SetOption(kOptionAutoHide, false);
  bar->SetParams(0, 9, 0, 10, false, false);
  EXPECT_TRUE(bar->Visible());
  EXPECT_FALSE(bar->Enabled());
}

TEST_F(ScrollBarTest, ParamsFromAWindowsOwnBar) {
  TSkScrollBar* bar = AddBar(sbVertical, 10, 10, 17, 200);
  auto* box = MakeComponent<TPanel>(form_);
  box->SetBounds(100, 10, 100, 100);
  box->SetParent(form_);
  const HWND wnd = box->Handle();
  EXPECT_FALSE(bar->SetParamsFromWindow(wnd, SB_VERT, false, false));
  EXPECT_EQ(bar->Max(), 0);
  EXPECT_EQ(bar->PageSize(), 1);
  EXPECT_FALSE(bar->ScrollBar()->Enabled());

  SCROLLINFO info;
  info.fMask = SIF_ALL;
  info.nMax = 99;
  info.nPage = 10;
  info.nPos = 30;
  SetScrollInfo(wnd, SB_VERT, &info, false);
  EXPECT_TRUE(bar->SetParamsFromWindow(wnd, SB_VERT, false, false));
  EXPECT_EQ(bar->Max(), 99);
  EXPECT_EQ(bar->PageSize(), 10);
  EXPECT_EQ(bar->Position(), 30);
  EXPECT_TRUE(bar->ScrollBar()->Enabled());
  // A bar the window disables takes a page that covers its range.
  EnableScrollBar(wnd, SB_VERT, ESB_DISABLE_BOTH);
  EXPECT_TRUE(bar->SetParamsFromWindow(wnd, SB_VERT, false, false));
  EXPECT_EQ(bar->PageSize(), 100);
  EXPECT_FALSE(bar->ScrollBar()->Enabled());
}

TEST_F(ScrollBarTest, SkinObjectCopiesPicturesOptionsAndColour) {
  TSkScrollBar* from = AddBar(sbVertical, 10, 10, 17, 200);
  TSkScrollBar* to = AddBar(sbVertical, 40, 10, 17, 200);
  SolidPicture(*from->AllSkinImage()->BtnLeft(), 16, 16, 0x0000FF);
  SolidPicture(*from->AllSkinImage()->TrackCenterHot(), 16, 32, 0x00FF00);
  from->SetOption(kOptionAutoHide, true);
  from->SetOption(kOptionAutoCenter, false);
  from->ScrollBar()->SetColor(static_cast<TColor>(0x123456));
  from->AllSkinImage()->ScrollBg_Option()->SetLeft(5);

  to->SetAllSkinImage(from->AllSkinImage());
  TSkScrollBarImages* skin = to->AllSkinImage();
  EXPECT_EQ(skin->BtnLeft()->Width(), 16);
  EXPECT_EQ(skin->TrackCenterHot()->Height(), 32);
  EXPECT_EQ(skin->BtnRight()->Width(), 0);
  EXPECT_TRUE(to->GetOption(kOptionAutoHide));
  EXPECT_FALSE(to->GetOption(kOptionAutoCenter));
  EXPECT_TRUE(to->GetOption(kOptionAutoSize));
  EXPECT_EQ(to->ScrollBar()->Color(), static_cast<TColor>(0x123456));
  EXPECT_TRUE(skin->ScrollBg_Option()->Empty()) << "the design rects are not copied";

  skin->Assign(nullptr);
  EXPECT_EQ(skin->BtnLeft()->Width(), 0);
  EXPECT_EQ(skin->TrackCenterHot()->Width(), 0);
  EXPECT_TRUE(to->ScrollBar()->ParentColor());

  // Asked for automatic margins, a design rect takes a third of its picture.
  SolidPicture(*skin->ScrollBg(), 16, 30, 0x333333);
  skin->ScrollBg_Option()->SetEmpty(false);
  EXPECT_EQ(skin->ScrollBg_Option()->Left(), 5);
  EXPECT_EQ(skin->ScrollBg_Option()->Top(), 10);
  EXPECT_EQ(skin->ScrollBg_Option()->Bottom(), 10);

  EXPECT_EQ(ScrollBarPictureIndex("TrackCenterHot"), sbpTrackCenterHot);
  EXPECT_EQ(ScrollBarPictureName(sbpScrollBgBottom), "ScrollBgBottom");
  EXPECT_EQ(ScrollBarPictureIndex("Track"), -1);
}
