// Forms: modal loops (results, nesting, the main thread's queue kept working), closing,
// activation, focus and keys, dragging by the caption area, the application's exception
// display.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/main_queue.h"
#include "platform/base/thread.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/win/input.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

constexpr UINT WM_TEST_RESULT = WM_APP + 0x101;

// A dialog that ends with the result a posted message carries, and runs a test step when shown.
class TDialog : public TForm {
 public:
  explicit TDialog(TComponent* owner) : TForm(owner) {
    SetBorderStyle(bsNone);
    SetBounds(200, 200, 200, 100);
  }
  std::function<void()> on_shown;

  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_TEST_RESULT) {
      SetModalResult(static_cast<TModalResult>(m.WParam));
      return;
    }
    TForm::Dispatch(m);
  }

 protected:
  void DoShow() override {
    TForm::DoShow();
    if (on_shown) on_shown();
  }
};

// A graphic control whose face reaches its edges (as a label's text does): white all over, its
// focus mark standing clear of it.
class TEdgeFace : public TGraphicControl {
 public:
  explicit TEdgeFace(TComponent* owner) : TGraphicControl(owner) {}
  TRect FocusMarkRect() override { return FocusMarkOutside(*this); }

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clWhite);
    Canvas()->FillRect(ClientRect());
  }
};

class FormTest : public VclTest {
 protected:
  TForm* MainForm() {
    TForm* form = Application().CreateForm<TForm>();
    form->SetBorderStyle(bsNone);
    form->SetBounds(50, 50, 400, 300);
    form->Show();
    Pump();
    return form;
  }
};

}  // namespace

TEST_F(FormTest, ShowModalAnswersTheResultAndDisablesTheOtherForms) {
  TForm* main = MainForm();
  TComponentPtr<TDialog> dialog = MakeOwned<TDialog>();
  bool main_enabled_inside = true;
  dialog->on_shown = [&] {
    PostMessage(dialog->Handle(), WM_TEST_RESULT, mrYes, 0);
    main_enabled_inside = IsWindowEnabled(main->Handle());
  };
  EXPECT_EQ(dialog->ShowModal(), mrYes);
  EXPECT_FALSE(main_enabled_inside);
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));
  EXPECT_FALSE(dialog->Visible());
  EXPECT_FALSE(dialog->FormState().Contains(fsModal));
  EXPECT_THROW(
      {
        dialog->Show();
        dialog->ShowModal();
      },
      EInvalidOperation);
}

// A graphic control that counts the pointer's leaving it.
class TLeaveCounter : public TGraphicControl {
 public:
  explicit TLeaveCounter(TComponent* owner) : TGraphicControl(owner) {}
  int leaves = 0;

  void Dispatch(TMessage& m) override {
    if (m.Msg == CM_MOUSELEAVE) ++leaves;
    TGraphicControl::Dispatch(m);
  }
};

TEST_F(FormTest, AModalDialogTakesThePointerFromTheWindowsBelow) {
  // The control the pointer lit up (the button that opened the dialog) is left while the dialog
  // is up, as the window it lies in takes no pointer then.
  TForm* main = MainForm();
  auto* button = MakeComponent<TLeaveCounter>(main);
  button->SetParent(main);
  button->SetBounds(10, 10, 40, 20);
  Application().SetMouseControl(button);
  TComponentPtr<TDialog> dialog = MakeOwned<TDialog>();
  TControl* over_inside = button;
  int leaves_inside = 0;
  dialog->on_shown = [&] {
    over_inside = Application().MouseControl();
    leaves_inside = button->leaves;
    PostMessage(dialog->Handle(), WM_TEST_RESULT, mrOk, 0);
  };
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(over_inside, nullptr);
  EXPECT_EQ(leaves_inside, 1);
}

