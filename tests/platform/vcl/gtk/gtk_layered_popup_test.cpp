// A popup with per-pixel alpha (as skinned hints are) in a real window under Xvfb, which has no
// compositing manager: nothing can show through a window there, so the popup is cut to its
// opaque pixels and the form below shows where the popup is clear.
#include <gtest/gtest.h>

#include <functional>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/popup_window.h"
#include "platform/win/gtk/gtk_backend.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "tests/support/xvfb.h"

namespace {

// Unlike the form's white, so a pixel shows which of the two windows it belongs to.
constexpr COLORREF kOpaque = RGB(10, 120, 230);

// Its left half clear, its right half opaque.
class THalfClearPopup final : public TPopupWindow {
 public:
  explicit THalfClearPopup(TComponent* owner) : TPopupWindow(owner) {}
  bool GrabsInput() const override { return false; }
  void ShowHalfClear(const TRect& rect) {
    // The style and the picture are both set through the handle, so the window must exist first.
    HandleNeeded();
    // UpdateLayeredWindow works only on a window with this style; the others it has are kept.
    SetWindowLongPtr(Handle(), GWL_EXSTYLE, GetWindowLongPtr(Handle(), GWL_EXSTYLE) | WS_EX_LAYERED);
    TGdiHandle<HBITMAP> bitmap(CreateBitmap32(rect.Width(), rect.Height()));
    const TSurfacePtr pixels = GetBitmapSurface(bitmap.get());
    for (int y = 0; y < rect.Height(); ++y) {
      // Only the right half is written, for a width of 200 the columns 100 to 199. The left stays
      // clear because the new bitmap's pixels start as zero.
      for (int x = rect.Width() / 2; x < rect.Width(); ++x) pixels->At(x, y) = OpaquePixel(kOpaque);
    }
    // Declared after the bitmap, so it is destroyed first and the bitmap is no longer selected
    // when it is deleted.
    TDCHandle source(CreateCompatibleDC(nullptr));
    SelectObject(source.get(), bitmap.get());
    BLENDFUNCTION blend;
    blend.AlphaFormat = AC_SRC_ALPHA;
    TPoint at = rect.TopLeft();
    const TSize size{rect.Width(), rect.Height()};
    const TPoint from{0, 0};
    // The picture is given before PopupIn, so the window has it when it appears, and again once it
    // is shown.
    UpdateLayeredWindow(Handle(), nullptr, &at, &size, source.get(), &from, 0, &blend, ULW_ALPHA);
    PopupIn(rect);
    UpdateLayeredWindow(Handle(), nullptr, &at, &size, source.get(), &from, 0, &blend, ULW_ALPHA);
  }
};

unsigned Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

}  // namespace

TEST(GtkLayeredPopup, ThePopupIsCutToItsOpaquePixels) {
  if (!ProgramInPath("Xvfb") || !ProgramInPath("import")) GTEST_SKIP() << "Xvfb or ImageMagick missing";
  std::string why;
  TGtkTestDisplay* xvfb = SharedGtkTestDisplay(560, 400, &why);
  ASSERT_NE(xvfb, nullptr) << why;
  ScopedTempFolder folder;
  const std::string shot = JoinPath(folder.Path(), "shot.rgb");
  auto screen_at = [&](int x, int y) {
    const std::vector<unsigned> pixels = ScreenPixels(xvfb->Display(), x, y, 1, 1, shot);
    return pixels.empty() ? 0xFFFFFFFFu : pixels[0];
  };
  auto wait_for = [](const std::function<bool()>& done) {
    return WaitUntil(done, [] { Application().ProcessMessages(); });
  };

  TForm* form = Application().CreateForm<TForm>();
  form->SetBorderStyle(bsNone);
  form->SetBounds(20, 20, 360, 260);
  form->SetColor(clWhite);
  form->Show();
  // The form must be seen before the popup covers this point; otherwise white found there later
  // would prove little.
  ASSERT_TRUE(wait_for([&] { return screen_at(100, 100) == Rgb(ColorToRGB(clWhite)); }));

  THalfClearPopup* popup = MakeComponent<THalfClearPopup>(form);
  popup->SetPopupOwner(form);
  // The popup spans 60 to 260 across and 60 to 160 down: clear up to 160, opaque from there. So
  // 220, 110 lies in the opaque half and 100, 110 in the clear one.
  popup->ShowHalfClear(Bounds(60, 60, 200, 100));
  EXPECT_TRUE(wait_for([&] { return screen_at(220, 110) == Rgb(kOpaque); })) << "the opaque half shows";
  // Read only after the opaque half was seen, since the form alone would be white here too.
  EXPECT_EQ(screen_at(100, 110), Rgb(ColorToRGB(clWhite))) << "the form shows through the clear half";
  form->Free();
}
