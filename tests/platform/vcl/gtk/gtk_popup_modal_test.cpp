// A popup and a modal dialog of the class library in real windows under Xvfb: the popup shows
// over its form without taking the activation, and a click on the form through the X server
// closes it; the modal dialog's native window is transient for its owner and modal, stays above
// it, and Enter from the X server clicks its default button.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/form_builder.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/popup_window.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/win/gtk/gtk_backend.h"
#include "platform/win/input.h"
#include "platform/win/window.h"
#include "tests/support/hang_limit.h"
#include "tests/support/x_window_state.h"
#include "tests/support/xvfb.h"

namespace {

// A drop-down list: rows of text on a light face with a frame.
class TListPopup final : public TPopupWindow {
 public:
  explicit TListPopup(TComponent* owner) : TPopupWindow(owner) {
    SetBounds(0, 0, 180, 96);
    SetColor(clInfoBk);
    // The handler only records the reason. It captures this, which is sound because the handler is
    // a member of the same popup and goes with it.
    OnClosePopup = [this](TObject*, TPopupCloseReason reason) { closed_by = reason; };
  }
  // Empty until the popup closes, so has_value() tells the test that a close happened and the
  // value tells why.
  std::optional<TPopupCloseReason> closed_by;

 protected:
  // Rows are 24 pixels high, with text at y = 4, 28, 52 and 76. The highlight band covers y 25 to
  // 48, so the row at 28, "Contacts", gets the highlight text colour. The brush is cleared before
  // the text so that the letters don't paint a background over the band, and the frame comes last
  // so that no fill covers it. The test probes x = 100 at y = 30 and y = 80, so moving the rows or
  // the band means moving those points too.
  void Paint() override {
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(ClientRect());
    canvas->Brush()->SetColor(clHighlight);
    canvas->FillRect({1, 1 + 24, Width() - 1, 1 + 48});
    canvas->Brush()->SetStyle(bsClear);
    int y = 4;
    for (const char* row : {"Messages", "Contacts", "Call history", "Notes"}) {
      canvas->Font()->SetColor(y == 28 ? clHighlightText : clWindowText);
      canvas->TextOut(8, y, row);
      y += 24;
    }
    canvas->Brush()->SetColor(clBtnShadow);
    canvas->FrameRect(ClientRect());
  }
};

// The white face is what the pixel probes look for wherever nothing covers the form, so its colour
// and the bare areas around the two controls matter to the test.
class TMainForm final : public TForm {
 public:
  explicit TMainForm(TComponent* owner) : TForm(owner) {
    TFormBuilder b(this);
    SetName("MainForm");
    SetBorderStyle(bsNone);
    SetBounds(40, 30, 420, 300);
    SetColor(clWhite);
    edtKind = b.Add<TEdit>("edtKind", this, [](TEdit& e) {
      e.SetBounds(20, 20, 180, 22);
      e.SetText("Messages");
    });
    btnAsk = b.Add<TButton>("btnAsk", this, [](TButton& x) {
      x.SetBounds(220, 20, 90, 25);
      x.SetCaption("Ask...");
    });
    b.Done();
  }
  TEdit* edtKind;
  TButton* btnAsk;
};

// At (120, 120) and 300 x 120 the dialog lies wholly within the main form's rectangle, x 40 to 460
// and y 30 to 330, so what it covers is the form.
class TQuestion final : public TForm {
 public:
  explicit TQuestion(TComponent* owner) : TForm(owner) {
    TFormBuilder b(this);
    SetName("Question");
    SetBorderStyle(bsNone);
    SetBounds(120, 120, 300, 120);
    lblText = b.Add<TLabel>("lblText", this, [](TLabel& l) {
      l.SetBounds(16, 16, 260, 40);
      l.SetWordWrap(true);
      l.SetCaption("Stop the scan? What was found so far is kept.");
    });
    chkAgain = b.Add<TCheckBox>("chkAgain", this, [](TCheckBox& c) {
      c.SetBounds(16, 56, 200, 17);
      c.SetCaption("Do not ask again");
    });
    btnStop = b.Add<TButton>("btnStop", this, [](TButton& x) {
      x.SetBounds(110, 84, 85, 25);
      x.SetCaption("Stop");
      x.SetDefault(true);
      x.SetModalResult(mrOk);
    });
    btnCancel = b.Add<TButton>("btnCancel", this, [](TButton& x) {
      x.SetBounds(203, 84, 85, 25);
      x.SetCaption("Cancel");
      x.SetCancel(true);
      x.SetModalResult(mrCancel);
    });
    b.Done();
  }
  TLabel* lblText;
  TCheckBox* chkAgain;
  TButton* btnStop;
  TButton* btnCancel;
};

// Handles the program's messages while waiting; without that the windows would not paint and the
// awaited state would not come.
bool WaitFor(const std::function<bool()>& done) {
  return WaitUntil(done, [] { Application().ProcessMessages(); });
}

// A COLORREF holds red in its low byte, so the channels are swapped round to 0xRRGGBB for
// comparison with the screen's pixels. ColorToRGB first turns system colours such as clInfoBk into
// real ones.
unsigned Rgb(TColor c) {
  const COLORREF rgb = ColorToRGB(c);
  return (GetRValue(rgb) << 16) | (GetGValue(rgb) << 8) | GetBValue(rgb);
}

}  // namespace

