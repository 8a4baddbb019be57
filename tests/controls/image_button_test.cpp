// The image button: which face each state shows, the down face only while hovered, the grey
// icon of a disabled button, caption layout (offsets, ellipsis, whole lines by height), the
// check box (full click, grayed), clicks through ImageRange, the icon's own click and the
// selected state.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/png_image.h"
#include "controls/sk_image_button.h"
#include "tests/controls/painted_control.h"
#include "tests/controls/pattern_picture.h"
#include "tests/controls/scroll_bar_fixture.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// Drives image buttons through states, mouse input and captions, and compares the colours that
// come out. FacedButton gives a button a differently coloured picture for each face, so the pixel
// at (3, 3) names the face on show. Results are read either from a TPainted of the button or,
// after mouse input, through Face, which pumps messages first. Events are counted by handlers that
// capture local variables. Loops over cases make a new button for every case and free it at the
// end, because the buttons share one place on the form.
constexpr COLORREF kForm = 0x204060;
constexpr COLORREF kNormal = RGB(10, 20, 30);
constexpr COLORREF kOver = RGB(40, 50, 60);
constexpr COLORREF kDown = RGB(70, 80, 90);
constexpr COLORREF kDisabled = RGB(100, 110, 120);
constexpr COLORREF kSelected = RGB(130, 140, 150);
constexpr COLORREF kExpand = RGB(160, 170, 180);
constexpr COLORREF kText = RGB(250, 250, 0);

// A PNG picture of w x h whose pixels come from `color_at` (0x00BBGGRR).
template <class F>
void PatternPicture(TPicture& picture, int w, int h, F color_at) {
  // The graphic is a PNG made pixel by pixel, so a test can give a picture areas of different
  // colour, which SolidPicture cannot.
  picture.SetGraphic(PatternPng(w, h, color_at));
}

class ImageButtonTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = Application().CreateForm<TForm>();
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(0, 0, 400, 300);
    form_->SetColor(static_cast<TColor>(kForm));
    form_->Show();
    Pump();
  }
  TSkImageButton* NewButton(int left, int top, int width, int height) {
    auto* button = MakeComponent<TSkImageButton>(form_);
    UseFixedFont(button, 10);
    button->Font()->SetColor(static_cast<TColor>(kText));
    button->SetBounds(left, top, width, height);
    button->SetParent(form_);
    return button;
  }
  // A button with a face picture for every state.
  TSkImageButton* FacedButton() {
    TSkImageButton* button = NewButton(10, 10, 60, 30);
    SolidPicture(*button->ImageNormal(), 6, 6, kNormal);
    SolidPicture(*button->ImageOver(), 6, 6, kOver);
    SolidPicture(*button->ImageDown(), 6, 6, kDown);
    SolidPicture(*button->ImageDisabled(), 6, 6, kDisabled);
    SolidPicture(*button->ImageSelected(), 6, 6, kSelected);
    SolidPicture(*button->ExpandImage(), 6, 6, kExpand);
    return button;
  }
  // Pumps before reading, so that a repaint still waiting after a change of state is already in
  // the pixel.
  COLORREF Face(TSkImageButton* button) {
    Pump();
    return PixelAt(button, 3, 3);
  }
  TForm* form_ = nullptr;
};

}  // namespace

