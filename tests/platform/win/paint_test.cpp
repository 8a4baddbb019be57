/*
 * Checks which windows get WM_PAINT, in what order, and which pixels end up in the back buffer of
 * the top-level window. The shared fixture puts a red child in a blue top window and records the
 * paint messages; a test then changes something, lets Pump run the loop, and compares the returned
 * trace of "name:message" entries and the colours PixelAt reads. Pump also empties the trace. A
 * test that is about a later change therefore pumps once beforehand, which keeps the first
 * painting of the windows out of its result.
 */
#include <algorithm>
#include <cstdio>
#include <functional>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/system_colors.h"
#include "tests/platform/win/win_test_support.h"

using Trace = std::vector<std::string>;

namespace {

constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);

}  // namespace

// Both windows are still unpainted when a test body starts. The child's corner is at (10, 10) in
// its parent, so PixelAt(top_, 15, 15) reads the child's pixel (5, 5).
class PaintTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    top_ = Top("t", {0, 0, 100, 100});
    child_ = Child("c", top_, {10, 10, 30, 30});
    PaintWith(top_, kBlue);
    PaintWith(child_, kRed);
    Watch({WM_PAINT, WM_ERASEBKGND, WM_NCPAINT});
  }
  HWND top_ = nullptr;
  HWND child_ = nullptr;
};

// WM_ERASEBKGND follows the WM_PAINT of the same window because it is sent from within the
// painting, by BeginPaint. The right and bottom edges of a rectangle are exclusive, so (30, 30) is
// the first point past the child's corner and shows the parent.
TEST_F(PaintTest, ParentsPaintBeforeChildrenAndPixelsLandInTheBackBuffer) {
  EXPECT_EQ(Pump(), (Trace{"t:WM_PAINT", "t:WM_ERASEBKGND", "c:WM_PAINT", "c:WM_ERASEBKGND"}));
  EXPECT_EQ(PixelAt(top_, 5, 5), kBlue);
  EXPECT_EQ(PixelAt(top_, 15, 15), kRed);
  EXPECT_EQ(PixelAt(top_, 30, 30), kBlue);
  EXPECT_EQ(Pump(), Trace{});  // nothing left to paint
}

