// The three-slice image button: the face built from caps and a stretched middle, the fallback to
// the Normal triple, Expand, the check box that takes its click alone, and captions set from
// outside (as the language translation does).
#include <gtest/gtest.h>

#include "controls/sk_image_button_ex.h"
#include "tests/controls/painted_control.h"
#include "tests/controls/scroll_bar_fixture.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// Checks the three-slice button by reading back the colours it paints. The fixture shows a
// borderless form, and NewButton puts a button on it whose caps and middle are solid pictures in
// different colours, so that one pixel tells which picture was drawn there. States are set
// directly, with Perform and SetButtonState, or by mouse input through Click and MoveTo. A
// TPainted built after the change gives the pixels to compare, so a later state needs a new one.
constexpr COLORREF kLeft = RGB(200, 0, 0);
constexpr COLORREF kMiddle = RGB(0, 200, 0);
constexpr COLORREF kRight = RGB(0, 0, 200);
constexpr COLORREF kDownLeft = RGB(100, 0, 0);
constexpr COLORREF kDownMiddle = RGB(0, 100, 0);
constexpr COLORREF kDownRight = RGB(0, 0, 100);
constexpr COLORREF kText = RGB(250, 250, 0);

class ImageButtonExTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = Application().CreateForm<TForm>();
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(0, 0, 300, 200);
    form_->Show();
    Pump();
  }
  // A 100 x 30 button with a Normal triple: 8 px caps and a 4 px middle, all 30 high.
  TSkImageButtonEx* NewButton() {
    auto* button = MakeComponent<TSkImageButtonEx>(form_);
    UseFixedFont(button, 10);
    button->Font()->SetColor(static_cast<TColor>(kText));
    button->SetBounds(10, 10, 100, 30);
    button->SetParent(form_);
    SolidPicture(*button->ImageNormalLeft(), 8, 30, kLeft);
    SolidPicture(*button->ImageNormalMiddle(), 4, 30, kMiddle);
    SolidPicture(*button->ImageNormalRight(), 8, 30, kRight);
    return button;
  }
  TForm* form_ = nullptr;
};

}  // namespace

TEST_F(ImageButtonExTest, FaceIsTwoCapsAndAStretchedMiddle) {
  TSkImageButtonEx* button = NewButton();
  TPainted painted(button);
  EXPECT_EQ(painted.Columns(15, kLeft), std::make_pair(0, 8));
  // The caps keep their 8 px, which leaves 100 - 8 - 8 = 84 px for a middle picture only 4 px
  // wide. The second number of a pair is the column after the last one.
  EXPECT_EQ(painted.Columns(15, kMiddle), std::make_pair(8, 92));
  EXPECT_EQ(painted.Columns(15, kRight), std::make_pair(92, 100));
}

TEST_F(ImageButtonExTest, OnlyTheNormalTripleShowsInEveryState) {
  TSkImageButtonEx* button = NewButton();
  // Paints afresh on every call and samples one point in the left cap, the middle and the right
  // cap.
  const auto check = [&](const char* what) {
    TPainted painted(button);
    EXPECT_EQ(painted.At(2, 15), kLeft) << what;
    EXPECT_EQ(painted.At(50, 15), kMiddle) << what;
    EXPECT_EQ(painted.At(97, 15), kRight) << what;
  };
  check("normal");
  // The steps build on each other: the button is still hovered when it goes down.
  button->Perform(CM_MOUSEENTER, 0, 0);
  check("hovered");
  button->SetButtonState(TSkImageButtonEx::StateDown);
  check("down");
  button->Perform(CM_MOUSELEAVE, 0, 0);
  button->SetEnabled(false);
  check("disabled");
}

TEST_F(ImageButtonExTest, MissingPiecesComeFromTheNormalTripleAndExpandShowsTheDownTriple) {
  TSkImageButtonEx* button = NewButton();
  SolidPicture(*button->ImageDownLeft(), 8, 30, kDownLeft);
  SolidPicture(*button->ImageDownMiddle(), 4, 30, kDownMiddle);
  // No down right cap: the normal one stands in.
  button->Perform(CM_MOUSEENTER, 0, 0);
  // Set on top of the hover from the step before, so the button is both hovered and down when it
  // is painted.
  button->SetButtonState(TSkImageButtonEx::StateDown);
  {
    TPainted painted(button);
    EXPECT_EQ(painted.At(2, 15), kDownLeft);
    EXPECT_EQ(painted.At(50, 15), kDownMiddle);
    EXPECT_EQ(painted.At(97, 15), kRight);
  }
  button->SetButtonState(TSkImageButtonEx::StateNormal);
  button->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(TPainted(button).At(50, 15), kMiddle);
  button->SetExpand(true);
  // With no expand picture set, Expand borrows the down triple, and goes on doing so when the
  // button is disabled.
  EXPECT_EQ(TPainted(button).At(50, 15), kDownMiddle);
  button->SetEnabled(false);
  EXPECT_EQ(TPainted(button).At(50, 15), kDownMiddle);
  // Once it has a picture, ExpandImage replaces the down triple, here on a disabled button. The
  // picture is only 4 x 4, yet it shows at (50, 15). The colour is merely one not yet on the
  // button; no right cap is meant.
  SolidPicture(*button->ExpandImage(), 4, 4, kDownRight);
  EXPECT_EQ(TPainted(button).At(50, 15), kDownRight);
}

