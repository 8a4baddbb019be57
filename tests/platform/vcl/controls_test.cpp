// Standard controls and the mouse: graphic controls get their parent's mouse, enter and leave,
// clicks, capture, context menus, hints, timers, labels, images, lists, combo boxes, image lists
// and scroll boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/img_list.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/win/input.h"
#include "platform/win/scroll_info.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// Shared by all spots, so the order of events between two controls can be checked as one list.
std::vector<std::string> g_seen;

// A graphic control that records what the class library hands it.
class TSpot : public TGraphicControl {
 public:
  explicit TSpot(TComponent* owner) : TGraphicControl(owner) {}
  void Dispatch(TMessage& m) override {
    if (m.Msg == CM_MOUSEENTER) g_seen.push_back(Name() + " enter");
    if (m.Msg == CM_MOUSELEAVE) g_seen.push_back(Name() + " leave");
    // Refuses the hit without asking the base class. With a width of 50, x from 0 to 24 falls
    // through to whatever lies below.
    if (m.Msg == CM_HITTEST && pass_through_left_half && m.Pos().X < Width() / 2) {
      m.Result = HTNOWHERE;
      return;
    }
    TGraphicControl::Dispatch(m);
  }
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
    // The line is written before the base class runs, so events set off by the base handler come
    // after it.
    g_seen.push_back(Name() + " down " + std::to_string(x) + "," + std::to_string(y));
    TGraphicControl::MouseDown(b, s, x, y);
  }
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override {
    g_seen.push_back(Name() + " up " + std::to_string(x) + "," + std::to_string(y));
    TGraphicControl::MouseUp(b, s, x, y);
  }
  void Click() override {
    g_seen.push_back(Name() + " click");
    TGraphicControl::Click();
  }
  bool pass_through_left_half = false;

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
  }
};

// Gives each test a shown, borderless white form, so that client coordinates start at the form's
// corner. The form owns the controls made by the tests.
class ControlsTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    g_seen.clear();
    form_ = Application().CreateForm<TForm>();
    form_->SetName("Form");
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(0, 0, 400, 300);
    form_->SetColor(clWhite);
    form_->Show();
    // Handles the messages left over from showing the form, so tests start from a settled window.
    Pump();
  }
  // The form is the owner even when the parent is another control. The parent is set last, so it
  // first sees the control with its final name and bounds.
  TSpot* Spot(const std::string& name, TWinControl* parent, TRect bounds) {
    TSpot* s = MakeComponent<TSpot>(form_);
    s->SetName(name);
    s->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    s->SetParent(parent);
    return s;
  }
  TForm* form_ = nullptr;
};

}  // namespace

TEST_F(ControlsTest, GraphicControlsGetTheMouseInTheirOwnCoordinates) {
  TSpot* a = Spot("a", form_, Bounds(10, 10, 50, 50));
  TSpot* b = Spot("b", form_, Bounds(40, 40, 50, 50));  // above a where they overlap
  // The three moves land on a alone, on the overlap, and on neither. In the overlap b wins because
  // it was added later.
  MoveTo(form_, 20, 20);
  MoveTo(form_, 45, 45);
  MoveTo(form_, 200, 200);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"a enter", "a leave", "b enter", "b leave"}));
  g_seen.clear();
  // A press captures: the release outside still reaches the control, without a click.
  Press(form_, 50, 50);
  Release(form_, 150, 150);
  Click(form_, 45, 45);
  // Positions are relative to b's corner at 40,40: the press at 50,50 reads 10,10 and the release
  // at 150,150 reads 110,110. The leave waits until the capture ends, and a click is reported
  // before its button-up.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"b enter", "b down 10,10", "b up 110,110", "b leave", "b enter",
                                              "b down 5,5", "b click", "b up 5,5"}));
  // A control that does not take the hit lets the one below have it.
  b->pass_through_left_half = true;
  g_seen.clear();
  Click(form_, 45, 50);
  // At 45,50 the point is 5 pixels into b, less than half its width, so a gets it as 45-10 and
  // 50-10.
  EXPECT_EQ(g_seen.back(), "a up 35,40");
  (void)a;
}