TEST_F(PaintTest, OnlyTheInvalidatedPartIsPainted) {
  Pump();
  // Both start with values the assertions reject, so the test fails if the handler never runs.
  TRect painted;
  bool erase = true;
  On(top_, WM_PAINT, [&](WPARAM, LPARAM) -> std::optional<LRESULT> {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(top_, &paint);
    painted = paint.rcPaint;
    erase = paint.fErase;
    // Fills far more than was invalidated on purpose: only the clipping of the paint DC can keep
    // (6, 6) blue, while (4, 4), the last pixel inside the part, turns black.
    FillRect(dc, TRect{0, 0, 100, 100}, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(top_, &paint);
    return 0;
  });
  const TRect part{0, 0, 5, 5};
  InvalidateRect(top_, &part, false);
  EXPECT_EQ(Pump(), (Trace{"t:WM_PAINT"}));
  EXPECT_EQ(painted, part);
  EXPECT_FALSE(erase);
  EXPECT_EQ(PixelAt(top_, 4, 4), RGB(0, 0, 0));
  EXPECT_EQ(PixelAt(top_, 6, 6), kBlue);  // outside the update region: untouched
  // The parent's own paint never covers its child.
  InvalidateRect(top_, nullptr, false);
  Pump();
  EXPECT_EQ(PixelAt(top_, 15, 15), kRed);
}

TEST_F(PaintTest, PostedMessagesComeBeforePaintAndPaintBeforeTimers) {
  Pump();
  // Replaces the fixture's list, so the erase asked for below leaves no entry in the trace.
  Watch({WM_PAINT, WM_APP, WM_TIMER});
  SetTimer(top_, 1, 10);
  clock_->Advance(10);
  // By now the timer is due, and the posted message follows last, so the trace shows the loop's
  // priorities and not the order in which the work arose. WM_APP has no name in the trace and
  // appears as 32768.
  InvalidateRect(top_, nullptr, true);
  PostMessage(top_, WM_APP, 0, 0);
  EXPECT_EQ(Pump(), (Trace{"t:32768", "t:WM_PAINT", "t:WM_TIMER"}));
}

TEST_F(PaintTest, UpdateAndRedrawPaintAtOnce) {
  Pump();
  InvalidateRect(child_, nullptr, false);
  // Sends WM_PAINT directly, without the loop. TakeTrace is used here because a Pump would also
  // deliver a paint that had wrongly been left waiting.
  UpdateWindow(child_);
  EXPECT_EQ(TakeTrace(), (Trace{"c:WM_PAINT"}));
  RedrawWindow(top_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_EQ(TakeTrace(), (Trace{"t:WM_PAINT", "t:WM_ERASEBKGND", "c:WM_PAINT", "c:WM_ERASEBKGND"}));
  RedrawWindow(top_, nullptr, nullptr, RDW_INVALIDATE);
  // Takes back the invalidation of the line before, so no paint is left for the loop.
  RedrawWindow(top_, nullptr, nullptr, RDW_VALIDATE);
  EXPECT_EQ(Pump(), Trace{});
  // Asks for a WM_PAINT although no part of the window is invalid.
  RedrawWindow(top_, nullptr, nullptr, RDW_INTERNALPAINT);
  EXPECT_EQ(Pump(), (Trace{"t:WM_PAINT"}));
}

TEST_F(PaintTest, MovingAndHidingAChildRepaintsWhatItUncovers) {
  Pump();
  // The child goes from x 10..30 to x 40..60, which gives (15, 15) back to the parent and puts
  // (45, 15) under the child.
  MoveWindow(child_, 40, 10, 20, 20, true);
  Pump();
  EXPECT_EQ(PixelAt(top_, 15, 15), kBlue);
  EXPECT_EQ(PixelAt(top_, 45, 15), kRed);
  ShowWindow(child_, SW_HIDE);
  EXPECT_EQ(Pump(), (Trace{"t:WM_PAINT", "t:WM_ERASEBKGND"}));
  EXPECT_EQ(PixelAt(top_, 45, 15), kBlue);
}

// A window over another one (a sibling above it, or above one of its parents) never showed the
// one below: moving, sizing, hiding or re-framing the lower one leaves it unpainted.
TEST_F(PaintTest, ChangesBelowAWindowLeaveItUnpainted) {
  // Placed in child_, so it covers (15, 15) to (30, 30) of the top window. At (25, 25) the cover,
  // the child and this window overlap.
  const HWND inner = Child("i", child_, {5, 5, 20, 20});
  const HWND cover = Child("o", top_, {20, 0, 60, 60});
  PaintWith(inner, kRed);
  PaintWith(cover, kGreen);
  Pump();
  ASSERT_EQ(PixelAt(top_, 25, 25), kGreen);  // the cover lies over the child
  struct TCase {
    const char* change;
    std::function<void()> make;
    TPoint uncovered;  // a point the change leaves to the window below
    COLORREF then;
  };
  // The flags make the call ignore the zero position and size and keep the z-order, which leaves
  // the frame change as its only effect.
  const auto reframe = [](HWND hwnd) {
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  };
  // The cases build on each other, so their order matters. The move takes the child to (5,
  // 12)-(25, 32), which leaves (15, 11) just above it; the sizing extends it to (35, 42), which
  // takes in (8, 40); hiding and showing then give that point up and take it back.
  const std::vector<TCase> cases = {
      {"frame", [&] { reframe(child_); }, {15, 15}, kRed},
      {"inner frame", [&] { reframe(inner); }, {17, 17}, kRed},
      {"move", [&] { MoveWindow(child_, 5, 12, 20, 20, true); }, {15, 11}, kBlue},
      {"size", [&] { MoveWindow(child_, 5, 12, 30, 30, true); }, {8, 40}, kRed},
      {"hide", [&] { ShowWindow(child_, SW_HIDE); }, {8, 40}, kBlue},
      {"show", [&] { ShowWindow(child_, SW_SHOW); }, {8, 40}, kRed},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.change);
    c.make();
    const Trace trace = Pump();
    // Without this, a change that repainted nothing at all would pass the check on the cover.
    EXPECT_FALSE(trace.empty());
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "o:WM_PAINT"), 0);
    EXPECT_EQ(PixelAt(top_, 25, 25), kGreen);
    EXPECT_EQ(PixelAt(top_, c.uncovered.X, c.uncovered.Y), c.then);
  }
}