TEST_F(ImageButtonTest, FaceFollowsStateHoverAndExpandByPriority) {
  // Enter, Leave and the state steps change the button; the No steps empty one of its pictures, to
  // show which face stands in for it.
  enum Step { Enter, Leave, Press, Disable, Select, ExpandOn, NoOver, NoDown, NoDisabled, NoSelected };
  struct Case {
    std::vector<Step> steps;
    COLORREF face;
    const char* what;
  };
  // Read together, the cases give the order: disabled and selected win over hover, hover over
  // Expand, and Expand over normal. A state without its picture falls through to the next that
  // applies: with NoDown, Enter, Press the button is down and hovered, and shows the over picture.
  const Case cases[] = {
      {{}, kNormal, "at rest"},
      {{Enter}, kOver, "hovered"},
      {{Enter, Press}, kDown, "down and hovered"},
      {{Press}, kNormal, "down, not hovered"},
      {{Enter, Press, Leave}, kNormal, "down, mouse gone"},
      {{Disable}, kDisabled, "disabled"},
      {{Disable, Enter}, kDisabled, "disabled, mouse over"},
      {{Select}, kSelected, "selected"},
      {{Select, Enter}, kSelected, "selected, mouse over"},
      {{ExpandOn}, kExpand, "expanded"},
      {{ExpandOn, Enter}, kOver, "expanded, hovered"},
      {{ExpandOn, Select}, kSelected, "expanded, selected"},
      {{NoDisabled, Disable}, kNormal, "disabled without its picture"},
      {{NoSelected, ExpandOn, Select}, kExpand, "selected without its picture, expanded"},
      {{NoDown, Enter, Press}, kOver, "down without its picture"},
      {{NoOver, Enter}, kNormal, "hovered without its picture"},
  };
  for (const Case& c : cases) {
    TSkImageButton* button = FacedButton();
    // Steps run in the order listed and add up, so Enter, Press, Leave ends down but no longer
    // hovered.
    for (Step step : c.steps) {
      switch (step) {
        case Enter: button->Perform(CM_MOUSEENTER, 0, 0); break;
        case Leave: button->Perform(CM_MOUSELEAVE, 0, 0); break;
        // Sets the state without any mouse message, which is how the case with Press alone gets a
        // button that is down but not hovered.
        case Press: button->SetButtonState(TSkImageButton::StateDown); break;
        case Disable: button->SetEnabled(false); break;
        case Select: button->SetButtonState(TSkImageButton::StateSelected); break;
        case ExpandOn: button->SetExpand(true); break;
        case NoOver: button->ImageOver()->Assign(nullptr); break;
        case NoDown: button->ImageDown()->Assign(nullptr); break;
        case NoDisabled: button->ImageDisabled()->Assign(nullptr); break;
        case NoSelected: button->ImageSelected()->Assign(nullptr); break;
      }
    }
    TPainted painted(button);
    EXPECT_EQ(painted.At(3, 3), c.face) << c.what;
    // The next case puts its button at the same place, and this one may have had pictures emptied.
    button->Free();
  }
}

TEST_F(ImageButtonTest, OnlyTheNormalPictureShowsInEveryStateWhileTheTextColourFollows) {
  TSkImageButton* button = NewButton(10, 10, 60, 30);
  SolidPicture(*button->ImageNormal(), 6, 6, kNormal);
  button->SetCaption("X");
  const COLORREF hover_text = RGB(0, 255, 0);
  const COLORREF down_text = RGB(255, 0, 255);
  // Both colours differ from the button's own text colour and from the face, so finding any pixel
  // of one proves that the caption was drawn in it.
  button->SetFontHoverColor(static_cast<TColor>(hover_text));
  button->SetFontDownColor(static_cast<TColor>(down_text));
  button->Perform(CM_MOUSEENTER, 0, 0);
  {
    TPainted painted(button);
    EXPECT_EQ(painted.At(3, 3), kNormal);
    EXPECT_FALSE(painted.Extent(hover_text).IsEmpty());
  }
  // The button is still hovered here; the down colour wins over the hover colour.
  button->SetButtonState(TSkImageButton::StateDown);
  {
    TPainted painted(button);
    EXPECT_EQ(painted.At(3, 3), kNormal);
    EXPECT_FALSE(painted.Extent(down_text).IsEmpty());
  }
}

TEST_F(ImageButtonTest, DownFaceShowsOnlyWhileTheMouseHoldsTheButtonOverIt) {
  TSkImageButton* button = FacedButton();
  Pump();
  MoveTo(button, 20, 15);
  EXPECT_EQ(Face(button), kOver);
  Press(button, 20, 15);
  EXPECT_EQ(button->ButtonState(), TSkImageButton::StateDown);
  EXPECT_EQ(Face(button), kDown);
  // Still held, dragged off the button: down, but no longer hovered.
  MoveTo(button, 150, 150);
  // The point (150, 150) is outside the 60 x 30 button. The press survives the drag; only the
  // hover, and with it the down face, is lost.
  EXPECT_EQ(button->ButtonState(), TSkImageButton::StateDown);
  EXPECT_FALSE(button->Hovered());
  EXPECT_EQ(Face(button), kNormal);
  MoveTo(button, 20, 15);
  // Coming back over the button brings the down face back without a new press.
  EXPECT_EQ(Face(button), kDown);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  Release(button, 20, 15);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(button->ButtonState(), TSkImageButton::StateNormal);
  // The release ends the press, but the mouse is still over the button, so the over face follows
  // and not the normal one.
  EXPECT_EQ(Face(button), kOver);
}