TEST_F(ControlsTest, ARightClickShowsThePopupMenu) {
  TSpot* spot = Spot("spot", form_, Bounds(10, 10, 50, 50));
  TPopupMenu* menu = MakeComponent<TPopupMenu>(form_);
  TMenuItem* item = MakeComponent<TMenuItem>(form_);
  item->SetName("mnuSettings");
  item->SetCaption("&Settings");
  // The form owns the item as a component, while the menu holds it as an entry. Freeing the menu
  // must remove it from both.
  menu->Items()->Add(item);
  spot->SetPopupMenu(menu);
  int popups = 0;
  menu->OnPopup = [&](TObject*) { ++popups; };
  Click(spot, 5, 6, TInputButton::Right);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(menu->PopupComponent(), spot);
  // The popup point is in screen coordinates, so the click position has to be converted before
  // comparing.
  EXPECT_EQ(menu->PopupPoint(), spot->ClientToScreen({5, 6}));
  EXPECT_EQ(GetHotkey(item->Caption()), static_cast<UINT>('S'));
  int clicks = 0;
  item->OnClick = [&](TObject*) { ++clicks; };
  // With automatic checking the click itself flips the mark, and the handler still runs once.
  item->SetAutoCheck(true);
  item->Click();
  EXPECT_TRUE(item->Checked());
  EXPECT_EQ(clicks, 1);
  // Freeing the menu frees its items and clears the control's reference.
  menu->Free();
  EXPECT_EQ(spot->PopupMenu(), nullptr);
  EXPECT_EQ(form_->FindComponent("mnuSettings"), nullptr);
}

TEST_F(ControlsTest, HintsShowAfterThePauseAndGoAtAClick) {
  TSpot* spot = Spot("spot", form_, Bounds(10, 10, 50, 50));
  // The part before the bar is the short hint shown in the window; the rest is the long hint.
  spot->SetHint("Options|Opens the settings");
  spot->SetShowHint(true);
  std::string shown;
  Application().OnShowHint = [&](std::string& text, bool& can_show, THintInfo& info) {
    shown = text;
    EXPECT_EQ(info.HintControl, spot);
  };
  MoveTo(spot, 5, 5);
  EXPECT_EQ(Application().HintWindow(), nullptr);
  // The extra 20 carries the clock past the pause, so the check does not sit on the exact
  // boundary.
  Advance(Application().HintPause() + 20);
  ASSERT_NE(Application().HintWindow(), nullptr);
  EXPECT_EQ(shown, "Options");
  // The handle is kept for the rest of the test, which relies on later hints reusing this same
  // window.
  const HWND hint = Application().HintWindow()->Handle();
  EXPECT_TRUE(IsWindowVisible(hint));
  EXPECT_EQ(Application().HintWindow()->Caption(), "Options");
  Click(spot, 5, 5);
  EXPECT_FALSE(IsWindowVisible(hint));
  // The hint hides by itself after HintHidePause.
  MoveTo(form_, 200, 200);
  MoveTo(spot, 6, 6);
  Advance(Application().HintPause() + 20);
  EXPECT_TRUE(IsWindowVisible(hint));
  Advance(Application().HintHidePause() + 20);
  EXPECT_FALSE(IsWindowVisible(hint));
  // CM_HINTSHOW can refuse a hint.
  Application().OnShowHint = [](std::string&, bool& can_show, THintInfo&) { can_show = false; };
  MoveTo(form_, 200, 200);
  MoveTo(spot, 7, 7);
  Advance(Application().HintPause() + 20);
  EXPECT_FALSE(IsWindowVisible(hint));
}

TEST_F(ControlsTest, TimersTickOnTheMessageLoop) {
  TTimer* timer = MakeComponent<TTimer>(form_);
  int ticks = 0;
  timer->SetInterval(100);
  timer->SetOnTimer([&](TObject*) { ++ticks; });
  // Stops one unit short of the interval to show that the timer does not fire early; the next
  // single unit brings the tick.
  Advance(99);
  EXPECT_EQ(ticks, 0);
  Advance(1);
  EXPECT_EQ(ticks, 1);
  Advance(100);
  EXPECT_EQ(ticks, 2);
  timer->SetEnabled(false);
  Advance(500);
  EXPECT_EQ(ticks, 2);
  timer->SetEnabled(true);
  // Freed while running and before any time passes, so a tick that still arrived would call into a
  // dead timer.
  timer->Free();
  Advance(500);
  EXPECT_EQ(ticks, 2);
}

TEST_F(ControlsTest, LabelsSizeToTheirText) {
  TLabel* label = MakeComponent<TLabel>(form_);
  UseFixedFont(label, 10);
  label->SetParent(form_);
  label->SetCaption("abc");
  // The fixed font is 5 pixels wide per character and 10 high, so "abc" takes 3 * 5 = 15 by 10.
  EXPECT_EQ(label->Width(), 15);
  EXPECT_EQ(label->Height(), 10);
  label->SetCaption("");
  EXPECT_EQ(label->Height(), 10);  // an empty label keeps one line
  label->SetCaption("x");
  label->SetAlignment(taRightJustify);
  label->SetLeft(100);
  label->SetCaption("abcd");
  // "x" at left 100 is 5 wide and ends at 105. "abcd" needs 20, so the left edge moves to 105 - 20
  // = 85.
  EXPECT_EQ(label->BoundsRect(), Bounds(85, label->Top(), 20, 10));  // the right edge stays
  // An accelerator focuses the label's control.
  TEdit* edit = MakeComponent<TEdit>(form_);
  edit->SetParent(form_);
  edit->SetTop(100);
  label->SetCaption("&Name");
  label->SetFocusControl(edit);
  // Alt has to be down while N is typed for it to count as an accelerator, and it is released
  // afterwards so that later keys are plain ones.
  KeyDown(VK_MENU);
  Key('N', "n");
  KeyUp(VK_MENU);
  EXPECT_TRUE(edit->Focused());
}

