// The skinned hint on the class library's hint machinery: title and body, fading on the GUI
// timer, the plain hint for unmarked controls (or the common skinned hint, kept inside the work
// area) and without a background picture, Active and
// AlphaBlendAnimation, the hint pointing at a label's text, the hook points taken over once,
// and the component's checked setters.
#include <gtest/gtest.h>

#include <string>

#include "controls/sk_hint_hooks.h"
#include "controls/sk_skin_hint.h"
#include "controls/sk_skin_hint_window.h"
#include "controls/use_skin_hint.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/popup_window.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/win/paint.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

constexpr TColor kBack = 0x403020;

void FillPicture(TPicture* picture, int width, int height, TColor color) {
  TBitmap bitmap(width, height);
  bitmap.SetPixelFormat(pf32bit);
  bitmap.Canvas()->Brush()->SetColor(color);
  bitmap.Canvas()->FillRect({0, 0, width, height});
  picture->Assign(&bitmap);
}

// A borderless form with two panels: one carries the skinned hint, the other just a hint text. The
// tests move the mouse, let the timers run with Advance and then read the application's hint
// window. Skinned hints change application-wide state, the hooks and the hint colour, which
// TearDown has to put back.
class SkSkinHintTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    // Read before the hint exists, as a hint without a background picture changes the
    // application's hint colour.
    saved_hint_color_ = Application().HintColor();
    form = Application().CreateForm<TForm>();
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 800, 600);
    marked = MakePanel("marked", 100, 80, "Title##Body of the hint");
    plain = MakePanel("plain", 400, 80, "A plain hint");
    form->Show();
    hint = MakeComponent<TSkSkinHint>(form);
    FillPicture(hint->BackgroundImage(), 48, 48, kBack);
    FillPicture(hint->ArrowImageUp(), 20, 10, kBack);
    FillPicture(hint->ArrowImageDown(), 20, 10, kBack);
    hint->SetHintHidePause(2500);
    marked->SetCustomHint(hint);
    Pump();
  }
  void TearDown() override {
    // The hooks and the colour are put back before the base class tears down, so the next test
    // does not start with this one's hint handling.
    RemoveSkinHintHooks();
    Application().SetHintColor(saved_hint_color_);
    VclTest::TearDown();
  }

  TPanel* MakePanel(const char* name, int x, int y, const std::string& text) {
    TPanel* panel = MakeComponent<TPanel>(form);
    panel->SetName(name);
    panel->SetParent(form);
    panel->SetBounds(x, y, 120, 30);
    panel->SetHint(text);
    panel->SetShowHint(true);
    return panel;
  }
  // Rests the mouse on the control until its hint shows.
  void HoverUntilShown(TControl* control) {
    // Enters the control, moves once more and waits out the default hint pause of 500 ms. The hint
    // shows at the very end of that wait, so a fade in is at its first step on return.
    MoveTo(control, 10, 10);
    MoveTo(control, 12, 10);
    Advance(500);
  }
  // Null both when there is no hint window and when it is the class library's own, so a test that
  // must tell the two apart checks HintWindow() as well.
  TSkSkinHintWindow* Window() { return dynamic_cast<TSkSkinHintWindow*>(Application().HintWindow()); }
  bool WindowVisible() {
    THintWindow* w = Application().HintWindow();
    // HandleAllocated is asked first because Handle() would create the window.
    return w != nullptr && w->HandleAllocated() && IsWindowVisible(w->Handle());
  }

  TForm* form = nullptr;
  TPanel* marked = nullptr;
  TPanel* plain = nullptr;
  TSkSkinHint* hint = nullptr;
  TColor saved_hint_color_ = clInfoBk;
};

}  // namespace

