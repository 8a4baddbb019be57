// The edit control: typing, caret and selection by keys and mouse, clipboard, undo, limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/clipbrd.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

class EditTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = Application().CreateForm<TForm>();
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(10, 10, 300, 100);
    edit_ = MakeComponent<TEdit>(form_);
    edit_->SetParent(form_);
    edit_->SetBorderStyle(bsNone);
    edit_->SetBounds(0, 0, 200, 20);
    UseFixedFont(edit_, 10);  // every character 5 pixels wide
    edit_->OnChange = [this](TObject*) { ++changes_; };
    form_->Show();
    edit_->SetFocus();
    Pump();
  }
  void Ctrl(UINT key, const std::string& text) {
    KeyDown(VK_CONTROL);
    Key(key, text);
    KeyUp(VK_CONTROL);
  }
  void Shift(UINT key) {
    KeyDown(VK_SHIFT);
    Key(key);
    KeyUp(VK_SHIFT);
  }
  TForm* form_ = nullptr;
  TEdit* edit_ = nullptr;
  int changes_ = 0;
};

}  // namespace

TEST_F(EditTest, TypingInsertsAtTheCaretAndKeysMoveIt) {
  Type("hello");
  EXPECT_EQ(edit_->Text(), "hello");
  EXPECT_EQ(changes_, 5);
  EXPECT_EQ(edit_->SelStart(), 5);
  Key(VK_LEFT);
  Key(VK_LEFT);
  Type("XY");
  EXPECT_EQ(edit_->Text(), "helXYlo");
  Key(VK_HOME);
  Key(VK_DELETE);
  Key(VK_END);
  Key(VK_BACK, "\b");
  EXPECT_EQ(edit_->Text(), "elXYl");
  // Characters, not bytes: a two-byte character is one step.
  Key(VK_END);
  KeyDown('E');
  InjectKey('E', true, "\xC3\xA9");
  InjectKey('E', false);
  Pump();
  Key(VK_LEFT);
  Key(VK_BACK, "\b");
  EXPECT_EQ(edit_->Text(), "elXY\xC3\xA9");
  EXPECT_EQ(edit_->SelStart(), 4);
}

TEST_F(EditTest, ShiftSelectsAndTypingReplacesTheSelection) {
  Type("one two three");
  Key(VK_HOME);
  KeyDown(VK_SHIFT);
  KeyDown(VK_CONTROL);
  Key(VK_RIGHT);  // to the next word
  KeyUp(VK_CONTROL);
  KeyUp(VK_SHIFT);
  EXPECT_EQ(edit_->SelText(), "one ");
  Type("1 ");
  EXPECT_EQ(edit_->Text(), "1 two three");
  Key(VK_END);
  Shift(VK_LEFT);
  Shift(VK_LEFT);
  EXPECT_EQ(edit_->SelStart(), 9);
  EXPECT_EQ(edit_->SelLength(), 2);
  Key(VK_LEFT);  // collapses to the selection's start
  EXPECT_EQ(edit_->SelStart(), 9);
  EXPECT_EQ(edit_->SelLength(), 0);
  Ctrl('A', "\x01");
  EXPECT_EQ(edit_->SelLength(), 11);
  Key(VK_DELETE);
  EXPECT_EQ(edit_->Text(), "");
}

TEST_F(EditTest, ClipboardAndUndo) {
  Type("copy me");
  Ctrl('A', "\x01");
  Ctrl('C', "\x03");
  EXPECT_EQ(Clipboard().AsText(), "copy me");
  Key(VK_END);
  Ctrl('V', "\x16");
  EXPECT_EQ(edit_->Text(), "copy mecopy me");
  Ctrl('Z', "\x1A");
  EXPECT_EQ(edit_->Text(), "copy me");
  edit_->SetSelStart(0);
  edit_->SetSelLength(5);
  Ctrl('X', "\x18");
  EXPECT_EQ(edit_->Text(), "me");
  EXPECT_EQ(Clipboard().AsText(), "copy ");
  // Pasting takes the first line only.
  Clipboard().SetAsText("line one\r\nline two");
  edit_->PasteFromClipboard();
  EXPECT_EQ(edit_->Text(), "line oneme");
  // Password edits keep their text off the clipboard.
  edit_->SetPasswordChar(U'*');
  edit_->SelectAll();
  edit_->CopyToClipboard();
  EXPECT_EQ(Clipboard().AsText(), "line one\r\nline two");
}