TEST_F(ControlsTest, ImagesAndPaintBoxesDraw) {
  TImage* image = MakeComponent<TImage>(form_);
  image->SetParent(form_);
  image->SetBounds(0, 0, 40, 40);
  image->Canvas()->Brush()->SetColor(clRed);
  image->Canvas()->FillRect({0, 0, 10, 10});
  image->SetStretch(true);
  // Painting happens when messages are handled, so the pixels can be read only after this.
  Pump();
  EXPECT_EQ(PixelAt(form_, 5, 5), ColorToRGB(clRed));
  TPaintBox* box = MakeComponent<TPaintBox>(form_);
  box->SetParent(form_);
  box->SetBounds(100, 0, 20, 20);
  box->OnPaint = [box](TObject*) {
    box->Canvas()->Brush()->SetColor(clLime);
    box->Canvas()->FillRect({0, 0, 20, 20});
  };
  Pump();
  EXPECT_EQ(PixelAt(form_, 110, 10), ColorToRGB(clLime));
  image->SetProportional(true);
  image->Picture()->Bitmap()->SetSize(80, 40);
  // The 80 by 40 picture is scaled by one half to fit the 40 by 40 control, giving 40 by 20.
  EXPECT_EQ(image->DestRect(), (TRect{0, 0, 40, 20}));
  image->SetCenter(true);
  // Centring splits the 20 spare pixels, moving the picture 10 down.
  EXPECT_EQ(image->DestRect(), (TRect{0, 10, 40, 30}));
}

TEST_F(ControlsTest, ListBoxesSelectScrollAndDrawTheirOwnItems) {
  TListBox* list = MakeComponent<TListBox>(form_);
  list->SetParent(form_);
  list->SetBorderStyle(bsNone);
  list->SetStyle(lbOwnerDrawFixed);
  list->SetItemHeight(20);
  list->SetBounds(0, 0, 100, 60);
  for (int i = 0; i < 10; ++i) list->Items()->Add("item " + std::to_string(i));
  std::vector<int> drawn;
  list->OnDrawItem = [&](TWinControl*, int index, TRect, TOwnerDrawState) { drawn.push_back(index); };
  int clicks = 0;
  list->OnClick = [&](TObject*) { ++clicks; };
  Pump();
  EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2, 3}));
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(list->Handle(), SB_VERT, &info));
  // The range ends at the last item's index, not at the count, since the bar scrolls in whole
  // items.
  EXPECT_EQ(info.nMax, 9);
  // A y of 25 with items 20 high falls in item 1.
  Click(list, 10, 25);
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(clicks, 1);
  Key(VK_END);
  EXPECT_EQ(list->ItemIndex(), 9);
  // Three items fit in 60 pixels, so showing item 9 at the bottom puts item 7 on top. Selecting by
  // key raises OnClick just as the mouse does.
  EXPECT_EQ(list->TopIndex(), 7);
  EXPECT_EQ(clicks, 2);
  SendMessage(list->Handle(), LB_SETTOPINDEX, 2, 0);
  EXPECT_EQ(list->TopIndex(), 2);
  // With item 2 on top, y 45 is two items further down, so the answer is 4.
  EXPECT_EQ(list->ItemAtPos({5, 45}, true), 4);
  SendMessage(list->Handle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 5), 0);
  EXPECT_EQ(list->TopIndex(), 5);
}

TEST_F(ControlsTest, TheComboBoxModel) {
  TComboBox* combo = MakeComponent<TComboBox>(form_);
  combo->SetParent(form_);
  combo->SetStyle(csOwnerDrawFixed);
  combo->Items()->AddStrings(std::vector<std::string>{"Show all", "Only show the deleted", "Only show the existing"});
  std::vector<std::string> events;
  combo->OnChange = [&](TObject*) { events.push_back("change"); };
  combo->OnDropDown = [&](TObject*) { events.push_back("dropdown"); };
  combo->OnCloseUp = [&](TObject*) { events.push_back("closeup"); };
  combo->OnDrawItem = [&](TWinControl*, int index, TRect, TOwnerDrawState state) {
    events.push_back("draw " + std::to_string(index) + (state.Contains(odComboBoxEdit) ? " face" : ""));
  };
  combo->SetItemIndex(0);  // from code: no change event
  EXPECT_EQ(combo->Text(), "Show all");
  Pump();
  // Drops the events from the first painting, so the list below starts with the key press.
  events.clear();
  combo->SetFocus();
  Key(VK_DOWN);
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo->Text(), "Only show the deleted");
  Click(combo, 10, 10);
  EXPECT_TRUE(combo->DroppedDown());
  SendMessage(combo->Handle(), CB_SHOWDROPDOWN, 0, 0);
  EXPECT_FALSE(combo->DroppedDown());
  // Lets the face repaint after closing; without it the last draw line would be missing.
  Pump();
  // Changing, opening and closing each lead to one repaint of the face, so the draw lines
  // alternate with the events.
  EXPECT_EQ(events, (std::vector<std::string>{"change", "draw 1 face", "dropdown", "draw 1 face", "closeup",
                                              "draw 1 face"}));
}