TEST_F(ImageButtonTest, DisabledButtonWithoutDisabledIconShowsAGreyCopyOfItsNormalIcon) {
  // Each channel counts by its weight in 256ths: full red 77, green 151 and blue 28.
  struct Case {
    COLORREF icon;
    int level;
  };
  // The weights add up to 256, so white stays 255. The shift drops the fraction: full red gives 77
  // * 255 = 19635, and 19635 >> 8 = 76. The mixed colour gives 1400 + 30200 + 7700 = 39300, which
  // becomes 153.
  const Case cases[] = {
      {RGB(255, 0, 0), 77 * 255 >> 8},
      {RGB(0, 255, 0), 151 * 255 >> 8},
      {RGB(0, 0, 255), 28 * 255 >> 8},
      {RGB(255, 255, 255), 255},
      {RGB(0, 0, 0), 0},
      {RGB(100, 200, 50), (28 * 50 + 151 * 200 + 77 * 100) >> 8},
  };
  for (const Case& c : cases) {
    TSkImageButton* button = NewButton(10, 10, 60, 30);
    SolidPicture(*button->DnNormalIcon(), 8, 8, c.icon);
    button->SetEnabled(false);
    TPainted painted(button);
    // The icon sits at the right, 10 px in, centred: (42, 11) to (50, 19).
    EXPECT_EQ(painted.At(45, 15), RGB(c.level, c.level, c.level)) << std::hex << c.icon;
    // Column 38 is left of the icon, which starts at 60 - 10 - 8 = 42. The paper must show there
    // unchanged, as this button has no face picture.
    EXPECT_EQ(painted.At(38, 15), kPaperColor);
    button->Free();
  }
  // A disabled icon of its own is shown as it is.
  TSkImageButton* button = NewButton(10, 10, 60, 30);
  SolidPicture(*button->DnNormalIcon(), 8, 8, RGB(255, 0, 0));
  SolidPicture(*button->DnDisableIcon(), 8, 8, RGB(0, 0, 255));
  button->SetEnabled(false);
  TPainted painted(button);
  // Pure blue would have become a grey of 27, so the colour proves that the icon was not
  // converted.
  EXPECT_EQ(painted.At(45, 15), RGB(0, 0, 255));
}

TEST_F(ImageButtonTest, CaptionStartsAtTheTextOffsetOrRightOfALeftIcon) {
  TSkImageButton* button = NewButton(10, 10, 120, 30);
  button->SetButtonCaptionAlignment(taLeftJustify);
  button->SetCaption("Open");
  // No offset is set here: 20 is the one the button starts with.
  EXPECT_EQ(TPainted(button).Extent(kText).Left, 20);
  SolidPicture(*button->DnNormalIcon(), 8, 8, RGB(0, 0, 255));
  button->SetIconAlign(taLeftJustify);
  // The icon takes 10..18; the caption starts TextOffset right of it.
  EXPECT_EQ(TPainted(button).Extent(kText).Left, 18 + 20);
  // With the icon hidden, the caption is placed by the button's right edge alone. The 1 taken off
  // in the check is the blank last column of a 5 px character cell.
  button->SetIconVisible(false);
  button->SetButtonCaptionAlignment(taRightJustify);
  EXPECT_EQ(TPainted(button).Extent(kText).Right, 120 - 20 - 1);
}

// A caption a little wider than its room (a longer translation) is drawn a little smaller and
// whole, in the button; one far too wide still ends cut (next test).
TEST_F(ImageButtonTest, CaptionALittleTooWideIsDrawnSmallerAndWhole) {
  TSkImageButton* button = NewButton(10, 10, 100, 30);
  const std::string caption(21, 'M');  // 105 pixels at the button's size
  button->SetCaption(caption);
  TPainted painted(button);
  EXPECT_FALSE(button->FoundTextEllipsis());
  const TRect text = painted.Extent(kText);
  EXPECT_GE(text.Left, 0);
  EXPECT_LT(text.Right, 100);
  // Sets shrinking apart from cutting: 21 characters in cells of 4 px would still take 84 px,
  // while a caption cut well short would fall below the limit.
  EXPECT_GT(text.Width(), 80) << "drawn smaller, not cut short";
  EXPECT_LT(text.Height(), 10);
  // The smaller size is used for drawing only. If it were written back to the font, later captions
  // would start from the reduced size.
  EXPECT_EQ(button->Font()->Height(), -10) << "the button's own font stays";
}