TEST(SkinHintText, SplitsAtTheFirstDoubleHash) {
  struct Case {
    const char* text;
    const char* title;
    const char* body;
  };
  const Case cases[] = {
      {"Title##Body", "Title", "Body"}, {"No title", "", "No title"}, {"##body", "", "body"},
      {"a##b##c", "a", "b##c"},         {"title##", "title", ""},      {"one # two", "", "one # two"},
  };
  for (const Case& c : cases) {
    const THintTexts texts = SplitHintText(c.text);
    EXPECT_EQ(texts.title, c.title) << c.text;
    EXPECT_EQ(texts.body, c.body) << c.text;
  }
}

TEST_F(SkSkinHintTest, AMarkedControlShowsTitleAboveBodyWithTheArrowAtIt) {
  HoverUntilShown(marked);
  TSkSkinHintWindow* window = Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(WindowVisible());
  EXPECT_EQ(window->SkinHint(), hint);
  EXPECT_NE(FindUseSkinHint(marked), nullptr) << "the control was marked";
  // The mark has taken the place of the custom hint set in SetUp, so code looking for a control's
  // skinned hint cannot rely on CustomHint.
  EXPECT_EQ(marked->CustomHint(), nullptr);
  EXPECT_EQ(window->Title(), "Title");
  EXPECT_EQ(window->Body(), "Body of the hint");
  EXPECT_FALSE(window->PlainMode());
  EXPECT_LE(window->TitleRect().Bottom, window->BodyRect().Top);
  EXPECT_FALSE(window->TitleRect().IsEmpty());
  // Upper half of the form, HP_Center: centred below the control, arrow in the top band's middle.
  const TRect w = window->WindowRect();
  const TPoint control = marked->ClientToScreen({0, 0});
  EXPECT_EQ(w.Top, control.Y + marked->Height());
  // A hint wider than the 120 px panel hangs over evenly on both sides: a width of 180 would start
  // 30 px to the left of it.
  EXPECT_EQ(w.Left, control.X - (w.Width() - marked->Width()) / 2);
  EXPECT_TRUE(window->ArrowShown());
  EXPECT_TRUE(window->ArrowNear());
  // In window coordinates: the 20 x 10 arrow picture touches the top edge, centred across the
  // window's width.
  EXPECT_EQ(window->ArrowRect(), Bounds((w.Width() - 20) / 2, 0, 20, 10));
  TRect on_screen;
  GetWindowRect(window->Handle(), &on_screen);
  EXPECT_EQ(on_screen, w);
  // The pixels: the background under the band, nothing beside the arrow in the band.
  const TSurfacePtr pixels = GetWindowBackBuffer(window->Handle());
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels->At(2, 2), 0u) << "the band is clear beside the arrow";
  EXPECT_EQ(PixelColor(pixels->At(2, w.Height() - 3)), ColorToRGB(kBack));
  EXPECT_EQ(PixelAlpha(pixels->At(2, w.Height() - 3)), 255);
  // A hint text without "##" shows no title.
  marked->SetHint("Only a body");
  // Lets the old window fade out and hide before the new text is asked for.
  Application().CancelHint();
  Advance(1000);
  HoverUntilShown(marked);
  EXPECT_EQ(Window()->Title(), "");
  EXPECT_EQ(Window()->Body(), "Only a body");
  EXPECT_TRUE(Window()->TitleRect().IsEmpty());
}