TEST_F(FormTest, AWindowBelowAModalDialogLeavesItTheKeyboard) {
  // The window below fills on while the dialog is up: the control that had the keyboard there is
  // hidden, another asks for it. Return still answers the dialog; the control asked for has the
  // keyboard once the window is active again.
  TForm* main = MainForm();
  const auto edit = [&](int top) {
    TEdit* e = MakeComponent<TEdit>(main);
    e->SetParent(main);
    e->SetBounds(10, top, 100, 24);
    return e;
  };
  TEdit* first = edit(10);
  TEdit* second = edit(40);
  first->SetFocus();
  Pump();
  ASSERT_TRUE(first->Focused());
  TComponentPtr<TDialog> dialog = MakeOwned<TDialog>();
  auto* ok = MakeComponent<TGraphicButton>(dialog.get());
  ok->SetParent(dialog.get());
  ok->SetBounds(10, 10, 80, 30);
  ok->SetDefault(true);
  ok->OnClick = [&](TObject*) { dialog->SetModalResult(mrOk); };
  HWND active_after = nullptr;
  bool focus_in_dialog = false;
  dialog->on_shown = [&] {
    QueueOnMainThread([&] {
      first->SetVisible(false);
      second->SetFocus();
      active_after = GetActiveWindow();
      focus_in_dialog = GetFocus() == dialog->Handle();
      if (active_after != dialog->Handle()) {
        PostMessage(dialog->Handle(), WM_TEST_RESULT, mrCancel, 0);  // Return would go astray
        return;
      }
      InjectKey(VK_RETURN, true, "\r");
      InjectKey(VK_RETURN, false);
    });
  };
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(active_after, dialog->Handle());
  EXPECT_TRUE(focus_in_dialog);
  Pump();
  EXPECT_EQ(GetActiveWindow(), main->Handle());
  EXPECT_TRUE(second->Focused());
}

TEST_F(FormTest, ModalDialogsNest) {
  MainForm();
  TComponentPtr<TDialog> outer = MakeOwned<TDialog>();
  TComponentPtr<TDialog> inner = MakeOwned<TDialog>();
  std::vector<std::string> order;
  inner->on_shown = [&] {
    order.push_back("inner shown");
    // The outer dialog is asked to end while the inner one runs: it ends only after it.
    PostMessage(outer->Handle(), WM_TEST_RESULT, mrCancel, 0);
    PostMessage(inner->Handle(), WM_TEST_RESULT, mrOk, 0);
  };
  outer->on_shown = [&] {
    order.push_back("outer shown");
    QueueOnMainThread([&] {
      const TModalResult r = inner->ShowModal();
      order.push_back("inner " + std::to_string(r));
    });
  };
  const TModalResult r = outer->ShowModal();
  order.push_back("outer " + std::to_string(r));
  EXPECT_EQ(order, (std::vector<std::string>{"outer shown", "inner shown", "inner 1", "outer 2"}));
}

TEST_F(FormTest, TheModalLoopServesSynchronizeFromOtherThreads) {
  MainForm();
  TComponentPtr<TDialog> dialog = MakeOwned<TDialog>();
  std::atomic<bool> synchronized{false};
  class TWorker final : public TThread {
   public:
    TWorker(TDialog* dialog, std::atomic<bool>* flag) : TThread(false), dialog_(dialog), flag_(flag) { AfterConstruction(); }
    ~TWorker() override { WaitFor(); }

   protected:
    void Execute() override {
      Synchronize([this] {
        *flag_ = IsMainThread();
        dialog_->SetModalResult(mrOk);
      });
    }

   private:
    TDialog* dialog_;
    std::atomic<bool>* flag_;
  };
  std::unique_ptr<TWorker> worker;
  dialog->on_shown = [&] { worker = std::make_unique<TWorker>(dialog.get(), &synchronized); };
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_TRUE(synchronized);
  worker.reset();
}

