// Popup windows: shown without taking the activation or the focus, holding the mouse, seeing the
// keys first; closed by each of their triggers; placed inside the work area of their monitor.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/popup_window.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/win/input.h"
#include "platform/win/screen.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// A list-like popup: records the presses it gets and takes the arrow keys.
class TTestPopup : public TPopupWindow {
 public:
  // The popup starts at 120 by 80 pixels, the size the placement and chain tests count on when
  // they work out where it lands.
  explicit TTestPopup(TComponent* owner) : TPopupWindow(owner) {
    SetBounds(0, 0, 120, 80);
    // Each close appends its reason, so a test can tell a popup that closed once from one that
    // reported two closes. A popup that is opened again keeps its earlier reasons.
    OnClosePopup = [this](TObject*, TPopupCloseReason reason) { closed.push_back(reason); };
    OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int x, int y) { presses.push_back({x, y}); };
  }
  std::vector<TPopupCloseReason> closed;
  std::vector<TPoint> presses;
  std::vector<WORD> keys;
  // Asked with a point in screen coordinates. While it is empty, ClosesOnPressAt answers true for
  // every point.
  std::function<bool(TPoint)> keep_open_at;

  // Setting the key to 0 is what stops it here. A key left unchanged goes on to the focused edit,
  // and the tests use both paths.
  void KeyDown(WORD& key, TShiftState shift) override {
    if (key == VK_UP || key == VK_DOWN) {
      keys.push_back(key);
      key = 0;  // used up
    }
  }

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clYellow);
    Canvas()->FillRect(ClientRect());
  }
  bool ClosesOnPressAt(TPoint screen) override { return !keep_open_at || !keep_open_at(screen); }
};

// Builds a borderless form at (100, 100) with a focused edit and a Cancel button. The counters on
// the edit, the button and the form show whether input meant for a popup leaked through to what
// lies behind it.
class PopupTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form = Application().CreateForm<TForm>();
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 400, 300);
    edit = MakeComponent<TEdit>(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 150, 22);
    // Only records the key and leaves it unchanged, so the edit still types the character.
    edit->OnKeyDown = [this](TObject*, WORD& key, TShiftState) { edit_keys.push_back(key); };
    cancel = MakeComponent<TButton>(form);
    cancel->SetParent(form);
    cancel->SetBounds(300, 250, 80, 25);
    // Makes Esc click this button when it reaches the form, so cancel_clicks shows whether a popup
    // used the key up.
    cancel->SetCancel(true);
    cancel->OnClick = [this](TObject*) { ++cancel_clicks; };
    form->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ++form_presses; };
    form->Show();
    edit->SetFocus();
    Pump();
  }

  // Opens a new popup below the edit. The anchor is in screen coordinates, so it is built from the
  // edit's client origin and not from its bounds, which are relative to the form. The form is the
  // component's owner and the edit only its popup owner, so the popup object outlives the edit.
  TTestPopup* Popup() {
    TTestPopup* popup = MakeComponent<TTestPopup>(form);
    popup->SetPopupOwner(edit);
    popup->DropDownFrom(Bounds(edit->ClientOrigin().X, edit->ClientOrigin().Y, edit->Width(), edit->Height()));
    Pump();
    return popup;
  }

  TForm* form = nullptr;
  TEdit* edit = nullptr;
  TButton* cancel = nullptr;
  std::vector<WORD> edit_keys;
  int cancel_clicks = 0;
  int form_presses = 0;
};

// Goes through ClientToScreen, so the rectangle starts at the client origin. It is the whole
// control only where the client area begins at the control's top left corner, as in these
// borderless popups.
TRect ScreenRectOf(TControl* control) {
  const TPoint origin = control->ClientToScreen({0, 0});
  return Bounds(origin.X, origin.Y, control->Width(), control->Height());
}

}  // namespace

