// The image panel's item rectangles and painting, and the fold panel: opening and folding at the
// timer's tick, the parent growing once by what the panel gains, siblings moved out of the way
// and back, fold panels above keeping their records in step, and the header's properties.
#include <gtest/gtest.h>

#include <string>

#include "controls/sk_bitmap.h"
#include "controls/sk_fold_panel.h"
#include "controls/sk_image_panel.h"
#include "platform/vcl/ext_ctrls.h"
#include "tests/controls/scroll_bar_fixture.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// Gives each test a form with a 300 x 400 host panel in which fold panels and siblings are
// stacked. Layout changes come with the timer, so a test clicks or sets a property, advances the
// clock and then reads heights and tops.
class FoldPanelTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = Application().CreateForm<TForm>();
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(0, 0, 400, 600);
    form_->Show();
    Pump();
    host_ = MakeComponent<TPanel>(form_);
    host_->SetBounds(0, 0, 300, 400);
    host_->SetParent(form_);
    host_->HandleNeeded();
  }
  // The panel is made 105 high whatever is passed; the wanted height is set last, once parent and
  // handle exist. Tests pass 25 for a panel that starts folded and 105 for one that starts at full
  // height.
  TSkFoldPanel* NewFoldPanel(int top, int height) {
    auto* panel = MakeComponent<TSkFoldPanel>(form_);
    panel->SetBounds(10, top, 200, 105);
    panel->SetParent(host_);
    panel->HandleNeeded();
    panel->SetHeight(height);
    return panel;
  }
  // A windowed sibling in the host panel.
  TPanel* NewSibling(int top) {
    auto* sibling = MakeComponent<TPanel>(form_);
    sibling->SetBounds(10, top, 200, 20);
    sibling->SetParent(host_);
    sibling->HandleNeeded();
    return sibling;
  }
  // The timer's 5 ms, which the window system raises to its shortest timer.
  void Tick() { Advance(USER_TIMER_MINIMUM); }
  // A click on the header, well apart from the last one, and the tick after it.
  void ClickHeader(TSkFoldPanel* panel) {
    Advance(1000);
    Pump();
    Click(panel->Button(), 100, 10);
    Tick();
  }
  TForm* form_ = nullptr;
  // The parent whose height has to follow the panels as they open and fold.
  TPanel* host_ = nullptr;
};

}  // namespace

TEST(ImagePanel, ItemRectangleFollowsItsAlign) {
  TComponentPtr<TSkImagePanel> panel = MakeOwned<TSkImagePanel>();
  TImageItem* item = panel->Items()->Add();
  EXPECT_EQ(item->Name(), "Image_0");
  EXPECT_EQ(item->Width(), 105);
  EXPECT_EQ(panel->Items()->Add()->Name(), "Image_1");
  item->SetLeft(7);
  item->SetTop(9);
  item->SetWidth(30);
  item->SetHeight(20);
  const struct {
    TAlign align;
    TRect rect;
  } cases[] = {
      {alTop, {0, 0, 105, 20}},     {alBottom, {0, 85, 105, 105}}, {alLeft, {0, 0, 30, 105}},
      {alRight, {75, 0, 105, 105}}, {alClient, {0, 0, 105, 105}},  {alNone, {7, 9, 37, 29}},
      {alCustom, {7, 9, 37, 29}},
  };
  // The panel keeps its initial 105 x 105. An edge align keeps one of the item's own dimensions
  // and stretches the other: alRight starts at 105 - 30 = 75, alBottom at 105 - 20 = 85. alNone
  // and alCustom use the item's own place, ending at 7 + 30 = 37 and 9 + 20 = 29.
  for (const auto& c : cases) {
    item->SetAlign(c.align);
    EXPECT_EQ(item->ItemRect(panel->Width(), panel->Height()), c.rect) << c.align;
  }
}