TEST_F(FormTest, CloseAsksFirstAndFollowsTheAction) {
  TForm* main = MainForm();
  TForm* other = MakeComponent<TForm>(&Application());
  other->Show();
  Pump();
  bool can_close = false;
  TCloseAction action = caHide;
  std::vector<std::string> events;
  other->OnCloseQuery = [&](TObject*, bool& ok) {
    events.push_back("query");
    ok = can_close;
  };
  other->OnClose = [&](TObject*, TCloseAction& a) {
    events.push_back("close");
    a = action;
  };
  other->Close();
  EXPECT_TRUE(other->Visible());
  can_close = true;
  action = caNone;
  other->Close();
  EXPECT_TRUE(other->Visible());
  action = caHide;
  other->Close();
  EXPECT_FALSE(other->Visible());
  EXPECT_EQ(events, (std::vector<std::string>{"query", "query", "close", "query", "close"}));
  // caFree frees it once the current messages are done.
  bool destroyed = false;
  other->OnDestroy = [&](TObject*) { destroyed = true; };
  action = caFree;
  other->Show();
  other->Close();
  EXPECT_FALSE(destroyed);
  Pump();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(Screen().FindForm("TForm"), main);
  // The main form's close ends the application.
  PostMessage(main->Handle(), WM_CLOSE, 0, 0);
  Pump();
  EXPECT_TRUE(Application().Terminated());
}

TEST_F(FormTest, ActivationEventsAndFocus) {
  TForm* main = MainForm();
  std::vector<std::string> events;
  main->OnActivate = [&](TObject*) { events.push_back("main on"); };
  main->OnDeactivate = [&](TObject*) { events.push_back("main off"); };
  TEdit* first = MakeComponent<TEdit>(main);
  first->SetParent(main);
  TEdit* second = MakeComponent<TEdit>(main);
  second->SetParent(main);
  second->SetTop(40);
  first->OnEnter = [&](TObject*) { events.push_back("first enter"); };
  first->OnExit = [&](TObject*) { events.push_back("first exit"); };
  second->OnEnter = [&](TObject*) { events.push_back("second enter"); };
  first->SetFocus();
  Pump();
  EXPECT_TRUE(first->Focused());
  Key(VK_TAB, "\t");
  EXPECT_TRUE(second->Focused());
  EXPECT_EQ(main->ActiveControl(), second);
  TForm* other = MakeComponent<TForm>(&Application());
  other->Show();
  Pump();
  main->Show();
  Pump();
  EXPECT_TRUE(second->Focused());  // the form gives the focus back to its active control
  EXPECT_EQ(events, (std::vector<std::string>{"first enter", "first exit", "second enter", "main off", "main on"}));
}