TEST(PopupPlacement, StaysInsideTheWorkArea) {
  const TRect area{0, 0, 1000, 700};
  struct Case {
    const char* name;
    TPoint at;
    TSize size;
    TRect expected;
  };
  // Each axis flips to the other side of the point when the popup doesn't fit: 900 + 200 passes
  // 1000, so left becomes 900 - 200 = 700. If the flipped side would leave the area too, as 150 -
  // 900 does, the popup slides to 1000 - 900 = 100. One larger than the area is cut to it.
  const Case at_point[] = {
      {"room everywhere", {100, 100}, {200, 150}, {100, 100, 300, 250}},
      {"no room to the right: left of the point", {900, 100}, {200, 150}, {700, 100, 900, 250}},
      {"no room below: above the point", {100, 650}, {200, 150}, {100, 500, 300, 650}},
      {"in the corner", {950, 680}, {200, 150}, {750, 530, 950, 680}},
      {"left of the point would leave the area", {150, 100}, {900, 100}, {100, 100, 1000, 200}},
      {"larger than the area", {10, 10}, {1200, 900}, {0, 0, 1000, 700}},
  };
  for (const Case& c : at_point) EXPECT_EQ(PopupRectAt(c.at, c.size, area), c.expected) << c.name;

  struct DropCase {
    const char* name;
    TRect anchor;
    TSize size;
    TRect expected;
  };
  // Vertically the list goes below if it fits, else above: 624 + 146 passes 700, so top is 600 -
  // 146 = 454. A height of 500 fits on neither side and is cut to the larger one: 376 below
  // against 300 above, then 276 below against 400 above. Horizontally it only slides: 900 + 186
  // passes 1000, so left is 1000 - 186 = 814.
  const DropCase drop[] = {
      {"below the box", {100, 100, 286, 124}, {186, 146}, {100, 124, 286, 270}},
      {"above near the bottom", {100, 600, 286, 624}, {186, 146}, {100, 454, 286, 600}},
      {"below, cut, when below has more room", {100, 300, 286, 324}, {186, 500}, {100, 324, 286, 700}},
      {"above, cut, when above has more room", {100, 400, 286, 424}, {186, 500}, {100, 0, 286, 400}},
      {"moved left at the right edge", {900, 100, 990, 124}, {186, 146}, {814, 124, 1000, 270}},
      {"moved right at the left edge", {-50, 100, 40, 124}, {186, 146}, {0, 124, 186, 270}},
  };
  for (const DropCase& c : drop) EXPECT_EQ(DropDownRect(c.anchor, c.size, area), c.expected) << c.name;

  // The rectangle keeps its size of 100 by 60 and is only moved: left from -20 to 0, and bottom
  // from 750 to 700, which puts top at 640.
  EXPECT_EQ(FitRectInto({-20, 690, 80, 750}, area), (TRect{0, 640, 100, 700}));
}

TEST_F(PopupTest, ShowsWithoutTakingTheActivationAndHoldsTheMouse) {
  TTestPopup* popup = Popup();
  EXPECT_TRUE(popup->PoppedUp());
  EXPECT_TRUE(IsWindowVisible(popup->Handle()));
  EXPECT_EQ(GetActiveWindow(), form->Handle());
  EXPECT_TRUE(edit->Focused());
  // Holding the capture brings the popup the presses made outside it, while the focus stays in the
  // edit.
  EXPECT_EQ(GetCapture(), popup->Handle());
  EXPECT_EQ(ScreenRectOf(popup).TopLeft(), edit->ClientToScreen({0, edit->Height()}));
  EXPECT_EQ(::GetParent(popup->Handle()), form->Handle()) << "owned by its owner's form";
  EXPECT_EQ(PixelAt(popup, 5, 5), ColorToRGB(clYellow));
  // A press inside reaches the popup in its own coordinates and keeps it open.
  Click(popup, 30, 20);
  EXPECT_EQ(popup->presses, (std::vector<TPoint>{{30, 20}}));
  EXPECT_TRUE(popup->PoppedUp());
  EXPECT_EQ(GetCapture(), popup->Handle());
  // Keys: the popup sees them first; those it uses go no further, the rest reach the edit.
  edit_keys.clear();
  Key(VK_DOWN);
  Key('A', "a");
  EXPECT_EQ(popup->keys, (std::vector<WORD>{VK_DOWN}));
  EXPECT_EQ(edit_keys, (std::vector<WORD>{'A'}));
  EXPECT_EQ(edit->Text(), "a");
  EXPECT_EQ(popup->OpenPopups(), (std::vector<TPopupWindow*>{popup}));
}