TEST(ImagePanel, ItemsPaintInOrderAtTheirSizeOrStretched) {
  TComponentPtr<TSkImagePanel> panel = MakeOwned<TSkImagePanel>();
  panel->SetColor(static_cast<TColor>(RGB(255, 255, 255)));
  TImageItem* back = panel->Items()->Add();
  SolidPicture(*back->Picture(), 10, 10, RGB(200, 0, 0));
  back->SetAlign(alClient);
  // Without stretching, the 10 x 10 picture would not reach the probe at 100, 100.
  back->SetStretch(true);
  TImageItem* corner = panel->Items()->Add();
  SolidPicture(*corner->Picture(), 10, 10, RGB(0, 0, 200));
  corner->SetLeft(50);
  corner->SetTop(40);
  TImageItem* hidden = panel->Items()->Add();
  SolidPicture(*hidden->Picture(), 10, 10, RGB(0, 200, 0));
  hidden->SetVisible(false);
  TSkBitmap bitmap(105, 105);
  panel->PaintTo(bitmap.Canvas()->Handle(), 0, 0);
  TCanvas* c = bitmap.Canvas();
  EXPECT_EQ(c->Pixels(5, 5), RGB(200, 0, 0));
  EXPECT_EQ(c->Pixels(100, 100), RGB(200, 0, 0));
  // The corner picture covers 50 to 59 across and 40 to 49 down, over the background because it
  // was added later.
  EXPECT_EQ(c->Pixels(55, 45), RGB(0, 0, 200));
  // Unstretched: natural size only.
  EXPECT_EQ(c->Pixels(61, 45), RGB(200, 0, 0));
}

TEST_F(FoldPanelTest, HeaderOpensAtTheTickAndMovesTheSiblingDownThenBack) {
  TSkFoldPanel* panel = NewFoldPanel(20, 25);
  // The folded panel ends at 20 + 25 = 45, so the sibling starts 5 below it.
  TPanel* sibling = NewSibling(20 + 30);
  const int host_height = host_->Height();
  int opened = 0;
  int closed = 0;
  int header_clicks = 0;
  panel->OnOpened = [&](TObject*) { ++opened; };
  panel->OnClosed = [&](TObject*) { ++closed; };
  panel->OnTopButtonClick = [&](TObject*) { ++header_clicks; };
  ASSERT_EQ(panel->MaxHeight(), 105);
  ASSERT_FALSE(panel->IsOpen());

  // ClickHeader is not used here because it would also run the tick, and the state between click
  // and tick is what gets checked next.
  Advance(1000);
  Click(panel->Button(), 100, 10);
  EXPECT_TRUE(panel->IsOpen());
  EXPECT_EQ(header_clicks, 1);
  // Nothing moves before the tick.
  EXPECT_EQ(panel->Height(), 25);
  EXPECT_EQ(host_->Height(), host_height);
  Tick();
  EXPECT_EQ(panel->Height(), 105);
  // The panel gains 105 - 25 = 80, and the sibling moves down by the same amount.
  EXPECT_EQ(sibling->Top(), 50 + 80);
  // The parent grows once, by what the panel gained.
  EXPECT_EQ(host_->Height(), host_height + 80);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(panel->Button()->Expand());

  ClickHeader(panel);
  EXPECT_FALSE(panel->IsOpen());
  EXPECT_EQ(panel->Height(), 25);
  // OldHeight holds the height the panel had before it folded.
  EXPECT_EQ(panel->OldHeight(), 105);
  EXPECT_EQ(sibling->Top(), 50);
  EXPECT_EQ(host_->Height(), host_height);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(panel->Button()->Expand());
  // Further ticks change nothing.
  Advance(50);
  EXPECT_EQ(panel->Height(), 25);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);
}

