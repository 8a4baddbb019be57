// Buttons, check boxes and radio buttons: Enter and Esc reach the default and cancel buttons
// through CM_DIALOGKEY, clicks set the form's modal result, Space and the mouse press and let go,
// accelerators act, check boxes toggle through their states, radio buttons check one of a group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/form_builder.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/win/input.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// A picture button stand-in: a button without a window.
class TFlatButton : public TGraphicButton {
 public:
  explicit TFlatButton(TComponent* owner) : TGraphicButton(owner) {}
};

// A dialog with an edit, a default button inside a panel, a cancel button, another button, a
// combo box and a check box; every click is recorded by name.
class TDialogForm final : public TForm {
 public:
  // OK and Cancel sit in a panel and not on the form itself, so a dialog key has to find them one
  // level down, and disabling the panel puts them out of reach. The handlers may keep a pointer to
  // the form because the form owns the buttons.
  explicit TDialogForm(TComponent* owner) : TForm(owner) {
    TFormBuilder b(this);
    SetBorderStyle(bsNone);
    SetBounds(100, 100, 400, 200);
    edtName = b.Add<TEdit>("edtName", this, [](TEdit& e) { e.SetBounds(10, 10, 150, 22); });
    pnlButtons = b.Add<TPanel>("pnlButtons", this, [](TPanel& p) { p.SetBounds(0, 150, 400, 50); });
    btnOK = b.Add<TButton>("btnOK", pnlButtons, [this](TButton& x) {
      x.SetBounds(200, 10, 80, 25);
      x.SetCaption("OK");
      x.SetDefault(true);
      x.SetModalResult(mrOk);
      x.OnClick = [this](TObject*) { clicks.push_back("OK"); };
    });
    btnCancel = b.Add<TButton>("btnCancel", pnlButtons, [this](TButton& x) {
      x.SetBounds(300, 10, 80, 25);
      x.SetCaption("Cancel");
      x.SetCancel(true);
      x.SetModalResult(mrCancel);
      x.OnClick = [this](TObject*) { clicks.push_back("Cancel"); };
    });
    btnOther = b.Add<TButton>("btnOther", this, [this](TButton& x) {
      x.SetBounds(10, 50, 80, 25);
      // The letter after & is the accelerator: S here and K for the check box.
      x.SetCaption("&Save");
      x.OnClick = [this](TObject*) { clicks.push_back("Other"); };
    });
    cmbKind = b.Add<TComboBox>("cmbKind", this, [](TComboBox& c) {
      c.SetBounds(200, 10, 120, 21);
      c.Items()->Add("one");
      c.Items()->Add("two");
    });
    chkKeep = b.Add<TCheckBox>("chkKeep", this, [this](TCheckBox& c) {
      c.SetBounds(10, 90, 120, 17);
      c.SetCaption("&Keep");
      c.OnClick = [this](TObject*) { clicks.push_back("Keep"); };
    });
    b.Done();
  }
  TEdit* edtName;
  TPanel* pnlButtons;
  TButton* btnOK;
  TButton* btnCancel;
  TButton* btnOther;
  TComboBox* cmbKind;
  TCheckBox* chkKeep;
  // The names of the clicked controls in order; tests clear it to look at a single action.
  std::vector<std::string> clicks;
};

class ButtonsTest : public VclTest {
 protected:
  // Returns with the form shown and its messages handled, so keys and clicks sent next find real
  // windows. Tests that call this in a loop free the form themselves.
  TDialogForm* Dialog() {
    TDialogForm* form = Application().CreateForm<TDialogForm>();
    form->Show();
    Pump();
    return form;
  }
};

using Clicks = std::vector<std::string>;

}  // namespace