// The stops a form lists: Tab and Shift+Tab walk windowed and graphic ones alike, passing over
// hidden and disabled ones; a graphic stop holds the keyboard while the form's window has it,
// answers Return and Space, lets the arrow keys move to its graphic neighbours and leaves Return
// to the default button when it only toggles; the one that holds the keyboard wears the mark,
// once Tab was used.
TEST_F(FormTest, KeyStopsWalkWindowedAndGraphicControlsAndMarkTheOneThatHoldsTheKeyboard) {
  TForm* main = MainForm();
  TEdit* edit = MakeComponent<TEdit>(main);
  edit->SetParent(main);
  edit->SetBounds(10, 10, 100, 30);
  std::vector<std::string> clicks;
  const auto button = [&](const char* name, int left) {
    auto* b = MakeComponent<TGraphicButton>(main);
    b->SetName(name);
    b->SetParent(main);
    b->SetBounds(left, 60, 60, 30);
    b->OnClick = [&clicks, name](TObject*) { clicks.push_back(name); };
    return b;
  };
  TGraphicButton* ok = button("ok", 10);
  TGraphicButton* hidden = button("hidden", 80);
  hidden->SetVisible(false);
  TGraphicButton* cancel = button("cancel", 150);
  TGraphicButton* check = button("check", 220);
  ok->SetDefault(true);
  bool toggled = false;
  main->SetFocusMarkColor(clRed);
  main->OnKeyStops = [&](std::vector<TKeyStop>& stops) {
    for (TControl* control : std::initializer_list<TControl*>{edit, ok, hidden, cancel, check}) {
      TKeyStop stop;
      stop.control = control;
      stops.push_back(stop);
    }
    stops.back().toggle = [&toggled] { toggled = !toggled; };
  };
  EXPECT_FALSE(main->ShowsFocusMark(edit)) << "no mark before the keyboard moved";
  std::vector<TControl*> walked;
  for (int i = 0; i < 5; ++i) {
    Key(VK_TAB, "\t");
    walked.push_back(main->KeyboardControl());
  }
  EXPECT_EQ(walked, (std::vector<TControl*>{edit, ok, cancel, check, edit}));
  EXPECT_TRUE(edit->Focused());
  Pump();
  EXPECT_EQ(PixelAt(edit, 0, 15), ColorToRGB(clRed)) << "the focused edit is marked";
  KeyDown(VK_SHIFT);
  Key(VK_TAB, "\t");
  KeyUp(VK_SHIFT);
  EXPECT_EQ(main->KeyboardControl(), check);
  EXPECT_FALSE(edit->Focused());
  Pump();
  EXPECT_EQ(PixelAt(check, 0, 15), ColorToRGB(clRed)) << "the graphic stop is marked";
  EXPECT_NE(PixelAt(edit, 0, 15), ColorToRGB(clRed)) << "and the edit no more";
  Key(VK_SPACE, " ");
  EXPECT_TRUE(toggled);
  Key(VK_RETURN, "\r");
  EXPECT_EQ(clicks, std::vector<std::string>{"ok"}) << "Return on a check is the default button's";
  Key(VK_LEFT);
  EXPECT_EQ(main->KeyboardControl(), cancel) << "the arrows move between graphic stops";
  Key(VK_RETURN, "\r");
  Key(VK_SPACE, " ");
  EXPECT_EQ(clicks, (std::vector<std::string>{"ok", "cancel", "cancel"}));
  // A click into the edit takes the keyboard from the graphic stop.
  Click(edit, 5, 5);
  EXPECT_EQ(main->KeyboardControl(), edit);
  EXPECT_EQ(main->KeyStopControl(), nullptr);
}