TEST_F(PaintTest, TransparentSiblingsArePaintedAfterWhatLiesBelow) {
  const HWND glass = Child("g", top_, {0, 0, 50, 50}, WS_CHILD | WS_VISIBLE, WS_EX_TRANSPARENT);
  PaintWith(glass, kGreen);
  // Takes the place of the full painting, so the pixels outside the corner show what was drawn
  // below earlier in the same pass.
  On(glass, WM_PAINT, [&](WPARAM, LPARAM) -> std::optional<LRESULT> {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(glass, &paint);
    TGdiHandle<HBRUSH> brush(CreateSolidBrush(kGreen));
    FillRect(dc, TRect{0, 0, 5, 5}, brush.get());  // only a corner: the rest shows through
    EndPaint(glass, &paint);
    return 0;
  });
  EXPECT_EQ(Pump(), (Trace{"t:WM_PAINT", "t:WM_ERASEBKGND", "c:WM_PAINT", "c:WM_ERASEBKGND", "g:WM_PAINT",
                           "g:WM_ERASEBKGND"}));
  EXPECT_EQ(PixelAt(top_, 2, 2), kGreen);
  EXPECT_EQ(PixelAt(top_, 15, 15), kRed);  // the child below shows through
  // Repainting the child overwrites pixels the glass shares with it, so the glass must paint again
  // although it was not invalidated itself. The parent stays out of it.
  InvalidateRect(child_, nullptr, true);
  EXPECT_EQ(Pump(), (Trace{"c:WM_PAINT", "c:WM_ERASEBKGND", "g:WM_PAINT", "g:WM_ERASEBKGND"}));
}

TEST_F(PaintTest, SetRedrawHoldsPaintingBack) {
  Pump();
  // Turning redraw off for the parent also holds back the child, which is invalidated separately
  // below. Turning it on again brings both paints with no further InvalidateRect.
  SendMessage(top_, WM_SETREDRAW, 0, 0);
  InvalidateRect(top_, nullptr, true);
  InvalidateRect(child_, nullptr, true);
  EXPECT_EQ(Pump(), Trace{});
  SendMessage(top_, WM_SETREDRAW, 1, 0);
  EXPECT_EQ(Pump(), (Trace{"t:WM_PAINT", "t:WM_ERASEBKGND", "c:WM_PAINT", "c:WM_ERASEBKGND"}));
}

TEST_F(PaintTest, AProcedureThatDoesNotPaintGetsOneWmPaint) {
  Pump();
  // Returns without BeginPaint, so the handler itself never validates the window. An update region
  // left standing would bring WM_PAINT again and again.
  On(top_, WM_PAINT, [](WPARAM, LPARAM) -> std::optional<LRESULT> { return 0; });
  InvalidateRect(top_, nullptr, false);
  EXPECT_EQ(Pump(), (Trace{"t:WM_PAINT"}));
}

TEST_F(PaintTest, WindowRegionsClipPaintingAndHitTesting) {
  Pump();
  // The region is relative to the child, so it leaves (10, 10) to (20, 20) of the parent visible.
  // The window takes ownership of the region handle, which is why it is not held in a TGdiHandle;
  // the copy below stays with the caller.
  SetWindowRgn(child_, CreateRectRgn(0, 0, 10, 10), true);
  Pump();
  EXPECT_EQ(PixelAt(top_, 12, 12), kRed);
  EXPECT_EQ(PixelAt(top_, 25, 25), kBlue);  // outside the region: the parent paints there
  EXPECT_EQ(WindowFromPoint({12, 12}), child_);
  EXPECT_EQ(WindowFromPoint({25, 25}), top_);
  TGdiHandle<HRGN> copy(CreateRectRgn(0, 0, 0, 0));
  EXPECT_EQ(GetWindowRgn(child_, copy.get()), SIMPLEREGION);
  SetWindowRgn(child_, CreateRectRgn(0, 0, 0, 0), true);  // empty: never seen, never hit
  Pump();
  EXPECT_EQ(PixelAt(top_, 12, 12), kBlue);
  EXPECT_EQ(WindowFromPoint({12, 12}), top_);
}

TEST_F(PaintTest, TheFrameIsPaintedBeforeTheBackground) {
  Pump();
  // The border is one pixel wide: (50, 50) lies on it and (51, 51) is already client area.
  const HWND framed = Child("f", top_, {50, 50, 90, 90}, WS_CHILD | WS_VISIBLE | WS_BORDER);
  PaintWith(framed, kGreen);
  EXPECT_EQ(Pump(), (Trace{"f:WM_PAINT", "f:WM_NCPAINT", "f:WM_ERASEBKGND"}));
  EXPECT_EQ(PixelAt(top_, 50, 50), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(PixelAt(top_, 51, 51), kGreen);
}

TEST_F(PaintTest, ClassBackgroundErases) {
  WNDCLASS filled;
  filled.lpszClassName = "Filled";
  // A class background may be a system colour index plus one instead of a real brush; the one
  // keeps index 0 apart from a null brush.
  filled.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1);
  RegisterClass(filled);
  const HWND plain = CreateWindowEx(0, "Filled", "", WS_CHILD | WS_VISIBLE, 60, 10, 10, 10, top_);
  ProcessMessages();
  EXPECT_EQ(PixelAt(top_, 65, 15), GetSysColor(COLOR_INFOBK));
  DestroyWindow(plain);
}

