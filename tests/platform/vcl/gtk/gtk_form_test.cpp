// A small form of the class library (panel, label, edit, a control that paints itself) in a
// real window under Xvfb: it shows what it paints, takes clicks and typing through the X
// server, and runs a modal dialog whose loop keeps the desktop's events coming.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/form_builder.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/win/gtk/gtk_backend.h"
#include "platform/win/window.h"
#include "tests/support/hang_limit.h"
#include "tests/support/xvfb.h"

namespace {

// Two colours that differ from each other and from the navy, white and yellow used elsewhere, so
// one pixel tells which state is on screen.
constexpr TColor kFill = clRed;
constexpr TColor kClicked = clLime;

// Fills its whole client area with one colour. Changing fill alone shows nothing: Paint reads it
// only when the control is next painted, so a change needs Invalidate after it.
class TSwatch : public TCustomControl {
 public:
  explicit TSwatch(TComponent* owner) : TCustomControl(owner) {}
  TColor fill = kFill;

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(fill);
    Canvas()->FillRect(ClientRect());
  }
};

class TFormSmall final : public TForm {
 public:
  explicit TFormSmall(TComponent* owner) : TForm(owner) {
    TFormBuilder b(this);
    SetName("FormSmall");
    SetBorderStyle(bsNone);
    SetBounds(40, 30, 320, 200);
    SetColor(clWhite);
    pnlTop = b.Add<TPanel>("pnlTop", this, [](TPanel& p) {
      p.SetAlign(alTop);
      p.SetHeight(40);
      // Without a bevel or the parent's background the panel is plain navy, which the test expects
      // at 200, 20 in it.
      p.SetBevelOuter(bvNone);
      p.SetParentBackground(false);
      p.SetColor(clNavy);
    });
    lblTitle = b.Add<TLabel>("lblTitle", pnlTop, [](TLabel& l) {
      l.SetBounds(8, 12, 80, 16);
      l.SetTransparent(true);
      l.Font()->SetColor(clWhite);
      l.SetCaption("Tovalin");
    });
    edtName = b.Add<TEdit>("edtName", this, [](TEdit& e) { e.SetBounds(10, 60, 150, 22); });
    swatch = b.Add<TSwatch>("swatch", this, [this](TSwatch& s) {
      s.SetBounds(200, 60, 60, 60);
      // The handler reaches the control through the form's member, which is set by the time a
      // click can arrive, as Add has returned by then.
      s.OnClick = [this](TObject*) {
        swatch->fill = kClicked;
        swatch->Invalidate();
      };
    });
    b.Done();
  }
  TPanel* pnlTop;
  TLabel* lblTitle;
  TEdit* edtName;
  TSwatch* swatch;
};

// A COLORREF keeps red in its lowest byte, while the screen's pixels are compared as 0xRRGGBB, so
// red and blue change places: clRed is 0x0000FF as a COLORREF and 0xFF0000 here.
unsigned Rgb(TColor c) {
  const COLORREF rgb = ColorToRGB(c);
  return (GetRValue(rgb) << 16) | (GetGValue(rgb) << 8) | GetBValue(rgb);
}

// Painting and input are handled on this thread, so messages must be processed between checks, or
// the awaited state would never come.
bool WaitFor(const std::function<bool()>& done) { return WaitUntil(done, [] { Application().ProcessMessages(); }); }

}  // namespace