// Stops of one group are one stop for Tab, as a desktop's tab list is: Tab and Shift+Tab enter it
// at its entry and leave it for the stop past it; the arrows go to the member before and after
// (not past its ends), Home and End to its first and last, and the member reached is pressed.
TEST_F(FormTest, AGroupOfStopsIsOneTabStopWalkedByItsArrowsHomeAndEnd) {
  TForm* main = MainForm();
  TEdit* edit = MakeComponent<TEdit>(main);
  edit->SetParent(main);
  edit->SetBounds(200, 10, 100, 30);
  std::vector<TGraphicButton*> tabs;
  for (int i = 0; i < 4; ++i) {
    auto* tab = MakeComponent<TGraphicButton>(main);
    tab->SetParent(main);
    tab->SetBounds(10, 10 + 30 * i, 80, 24);
    tabs.push_back(tab);
  }
  TGraphicButton* disabled = tabs[2];
  disabled->SetEnabled(false);
  TGraphicButton* after = MakeComponent<TGraphicButton>(main);
  after->SetParent(main);
  after->SetBounds(200, 100, 60, 30);
  int shown = 1;
  std::vector<int> pressed;
  main->OnKeyStops = [&](std::vector<TKeyStop>& stops) {
    stops.push_back(TKeyStop{edit});
    for (int i = 0; i < 4; ++i) {
      TKeyStop stop{tabs[static_cast<std::size_t>(i)]};
      stop.group = 7;
      stop.group_entry = i == shown;
      stop.press = [&, i] {
        pressed.push_back(i);
        shown = i;
      };
      stops.push_back(stop);
    }
    stops.push_back(TKeyStop{after});
  };
  Key(VK_TAB, "\t");
  EXPECT_EQ(main->KeyboardControl(), edit);
  Key(VK_TAB, "\t");
  EXPECT_EQ(main->KeyboardControl(), tabs[1]) << "entered at the one shown";
  Key(VK_TAB, "\t");
  EXPECT_EQ(main->KeyboardControl(), after) << "one Tab past the group";
  KeyDown(VK_SHIFT);
  Key(VK_TAB, "\t");
  KeyUp(VK_SHIFT);
  EXPECT_EQ(main->KeyboardControl(), tabs[1]) << "Shift+Tab enters it at the one shown too";
  EXPECT_TRUE(pressed.empty()) << "Tab only moves the keyboard";
  struct TStep {
    WORD key;
    int to;  // the member that holds the keyboard afterwards
  };
  const TStep steps[] = {{VK_DOWN, 3}, {VK_DOWN, 3}, {VK_UP, 1}, {VK_UP, 0}, {VK_UP, 0},
                         {VK_END, 3},  {VK_HOME, 0}, {VK_RIGHT, 1}, {VK_LEFT, 0}};
  std::vector<int> expected_presses;
  int at = 1;
  for (const TStep& step : steps) {
    Key(step.key);
    EXPECT_EQ(main->KeyboardControl(), tabs[static_cast<std::size_t>(step.to)]) << step.key << " from " << at;
    if (step.to != at) expected_presses.push_back(step.to);
    at = step.to;
  }
  EXPECT_EQ(pressed, expected_presses) << "each member reached is pressed; the disabled one is passed by";
  Key(VK_TAB, "\t");
  EXPECT_EQ(main->KeyboardControl(), after);
  KeyDown(VK_SHIFT);
  Key(VK_TAB, "\t");
  KeyUp(VK_SHIFT);
  EXPECT_EQ(main->KeyboardControl(), tabs[0]) << "back at the one the arrows showed last";
}

// A dialog opens with its focus visible: the keyboard on its first stop, marked.
TEST_F(FormTest, ADialogOpensWithItsFirstStopMarked) {
  MainForm();
  TForm* dialog = Application().CreateForm<TForm>();
  dialog->SetBounds(50, 50, 300, 200);
  dialog->SetFocusMarkColor(clRed);
  TGraphicButton* first = MakeComponent<TGraphicButton>(dialog);
  first->SetParent(dialog);
  first->SetBounds(20, 20, 80, 30);
  TGraphicButton* second = MakeComponent<TGraphicButton>(dialog);
  second->SetParent(dialog);
  second->SetBounds(120, 20, 80, 30);
  second->OnClick = [dialog](TObject*) { dialog->SetModalResult(mrOk); };
  dialog->OnKeyStops = [&](std::vector<TKeyStop>& stops) {
    stops.push_back(TKeyStop{first});
    stops.push_back(TKeyStop{second});
  };
  bool marked = false;
  QueueOnMainThread(
      [&] {
        Pump();
        marked = dialog->FocusMarksShown() && dialog->KeyboardControl() == first && dialog->ShowsFocusMark(first) &&
                 PixelAt(first, 0, 15) == ColorToRGB(clRed);
        dialog->SetModalResult(mrCancel);
      });
  dialog->ShowModal();
  EXPECT_TRUE(marked);
  dialog->Free();
}