TEST_F(SkSkinHintTest, FadesInAndOutOnTheGuiTimer) {
  HoverUntilShown(marked);
  TSkSkinHintWindow* window = Window();
  ASSERT_NE(window, nullptr);
  // Ten steps of 25 every 30 ms, the last one capped at 255.
  EXPECT_EQ(window->Opacity(), 25);
  for (int step = 2; step <= 10; ++step) {
    Advance(30);
    EXPECT_EQ(window->Opacity(), 25 * step);
  }
  Advance(30);
  EXPECT_EQ(window->Opacity(), 255);
  // After the hide pause the hint fades out and then hides itself.
  Advance(2500 - 300);
  EXPECT_TRUE(WindowVisible()) << "it fades out first";
  EXPECT_FALSE(window->FadingIn());
  // The first step out is taken at once: 255 - 25 = 230. Nine more leave 230 - 225 = 5, still
  // visible; the next would go below 0 and hides the window.
  EXPECT_EQ(window->Opacity(), 230);
  for (int step = 0; step < 9; ++step) Advance(30);
  EXPECT_EQ(window->Opacity(), 5);
  EXPECT_TRUE(WindowVisible());
  Advance(30);
  EXPECT_FALSE(WindowVisible());
  // Hovering another marked control during a fade out stops it and fades the new hint in.
  TPanel* second = MakePanel("second", 100, 140, "Second##hint");
  second->SetCustomHint(hint);
  Application().CancelHint();
  Advance(1000);
  HoverUntilShown(marked);
  for (int step = 0; step < 11; ++step) Advance(30);
  // The hide pause runs from the moment the hint shows, so the 11 x 30 = 330 ms of fading in are
  // taken off it.
  Advance(2500 - 330);
  ASSERT_FALSE(Window()->FadingIn());
  Advance(30);
  EXPECT_EQ(Window()->Opacity(), 205);
  HoverUntilShown(second);
  EXPECT_TRUE(Window()->FadingIn());
  EXPECT_EQ(Window()->Control(), second);
  EXPECT_EQ(Window()->Title(), "Second");
  EXPECT_EQ(Window()->Opacity(), 25);
  for (int step = 0; step < 10; ++step) Advance(30);
  EXPECT_EQ(Window()->Opacity(), 255);
  EXPECT_TRUE(WindowVisible());
}

TEST_F(SkSkinHintTest, WithoutAnimationOrWhenInactiveItGoesAtOnce) {
  struct Case {
    const char* name;
    bool animation;
    bool active;
    BYTE first_opacity;
  };
  // With a target of 200 the step is 200 / 10 = 20, which is the first opacity of the animated
  // case; without animation the full 200 is there at once. Both are checked 2900 ms after showing,
  // beyond the hide pause of 2500.
  const Case cases[] = {
      {"no animation: full opacity at once", false, true, 200},
      {"inactive: fades in, goes at once", true, false, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hint->SetAlphaBlendValue(200);
    hint->SetAlphaBlendAnimation(c.animation);
    hint->SetActive(c.active);
    HoverUntilShown(marked);
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->Opacity(), c.first_opacity);
    Advance(400);
    Advance(2500);
    EXPECT_FALSE(WindowVisible());
    Application().CancelHint();
    Advance(100);
  }
  // An opacity of 0 ends the fade after its first step: the window stays transparent.
  hint->SetActive(true);
  hint->SetAlphaBlendAnimation(true);
  hint->SetAlphaBlendValue(0);
  HoverUntilShown(marked);
  EXPECT_EQ(Window()->Opacity(), 0);
  Advance(100);
  EXPECT_EQ(Window()->Opacity(), 0);
}