TEST_F(PopupTest, ClosesOnEachOfItsTriggers) {
  TForm* other = Application().CreateForm<TForm>();
  other->SetBorderStyle(bsNone);
  // Lies to the right of the fixture's form, which ends at x = 500, so a click on either form
  // can't land on the other.
  other->SetBounds(600, 100, 200, 200);
  other->Show();
  form->BringToFront();
  edit->SetFocus();
  Pump();
  struct Case {
    const char* name;
    std::function<void(TTestPopup&)> trigger;
    TPopupCloseReason reason;
  };
  const Case cases[] = {
      {"a press on the owner's form", [&](TTestPopup&) { Click(form, 200, 200); }, pcOutsideClick},
      {"a press where no window is",
       [&](TTestPopup&) {
         // The point is outside both forms, so there is no control to hand to Click and the press
         // is injected in screen coordinates.
         InjectMouseButton(TInputButton::Left, true, {1500, 900});
         InjectMouseButton(TInputButton::Left, false, {1500, 900});
         Pump();
       },
       pcOutsideClick},
      {"a right press on another form", [&](TTestPopup&) { Click(other, 10, 10, TInputButton::Right); },
       pcOutsideClick},
      {"Esc", [&](TTestPopup&) { Key(VK_ESCAPE, "\x1B"); }, pcEscape},
      {"the program is left",
       [&](TTestPopup&) {
         InjectNativeFocus(form->Handle(), false);
         Pump();
       },
       pcDeactivated},
      {"another form is activated",
       [&](TTestPopup&) {
         other->SetFocus();
         Pump();
       },
       pcDeactivated},
      {"another window takes the capture",
       [&](TTestPopup&) {
         // Another window taking the capture ends the popup, since without it presses outside
         // would no longer arrive.
         SetCapture(other->Handle());
         Pump();
       },
       pcCancelled},
      {"cancel mode", [&](TTestPopup& p) { SendMessage(p.Handle(), WM_CANCELMODE, 0, 0); }, pcCancelled},
      {"the program closes it", [&](TTestPopup& p) { p.ClosePopup(); }, pcProgram},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have left another form active or the program without focus, so both are
    // restored before the counters are cleared and the next popup opens.
    form->SetFocus();
    edit->SetFocus();
    Pump();
    form_presses = 0;
    cancel_clicks = 0;
    edit_keys.clear();
    TTestPopup* popup = Popup();
    ASSERT_TRUE(popup->PoppedUp());
    c.trigger(*popup);
    EXPECT_FALSE(popup->PoppedUp());
    EXPECT_FALSE(IsWindowVisible(popup->Handle()));
    // Compares the whole list, so a trigger that closes the popup twice, or reports a second
    // reason, fails too.
    EXPECT_EQ(popup->closed, (std::vector<TPopupCloseReason>{c.reason}));
    EXPECT_TRUE(TPopupWindow::OpenPopups().empty());
    // Not compared with null, because in the capture case the other form's window may rightly hold
    // it.
    EXPECT_NE(GetCapture(), popup->Handle());
    // The press that closed it and the Esc are used up.
    EXPECT_EQ(form_presses, 0);
    EXPECT_EQ(cancel_clicks, 0);
    EXPECT_TRUE(edit_keys.empty());
    // Every case gets a new popup, so its list of reasons starts empty.
    popup->Free();
    Pump();
  }
  // A press on something that belongs to the popup keeps it open.
  TTestPopup* popup = Popup();
  const TRect edit_rect = ScreenRectOf(edit);
  popup->keep_open_at = [&](TPoint p) { return edit_rect.Contains(p); };
  // The popup hangs below the edit, so this press is outside it and only keep_open_at prevents the
  // close.
  Click(edit, 5, 5);
  EXPECT_TRUE(popup->PoppedUp());
  // Its owner going closes it.
  edit->Free();
  // The fixture's pointer would otherwise refer to a destroyed edit.
  edit = nullptr;
  EXPECT_FALSE(popup->PoppedUp());
}