TEST(GtkForms, ASmallFormRunsInARealWindow) {
  if (!ProgramInPath("Xvfb") || !ProgramInPath("import")) GTEST_SKIP() << "Xvfb or ImageMagick missing";
  std::string why;
  TGtkTestDisplay* xvfb = SharedGtkTestDisplay(560, 400, &why);
  ASSERT_NE(xvfb, nullptr) << why;

  ScopedTempFolder folder;
  const std::string shot = JoinPath(folder.Path(), "shot.rgb");
  // Reads one pixel from the X server at a control's own coordinates. A failed grab gives
  // 0xFFFFFFFF, which equals no result of Rgb (at most 0xFFFFFF), so it counts as not shown yet.
  auto screen_at = [&](TControl* control, int x, int y) {
    const TPoint p = control->ClientToScreen({x, y});
    const std::vector<unsigned> pixels = ScreenPixels(xvfb->Display(), p.X, p.Y, 1, 1, shot);
    return pixels.empty() ? 0xFFFFFFFFu : pixels[0];
  };

  TFormSmall* form = Application().CreateForm<TFormSmall>();
  form->Show();
  // 30, 30 is the middle of the 60 x 60 swatch. Once it is red the form has been painted, so the
  // next two pixels are read without waiting.
  ASSERT_TRUE(WaitFor([&] { return screen_at(form->swatch, 30, 30) == Rgb(kFill); })) << "the form never showed";
  EXPECT_EQ(screen_at(form->pnlTop, 200, 20), Rgb(clNavy));
  // Below the 40 pixels of the panel and left of the edit, which begins at 10: the form's own
  // colour.
  EXPECT_EQ(screen_at(form, 5, 150), Rgb(clWhite));

  // Simulated input takes positions in the form's window, not in a control: 230, 90 is the
  // swatch's corner 200, 60 plus 30, 30, and 20, 70 falls inside the edit.
  GdkWindow* native = GtkNativeWindow(form->Handle());
  ASSERT_NE(native, nullptr);
  // A click on the control that paints itself, through the X server.
  gdk_test_simulate_button(native, 230, 90, 1, static_cast<GdkModifierType>(0), GDK_BUTTON_PRESS);
  gdk_test_simulate_button(native, 230, 90, 1, static_cast<GdkModifierType>(0), GDK_BUTTON_RELEASE);
  ASSERT_TRUE(WaitFor([&] { return screen_at(form->swatch, 30, 30) == Rgb(kClicked); })) << "the click never showed";

  // Typing into the edit.
  gdk_test_simulate_button(native, 20, 70, 1, static_cast<GdkModifierType>(0), GDK_BUTTON_PRESS);
  gdk_test_simulate_button(native, 20, 70, 1, static_cast<GdkModifierType>(0), GDK_BUTTON_RELEASE);
  // Keys go to the control with the focus, so they may be sent only after the click has moved it
  // to the edit.
  ASSERT_TRUE(WaitFor([&] { return form->edtName->Focused(); }));
  for (guint key : {GDK_KEY_h, GDK_KEY_i}) {
    gdk_test_simulate_key(native, 20, 70, key, static_cast<GdkModifierType>(0), GDK_KEY_PRESS);
    gdk_test_simulate_key(native, 20, 70, key, static_cast<GdkModifierType>(0), GDK_KEY_RELEASE);
  }
  ASSERT_TRUE(WaitFor([&] { return form->edtName->Text() == "hi"; })) << form->edtName->Text();

  // A modal dialog: its loop serves the desktop, so it shows; it ends once it was seen.
  TComponentPtr<TForm> dialog = MakeOwned<TForm>();
  dialog->SetBorderStyle(bsNone);
  dialog->SetBounds(100, 100, 120, 80);
  dialog->SetColor(clYellow);
  // ShowModal does not return until a modal result is set, so the check has to run from inside its
  // loop, on this timer.
  TTimer* watch = MakeComponent<TTimer>(dialog.get());
  const auto started = std::chrono::steady_clock::now();
  watch->SetInterval(50);
  watch->SetOnTimer([&](TObject*) {
    if (screen_at(dialog.get(), 60, 40) == Rgb(clYellow)) {
      dialog->SetModalResult(mrOk);
    } else if (std::chrono::steady_clock::now() - started > kHungAfter) {
      // A dialog that never shows ends with another result than mrOk, so the test fails instead of
      // hanging.
      dialog->SetModalResult(mrAbort);
    }
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  // The handler uses the dialog through a reference, so the timer stops before the dialog is
  // destroyed.
  watch->SetEnabled(false);
  dialog.reset();
  form->Free();
  Application().ProcessMessages();
}