TEST_F(SkSkinHintTest, UnmarkedControlsKeepThePlainHint) {
  // Before any marked control: the class library's own window.
  HoverUntilShown(plain);
  ASSERT_NE(Application().HintWindow(), nullptr);
  EXPECT_EQ(Window(), nullptr);
  EXPECT_TRUE(WindowVisible());
  Application().CancelHint();
  Advance(100);
  // After one: the skinned window stays and shows the plain hint.
  HoverUntilShown(marked);
  ASSERT_NE(Window(), nullptr);
  Application().CancelHint();
  Advance(1000);
  HoverUntilShown(plain);
  TSkSkinHintWindow* window = Window();
  ASSERT_NE(window, nullptr);
  // The application keeps the skinned window for later hints, so the window has to let go of the
  // hint of the control before it.
  EXPECT_EQ(window->SkinHint(), nullptr);
  EXPECT_TRUE(WindowVisible());
  EXPECT_EQ(window->Caption(), "A plain hint");
  // A skinned hint is shown as a layered window; the plain one drops that style, so its pixels
  // come from ordinary painting.
  EXPECT_EQ(GetWindowLongPtr(window->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  EXPECT_EQ(PixelAt(window, 1, window->Height() / 2), ColorToRGB(window->Color())) << "it paints itself";
}

TEST_F(SkSkinHintTest, ControlsWithoutAHintOfTheirOwnShowTheCommonOneInsideTheScreen) {
  SetCommonSkinHint(hint);
  ASSERT_EQ(CommonSkinHint(), hint);
  HoverUntilShown(plain);
  TSkSkinHintWindow* window = Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->SkinHint(), hint);
  EXPECT_FALSE(window->PlainMode());
  EXPECT_EQ(window->Body(), "A plain hint");
  EXPECT_EQ(window->Caption(), "A plain hint") << "the window is named with its text";
  EXPECT_EQ(MarkedSkinHint(plain), nullptr) << "the control is not marked";
  EXPECT_EQ(GetWindowLongPtr(window->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED, WS_EX_LAYERED);
  // The text has its margins on every side.
  const TRect w = window->WindowRect();
  const TRect body = window->BodyRect();
  EXPECT_GE(body.Left, hint->TextX());
  EXPECT_LE(body.Right, w.Width() - hint->TextX());
  EXPECT_LE(body.Bottom, w.Height() - hint->TextY());
  Application().CancelHint();
  Advance(1000);
  // A control at the work area's right edge: its hint stays inside it.
  const TRect area = WorkAreaAt(plain->ClientToScreen({0, 0}));
  // The form has no border, so its client area starts at its left edge and the panel's right edge
  // lands exactly on the work area's. Centred below the panel, a hint wider than 120 px would
  // stick out.
  form->SetLeft(area.Right - plain->Left() - plain->Width());
  Pump();
  HoverUntilShown(plain);
  ASSERT_NE(Window(), nullptr);
  EXPECT_LE(Window()->WindowRect().Right, area.Right);
  EXPECT_GE(Window()->WindowRect().Left, area.Left);
  Application().CancelHint();
  Advance(1000);
  // With the common hint gone, the plain one shows again.
  hint->Free();
  // The fixture must not keep the freed pointer. A freed hint also withdraws as the common one,
  // and the window it was shown in no longer refers to it; both are checked below.
  hint = nullptr;
  EXPECT_EQ(CommonSkinHint(), nullptr);
  HoverUntilShown(plain);
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Window()->SkinHint(), nullptr);
  EXPECT_EQ(Window()->Caption(), "A plain hint");
}

TEST_F(SkSkinHintTest, WithoutABackgroundPictureThePlainHintUsesTheHintsSizes) {
  hint->SetBackgroundImage(nullptr);
  hint->SetTextX(8);
  hint->SetTextY(6);
  hint->SetHintColor(clYellow);
  HoverUntilShown(marked);
  TSkSkinHintWindow* window = Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->PlainMode());
  EXPECT_EQ(window->Body(), "Body of the hint");
  const TRect w = window->WindowRect();
  EXPECT_EQ(window->BodyRect().Left, 8);
  // No band is kept for an arrow: the text starts right at TextY = 6. The window is the text plus
  // a margin on both sides, 2 x 8 = 16 in width and 2 x 6 = 12 in height.
  EXPECT_EQ(window->BodyRect().Top, 6);
  EXPECT_EQ(w.Width(), window->BodyRect().Width() + 16);
  EXPECT_EQ(w.Height(), window->BodyRect().Height() + 12);
  const TPoint control = marked->ClientToScreen({0, 0});
  EXPECT_EQ(w.Top, control.Y + marked->Height());
  EXPECT_EQ(PixelAt(window, 2, 2), ColorToRGB(clYellow));
  EXPECT_EQ(Application().HintColor(), clYellow);
}