// The keyboard follows the pointer: a press on a stop, on what it holds or on one of its parts
// gives the stop the keyboard and shows the mark, wherever the keyboard was; a press elsewhere, or
// on a stop that the keyboard alone reaches (a window's own button), leaves it be. A mark that
// stands clear of its control is whole on its four sides, over the neighbour it reaches into, with
// a gap to the control's face, and goes with the keyboard.
TEST_F(FormTest, APressGivesItsStopTheKeyboardAndTheMarkStandsWholeAndClearAroundIt) {
  TForm* main = MainForm();
  main->SetColor(clBlack);
  const auto face = [&](int left, int top, int width, int height) {
    auto* control = MakeComponent<TEdgeFace>(main);
    control->SetParent(main);
    control->SetBounds(left, top, width, height);
    return control;
  };
  // Two rows that touch, as a column of categories does, a part beside the second, an edit and
  // a panel that is no stop.
  TEdgeFace* first = face(40, 40, 80, 16);
  TEdgeFace* second = face(40, 56, 80, 16);
  TEdgeFace* part = face(20, 58, 12, 12);
  TEdit* edit = MakeComponent<TEdit>(main);
  edit->SetParent(main);
  edit->SetBounds(200, 40, 100, 30);
  TPanel* panel = MakeComponent<TPanel>(main);
  panel->SetParent(main);
  panel->SetBounds(200, 150, 100, 50);
  TEdgeFace* window_button = face(360, 4, 20, 20);
  main->SetFocusMarkColor(clRed);
  main->OnKeyStops = [&](std::vector<TKeyStop>& stops) {
    TKeyStop stop;
    stop.control = first;
    stops.push_back(stop);
    stop.control = second;
    stop.parts = {part};
    stops.push_back(stop);
    stops.push_back(TKeyStop{edit});
    TKeyStop by_keys{window_button};
    by_keys.keys_only = true;
    stops.push_back(by_keys);
  };
  const COLORREF red = ColorToRGB(clRed);
  const COLORREF black = ColorToRGB(clBlack);
  // The mark of a 16-pixel row: one pixel wide, two clear pixels beside the face, one above and
  // below (form coordinates).
  const auto mark_of = [](TControl* c) {
    return TRect{c->Left() - 3, c->Top() - 2, c->Left() + c->Width() + 3, c->Top() + c->Height() + 2};
  };
  const auto marked = [&](const TRect& m) {
    for (int x = m.Left; x < m.Right; ++x) {
      if (PixelAt(main, x, m.Top) != red || PixelAt(main, x, m.Bottom - 1) != red) return false;
    }
    for (int y = m.Top; y < m.Bottom; ++y) {
      if (PixelAt(main, m.Left, y) != red || PixelAt(main, m.Right - 1, y) != red) return false;
    }
    return true;
  };
  const auto unmarked = [&](const TRect& m) {
    for (int x = m.Left; x < m.Right; ++x) {
      if (PixelAt(main, x, m.Top) == red || PixelAt(main, x, m.Bottom - 1) == red) return false;
    }
    for (int y = m.Top; y < m.Bottom; ++y) {
      if (PixelAt(main, m.Left, y) == red || PixelAt(main, m.Right - 1, y) == red) return false;
    }
    return true;
  };
  Pump();
  ASSERT_TRUE(unmarked(mark_of(first)));

  Click(first, 5, 5);
  Pump();
  EXPECT_EQ(main->KeyboardControl(), first);
  EXPECT_TRUE(main->FocusMarksShown()) << "a press shows the mark";
  EXPECT_TRUE(marked(mark_of(first))) << "whole on its four sides, over the row below too";
  for (int y = first->Top(); y < first->Top() + first->Height(); ++y) {
    EXPECT_EQ(PixelAt(main, first->Left() - 2, y), black) << "a gap left of the face, row " << y;
    EXPECT_EQ(PixelAt(main, first->Left() - 1, y), black);
    EXPECT_EQ(PixelAt(main, first->Left() + first->Width() + 1, y), black);
  }
  EXPECT_EQ(PixelAt(main, 60, first->Top() - 1), black) << "a gap above the face";

  // The arrows from the row the press chose; the mark moves whole.
  Key(VK_DOWN);
  Pump();
  EXPECT_EQ(main->KeyboardControl(), second);
  EXPECT_TRUE(marked(mark_of(second)));
  EXPECT_TRUE(unmarked(TRect{first->Left() - 3, first->Top() - 2, first->Left() + first->Width() + 3, first->Top()}))
      << "nothing left of the first row's mark above it";

  // From a window to a graphic stop by its part, and back into the window.
  Click(edit, 5, 5);
  EXPECT_EQ(main->KeyboardControl(), edit);
  EXPECT_TRUE(edit->Focused());
  Pump();
  EXPECT_TRUE(unmarked(mark_of(second)));
  EXPECT_EQ(PixelAt(edit, 0, 15), red);
  Click(part, 3, 3);
  Pump();
  EXPECT_EQ(main->KeyboardControl(), second) << "a press on a stop's part";
  EXPECT_FALSE(edit->Focused());
  EXPECT_TRUE(marked(mark_of(second)));
  Click(panel, 10, 10);
  Pump();
  EXPECT_EQ(main->KeyboardControl(), second) << "a press on no stop leaves the keyboard where it was";
  Click(window_button, 5, 5);
  Pump();
  EXPECT_EQ(main->KeyboardControl(), second) << "so does a press on a stop the keyboard alone reaches";
  EXPECT_TRUE(marked(mark_of(second)));
  Key(VK_UP);
  EXPECT_EQ(main->KeyboardControl(), first);
}