TEST_F(EditTest, LimitsAndReadOnly) {
  edit_->SetMaxLength(4);
  Type("abcdef");
  EXPECT_EQ(edit_->Text(), "abcd");
  Clipboard().SetAsText("XYZ");
  edit_->SetSelStart(1);
  edit_->SetSelLength(1);
  edit_->PasteFromClipboard();  // room for one character in place of the one selected
  EXPECT_EQ(edit_->Text(), "aXcd");
  edit_->SetReadOnly(true);
  Type("q");
  Key(VK_BACK, "\b");
  EXPECT_EQ(edit_->Text(), "aXcd");
  // Setting the text from code fires OnChange and puts the caret at the start.
  const int before = changes_;
  edit_->SetText("new");
  EXPECT_EQ(changes_, before + 1);
  EXPECT_EQ(edit_->SelStart(), 0);
  EXPECT_FALSE(edit_->CanUndo());
}

TEST_F(EditTest, TheMouseSetsTheCaretAndSelects) {
  edit_->SetText("abcdefgh");
  // Text starts one pixel in; characters are 5 pixels wide.
  Click(edit_, 1 + 5 * 3 + 1, 5);
  EXPECT_EQ(edit_->SelStart(), 3);
  Press(edit_, 1 + 5 * 1, 5);
  MoveTo(edit_, 1 + 5 * 6 + 3, 5);
  Release(edit_, 1 + 5 * 6 + 3, 5);
  EXPECT_EQ(edit_->SelText(), "bcdefg");
  edit_->SetText("one two");
  Press(edit_, 1 + 5 * 5, 5);
  Release(edit_, 1 + 5 * 5, 5);
  InjectMouseButton(TInputButton::Left, true, edit_->ClientToScreen({1 + 5 * 5, 5}));
  InjectMouseButton(TInputButton::Left, false, edit_->ClientToScreen({1 + 5 * 5, 5}));
  Pump();
  EXPECT_EQ(edit_->SelText(), "two");  // a double click selects the word
}

TEST_F(EditTest, FocusByTabSelectsAllAndTheCaretIsDrawn) {
  edit_->SetText("abc");
  TEdit* other = MakeComponent<TEdit>(form_);
  other->SetParent(form_);
  other->SetTop(40);
  other->SetFocus();
  Pump();
  KeyDown(VK_SHIFT);
  Key(VK_TAB, "\t");
  KeyUp(VK_SHIFT);
  EXPECT_TRUE(edit_->Focused());
  EXPECT_EQ(edit_->SelLength(), 3);
  Key(VK_END);
  Pump();
  // The caret: a one-pixel line in the text colour after the last character.
  const COLORREF caret = PixelAt(edit_, 1 + 15, 10);
  EXPECT_EQ(caret, ColorToRGB(edit_->Font()->Color()) & 0xFFFFFF);
  EXPECT_EQ(PixelAt(edit_, 1 + 15 + 3, 10), ColorToRGB(clWindow) & 0xFFFFFF);
}

// A box that ends its text in "…" when it has no keyboard (a search box showing its hint): a text
// too wide for it is drawn cut with the ellipsis; with the keyboard in it, or fitting, or without
// the setting, the text is drawn as it is.
TEST_F(EditTest, WithoutTheKeyboardATextTooWideEndsInAnEllipsis) {
  TEdit* other = MakeComponent<TEdit>(form_);
  other->SetParent(form_);
  other->SetTop(40);
  const auto row = [&] {
    Pump();
    std::vector<COLORREF> pixels;
    // The caret's columns (the box's first) are left out: it blinks.
    for (int x = 4; x < edit_->Width(); ++x)
      for (int y = 2; y < 14; ++y) pixels.push_back(PixelAt(edit_, x, y));
    return pixels;
  };
  const auto shown = [&](const std::string& text, bool ellipsis, bool focused) {
    edit_->SetEndEllipsis(ellipsis);
    edit_->SetText(text);
    (focused ? static_cast<TWinControl*>(edit_) : other)->SetFocus();
    edit_->SetSelStart(0);
    return row();
  };
  const std::string wide(60, 'w');  // 300 pixels in a box of 200
  EXPECT_NE(shown(wide, true, false), shown(wide, false, false)) << "a text too wide is cut with an ellipsis";
  EXPECT_EQ(shown(wide, true, true), shown(wide, false, true)) << "the keyboard in the box shows the text itself";
  EXPECT_EQ(shown("narrow", true, false), shown("narrow", false, false)) << "a text that fits stays as it is";
  shown(wide, true, false);
  EXPECT_EQ(edit_->Text(), wide) << "the text itself stays whole";
}