TEST(GtkPopupAndModal, APopupAndAModalDialogInRealWindows) {
  if (!ProgramInPath("Xvfb") || !ProgramInPath("import")) GTEST_SKIP() << "Xvfb or ImageMagick missing";
  std::string why;
  TGtkTestDisplay* xvfb = SharedGtkTestDisplay(560, 400, &why);
  ASSERT_NE(xvfb, nullptr) << why;
  ScopedTempFolder folder;
  const std::string shot = JoinPath(folder.Path(), "shot.rgb");
  // A failed capture gives 0xFFFFFFFF, which no 24-bit colour from Rgb equals, not even white at
  // 0xFFFFFF, so a wait for a colour goes on.
  auto screen_at = [&](TPoint p) {
    const std::vector<unsigned> pixels = ScreenPixels(xvfb->Display(), p.X, p.Y, 1, 1, shot);
    return pixels.empty() ? 0xFFFFFFFFu : pixels[0];
  };

  TMainForm* form = Application().CreateForm<TMainForm>();
  form->Show();
  form->edtKind->SetFocus();
  // This point is near the bottom right corner, clear of the edit and the button, so white there
  // means the form itself has been painted.
  ASSERT_TRUE(WaitFor([&] { return screen_at(form->ClientToScreen({400, 280})) == Rgb(clWhite); }));

  // The popup drops from the edit, over the form, and the form stays active.
  TListPopup* popup = MakeComponent<TListPopup>(form);
  popup->SetPopupOwner(form->edtKind);
  const TPoint edit_origin = form->edtKind->ClientToScreen({0, 0});
  // The rectangle is the edit's in screen coordinates, not the form's.
  popup->DropDownFrom(Bounds(edit_origin.X, edit_origin.Y, form->edtKind->Width(), form->edtKind->Height()));
  ASSERT_TRUE(WaitFor([&] { return screen_at(popup->ClientToScreen({100, 80})) == Rgb(clInfoBk); }))
      << "the popup never showed";
  EXPECT_EQ(screen_at(popup->ClientToScreen({100, 30})), Rgb(clHighlight));
  // Activation and focus stay with the form while the popup holds only the mouse capture.
  EXPECT_EQ(GetActiveWindow(), form->Handle());
  EXPECT_TRUE(form->edtKind->Focused());
  EXPECT_EQ(GetCapture(), popup->Handle());
  // A click on the form through the X server lands outside the popup and closes it.
  GdkWindow* form_native = GtkNativeWindow(form->Handle());
  // (380, 250) is on bare form, right of the 180-pixel-wide popup and clear of both controls.
  gdk_test_simulate_button(form_native, 380, 250, 1, static_cast<GdkModifierType>(0), GDK_BUTTON_PRESS);
  gdk_test_simulate_button(form_native, 380, 250, 1, static_cast<GdkModifierType>(0), GDK_BUTTON_RELEASE);
  ASSERT_TRUE(WaitFor([&] { return popup->closed_by.has_value(); })) << "the click never closed the popup";
  EXPECT_EQ(*popup->closed_by, pcOutsideClick);
  // The popup object still exists after closing, so its old position can be probed for the form's
  // white showing again.
  ASSERT_TRUE(WaitFor([&] { return screen_at(popup->ClientToScreen({100, 80})) == Rgb(clWhite); }));

  // A modal dialog over the form: transient for it, modal, above it; Enter clicks its default.
  TComponentPtr<TQuestion> question = MakeOwned<TQuestion>();
  // ShowModal does not return until the dialog ends, so the timer's handler gathers these while it
  // runs and they are checked afterwards.
  bool transient = false;
  bool modal = false;
  bool shown_above = false;
  bool stacked_above = false;
  bool pressed = false;
  TTimer* watch = MakeComponent<TTimer>(question.get());
  const auto started = std::chrono::steady_clock::now();
  watch->SetInterval(50);
  watch->SetOnTimer([&](TObject*) {
    // Ends a stuck dialog with mrAbort, so the test fails on the result instead of hanging.
    if (std::chrono::steady_clock::now() - started > kHungAfter) {
      question->SetModalResult(mrAbort);
      return;
    }
    // The frame colour at the left edge of the default button shows that the dialog is painted;
    // until then each tick returns early. Once pressed is set, later ticks send no second Enter.
    if (pressed || screen_at(question->btnStop->ClientToScreen({0, 12})) != Rgb(clWindowFrame)) return;
    transient = IsTransientFor(GtkNativeWindow(question->Handle()), GtkNativeWindow(form->Handle()));
    modal = HasNetWmState(GtkNativeWindow(question->Handle()), "_NET_WM_STATE_MODAL");
    stacked_above = IsStackedAbove(GtkNativeWindow(question->Handle()), GtkNativeWindow(form->Handle()));
    shown_above = screen_at(question->ClientToScreen({150, 60})) != Rgb(clWhite);
    // Enter, typed on the dialog's native window.
    GdkWindow* native = GtkNativeWindow(question->Handle());
    gdk_test_simulate_key(native, 10, 10, GDK_KEY_Return, static_cast<GdkModifierType>(0), GDK_KEY_PRESS);
    gdk_test_simulate_key(native, 10, 10, GDK_KEY_Return, static_cast<GdkModifierType>(0), GDK_KEY_RELEASE);
    pressed = true;
  });
  // Enter reaches btnStop, the default button, whose modal result is mrOk; Cancel would give
  // mrCancel.
  EXPECT_EQ(question->ShowModal(), mrOk);
  EXPECT_TRUE(transient);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(shown_above);
  EXPECT_TRUE(stacked_above);
  EXPECT_TRUE(IsWindowEnabled(form->Handle()));
  // The handler uses question and locals by reference, so the timer is stopped before the dialog
  // that owns it is destroyed.
  watch->SetEnabled(false);
  question.reset();
  // The popup was made with the form as its owner, so it is freed here as well.
  form->Free();
  Application().ProcessMessages();
}