TEST_F(PaintTest, LayeredWindowsTakeTheirContentFromUpdateLayeredWindow) {
  const HWND layered = Top("l", {200, 200, 204, 204}, WS_POPUP | WS_VISIBLE, WS_EX_LAYERED);
  PaintWith(layered, kGreen);
  Pump();
  TGdiHandle<HBITMAP> bitmap(CreateBitmap32(4, 4));
  GetBitmapSurface(bitmap.get())->Fill(0x80800000u);  // half-transparent red, premultiplied
  // Declared after the bitmap and so destroyed before it: the DC lets go of the bitmap before that
  // is deleted.
  TDCHandle source(CreateCompatibleDC(nullptr));
  SelectObject(source.get(), bitmap.get());
  const TPoint origin{0, 0};
  const TSize size{4, 4};
  BLENDFUNCTION blend;
  blend.AlphaFormat = AC_SRC_ALPHA;
  // Applies when the window is shown and is not multiplied into the stored pixels, so the back
  // buffer still holds 0x80800000 afterwards.
  blend.SourceConstantAlpha = 200;
  ASSERT_TRUE(UpdateLayeredWindow(layered, nullptr, nullptr, &size, source.get(), &origin, 0, &blend, ULW_ALPHA));
  EXPECT_EQ(GetWindowBackBuffer(layered)->At(1, 1), 0x80800000u);
  InvalidateRect(layered, nullptr, true);
  EXPECT_EQ(Pump(), Trace{});  // no painting over the given content
  BYTE alpha = 0;
  // Fails while the content comes from UpdateLayeredWindow. Setting attributes below switches the
  // window back to ordinary painting, and the WM_PAINT held off until then arrives.
  EXPECT_FALSE(GetLayeredWindowAttributes(layered, nullptr, &alpha, nullptr));
  ASSERT_TRUE(SetLayeredWindowAttributes(layered, 0, 128, LWA_ALPHA));
  EXPECT_TRUE(GetLayeredWindowAttributes(layered, nullptr, &alpha, nullptr));
  EXPECT_EQ(alpha, 128);
  EXPECT_EQ(Pump(), (Trace{"l:WM_PAINT", "l:WM_ERASEBKGND"}));
  EXPECT_EQ(PixelAt(layered, 1, 1), kGreen);
  // Refused because top_ lacks WS_EX_LAYERED.
  EXPECT_FALSE(UpdateLayeredWindow(top_, nullptr, nullptr, &size, source.get(), &origin, 0, &blend, ULW_ALPHA));
}

TEST_F(PaintTest, WindowsCanBeSavedAsPng) {
  Pump();
  ScopedTempFolder folder;
  const std::string path = JoinPath(folder.Path(), "window.png");
  ASSERT_TRUE(SaveWindowToPng(child_, path));
  const std::string data = ReadFileToString(path);
  ASSERT_GT(data.size(), 8u);
  // A PNG file starts with a non-text byte, so the letters begin at index 1; the signature alone
  // is 8 bytes long.
  EXPECT_EQ(data.substr(1, 3), "PNG");
}

TEST_F(PaintTest, WindowDCsDrawOnlyWhereTheWindowShows) {
  Pump();
  const HDC dc = GetDC(top_);
  TGdiHandle<HBRUSH> green(CreateSolidBrush(kGreen));
  // Drawing through GetDC is not tied to an update region and reaches the back buffer without a
  // Pump. It is still clipped to the part of the window that its child leaves free.
  FillRect(dc, TRect{0, 0, 100, 100}, green.get());
  ReleaseDC(top_, dc);
  EXPECT_EQ(PixelAt(top_, 5, 5), kGreen);
  EXPECT_EQ(PixelAt(top_, 15, 15), kRed);  // the child is not drawn over
  const HDC child_dc = GetDC(child_);
  TRect box;
  GetClipBox(child_dc, &box);
  EXPECT_EQ(box, (TRect{0, 0, 20, 20}));
  ReleaseDC(child_, child_dc);
  EXPECT_EQ(ReleaseDC(child_, child_dc), 0);  // released already
}