TEST_F(ImageButtonExTest, ClickOnTheCheckBoxTogglesItAndIsNoClick) {
  TSkImageButtonEx* button = NewButton();
  button->SetShowCheckBox(true);
  SolidPicture(*button->CheckBoxNormalImage(), 12, 12, RGB(90, 90, 90));
  SolidPicture(*button->CheckBoxCheckedImage(), 12, 12, RGB(0, 255, 255));
  int clicks = 0;
  int box_clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  button->CheckBoxOnClick = [&](TObject*) { ++box_clicks; };
  Pump();
  // The box lies at 10..22, 9..21.
  Click(button, 15, 15);
  EXPECT_TRUE(button->Checked());
  EXPECT_EQ(TPainted(button).At(15, 15), RGB(0, 255, 255));
  // Keeps the two clicks apart in time, so that the second is not taken for a double click.
  Advance(1000);
  Click(button, 15, 15);
  EXPECT_FALSE(button->Checked());
  EXPECT_EQ(box_clicks, 2);
  EXPECT_EQ(clicks, 0);
  // A click taken by the box must not leave the button itself down.
  EXPECT_EQ(button->ButtonState(), TSkImageButtonEx::StateNormal);
  Advance(1000);
  // Column 60 is right of the box, so this click is the button's own and leaves the box unchecked.
  Click(button, 60, 15);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(button->Checked());
}

TEST_F(ImageButtonExTest, CaptionSetFromOutsideIsDrawnByAlignment) {
  TSkImageButtonEx* button = NewButton();
  EXPECT_EQ(button->ClassName(), "TSkImageButtonEx");
  // The translation sets captions through the control's caption setter.
  TControl* control = button;
  control->SetCaption("Abbrechen");
  EXPECT_EQ(button->Caption(), "Abbrechen");
  // Nine characters of 5 px, centred.
  EXPECT_EQ(TPainted(button).Columns(15, kText).first, (100 - 45) / 2);
  control->SetCaption("OK");
  EXPECT_EQ(TPainted(button).Columns(15, kText).first, (100 - 10) / 2);
  button->SetButtonCaptionALignment(taLeftJustify);
  EXPECT_EQ(TPainted(button).Columns(15, kText).first, 20);
  button->SetButtonCaptionALignment(taRightJustify);
  // The text ends 20 px before the right edge, at 80. A character's box fills 4 px of its 5 px
  // cell, so the last drawn column is 78 and the end of the run 79.
  EXPECT_EQ(TPainted(button).Columns(15, kText).second, 100 - 20 - 1);
}

TEST_F(ImageButtonExTest, IconSitsAtTheRightEdgeAndFollowsTheMouse) {
  TSkImageButtonEx* button = NewButton();
  // Three icons in different colours tell the cases apart: the Dn icons show while the button is
  // not expanded, the Up icon once it is.
  SolidPicture(*button->UpNormalIcon(), 10, 10, RGB(1, 2, 3));
  SolidPicture(*button->DnNormalIcon(), 10, 10, RGB(4, 5, 6));
  SolidPicture(*button->DnHoverIcon(), 10, 10, RGB(7, 8, 9));
  // The icon: 80..90, 10..20.
  EXPECT_EQ(TPainted(button).At(85, 15), RGB(4, 5, 6));
  Pump();
  MoveTo(button, 85, 15);
  EXPECT_EQ(button->IconState(), TSkImageButtonEx::IconHover);
  EXPECT_EQ(TPainted(button).At(85, 15), RGB(7, 8, 9));
  MoveTo(button, 40, 15);
  EXPECT_EQ(button->IconState(), TSkImageButtonEx::IconNormal);
  button->SetExpand(true);
  EXPECT_EQ(TPainted(button).At(85, 15), RGB(1, 2, 3));
}
