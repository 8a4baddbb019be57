// The GTK backend on a screen with a scale factor (GDK_SCALE=2, read when GTK starts, so this is
// a program of its own): a window is shown at twice its size, what is drawn pixel by pixel as
// sharp 2 x 2 blocks and what has finer detail (text, pictures of the screen's scale) at the
// screen's resolution; a click lands on the pixel of ours under it.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/gfx/blit.h"
#include "platform/win/gtk/gtk_backend.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "tests/support/xvfb.h"

namespace {

constexpr int kX = 30, kY = 20, kWidth = 40, kHeight = 30;

bool WaitFor(const std::function<bool()>& done) { return WaitUntil(done, [] { ProcessMessages(); }); }

// A pattern where every pixel differs from its neighbours: smoothing would show at once.
COLORREF PatternAt(int x, int y) { return (x + y) % 2 == 0 ? RGB(220, 30, 30) : RGB(20, 40, 200); }

unsigned Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

}  // namespace

TEST(GtkScaledScreen, WindowsShowAtTwiceTheirSizeWithSharpPixels) {
  if (!ProgramInPath("Xvfb") || !ProgramInPath("import")) GTEST_SKIP() << "Xvfb or ImageMagick missing";
  TGtkTestDisplay xvfb;
  ASSERT_TRUE(xvfb.Start(400, 300));
  const ScopedEnv scale("GDK_SCALE", "2");
  std::unique_ptr<TWindowBackend> backend = CreateGtkBackend();
  ASSERT_NE(backend, nullptr);
  ASSERT_TRUE(InstallWindowBackend(std::move(backend)));

  TPoint clicked{-1, -1};
  WNDCLASS pattern;
  pattern.lpszClassName = "Pattern";
  pattern.lpfnWndProc = MakeWndProc([&](HWND hwnd, UINT message, WPARAM w, LPARAM l) -> LRESULT {
    if (message == WM_PAINT) {
      PAINTSTRUCT ps;
      const HDC dc = BeginPaint(hwnd, &ps);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) SetPixel(dc, x, y, PatternAt(x, y));
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    if (message == WM_LBUTTONDOWN) clicked = PointFromLParam(l);
    return DefWindowProc(hwnd, message, w, l);
  });
  ASSERT_NE(RegisterClass(pattern), 0);
  const HWND window = CreateWindowEx(0, "Pattern", "scaled", WS_POPUP | WS_VISIBLE, kX, kY, kWidth, kHeight, nullptr);
  ASSERT_NE(window, nullptr);

  ScopedTempFolder folder;
  const std::string shot = JoinPath(folder.Path(), "shot.rgb");
  auto shows_doubled = [&] {
    const std::vector<unsigned> screen = ScreenPixels(xvfb.Display(), 2 * kX, 2 * kY, 2 * kWidth, 2 * kHeight, shot);
    if (screen.empty()) return false;
    for (int y = 0; y < 2 * kHeight; ++y) {
      for (int x = 0; x < 2 * kWidth; ++x) {
        if (screen[static_cast<std::size_t>(y) * 2 * kWidth + x] != Rgb(PatternAt(x / 2, y / 2))) return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(WaitFor(shows_doubled)) << "the window never showed at twice its size";

  GdkWindow* native = GtkNativeWindow(window);
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(gdk_window_get_scale_factor(native), 2);
  // The X server's click is at a device pixel: (27, 15) lies on our pixel (13, 7).
  gdk_test_simulate_button(native, 27, 15, 1, static_cast<GdkModifierType>(0), GDK_BUTTON_PRESS);
  gdk_test_simulate_button(native, 27, 15, 1, static_cast<GdkModifierType>(0), GDK_BUTTON_RELEASE);
  ASSERT_TRUE(WaitFor([&] { return clicked.X >= 0; }));
  EXPECT_EQ(clicked, (TPoint{13, 7}));
  DestroyWindow(window);
  ProcessMessages();
}

// A window's back buffer holds the screen's device pixels: a bitmap made compatible with the
// window's context has them too, and its detail reaches the screen one pixel for one.
TEST(GtkScaledScreen, DetailFinerThanALogicalPixelReachesTheScreen) {
  if (!ProgramInPath("Xvfb") || !ProgramInPath("import")) GTEST_SKIP() << "Xvfb or ImageMagick missing";
  TGtkTestDisplay xvfb;
  ASSERT_TRUE(xvfb.Start(400, 300));
  const ScopedEnv scale("GDK_SCALE", "2");
  std::unique_ptr<TWindowBackend> backend = CreateGtkBackend();
  ASSERT_NE(backend, nullptr);
  ASSERT_EQ(backend->DeviceScale(), 2);
  ASSERT_TRUE(InstallWindowBackend(std::move(backend)));

  WNDCLASS fine;
  fine.lpszClassName = "Fine";
  fine.lpfnWndProc = MakeWndProc([&](HWND hwnd, UINT message, WPARAM w, LPARAM l) -> LRESULT {
    if (message == WM_PAINT) {
      PAINTSTRUCT ps;
      const HDC dc = BeginPaint(hwnd, &ps);
      EXPECT_EQ(GetDCScale(dc), 2);
      TDCHandle memory(CreateCompatibleDC(dc));
      TGdiHandle<HBITMAP> bitmap(CreateCompatibleBitmap(dc, kWidth, kHeight));
      const TSurfacePtr pixels = GetBitmapSurface(bitmap.get());
      for (int y = 0; y < pixels->Height(); ++y) {
        for (int x = 0; x < pixels->Width(); ++x) pixels->At(x, y) = 0xFF000000u | Rgb(PatternAt(x, y));
      }
      SelectObject(memory.get(), bitmap.get());
      BitBlt(dc, 0, 0, kWidth, kHeight, memory.get(), 0, 0, SRCCOPY);
      EndPaint(hwnd, &ps);
      return 0;
    }
    return DefWindowProc(hwnd, message, w, l);
  });
  ASSERT_NE(RegisterClass(fine), 0);
  const HWND window = CreateWindowEx(0, "Fine", "fine", WS_POPUP | WS_VISIBLE, kX, kY, kWidth, kHeight, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetWindowBackBuffer(window)->Scale(), 2);

  ScopedTempFolder folder;
  const std::string shot = JoinPath(folder.Path(), "shot.rgb");
  auto shows_every_pixel = [&] {
    const std::vector<unsigned> screen = ScreenPixels(xvfb.Display(), 2 * kX, 2 * kY, 2 * kWidth, 2 * kHeight, shot);
    if (screen.empty()) return false;
    for (int y = 0; y < 2 * kHeight; ++y) {
      for (int x = 0; x < 2 * kWidth; ++x) {
        if (screen[static_cast<std::size_t>(y) * 2 * kWidth + x] != Rgb(PatternAt(x, y))) return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(WaitFor(shows_every_pixel)) << "the screen never showed the device pixels of the window";
  DestroyWindow(window);
  ProcessMessages();
}