TEST_F(SkSkinHintTest, ALabelsHintPointsAtItsText) {
  TLabel* label = MakeComponent<TLabel>(form);
  label->SetParent(form);
  label->SetAutoSize(false);
  label->SetBounds(100, 200, 400, 30);
  UseFixedFont(label, 10);
  label->SetCaption("Hint");  // 4 characters of 5 pixels
  label->SetAlignment(taCenter);
  label->SetHint("Label hint");
  label->SetShowHint(true);
  label->SetCustomHint(hint);
  HoverUntilShown(label);
  TSkSkinHintWindow* window = Window();
  ASSERT_NE(window, nullptr);
  const TPoint origin = label->ClientToScreen({0, 0});
  const TRect w = window->WindowRect();
  // The 20 px text starts 190 px into the label while the mouse rests at 12, so the text and not
  // the mouse places the hint. Its top edge likewise follows the 10 px line, not the label's
  // height of 30.
  const int text_left = origin.X + (400 - 20) / 2;
  EXPECT_EQ(w.Left + w.Width() / 2, text_left + 10) << "centred on the text";
  EXPECT_EQ(w.Top, origin.Y + 10) << "below the text's line";
}

TEST_F(SkSkinHintTest, ItsEventsMayChangeSizeTextPlaceAndPauses) {
  int before_active = 0;
  // Runs on the first mouse move, before the wait starts, so the pauses it sets apply to this same
  // hint: 200 ms in place of 500 until it shows, then 400 ms until it goes.
  hint->OnBeforeActive = [&](TSkSkinHint* sender, TControl* control, TSkSkinHintWindow* window, bool&, int& pause,
                             int& hide_pause) {
    ++before_active;
    EXPECT_EQ(sender, hint);
    EXPECT_EQ(control, marked);
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(pause, 500);
    pause = 200;
    hide_pause = 400;
  };
  hint->OnBeforeCalcHint = [&](TSkSkinHint*, TControl*, TSkSkinHintWindow*, int& max_width, int&, std::string& text) {
    max_width = 100;
    // The event gets the whole text before it is split. "Changed##Title##Body of the hint" is then
    // cut at the first "##", which leaves the old title in the body.
    text = "Changed##" + text;
  };
  hint->OnCalcPosHint = [&](TSkSkinHint*, TControl*, TSkSkinHintWindow*, int& kind, int& x, int&, int&, int&,
                            std::string&) {
    EXPECT_EQ(kind, -1) << "upper left, centred";
    kind = 1;  // left edges aligned
    x += 5;
  };
  // Moved by hand, because HoverUntilShown would wait 500 ms and run past the shortened pause.
  MoveTo(marked, 10, 10);
  EXPECT_EQ(before_active, 1);
  Advance(200);
  TSkSkinHintWindow* window = Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(WindowVisible()) << "shown after the pause the event set";
  EXPECT_EQ(window->HidePause(), 400);
  EXPECT_EQ(window->Title(), "Changed");
  EXPECT_EQ(window->Body(), "Title##Body of the hint");
  EXPECT_LE(window->WindowRect().Width(), 100);
  EXPECT_EQ(window->WindowRect().Left, marked->ClientToScreen({0, 0}).X + 5);
  for (int step = 0; step < 11; ++step) Advance(30);
  Advance(400 - 330);
  EXPECT_FALSE(window->FadingIn()) << "fading out after the hide pause the event set";
}