TEST_F(ImageButtonTest, CaptionWiderThanTheButtonOnOneLineIsFoundCut) {
  TSkImageButton* button = NewButton(10, 10, 60, 30);
  // Five characters take 25 px of the 60 px button, while the long caption below needs 37 * 5 =
  // 185 px.
  button->SetCaption("Short");
  Pump();
  EXPECT_FALSE(button->FoundTextEllipsis());
  button->SetCaption("A caption far too wide for the button");
  // The answer must be right straight after the caption is set, with no Pump in between.
  EXPECT_TRUE(button->FoundTextEllipsis());
  EXPECT_FALSE(button->FoundTextWordBreak());
  button->SetWordWrap(true);
  // The same caption counts as broken into lines once WordWrap allows it; on one line it was only
  // cut.
  EXPECT_TRUE(button->FoundTextWordBreak());
}

TEST_F(ImageButtonTest, EllipsisByHeightShowsTheWholeLinesThatFit) {
  // Six lines of 10 px ("abcd efgh ijkl mnop" is 95 px of a 100 px button).
  std::string caption;
  // Puts a blank before each word but the first, so that the text neither begins nor ends with
  // one. Four words fill a line, as a fifth would need 24 characters, or 120 px.
  for (int i = 0; i < 24; ++i) caption += std::string(i == 0 ? "" : " ") + "abcd";
  struct Case {
    int height;
    int lines;
    int top;
  };
  // The whole lines that fit are centred in the height, rounded down: 35 px holds 3 lines, leaving
  // 5 px and a top of 2; 52 px holds 5, leaving 2 and a top of 1. At 9 px not even one line fits,
  // yet one is still drawn, from the top.
  const Case cases[] = {{35, 3, 2}, {52, 5, 1}, {15, 1, 2}, {9, 1, 0}};
  for (const Case& c : cases) {
    TSkImageButton* button = NewButton(10, 10, 100, c.height);
    // Without this the usual offset would narrow the room for text, and four words would no longer
    // fit on a line.
    button->SetTextOffset(0);
    button->SetWordWrap(true);
    button->SetEllipsisByHeight(true);
    button->SetCaption(caption);
    TPainted painted(button);
    EXPECT_TRUE(button->FoundTextEllipsis()) << c.height;
    const TRect text = painted.Extent(kText);
    EXPECT_EQ(text.Top, c.top) << c.height;
    for (int line = 0; line < c.lines; ++line) {
      EXPECT_TRUE(painted.BandHas(c.top + line * 10, c.top + line * 10 + 10, kText)) << c.height << " line " << line;
    }
    // Nothing below the last whole line.
    EXPECT_LE(text.Bottom, c.top + c.lines * 10) << c.height;
    button->Free();
  }
  // Without it, the caption runs past the bottom edge.
  TSkImageButton* plain = NewButton(10, 10, 100, 35);
  plain->SetTextOffset(0);
  plain->SetWordWrap(true);
  plain->SetCaption(caption);
  // Six lines need 60 px, so the text is clipped at the button's bottom edge, 35. That alone does
  // not count as an ellipsis.
  EXPECT_EQ(TPainted(plain).Extent(kText).Bottom, 35);
  EXPECT_FALSE(plain->FoundTextEllipsis());
}

TEST_F(ImageButtonTest, AutoSizeByTextTakesTheCaptionsSize) {
  // The size of 23 x 23 differs from the caption's both ways, so the width has to grow and the
  // height has to shrink.
  TSkImageButton* button = NewButton(10, 10, 23, 23);
  button->SetButtonCaptionAlignment(taLeftJustify);
  button->SetTextOffset(8);
  button->SetAutoSizeByText(true);
  // Set last, when alignment, offset and AutoSizeByText are already in force, so it is the new
  // caption that gives the button its size.
  button->SetCaption("Like");
  // 8 px offset and four 5 px characters; one line high.
  EXPECT_EQ(button->Width(), 8 + 20);
  EXPECT_EQ(button->Height(), 10);
}