TEST_F(ButtonsTest, EnterClicksTheDefaultButtonAndEscTheCancelOne) {
  struct Case {
    const char* name;
    // Left empty, the focus stays on the edit; the loop checks for that, since calling an empty
    // std::function throws.
    std::function<void(TDialogForm&)> setup;  // before the key; focus on the edit unless changed
    UINT key;
    bool shift = false;
    Clicks expected;
    // A row that leaves this out expects the result to stay mrNone. That holds for btnOther too,
    // which clicks but has no modal result of its own.
    TModalResult result = mrNone;
  };
  const Case cases[] = {
      {"Enter in the edit", {}, VK_RETURN, false, {"OK"}, mrOk},
      {"Esc in the edit", {}, VK_ESCAPE, false, {"Cancel"}, mrCancel},
      {"Enter on another button clicks that one", [](TDialogForm& f) { f.btnOther->SetFocus(); }, VK_RETURN, false,
       {"Other"}},
      {"Esc on another button still cancels", [](TDialogForm& f) { f.btnOther->SetFocus(); }, VK_ESCAPE, false,
       {"Cancel"}, mrCancel},
      {"Enter on the cancel button clicks it", [](TDialogForm& f) { f.btnCancel->SetFocus(); }, VK_RETURN, false,
       {"Cancel"}, mrCancel},
      {"Enter on a check box goes to the default", [](TDialogForm& f) { f.chkKeep->SetFocus(); }, VK_RETURN, false,
       {"OK"}, mrOk},
      {"Shift and Enter is not a dialog key", {}, VK_RETURN, true, {}},
      {"a disabled default button", [](TDialogForm& f) { f.btnOK->SetEnabled(false); }, VK_RETURN, false, {}},
      {"a hidden cancel button", [](TDialogForm& f) { f.btnCancel->Hide(); }, VK_ESCAPE, false, {}},
      {"a default button in a disabled panel", [](TDialogForm& f) { f.pnlButtons->SetEnabled(false); }, VK_RETURN,
       false, {}},
      {"no default button", [](TDialogForm& f) { f.btnOK->SetDefault(false); }, VK_RETURN, false, {}},
      {"an open list takes Enter", [](TDialogForm& f) {
         // The open list uses up the key, so no button clicks and no result is set. With the list
         // closed, as in a later row, the same Enter reaches btnOK.
         f.cmbKind->SetFocus();
         f.cmbKind->SetDroppedDown(true);
       },
       VK_RETURN, false, {}},
      {"an open list takes Esc", [](TDialogForm& f) {
         f.cmbKind->SetFocus();
         f.cmbKind->SetDroppedDown(true);
       },
       VK_ESCAPE, false, {}},
      {"a closed list leaves Enter to the default", [](TDialogForm& f) { f.cmbKind->SetFocus(); }, VK_RETURN, false,
       {"OK"}, mrOk},
      {"OnClick may keep the dialog open", [](TDialogForm& f) {
         // This replaces the form's own handler. The button's result is already set when OnClick
         // runs, so resetting it to mrNone here lasts and the dialog would stay open.
         f.btnOK->OnClick = [&f](TObject*) {
           f.clicks.push_back("OK");
           f.SetModalResult(mrNone);
         };
       },
       VK_RETURN, false, {"OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDialogForm* form = Dialog();
    // The focus is set before the case's setup, so that the setup can move it elsewhere.
    form->edtName->SetFocus();
    if (c.setup) c.setup(*form);
    Pump();
    // Clicks and results left by the setup are wiped, so what is compared below comes from the key
    // alone.
    form->clicks.clear();
    form->SetModalResult(mrNone);
    if (c.shift) KeyDown(VK_SHIFT);
    // The key brings its character along, so an edit that wrongly received it as typing would no
    // longer be empty.
    Key(c.key, c.key == VK_RETURN ? "\r" : "\x1B");
    if (c.shift) KeyUp(VK_SHIFT);
    EXPECT_EQ(form->clicks, c.expected);
    EXPECT_EQ(form->ModalResult(), c.result);
    EXPECT_EQ(form->edtName->Text(), "") << "the dialog keys type nothing";
    // The name is a plain C string; wrapping one side in std::string compares the text and not the
    // pointers.
    if (c.name == std::string("an open list takes Enter")) {
      EXPECT_FALSE(form->cmbKind->DroppedDown());
    }
    // Freed on each pass, so the next case does not start with an older dialog still on the
    // screen.
    form->Free();
    Pump();
  }
}

TEST_F(ButtonsTest, EnterEndsAModalDialogWithTheDefaultButtonsResult) {
  TForm* main = Application().CreateForm<TForm>();
  main->SetBorderStyle(bsNone);
  main->Show();
  Pump();
  for (UINT key : {VK_RETURN, VK_ESCAPE}) {
    // The pointer frees the dialog at the end of each pass. It outlives ShowModal, so the handler
    // below can hold it by reference.
    TComponentPtr<TDialogForm> dialog = MakeOwned<TDialogForm>();
    // The edit can take the focus only once the form is being shown, so this cannot be done ahead
    // of ShowModal.
    dialog->OnShow = [&dialog](TObject*) { dialog->edtName->SetFocus(); };
    // The keys wait until the dialog's own loop takes them, with the edit focused.
    InjectKey(key, true, key == VK_RETURN ? "\r" : "\x1B");
    // Both halves of the key press are queued beforehand because ShowModal does not return until a
    // result is set, and nothing after it could send the key.
    InjectKey(key, false);
    EXPECT_EQ(dialog->ShowModal(), key == VK_RETURN ? mrOk : mrCancel);
    EXPECT_EQ(dialog->clicks, (Clicks{key == VK_RETURN ? "OK" : "Cancel"}));
  }
}

TEST_F(ButtonsTest, AButtonWithoutAWindowTakesTheDialogKeys) {
  TForm* form = Application().CreateForm<TForm>();
  form->SetBorderStyle(bsNone);
  TEdit* edit = MakeComponent<TEdit>(form);
  edit->SetParent(form);
  TPanel* panel = MakeComponent<TPanel>(form);
  panel->SetParent(form);
  panel->SetBounds(0, 100, 200, 40);
  Clicks clicks;
  // A control without a window cannot have the keyboard focus, so the keys must come to it by way
  // of its parents while the edit is focused.
  TFlatButton* ok = MakeComponent<TFlatButton>(form);
  ok->SetParent(panel);
  ok->SetBounds(10, 5, 60, 25);
  ok->SetDefault(true);
  ok->SetModalResult(mrYes);
  ok->OnClick = [&](TObject*) { clicks.push_back("flat OK"); };
  TFlatButton* cancel = MakeComponent<TFlatButton>(form);
  cancel->SetParent(panel);
  cancel->SetBounds(80, 5, 60, 25);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrNo);
  cancel->OnClick = [&](TObject*) { clicks.push_back("flat Cancel"); };
  TButton* windowed = MakeComponent<TButton>(form);
  windowed->SetParent(form);
  windowed->SetBounds(10, 50, 60, 25);
  windowed->OnClick = [&](TObject*) { clicks.push_back("windowed"); };
  form->Show();
  edit->SetFocus();
  Pump();
  Key(VK_RETURN, "\r");
  EXPECT_EQ(clicks, (Clicks{"flat OK"}));
  EXPECT_EQ(form->ModalResult(), mrYes);
  // The form is shown but not modal, so the first result did not close it and Esc can simply
  // replace mrYes with mrNo.
  Key(VK_ESCAPE, "\x1B");
  EXPECT_EQ(clicks, (Clicks{"flat OK", "flat Cancel"}));
  EXPECT_EQ(form->ModalResult(), mrNo);
  // A focused push button takes Enter for itself.
  windowed->SetFocus();
  Pump();
  Key(VK_RETURN, "\r");
  EXPECT_EQ(clicks, (Clicks{"flat OK", "flat Cancel", "windowed"}));
  // A click with the mouse sets the result too.
  form->SetModalResult(mrNone);
  // The point counts from the button's own corner. The result was reset above, so mrYes can only
  // stem from this click.
  Click(ok, 5, 5);
  EXPECT_EQ(form->ModalResult(), mrYes);
}

TEST_F(ButtonsTest, PressAndLetGoWithTheMouseOrSpace) {
  TDialogForm* form = Dialog();
  TButton* button = form->btnOther;
  // Counts the entries of this button alone, so clicks logged by other controls would not disturb
  // the numbers.
  auto clicks = [&] { return std::count(form->clicks.begin(), form->clicks.end(), "Other"); };
  Click(button, 10, 10);
  EXPECT_EQ(clicks(), 1);
  EXPECT_TRUE(button->Focused()) << "a click takes the focus";
  // Let go outside: no click; the button shows pushed only while held over it.
  Press(button, 10, 10);
  EXPECT_TRUE(button->Pushed());
  // The button is 80 wide, so x = 200 is outside it. The press holds the mouse capture, which is
  // why the button still hears of moves out there and can come up and go down again.
  MoveTo(button, 200, 10);
  EXPECT_FALSE(button->Pushed());
  MoveTo(button, 12, 10);
  EXPECT_TRUE(button->Pushed());
  MoveTo(button, 200, 10);
  Release(button, 200, 10);
  EXPECT_EQ(clicks(), 1);
  // Letting go must give the capture back even when no click follows, or other windows would get
  // no mouse input.
  EXPECT_EQ(GetCapture(), nullptr);
  // Space: pressed on the way down, clicked on the way up, once however long it is held.
  KeyDown(VK_SPACE, " ");
  EXPECT_TRUE(button->Pushed());
  EXPECT_EQ(clicks(), 1);
  // A second key down with no key up in between, as a held key sends it. It must not click, so the
  // count goes from 1 to 2 at the release.
  InjectKey(VK_SPACE, true, " ", true);
  Pump();
  KeyUp(VK_SPACE);
  EXPECT_EQ(clicks(), 2);
  EXPECT_FALSE(button->Pushed());
  // Space let go after the focus moved: nothing.
  KeyDown(VK_SPACE, " ");
  // Losing the focus drops the pending press. The key up then goes to the edit, and the count
  // stays at 2.
  form->edtName->SetFocus();
  Pump();
  KeyUp(VK_SPACE);
  EXPECT_EQ(clicks(), 2);
  // OnKeyDown may take Space for itself.
  button->SetFocus();
  button->OnKeyDown = [](TObject*, WORD& key, TShiftState) {
    // The key comes by reference; setting it to 0 uses it up, so the button sees no press and the
    // later key up has nothing to complete.
    if (key == VK_SPACE) key = 0;
  };
  Key(VK_SPACE, " ");
  EXPECT_EQ(clicks(), 2);
}

TEST_F(ButtonsTest, AcceleratorsActAtOnce) {
  TDialogForm* form = Dialog();
  form->edtName->SetFocus();
  Pump();
  // Alt and the letter: the button clicks without taking the focus; the check box takes it.
  KeyDown(VK_MENU);
  Key('S', "s");
  KeyUp(VK_MENU);
  EXPECT_EQ(form->clicks, (Clicks{"Other"}));
  EXPECT_TRUE(form->edtName->Focused());
  KeyDown(VK_MENU);
  Key('K', "k");
  KeyUp(VK_MENU);
  EXPECT_EQ(form->clicks, (Clicks{"Other", "Keep"}));
  EXPECT_TRUE(form->chkKeep->Checked());
  EXPECT_TRUE(form->chkKeep->Focused());
  // Where the focused control takes no characters, the plain letter does it.
  Key('S', "s");
  EXPECT_EQ(form->clicks, (Clicks{"Other", "Keep", "Other"}));
}

TEST_F(ButtonsTest, CheckBoxesToggleThroughTheirStates) {
  struct Case {
    bool allow_grayed;
    // The states expected after each step, starting from unchecked. With grayed allowed the cycle
    // runs grayed, checked, unchecked and back to grayed.
    std::vector<TCheckBoxState> after_each_click;
  };
  const Case cases[] = {
      {false, {cbChecked, cbUnchecked, cbChecked}},
      {true, {cbGrayed, cbChecked, cbUnchecked, cbGrayed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allow_grayed ? "grayed allowed" : "two states");
    TDialogForm* form = Dialog();
    TCheckBox* box = form->chkKeep;
    box->SetAllowGrayed(c.allow_grayed);
    std::vector<TCheckBoxState> seen;
    for (std::size_t i = 0; i < c.after_each_click.size(); ++i) {
      // Mouse and Space take turns to show that both walk the same cycle. The mouse has to come
      // first, as its click gives the box the focus that Space needs.
      if (i % 2 == 0) {
        Click(box, 5, 8);
      } else {
        Key(VK_SPACE, " ");  // the box has the focus from the click
      }
      seen.push_back(box->State());
    }
    EXPECT_EQ(seen, c.after_each_click);
    EXPECT_EQ(form->clicks.size(), c.after_each_click.size()) << "one OnClick per change";
    // From code: OnClick too, but not when nothing changes.
    box->SetState(cbUnchecked);
    form->clicks.clear();
    box->SetChecked(true);
    box->SetChecked(true);
    EXPECT_EQ(form->clicks, (Clicks{"Keep"}));
    // A grayed box toggles to checked.
    box->SetState(cbGrayed);
    box->Toggle();
    EXPECT_EQ(box->State(), cbChecked);
    form->Free();
    Pump();
  }
}

TEST_F(ButtonsTest, RadioButtonsCheckOneOfTheirParent) {
  TForm* form = Application().CreateForm<TForm>();
  form->SetBorderStyle(bsNone);
  TPanel* left = MakeComponent<TPanel>(form);
  left->SetParent(form);
  left->SetBounds(0, 0, 150, 100);
  TPanel* right = MakeComponent<TPanel>(form);
  right->SetParent(form);
  right->SetBounds(150, 0, 150, 100);
  std::vector<std::string> clicks;
  // The form owns all the radio buttons and only the parent differs, so grouping by owner would
  // fail the checks below.
  auto radio = [&](TPanel* parent, const std::string& name, int top) {
    TRadioButton* r = MakeComponent<TRadioButton>(form);
    r->SetParent(parent);
    r->SetBounds(5, top, 100, 17);
    r->SetCaption(name);
    // The name is captured by value since the parameter is gone once the helper returns; the list
    // is shared by reference.
    r->OnClick = [&clicks, name](TObject*) { clicks.push_back(name); };
    return r;
  };
  TRadioButton* a = radio(left, "a", 5);
  TRadioButton* b = radio(left, "b", 30);
  TRadioButton* c = radio(right, "c", 5);
  form->Show();
  Pump();
  Click(a, 5, 8);
  Click(c, 5, 8);
  EXPECT_TRUE(a->Checked());
  EXPECT_TRUE(c->Checked());
  Click(b, 5, 8);
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  EXPECT_TRUE(c->Checked()) << "another parent is another group";
  Click(b, 5, 8);  // checked already: nothing changes
  // Each entry is a button becoming checked. Checking b also unchecks a, and that logs nothing.
  EXPECT_EQ(clicks, (std::vector<std::string>{"a", "c", "b"}));
  // Tab stops at the checked button of the group, so the stop moved from a to b along with the
  // check.
  EXPECT_FALSE(a->TabStop());
  EXPECT_TRUE(b->TabStop());
  // Checking from code has the same effects as a click: the other button of the group is cleared
  // and OnClick runs.
  a->SetChecked(true);
  EXPECT_FALSE(b->Checked());
  EXPECT_EQ(clicks.back(), "a");
}

TEST_F(ButtonsTest, TheDefaultFrameFollowsTheFocus) {
  TDialogForm* form = Dialog();
  form->edtName->SetFocus();
  Pump();
  const COLORREF frame = ColorToRGB(clWindowFrame);
  // The default button shows as active although the edit has the focus, because Enter would click
  // it from there.
  EXPECT_TRUE(form->btnOK->Active());
  // Column 0 at row 12 is the left edge, half way down a button 25 high, so the pixel belongs to
  // the frame.
  EXPECT_EQ(PixelAt(form->btnOK, 0, 12), frame);
  EXPECT_NE(PixelAt(form->btnOther, 0, 12), frame);
  // A focused push button takes Enter for itself, so the frame moves to it and leaves the default
  // button.
  form->btnOther->SetFocus();
  Pump();
  EXPECT_FALSE(form->btnOK->Active());
  EXPECT_TRUE(form->btnOther->Active());
  EXPECT_NE(PixelAt(form->btnOK, 0, 12), frame);
  EXPECT_EQ(PixelAt(form->btnOther, 0, 12), frame);
  // Pushed buttons and checked boxes show it.
  form->chkKeep->SetChecked(true);
  Pump();
  EXPECT_EQ(PixelAt(form->chkKeep, 6, 9), ColorToRGB(clWindowText)) << "the tick";
}