// A new panel counts as closed even at full height. The first click therefore only turns the
// state: 105 is recorded as the closed height and nothing is gained. The second click folds to 25,
// and the sibling rises by 80 although no opening had pushed it down.
TEST_F(FoldPanelTest, FirstClickOnANewPanelOpensWithoutMovingAnything) {
  TSkFoldPanel* panel = NewFoldPanel(20, 105);
  TPanel* sibling = NewSibling(140);
  const int host_height = host_->Height();
  ClickHeader(panel);
  EXPECT_TRUE(panel->IsOpen());
  EXPECT_EQ(panel->ClosedHeight(), 105);
  EXPECT_EQ(panel->Height(), 105);
  EXPECT_EQ(sibling->Top(), 140);
  EXPECT_EQ(host_->Height(), host_height);
  ClickHeader(panel);
  EXPECT_EQ(panel->Height(), 25);
  EXPECT_EQ(sibling->Top(), 140 - 80);
}

TEST_F(FoldPanelTest, WithoutCanExpandTheHeaderOnlyReportsItsClick) {
  TSkFoldPanel* panel = NewFoldPanel(20, 25);
  TPanel* sibling = NewSibling(50);
  panel->SetCanExpand(false);
  int header_clicks = 0;
  panel->OnTopButtonClick = [&](TObject*) { ++header_clicks; };
  ClickHeader(panel);
  // Several more timer periods pass, so that a late fold or move would show.
  Advance(50);
  EXPECT_EQ(header_clicks, 1);
  EXPECT_FALSE(panel->IsOpen());
  EXPECT_EQ(panel->Height(), 25);
  EXPECT_EQ(sibling->Top(), 50);
}

// Each opening adds 80: the upper panel takes the lower one from 30 to 110 and the sibling from 60
// to 140, then the lower panel takes the sibling to 220.
TEST_F(FoldPanelTest, PanelAboveKeepsItsRecordsInStepWithAPanelBelowIt) {
  TSkFoldPanel* upper = NewFoldPanel(0, 25);
  TSkFoldPanel* lower = NewFoldPanel(30, 25);
  TPanel* sibling = NewSibling(60);
  const int host_height = host_->Height();
  ClickHeader(upper);
  EXPECT_EQ(lower->Top(), 110);
  EXPECT_EQ(sibling->Top(), 140);
  ClickHeader(lower);
  EXPECT_EQ(sibling->Top(), 220);
  // Folding the upper one brings the lower one and what lies below it up together.
  ClickHeader(upper);
  EXPECT_EQ(lower->Top(), 30);
  // Putting the sibling back at the 60 it had when the upper panel opened would lay it over the
  // lower panel, which is still open from 30 to 135. The upper panel's records must include the
  // later move, giving 220 - 80 = 140.
  EXPECT_EQ(sibling->Top(), 30 + 110);
  ClickHeader(lower);
  EXPECT_EQ(sibling->Top(), 60);
  EXPECT_EQ(host_->Height(), host_height);
}

// Setting the property takes the same course as a click: the header's arrow state changes at once,
// the height at the next tick.
TEST_F(FoldPanelTest, IsOpenFromCodeWaitsForTheTick) {
  TSkFoldPanel* panel = NewFoldPanel(20, 25);
  panel->SetIsOpen(true);
  EXPECT_TRUE(panel->Button()->Expand());
  EXPECT_EQ(panel->Height(), 25);
  Tick();
  EXPECT_EQ(panel->Height(), 105);
  panel->SetIsOpen(false);
  Tick();
  EXPECT_EQ(panel->Height(), 25);
}

TEST_F(FoldPanelTest, FoldingCompletesWhenTheHeaderIsHigherThanMinHeight) {
  TSkFoldPanel* panel = NewFoldPanel(20, 105);
  int closed = 0;
  panel->OnClosed = [&](TObject*) { ++closed; };
  // This only turns the state to open, as the panel is already 105 high; the next click is the one
  // that folds.
  ClickHeader(panel);
  panel->SetButtonHeight(40);
  ClickHeader(panel);
  Tick();
  // The fold ends at the header's 40, not at the minimum of 25. If completion were judged by
  // reaching 25, OnClosed would not come and the timer would keep running.
  EXPECT_EQ(panel->Height(), 40);
  EXPECT_EQ(closed, 1);
  // The timer has stopped: nothing is left to do.
  Advance(100);
  EXPECT_EQ(closed, 1);
}