TEST_F(ControlsTest, ImageListsDrawWithAlphaAndTellTheirLinks) {
  TImageList* images = MakeComponent<TImageList>(form_);
  images->SetSize(2, 2);
  int changes = 0;
  TChangeLink link;
  link.OnChange = [&](TObject*) { ++changes; };
  images->RegisterChanges(&link);
  TBitmap strip(4, 2);
  strip.SetPixelFormat(pf32bit);
  strip.SetAlphaFormat(afDefined);
  for (int y = 0; y < 2; ++y) {
    // Pixels are alpha, red, green, blue from the high byte down, so this is opaque red.
    strip.ScanLine(y)[0] = strip.ScanLine(y)[1] = 0xFFFF0000u;
    strip.ScanLine(y)[2] = strip.ScanLine(y)[3] = 0x00000000u;  // fully transparent
  }
  // The strip is twice as wide as an image, so one call adds two. It returns the index of the
  // first and tells the links once.
  EXPECT_EQ(images->Add(&strip, nullptr), 0);
  EXPECT_EQ(images->Count(), 2);
  EXPECT_EQ(changes, 1);
  TBitmap target(4, 2);
  target.Canvas()->Brush()->SetColor(clWhite);
  target.Canvas()->FillRect({0, 0, 4, 2});
  images->Draw(target.Canvas(), 0, 0, 0);
  images->Draw(target.Canvas(), 2, 0, 1);
  EXPECT_EQ(target.ScanLine(0)[0], 0xFFFF0000u);
  // The second image is fully transparent, so the white underneath must come through unchanged.
  EXPECT_EQ(target.ScanLine(0)[2], 0xFFFFFFFFu);
  images->Draw(target.Canvas(), 0, 0, 0, false);  // disabled: grey
  // Grey takes the brightness of the colour: pure red gives about 0.299 * 255 = 76, which is 0x4C
  // in each channel.
  EXPECT_EQ(target.ScanLine(0)[0], 0xFF4C4C4Cu);
  images->Free();
  // The link lives on the stack and outlives the list, so the list has to let go of it when freed.
  EXPECT_EQ(link.Sender(), nullptr);
}

TEST_F(ControlsTest, ScrollBoxesScrollTheirContentAndReportTheirBars) {
  // Derives a local class to reach the protected hook and keeps a copy of each vertical report
  // before the base class handles it.
  class TWatchedBox : public TScrollBox {
   public:
    explicit TWatchedBox(TComponent* owner) : TScrollBox(owner) {}
    std::vector<SCROLLINFO> vertical;

   protected:
    void UpdateScrollBarInfo(int bar, const SCROLLINFO& info) override {
      if (bar == SB_VERT) vertical.push_back(info);
      TScrollBox::UpdateScrollBarInfo(bar, info);
    }
  };
  auto* box = MakeComponent<TWatchedBox>(form_);
  box->SetBorderStyle(bsNone);
  box->SetParent(form_);
  box->SetBounds(0, 0, 100, 100);
  TSpot* inner = Spot("inner", box, Bounds(0, 150, 50, 50));
  ASSERT_FALSE(box->vertical.empty());
  // The range reaches the lowest edge of the content, 150 + 50 = 200. The scroll info counts
  // inclusively from 0, hence 199 below.
  EXPECT_EQ(box->VertScrollBar()->Range(), 200);
  EXPECT_EQ(box->vertical.back().nMax, 199);
  const int page = box->ClientHeight();
  EXPECT_EQ(box->vertical.back().nPage, static_cast<UINT>(page));
  SendMessage(box->Handle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 60), 0);
  EXPECT_EQ(box->VertScrollBar()->Position(), 60);
  // Scrolling moves the child itself, so its top goes from 150 to 150 - 60 = 90.
  EXPECT_EQ(inner->Top(), 90);
  EXPECT_EQ(box->vertical.back().nPos, 60);
  SendMessage(box->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
  // The furthest position leaves the last page in view, so it is the range less the client height
  // and not the range itself.
  EXPECT_EQ(box->VertScrollBar()->Position(), 200 - page);
}