TEST_F(PopupTest, AModalDialogClosesIt) {
  TTestPopup* popup = Popup();
  TComponentPtr<TForm> dialog = MakeOwned<TForm>();
  dialog->SetBorderStyle(bsNone);
  // Posted and not sent, so the message waits until the dialog's modal loop runs. Without it
  // ShowModal would not return and the test would hang.
  dialog->OnShow = [&](TObject*) { PostMessage(dialog->Handle(), WM_CLOSE, 0, 0); };
  dialog->ShowModal();
  EXPECT_FALSE(popup->PoppedUp());
  ASSERT_EQ(popup->closed.size(), 1u);
}

TEST_F(PopupTest, PopupsOpenedFromAPopupMakeAChain) {
  TTestPopup* menu = MakeComponent<TTestPopup>(form);
  menu->SetPopupOwner(form);
  menu->PopupAt({200, 150});
  TTestPopup* sub = MakeComponent<TTestPopup>(form);
  // The popup owner makes the link: owned by another popup, this one joins its chain instead of
  // replacing it.
  sub->SetPopupOwner(menu);
  sub->PopupAt(menu->ClientToScreen({menu->Width(), 10}));
  Pump();
  EXPECT_EQ(sub->ParentPopup(), menu);
  EXPECT_EQ(GetCapture(), sub->Handle()) << "the last one opened holds the input";
  EXPECT_EQ(::GetParent(sub->Handle()), menu->Handle());
  // A press on the first popup goes to it and closes nothing.
  Click(menu, 10, 10);
  EXPECT_EQ(menu->presses, (std::vector<TPoint>{{10, 10}}));
  EXPECT_TRUE(menu->PoppedUp());
  EXPECT_TRUE(sub->PoppedUp());
  // Keys go to the last one; Esc closes that level only and the capture goes back.
  Key(VK_DOWN);
  EXPECT_EQ(sub->keys, (std::vector<WORD>{VK_DOWN}));
  EXPECT_TRUE(menu->keys.empty());
  Key(VK_ESCAPE, "\x1B");
  EXPECT_FALSE(sub->PoppedUp());
  EXPECT_TRUE(menu->PoppedUp());
  EXPECT_EQ(GetCapture(), menu->Handle());
  // Closing the first closes the ones opened from it; so does a press outside them all.
  sub->PopupAt(menu->ClientToScreen({menu->Width(), 10}));
  Pump();
  menu->ClosePopup();
  EXPECT_FALSE(sub->PoppedUp());
  // Only the last reason counts here, because the same popup was already closed by Esc above and
  // its list goes on growing.
  EXPECT_EQ(sub->closed.back(), pcProgram);
  menu->PopupAt({200, 150});
  sub->PopupAt(menu->ClientToScreen({menu->Width(), 10}));
  Pump();
  // On the screen this is (105, 380), on the form but clear of both popups, which lie between y =
  // 150 and y = 240.
  Click(form, 5, 280);
  EXPECT_FALSE(menu->PoppedUp());
  EXPECT_FALSE(sub->PoppedUp());
  EXPECT_EQ(menu->closed.back(), pcOutsideClick);
  EXPECT_EQ(form_presses, 0);
}