TEST_F(ImageButtonTest, CheckBoxFullClickTogglesAnywhereAndClicksOrOnlyOnTheBox) {
  struct Case {
    bool full_click;
    int x;  // the box lies at 10..22
    TCheckBoxState after;
    int clicks;
    int box_clicks;
  };
  // With full click, one click anywhere toggles the box and runs both handlers. Without it, the
  // click belongs either to the box or to the button, and only that side's handler runs; at 60 the
  // box stays unchecked.
  const Case cases[] = {
      {true, 15, cbChecked, 1, 1},
      {true, 60, cbChecked, 1, 1},
      {false, 15, cbChecked, 0, 1},
      {false, 60, cbUnchecked, 1, 0},
  };
  for (const Case& c : cases) {
    TSkImageButton* button = NewButton(10, 10, 120, 30);
    button->SetShowCheckBox(true);
    SolidPicture(*button->CheckBoxNormalImage(), 12, 12, RGB(200, 0, 0));
    SolidPicture(*button->CheckBoxCheckedImage(), 12, 12, RGB(0, 200, 0));
    button->SetCheckBoxFullClick(c.full_click);
    int clicks = 0;
    int box_clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    button->CheckBoxOnClick = [&](TObject*) { ++box_clicks; };
    // Well apart from the last click, so that it is no double click.
    Advance(1000);
    Click(button, c.x, 15);
    EXPECT_EQ(button->CheckState(), c.after) << c.full_click << " at " << c.x;
    EXPECT_EQ(clicks, c.clicks) << c.full_click << " at " << c.x;
    EXPECT_EQ(box_clicks, c.box_clicks) << c.full_click << " at " << c.x;
    EXPECT_EQ(TPainted(button).At(15, 15), c.after == cbChecked ? RGB(0, 200, 0) : RGB(200, 0, 0));
    button->Free();
  }
}

TEST_F(ImageButtonTest, GrayedCheckBoxTogglesToCheckedThenUnchecked) {
  TSkImageButton* button = NewButton(10, 10, 120, 30);
  button->SetShowCheckBox(true);
  SolidPicture(*button->CheckBoxNormalImage(), 12, 12, RGB(200, 0, 0));
  SolidPicture(*button->CheckBoxGrayedImage(), 12, 12, RGB(90, 90, 90));
  button->SetCheckState(cbGrayed);
  // Checked() is true for cbChecked alone; a grayed box counts as not checked.
  EXPECT_FALSE(button->Checked());
  EXPECT_EQ(TPainted(button).At(15, 15), RGB(90, 90, 90));
  Pump();
  // Clicks lead out of the grayed state but not back to it: from cbChecked on, they only switch
  // between checked and unchecked.
  const std::vector<TCheckBoxState> expected = {cbChecked, cbUnchecked, cbChecked};
  for (TCheckBoxState state : expected) {
    Advance(1000);
    Click(button, 15, 15);
    EXPECT_EQ(button->CheckState(), state);
  }
  EXPECT_TRUE(button->Checked());
}

TEST_F(ImageButtonTest, ClicksOnBlackImageRangePixelsGoToTheControlBelow) {
  TSkImageButton* below = NewButton(10, 10, 60, 30);
  // Made second at the same bounds, so it lies over the other button and is asked first about a
  // click.
  TSkImageButton* above = NewButton(10, 10, 60, 30);
  // The left half of the range is black: not part of the button.
  PatternPicture(*above->ImageRange(), 60, 30, [](int x, int) { return x < 30 ? RGB(0, 0, 0) : RGB(255, 255, 255); });
  int below_clicks = 0;
  int above_clicks = 0;
  below->OnClick = [&](TObject*) { ++below_clicks; };
  above->OnClick = [&](TObject*) { ++above_clicks; };
  Pump();
  // Column 10 is in the black half, so the click passes through to the button below; column 40,
  // further down, is in the white half.
  Click(above, 10, 10);
  EXPECT_EQ(below_clicks, 1);
  EXPECT_EQ(above_clicks, 0);
  Click(above, 40, 10);
  EXPECT_EQ(below_clicks, 1);
  EXPECT_EQ(above_clicks, 1);
  // Nearly black is still part of the button; without a range every point is.
  PatternPicture(*above->ImageRange(), 60, 30, [](int, int) { return RGB(0, 0, 1); });
  EXPECT_TRUE(above->RangeHitTest(5, 5));
  // The range picture is 60 px wide, columns 0 to 59, so column 60 is already outside.
  EXPECT_FALSE(above->RangeHitTest(60, 5));
  above->ImageRange()->Assign(nullptr);
  EXPECT_TRUE(above->RangeHitTest(5, 5));
}