TEST_F(FormTest, KeyPreviewLetsTheFormSeeKeysFirst) {
  TForm* main = MainForm();
  TEdit* edit = MakeComponent<TEdit>(main);
  edit->SetParent(main);
  edit->SetFocus();
  Pump();
  main->SetKeyPreview(true);
  main->OnKeyPress = [&](TObject*, char32_t& key) {
    if (key == U'x') key = 0;  // swallowed
    if (key == U'a') key = U'b';
  };
  Type("axc");
  EXPECT_EQ(edit->Text(), "bc");
}

TEST_F(FormTest, DraggingByTheCaptionAreaMovesTheForm) {
  TForm* main = MainForm();
  TPanel* title = MakeComponent<TPanel>(main);
  title->SetParent(main);
  title->SetBounds(0, 0, 400, 30);
  title->OnMouseDown = [&](TObject*, TMouseButton button, TShiftState, int, int) {
    if (button != mbLeft) return;
    ReleaseCapture();
    SendMessage(main->Handle(), WM_SYSCOMMAND, 0xF012, 0);
  };
  Pump();
  const TPoint start = title->ClientToScreen({10, 10});
  InjectMouseMove(start);
  InjectMouseButton(TInputButton::Left, true, start);
  InjectMouseMove({start.X + 30, start.Y + 5});
  InjectMouseMove({start.X + 70, start.Y + 25});
  InjectMouseButton(TInputButton::Left, false, {start.X + 70, start.Y + 25});
  Pump();
  EXPECT_EQ(main->BoundsRect(), Bounds(120, 75, 400, 300));
}

TEST_F(FormTest, ExceptionsOfHandlersReachTheApplication) {
  TForm* main = MainForm();
  TPanel* panel = MakeComponent<TPanel>(main);
  panel->SetParent(main);
  panel->SetBounds(0, 0, 100, 100);
  panel->OnClick = [](TObject*) { throw Exception("button broke"); };
  std::vector<std::string> seen;
  Application().OnException = [&](TObject* sender, const std::exception& e) {
    seen.push_back(std::string(e.what()) + " from " + sender->ClassName());
  };
  Pump();
  Click(panel, 10, 10);
  EXPECT_EQ(seen, (std::vector<std::string>{"button broke from TPanel"}));
}

TEST_F(FormTest, WithoutAHandlerTheErrorIsShownInAModalWindow) {
  MainForm();
  TCustomForm* shown = nullptr;
  // The error window closes with Enter; find it while it runs.
  QueueOnMainThread([&] {
    shown = Screen().FindForm("TExceptionDialog");
    InjectKey(VK_RETURN, true, "\r");
    InjectKey(VK_RETURN, false);
  });
  Application().ShowException(Exception("disk full"));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(Screen().FindForm("TExceptionDialog"), nullptr);
}