TEST_F(SkSkinHintTest, TheHookPointsAreTakenOverOnce) {
  // The hint from SetUp has already taken the hooks. They are put back first so that the counting
  // handler is in place when the next hint takes them over and chains to it; set afterwards, it
  // would replace the hook.
  RemoveSkinHintHooks();
  int chained = 0;
  Application().OnShowHint = [&](std::string&, bool&, THintInfo&) { ++chained; };
  TSkSkinHint* first = MakeComponent<TSkSkinHint>(form);
  // The second hint finds the hooks taken and must leave them alone: hooking again could call the
  // earlier handler more than once for one hint.
  TSkSkinHint* second = MakeComponent<TSkSkinHint>(form);
  EXPECT_TRUE(SkinHintHooksInstalled());
  FillPicture(first->BackgroundImage(), 48, 48, kBack);
  marked->SetCustomHint(first);
  EXPECT_EQ(first->Controls(), (std::vector<TControl*>{marked}));
  EXPECT_TRUE(second->Controls().empty());
  HoverUntilShown(marked);
  EXPECT_EQ(chained, 1) << "the earlier handler is called once";
  ASSERT_NE(Window(), nullptr);
  // Loaded marks the controls still set to the hint and forgets the others.
  plain->SetCustomHint(second);
  TPanel* other = MakePanel("other", 100, 300, "x");
  other->SetCustomHint(second);
  other->SetCustomHint(nullptr);
  second->Loaded();
  EXPECT_EQ(MarkedSkinHint(plain), second);
  EXPECT_EQ(second->Controls(), (std::vector<TControl*>{plain}));
  // Putting them back leaves the earlier handler in place.
  RemoveSkinHintHooks();
  EXPECT_FALSE(SkinHintHooksInstalled());
  std::string text;
  bool can_show = true;
  THintInfo info;
  ASSERT_TRUE(Application().OnShowHint);
  Application().OnShowHint(text, can_show, info);
  EXPECT_EQ(chained, 2);
}

TEST_F(SkSkinHintTest, SettersKeepTheirLimits) {
  const int screen_width = Screen().Width();
  struct Case {
    const char* name;
    int max_width;
    int expected;
  };
  const Case cases[] = {
      {"taken", 400, 400},
      {"above the screen width", screen_width + 1, 250},
      {"below twice the left border", 31, 250},
      {"at twice the border and TextX", 32, 32},
  };
  for (const Case& c : cases) {
    // A new hint for each case, so that a refused width shows the default of 250 and not the value
    // of the case before. The lower limit comes from the left border, 2 x 16 = 32.
    TSkSkinHint* h = MakeComponent<TSkSkinHint>(form);
    h->SetMaxWidth(c.max_width);
    EXPECT_EQ(h->MaxWidth(), c.expected) << c.name;
  }
  // The two setters guard each other. TextX = 40 needs a MaxWidth of at least 80, so 79 is
  // refused; 2 x 126 = 252 is above 250, so TextX stays 40. A refused value leaves the old one in
  // place.
  hint->SetTextX(40);
  hint->SetMaxWidth(79);
  EXPECT_EQ(hint->MaxWidth(), 250) << "below twice TextX";
  hint->SetTextX(126);
  EXPECT_EQ(hint->TextX(), 40) << "twice it above MaxWidth";
  // Zero is refused because the fade divides the opacity by this count.
  hint->SetAlphaBlendAnimationTimes(0);
  EXPECT_EQ(hint->AlphaBlendAnimationTimes(), 10);
  hint->ArrowOption()->SetArrowAutoUp(true);
  hint->ArrowOption()->SetArrowAutoDown(true);
  EXPECT_FALSE(hint->ArrowOption()->ArrowAutoUp());
  // A background lower than its borders takes a third of its height as top and bottom borders.
  TPicture picture;
  FillPicture(&picture, 40, 21, kBack);
  hint->SetBackgroundImage(&picture);
  EXPECT_EQ(hint->BackgroundOption()->BorderWidthTop(), 7);
  EXPECT_EQ(hint->BackgroundOption()->BorderWidthBottom(), 7);
  EXPECT_EQ(hint->BackgroundOption()->BorderWidthLeft(), 16) << "40 pixels hold both side borders";
  // 24 pixels cannot hold two side borders of 16, so each takes a third of the width: 24 / 3 = 8.
  FillPicture(&picture, 24, 48, kBack);
  hint->SetBackgroundImage(&picture);
  EXPECT_EQ(hint->BackgroundOption()->BorderWidthLeft(), 8);
  EXPECT_EQ(hint->BackgroundOption()->BorderWidthRight(), 8);
  // Arrow pictures give the arrow its size.
  FillPicture(&picture, 12, 24, kBack);
  hint->SetArrowImageLeft(&picture);
  EXPECT_EQ(hint->ArrowOption()->ArrowWidth(), 12);
  EXPECT_EQ(hint->ArrowOption()->ArrowHeight(), 24);
}