// The limit is applied when a height is set, without a click or a tick: 10 becomes 25, and after
// the minimum is raised to 40, 30 becomes 40.
TEST_F(FoldPanelTest, PanelSmallerThanMinHeightIsRaisedToIt) {
  TSkFoldPanel* panel = NewFoldPanel(20, 105);
  panel->SetHeight(10);
  EXPECT_EQ(panel->Height(), 25);
  panel->SetMinHeight(40);
  panel->SetHeight(30);
  EXPECT_EQ(panel->Height(), 40);
}

TEST_F(FoldPanelTest, SiblingFreedOrMovedAwayWhileRecordedIsLeftAlone) {
  TSkFoldPanel* panel = NewFoldPanel(20, 25);
  TPanel* gone = NewSibling(50);
  TPanel* moved = NewSibling(65);
  TPanel* kept = NewSibling(80);
  ClickHeader(panel);
  ASSERT_EQ(kept->Top(), 160);
  // The panel has recorded this sibling as moved, so folding must not touch it once it is
  // destroyed.
  gone->Free();
  // With another parent, its top is measured in the form. Folding must not take 80 off it, which
  // would give 220 instead of 300.
  moved->SetParent(form_);
  moved->SetTop(300);
  ClickHeader(panel);
  EXPECT_EQ(kept->Top(), 80);
  EXPECT_EQ(moved->Top(), 300);
}

TEST_F(FoldPanelTest, HeaderPropertiesReachTheButton) {
  TSkFoldPanel* panel = NewFoldPanel(20, 105);
  EXPECT_EQ(panel->ButtonCaption(), "ButtonCaption");
  EXPECT_EQ(panel->Button()->Name(), "Button");
  EXPECT_EQ(panel->ButtonHeight(), 25);
  EXPECT_EQ(panel->ButtonDisabledFontColor(), clGrayText);
  EXPECT_EQ(panel->ClassName(), "TSkFoldPanel");
  panel->SetButtonCaption("Kontakte");
  EXPECT_EQ(panel->Button()->Caption(), "Kontakte");
  panel->SetButtonCaptionALignment(taLeftJustify);
  EXPECT_EQ(panel->Button()->ButtonCaptionAlignment(), taLeftJustify);
  SolidPicture(*panel->IconDnNormal(), 8, 8, RGB(1, 2, 3));
  // The picture was filled through the panel's property and is read back through the button, so
  // both lead to the same image.
  EXPECT_EQ(panel->Button()->DnNormalIcon()->Width(), 8);
  int entered = 0;
  panel->SetOnButtonMouseEnter([&](TObject*) { ++entered; });
  Pump();
  MoveTo(panel->Button(), 50, 10);
  EXPECT_EQ(entered, 1);
  // The header's width follows the panel.
  panel->SetWidth(150);
  EXPECT_EQ(panel->Button()->Width(), 150);
}

TEST_F(FoldPanelTest, HeaderCheckBoxTogglesOnlyOnTheBox) {
  TSkFoldPanel* panel = NewFoldPanel(20, 25);
  panel->SetShowCheckBox(true);
  // With this 12-pixel picture the box spans 10 to 22; ClickHeader presses at 100, well to its
  // right.
  SolidPicture(*panel->CheckBoxNormalImage(), 12, 12, RGB(9, 9, 9));
  int toggles = 0;
  panel->SetCheckBoxOnClick([&](TObject*) { ++toggles; });
  // Off the box (which lies at 10..22): the header folds or opens, the box stays.
  ClickHeader(panel);
  EXPECT_EQ(toggles, 0);
  EXPECT_FALSE(panel->Checked());
  EXPECT_TRUE(panel->IsOpen());
  Advance(1000);
  // No tick follows: unlike folding, the toggle takes effect with the click itself.
  Click(panel->Button(), 15, 12);
  EXPECT_EQ(toggles, 1);
  EXPECT_TRUE(panel->Checked());
}
