// The gallery shows the skin pictures as they are loaded through the PNG picture class: drawn
// without a screen, and in a real window under Xvfb, where the screen shows what it drew.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/win/gtk/gtk_backend.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "tests/resources/form_pictures.h"
#include "tests/resources/skin_files.h"
#include "tests/support/xvfb.h"
#include "tools/gallery/gallery_form.h"

namespace {

// Whether an opaque block of the picture (size x size at its centre) appears anywhere on the
// surface, pixel for pixel.
bool Shows(const TSurface& surface, const std::string& picture, int size = 12) {
  const TPixelImage image = ReadSkinFile(SkinFile(picture));
  // A picture that could not be read counts as not shown, so a wrong name fails the test.
  if (image.pixels.empty()) return false;
  // A 20 by 30 picture with size 12 gives a block starting at (4, 9). The picture must measure at
  // least size both ways, or the block would reach outside it.
  const int bx = (image.width - size) / 2, by = (image.height - size) / 2;
  auto expected = [&](int x, int y) {
    const TPixel& p = image.At(bx + x, by + y);
    // Builds the surface's 0xAARRGGBB form, so r 0x12, g 0x34, b 0x56 becomes 0xFF123456. The
    // picture's own alpha is ignored, hence the need for an opaque block: a translucent one would
    // be blended with what lies behind it.
    return 0xFF000000u | (p.r << 16) | (p.g << 8) | p.b;
  };
  for (int y = 0; y + size <= surface.Height(); ++y) {
    for (int x = 0; x + size <= surface.Width(); ++x) {
      bool same = true;
      // Both loops stop at the first differing pixel, which keeps trying every position
      // affordable.
      for (int j = 0; j < size && same; ++j) {
        for (int i = 0; i < size && same; ++i) same = surface.At(x + i, y + j) == expected(i, j);
      }
      if (same) return true;
    }
  }
  return false;
}

// Messages are handled while waiting, since the window paints in answer to them.
bool WaitFor(const std::function<bool()>& done) { return WaitUntil(done, [] { Application().ProcessMessages(); }); }

}  // namespace

TEST(Gallery, DrawsTheSkinPicturesWithoutAScreen) {
  TGalleryOptions options;
  options.section = "FormMsgBox";
  options.fit_content = true;
  auto* form = Application().CreateForm<TGalleryForm>(options);
  form->Show();
  Application().ProcessMessages();
  const TSurfacePtr shown = GetWindowBackBuffer(form->Handle());
  ASSERT_NE(shown, nullptr);
  // Content taller than the client area would be cut off, and its pictures could not be found in
  // the buffer.
  EXPECT_GE(form->ClientHeight(), form->ContentHeight());
  for (const char* picture : {"FormMsgBox/Image3", "FormMsgBox/ImgContentBg", "FormMsgBox/btnOK.ImageNormal",
                              "FormMsgBox/btnOK.ImageOver", "FormMsgBox/btnCancel.ImageDown",
                              "FormMsgBox/ImageNote_Icon.Picture_1_OK"}) {
    EXPECT_TRUE(Shows(*shown, picture, 6)) << picture << " is not shown";
  }
  form->Free();
}

TEST(Gallery, ImageNotesShowThePictureOfTheirIndex) {
  TGalleryOptions options;
  options.section = "Image note";
  options.fit_content = true;
  auto* form = Application().CreateForm<TGalleryForm>(options);
  form->Show();
  Application().ProcessMessages();
  const TSurfacePtr shown = GetWindowBackBuffer(form->Handle());
  ASSERT_NE(shown, nullptr);
  // Both check states and two icon indexes are sought on one surface, so notes that all drew the
  // same picture would fail.
  for (const char* picture : {"FrameHoardexShowForm/chkMenuPhoto.checked", "FrameHoardexShowForm/chkMenuPhoto.unchecked",
                              "FormMsgBox/ImageNote_Icon.Picture_0_Info", "FormMsgBox/ImageNote_Icon.Picture_1_OK"}) {
    EXPECT_TRUE(Shows(*shown, picture, 6)) << picture << " is not shown";
  }
  form->Free();
}

TEST(Gallery, ShowsInARealWindowUnderXvfb) {
  if (!ProgramInPath("Xvfb") || !ProgramInPath("import")) GTEST_SKIP() << "Xvfb or ImageMagick missing";
  TGtkTestDisplay xvfb;
  // The display must be running before the GTK backend is created, because GTK connects to it.
  ASSERT_TRUE(xvfb.Start(1280, 1024));
  std::unique_ptr<TWindowBackend> backend = CreateGtkBackend();
  ASSERT_NE(backend, nullptr);
  // The backend is refused once the process has drawn without a screen, as the tests above do, so
  // this test needs a process of its own to run in full.
  if (!InstallWindowBackend(std::move(backend))) GTEST_SKIP() << "this process drew without a screen already";

  TGalleryOptions options;
  options.section = "FrameHoardexShowForm";
  options.width = 1000;
  options.height = 700;
  auto* form = Application().CreateForm<TGalleryForm>(options);
  form->Show();

  ScopedTempFolder folder;
  const std::string scratch = JoinPath(folder.Path(), "shot.rgb");
  const TPoint origin = form->ClientToScreen({0, 0});
  const int w = form->ClientWidth(), h = form->ClientHeight();
  TRect window;
  ASSERT_TRUE(GetWindowRect(form->Handle(), &window));
  // The screen shows what the window drew (its client area, pixel for pixel).
  std::size_t differing = 0;
  // The screen may lag behind the drawing, so each attempt takes both the buffer and the capture
  // afresh.
  const bool same = WaitFor([&] {
    const TSurfacePtr drawn = GetWindowBackBuffer(form->Handle());
    const std::vector<unsigned> screen = ScreenPixels(xvfb.Display(), origin.X, origin.Y, w, h, scratch);
    if (drawn == nullptr || screen.size() != static_cast<std::size_t>(w) * h) return false;
    // Reset for each comparison, so the failure message counts one attempt and not the sum of
    // them.
    differing = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The buffer covers the whole window, frame included, so client coordinates are shifted.
        // With the client origin at (104, 130) and the window at (100, 100), client pixel (0, 0)
        // lies at (4, 30). The mask drops alpha, which the screen values lack.
        const unsigned pixel = drawn->At(origin.X - window.Left + x, origin.Y - window.Top + y) & 0xFFFFFFu;
        if (pixel != screen[static_cast<std::size_t>(y) * w + x]) ++differing;
      }
    }
    return differing == 0;
  });
  EXPECT_TRUE(same) << differing << " pixels of the window differ on the screen";
  const TSurfacePtr drawn = GetWindowBackBuffer(form->Handle());
  ASSERT_NE(drawn, nullptr);
  // Matching pixels alone would also be true of a blank window, so a known picture must be found
  // as well.
  EXPECT_TRUE(Shows(*drawn, "FrameHoardexShowForm/btnRecover.ImageNormal")) << "the RECOVER button is not shown";
  form->Free();
}