TEST_F(ImageButtonTest, EnablingASelectedButtonMakesItNormal) {
  TSkImageButton* button = FacedButton();
  button->SetButtonState(TSkImageButton::StateSelected);
  button->SetEnabled(false);
  // Disabling replaces the selected state and does not remember it, which is why enabling again
  // ends at normal.
  EXPECT_EQ(button->ButtonState(), TSkImageButton::StateDisabled);
  button->SetEnabled(true);
  EXPECT_EQ(button->ButtonState(), TSkImageButton::StateNormal);
  EXPECT_EQ(TPainted(button).At(3, 3), kNormal);
}

TEST_F(ImageButtonTest, SelectedButtonWithLockIgnoresTheMouse) {
  TSkImageButton* button = FacedButton();
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  button->SetButtonState(TSkImageButton::StateSelected);
  Pump();
  Click(button, 20, 15);
  EXPECT_EQ(button->ButtonState(), TSkImageButton::StateSelected);
  // The mouse was moved onto the button by the click, but a selected button does not even take the
  // hover. Nothing here turns the lock on, so it is in force from the start.
  EXPECT_FALSE(button->Hovered());
  EXPECT_EQ(Face(button), kSelected);
  // The class library still reports the click; the pages ignore clicks on their current tab.
  EXPECT_EQ(clicks, 1);
  // Leaving the selected state is enough to make the button answer the mouse again.
  button->SetButtonState(TSkImageButton::StateNormal);
  Advance(1000);
  Click(button, 20, 15);
  EXPECT_EQ(clicks, 2);
}

TEST_F(ImageButtonTest, IconTakesItsOwnClickWithoutIconFullClick) {
  TSkImageButton* button = NewButton(10, 10, 80, 30);
  SolidPicture(*button->DnNormalIcon(), 10, 10, RGB(0, 0, 200));
  SolidPicture(*button->DnHoverIcon(), 10, 10, RGB(0, 200, 0));
  SolidPicture(*button->DnDownIcon(), 10, 10, RGB(200, 0, 0));
  int clicks = 0;
  int icon_clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  button->IconOnClick = [&](TObject*) { ++icon_clicks; };
  Pump();
  // The icon lies at 60..70, 10..20.
  MoveTo(button, 65, 15);
  EXPECT_EQ(button->IconState(), TSkImageButton::IconHover);
  Press(button, 65, 15);
  EXPECT_EQ(button->IconState(), TSkImageButton::IconDown);
  // A press on the icon changes only the icon's state; the button's face must not go down with it.
  EXPECT_EQ(button->ButtonState(), TSkImageButton::StateNormal);
  Release(button, 65, 15);
  EXPECT_EQ(icon_clicks, 1);
  EXPECT_EQ(clicks, 0);
  // The mouse is still over the icon after the release, so the icon returns to hover, not to
  // normal.
  EXPECT_EQ(button->IconState(), TSkImageButton::IconHover);
  MoveTo(button, 20, 15);
  // Column 20 is still on the button but off the icon, and that is enough to end the icon's hover.
  EXPECT_EQ(button->IconState(), TSkImageButton::IconNormal);
  Click(button, 20, 15);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(icon_clicks, 1);
}

TEST_F(ImageButtonTest, CaptionChangesAreReportedOnce) {
  TSkImageButton* button = NewButton(10, 10, 80, 30);
  std::vector<std::string> seen;
  // Reads the caption from the sender inside the handler, so the list also shows that the event
  // comes after the new text is in place.
  button->OnCaptionChanged = [&](TObject* sender) { seen.push_back(static_cast<TSkImageButton*>(sender)->Caption()); };
  TControl* as_control = button;
  as_control->SetCaption("Scan");
  // The same text again is no change and must add nothing to the list.
  as_control->SetCaption("Scan");
  button->SetCaption("Stop");
  EXPECT_EQ(seen, (std::vector<std::string>{"Scan", "Stop"}));
}

TEST_F(ImageButtonTest, StatesOutsideTheirRangeAreIgnored) {
  TSkImageButton* button = FacedButton();
  // Values above and below the valid states are tried; either way the state the button already had
  // must remain.
  button->SetButtonState(7);
  button->SetButtonState(-1);
  button->SetIconState(5);
  EXPECT_EQ(button->ButtonState(), TSkImageButton::StateNormal);
  EXPECT_EQ(button->IconState(), TSkImageButton::IconNormal);
}