TEST_F(PopupTest, NeverLeavesTheMonitorItOpensOn) {
  // A second monitor left of the first, at negative coordinates, with a panel at its top.
  SetHeadlessMonitors({TMonitorDesc{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                       TMonitorDesc{{-1280, 0, 0, 1024}, {-1280, 30, 0, 1024}}});
  TTestPopup* popup = MakeComponent<TTestPopup>(form);
  popup->SetPopupOwner(form);
  struct Case {
    const char* name;
    TPoint at;
    TRect expected;
  };
  // Worked from the work areas, not the full monitors. At (-50, 1020) the right edge would be 70,
  // past the second monitor's 0, so left is -50 - 120 = -170; the bottom would be 1100, past 1024,
  // so top is 1020 - 80 = 940. A point off the left edge or under the panel is moved to the
  // nearest place inside.
  const Case cases[] = {
      {"at the left edge of the second monitor", {-1290, 500}, Bounds(-1280, 500, 120, 80)},
      {"under its panel", {-600, 10}, Bounds(-600, 30, 120, 80)},
      {"at its right edge: to the left, not onto the first", {-50, 1020}, Bounds(-170, 940, 120, 80)},
      {"at the bottom of the first, above its task bar", {500, 1030}, Bounds(500, 950, 120, 80)},
  };
  for (const Case& c : cases) {
    popup->PopupAt(c.at);
    Pump();
    EXPECT_EQ(ScreenRectOf(popup), c.expected) << c.name;
    TRect window;
    // The window's own rectangle must agree with what the control reports, or it would be drawn in
    // one place and take presses in another.
    GetWindowRect(popup->Handle(), &window);
    EXPECT_EQ(window, c.expected) << c.name;
    popup->ClosePopup();
  }
}

TEST_F(PopupTest, HintsShareTheBaseButLeaveTheInput) {
  THintWindow* hint = MakeComponent<THintWindow>(form);
  hint->ActivateHint(Bounds(1900, 1030, 100, 30), "a hint at the corner");
  Pump();
  TRect r;
  GetWindowRect(hint->Handle(), &r);
  // A hint is slid back inside and not flipped: right 2000 becomes 1920 and bottom 1060 becomes
  // 1040. Flipping would have given (1800, 1000).
  EXPECT_EQ(r, Bounds(1820, 1010, 100, 30));
  EXPECT_TRUE(hint->PoppedUp());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetActiveWindow(), form->Handle());
  Key('B', "b");
  EXPECT_EQ(edit->Text(), "b");
  // Hides the window without ClosePopup, and the list of open popups has to follow all the same.
  ShowWindow(hint->Handle(), SW_HIDE);  // as the application hides it
  EXPECT_FALSE(hint->PoppedUp());
  EXPECT_TRUE(TPopupWindow::OpenPopups().empty());
}

TEST_F(PopupTest, APopupThatTakesTheInputTakesTheHintAwayUntilItCloses) {
  cancel->SetHint("Cancel it");
  cancel->SetShowHint(true);
  // The order matters: the application may have no hint window yet, or one without a handle, and
  // visibility is asked only of a handle that exists.
  const auto hint_shows = [] {
    THintWindow* hint = Application().HintWindow();
    return hint != nullptr && hint->HandleAllocated() && IsWindowVisible(hint->Handle());
  };
  MoveTo(cancel, 10, 10);
  MoveTo(cancel, 12, 10);
  Advance(1000);
  ASSERT_TRUE(hint_shows());
  // A menu opened from the button: its hint goes, and resting on the button brings none.
  TTestPopup* menu = MakeComponent<TTestPopup>(form);
  menu->SetPopupOwner(form);
  menu->PopupAt(cancel->ClientToScreen({0, cancel->Height()}));
  Pump();
  EXPECT_FALSE(hint_shows());
  // Each move goes to a new position on the button, so it counts as real movement before the rest
  // that would normally bring up a hint.
  MoveTo(cancel, 14, 10);
  MoveTo(cancel, 16, 10);
  Advance(1000);
  EXPECT_FALSE(hint_shows()) << "a hint beside the open menu";
  // Closed, the button's hint shows again.
  menu->ClosePopup();
  Pump();
  MoveTo(cancel, 10, 12);
  MoveTo(cancel, 12, 12);
  Advance(1000);
  EXPECT_TRUE(hint_shows());
  // Takes the hint down again, so it doesn't stay open past the end of the test.
  Application().CancelHint();
}
