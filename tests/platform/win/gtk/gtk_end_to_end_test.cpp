// The GTK backend on a real X server: a window painted through the window system shows the
// same pixels on the screen that its back buffer holds, and a click sent through the X server
// reaches its window procedure at the right place.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/gfx/shapes.h"
#include "platform/win/gtk/gtk_backend.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "tests/support/xvfb.h"

namespace {

// The three colours differ, so the two halves, and the left half before and after the click, can
// be told apart.
constexpr COLORREF kLeft = RGB(200, 40, 20);
constexpr COLORREF kRight = RGB(10, 120, 230);
constexpr COLORREF kClicked = RGB(30, 200, 60);
// The window stands away from the screen's corner, so a mix-up of screen and client coordinates
// shows up as a wrong pixel or click point.
constexpr int kX = 50, kY = 60, kWidth = 200, kHeight = 100;

// Messages are processed while waiting, because painting and input reach the window procedure
// through this thread's loop.
bool WaitFor(const std::function<bool()>& done) { return WaitUntil(done, [] { ProcessMessages(); }); }

// A COLORREF keeps red in its lowest byte, while the screen pixels have it highest: kLeft is
// 0x1428C8 and becomes 0xC82814.
unsigned Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

}  // namespace

TEST(GtkBackend, ShowsWhatWasPaintedAndTakesClicks) {
  if (!ProgramInPath("Xvfb") || !ProgramInPath("import")) GTEST_SKIP() << "Xvfb or ImageMagick missing";
  std::string why;
  TGtkTestDisplay* xvfb = SharedGtkTestDisplay(640, 480, &why);
  ASSERT_NE(xvfb, nullptr) << why;
  // Makes sure the real backend is in use; a headless one would have no screen to compare.
  EXPECT_FALSE(IsHeadlessWindowSystem());

  bool clicked = false;
  TPoint click_at;
  std::vector<std::string> seen;  // keys, characters and wheel turns, as they arrive
  WNDCLASS check;
  check.lpszClassName = "EndToEnd";
  // The procedure captures the test's locals by reference, so they must outlive the window.
  check.lpfnWndProc = MakeWndProc([&](HWND hwnd, UINT message, WPARAM w, LPARAM l) -> LRESULT {
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(hwnd, &paint);
        // The colour is chosen at each paint, so the repaint after the click turns the left half
        // to kClicked.
        TGdiHandle<HBRUSH> left(CreateSolidBrush(clicked ? kClicked : kLeft));
        TGdiHandle<HBRUSH> right(CreateSolidBrush(kRight));
        FillRect(dc, TRect{0, 0, kWidth / 2, kHeight}, left.get());
        FillRect(dc, TRect{kWidth / 2, 0, kWidth, kHeight}, right.get());
        EndPaint(hwnd, &paint);
        return 0;
      }
      case WM_KEYDOWN: seen.push_back("key " + std::to_string(w)); return 0;
      case WM_CHAR: seen.push_back("char " + std::to_string(w)); return 0;
      case WM_MOUSEWHEEL: seen.push_back("wheel " + std::to_string(GET_WHEEL_DELTA_WPARAM(w))); return 0;
      case WM_LBUTTONDOWN:
        clicked = true;
        click_at = PointFromLParam(l);
        // This only marks the window as needing paint; the new colour appears when a later
        // WM_PAINT is handled.
        InvalidateRect(hwnd, nullptr, false);
        return 0;
      default: return DefWindowProc(hwnd, message, w, l);
    }
  });
  ASSERT_NE(RegisterClass(check), 0);
  const HWND window = CreateWindowEx(0, "EndToEnd", "Tovalin check", WS_POPUP | WS_VISIBLE, kX, kY, kWidth, kHeight, nullptr);
  ASSERT_NE(window, nullptr);

  ScopedTempFolder folder;
  const std::string shot = JoinPath(folder.Path(), "shot.rgb");
  // The screen must show exactly the back buffer's pixels.
  auto screen_matches = [&](COLORREF left) {
    const TSurfacePtr buffer = GetWindowBackBuffer(window);
    // The buffer must hold the expected colour first. Without this, an old frame still on both the
    // screen and the buffer would pass as the repaint.
    if (!buffer || PixelColor(buffer->At(10, 10)) != left) return false;
    const std::vector<unsigned> screen = ScreenPixels(xvfb->Display(), kX, kY, kWidth, kHeight, shot);
    // A failed capture counts as "not yet", so WaitFor tries again.
    if (screen.empty()) return false;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // The capture is one row after another: pixel (10, 3) is entry 3 * 200 + 10 = 610.
        if (screen[static_cast<std::size_t>(y) * kWidth + x] != Rgb(PixelColor(buffer->At(x, y)))) return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(WaitFor([&] { return screen_matches(kLeft); })) << "the window never showed its pixels";
  // Screen point (150, 60) is the first column of the right half. It is compared with the constant
  // itself, independently of the back buffer.
  EXPECT_EQ(ScreenPixels(xvfb->Display(), kX + kWidth / 2, kY, 1, 1, shot), std::vector<unsigned>{Rgb(kRight)});

  GdkWindow* native = GtkNativeWindow(window);
  ASSERT_NE(native, nullptr);
  // The point is relative to the window; on the screen it is (80, 100). The procedure must still
  // report (30, 40).
  gdk_test_simulate_button(native, 30, 40, 1, static_cast<GdkModifierType>(0), GDK_BUTTON_PRESS);
  gdk_test_simulate_button(native, 30, 40, 1, static_cast<GdkModifierType>(0), GDK_BUTTON_RELEASE);
  // The handler sets the flag and the point in one call on this thread, so click_at is valid once
  // the wait ends.
  ASSERT_TRUE(WaitFor([&] { return clicked; })) << "the click never arrived";
  EXPECT_EQ(click_at, (TPoint{30, 40}));
  ASSERT_TRUE(WaitFor([&] { return screen_matches(kClicked); })) << "the repaint never showed";


  // Keys and the wheel come through the same way.
  gdk_test_simulate_key(native, 10, 10, GDK_KEY_a, static_cast<GdkModifierType>(0), GDK_KEY_PRESS);
  gdk_test_simulate_key(native, 10, 10, GDK_KEY_a, static_cast<GdkModifierType>(0), GDK_KEY_RELEASE);
  // X reports a wheel turn as a button, and button 5 is one notch down, hence -120.
  gdk_test_simulate_button(native, 30, 40, 5, static_cast<GdkModifierType>(0), GDK_BUTTON_PRESS);
  gdk_test_simulate_button(native, 30, 40, 5, static_cast<GdkModifierType>(0), GDK_BUTTON_RELEASE);
  // Three entries end the wait, and the full comparison then checks their order. Key 65 is the
  // virtual key for A, and character 97 is the "a" it types.
  ASSERT_TRUE(WaitFor([&] { return seen.size() >= 3; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"key 65", "char 97", "wheel -120"}));

  // The window goes while the locals its procedure uses still exist, and the last pump handles
  // what its destruction left waiting on the shared display.
  DestroyWindow(window);
  ProcessMessages();
}
