// Scrolling moves a window's pixels and only the uncovered strip is painted again; what a screen
// shows is always fully painted: a window appears with its first frame, and a sized window shows
// its new size only with the content painted for it.
#include <gtest/gtest.h>

#include "platform/win/scroll_window.h"
#include "tests/platform/win/win_test_support.h"

namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 100;

int FloorDiv(int v, int n) { return v >= 0 ? v / n : -((-v + n - 1) / n); }

// Content that depends on where it lies in the scrolled document: blocks of 8 x 6 pixels.
COLORREF BlockColor(int bx, int by) { return RGB((bx * 37) & 0xFF, (by * 53) & 0xFF, ((bx + by) * 11) & 0xFF); }

class ScrollTest : public WindowTest {
 protected:
  // A window that paints the document shifted by `offset` and records what it painted.
  struct TDocument {
    HWND hwnd = nullptr;
    TPoint offset;
    TRegion painted;
    int paints = 0;
  };

  void Document(TDocument& doc, const std::string& name, int x) {
    doc.hwnd = Top(name, Bounds(x, 0, kWidth, kHeight));
    On(doc.hwnd, WM_PAINT, [&doc](WPARAM, LPARAM) -> std::optional<LRESULT> {
      PAINTSTRUCT ps;
      const HDC dc = BeginPaint(doc.hwnd, &ps);
      ++doc.paints;
      doc.painted.Union(ps.rcPaint);
      const TPoint o = doc.offset;
      for (int by = FloorDiv(ps.rcPaint.Top + o.Y, 6); by * 6 < ps.rcPaint.Bottom + o.Y; ++by) {
        for (int bx = FloorDiv(ps.rcPaint.Left + o.X, 8); bx * 8 < ps.rcPaint.Right + o.X; ++bx) {
          TGdiHandle<HBRUSH> brush(CreateSolidBrush(BlockColor(bx, by)));
          FillRect(dc, Bounds(bx * 8 - o.X, by * 6 - o.Y, 8, 6), brush.get());
        }
      }
      EndPaint(doc.hwnd, &ps);
      return 0;
    });
  }

  // Pixels of the two windows that differ.
  int Differences(HWND a, HWND b) {
    const TSurfacePtr pa = GetWindowBackBuffer(a), pb = GetWindowBackBuffer(b);
    int differ = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) differ += PixelColor(pa->At(x, y)) != PixelColor(pb->At(x, y));
    }
    return differ;
  }
};

}  // namespace

TEST_F(ScrollTest, ScrolledPixelsEqualAFullRepaintAndOnlyTheStripIsPainted) {
  struct TCase {
    int dx, dy;
    TRect strip;  // what is uncovered, client coordinates
  };
  const TCase cases[] = {
      {0, -18, {0, kHeight - 18, kWidth, kHeight}},  // the content moves up: rows come in at the bottom
      {0, 12, {0, 0, kWidth, 12}},
      {-16, 0, {kWidth - 16, 0, kWidth, kHeight}},
      {5, 0, {0, 0, 5, kHeight}},
      {0, -kHeight - 5, {0, 0, kWidth, kHeight}},  // further than the window: all of it
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
    TDocument scrolled, repainted;
    Document(scrolled, "scrolled", 0);
    Document(repainted, "repainted", 300);
    Pump();
    scrolled.painted.Clear();
    scrolled.paints = 0;
    scrolled.offset = {-c.dx, -c.dy};
    const COLORREF before = PixelAt(scrolled.hwnd, 60, 50);
    TRect uncovered;
    EXPECT_NE(ScrollWindowEx(scrolled.hwnd, c.dx, c.dy, nullptr, nullptr, nullptr, &uncovered, SW_INVALIDATE),
              NULLREGION);
    EXPECT_EQ(uncovered, c.strip);
    // Until the strip is painted the screen keeps the whole old frame.
    EXPECT_EQ(PixelColor(HeadlessScreenOf(scrolled.hwnd)->pixels->At(60, 50)), before);
    repainted.offset = scrolled.offset;
    InvalidateRect(repainted.hwnd, nullptr, false);
    Pump();
    EXPECT_EQ(scrolled.paints, 1);
    EXPECT_TRUE(scrolled.painted == TRegion(c.strip));
    EXPECT_EQ(Differences(scrolled.hwnd, repainted.hwnd), 0);
    // What the screen shows is the scrolled frame.
    const auto screen = HeadlessScreenOf(scrolled.hwnd);
    ASSERT_TRUE(screen && screen->pixels);
    EXPECT_EQ(PixelColor(screen->pixels->At(3, 50)), PixelColor(GetWindowBackBuffer(scrolled.hwnd)->At(3, 50)));
    EXPECT_EQ(PixelColor(screen->pixels->At(kWidth - 3, 2)),
              PixelColor(GetWindowBackBuffer(scrolled.hwnd)->At(kWidth - 3, 2)));
    DestroyWindow(scrolled.hwnd);
    DestroyWindow(repainted.hwnd);
  }
}

TEST_F(ScrollTest, AScrollRectangleAndAClipLimitWhatMoves) {
  TDocument doc;
  Document(doc, "doc", 0);
  Pump();
  const TSurfacePtr pixels = GetWindowBackBuffer(doc.hwnd);
  const std::uint32_t above = pixels->At(5, 5), below = pixels->At(5, 95), inside = pixels->At(50, 60),
                      beside = pixels->At(70, 50);
  const TRect part{0, 20, kWidth, 80};
  const TRect clip{0, 0, 60, kHeight};
  TGdiHandle<HRGN> update(CreateRectRgn(0, 0, 0, 0));
  ScrollWindowEx(doc.hwnd, 0, -10, &part, &clip, update.get(), nullptr, 0);
  EXPECT_EQ(pixels->At(5, 5), above);    // outside the scrolled part
  EXPECT_EQ(pixels->At(5, 95), below);
  EXPECT_EQ(pixels->At(50, 50), inside);  // moved up
  EXPECT_EQ(pixels->At(70, 50), beside);  // outside the clip
  TRect box;
  GetRgnBox(update.get(), &box);
  EXPECT_EQ(box, (TRect{0, 70, 60, 80}));  // uncovered inside the clip only
  TRect pending;
  EXPECT_FALSE(GetUpdateRect(doc.hwnd, &pending, false));  // nothing invalidated without SW_INVALIDATE
}

TEST_F(ScrollTest, ChildrenMoveWithTheirPixelsAndTheUpdateRegionFollows) {
  TDocument doc;
  Document(doc, "doc", 0);
  const HWND child = Child("child", doc.hwnd, {10, 30, 40, 60});
  PaintWith(child, RGB(255, 0, 0));
  Pump();
  Watch({WM_PAINT});
  const TRect pending{0, 70, 20, 80};
  InvalidateRect(doc.hwnd, &pending, false);
  ScrollWindowEx(doc.hwnd, 0, -10, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE);
  TRect moved;
  GetWindowRect(child, &moved);
  EXPECT_EQ(moved, (TRect{10, 20, 40, 50}));
  EXPECT_EQ(PixelAt(doc.hwnd, 20, 25), RGB(255, 0, 0));  // its pixels came along
  TGdiHandle<HRGN> update(CreateRectRgn(0, 0, 0, 0));
  GetUpdateRgn(doc.hwnd, update.get(), false);
  EXPECT_TRUE(PtInRegion(update.get(), 5, 65));   // the pending part moved up with the content
  EXPECT_FALSE(PtInRegion(update.get(), 5, 75));
  EXPECT_TRUE(PtInRegion(update.get(), 50, 95));  // and the uncovered strip
  doc.offset = {0, 10};
  EXPECT_EQ(Pump(), (std::vector<std::string>{"doc:WM_PAINT"}));  // the child is not painted again

  // Without SW_SCROLLCHILDREN the child stays, and what the parent shows beside it moves.
  ScrollWindowEx(doc.hwnd, 0, -10, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  GetWindowRect(child, &moved);
  EXPECT_EQ(moved, (TRect{10, 20, 40, 50}));
  EXPECT_EQ(PixelAt(doc.hwnd, 20, 45), RGB(255, 0, 0));
  GetUpdateRgn(doc.hwnd, update.get(), false);
  EXPECT_TRUE(PtInRegion(update.get(), 20, 15));  // what lay under the child comes out above it
}

TEST_F(ScrollTest, AWindowAppearsWithItsFirstFrameAndTakesANewSizeWithItsContent) {
  const COLORREF blue = RGB(0, 0, 200);
  const HWND top = Top("top", {50, 50, 150, 120}, WS_POPUP);
  PaintWith(top, blue);
  ShowWindow(top, SW_SHOW);
  auto screen = HeadlessScreenOf(top);
  ASSERT_TRUE(screen);
  EXPECT_FALSE(screen->shown);  // not before its content is painted
  Pump();
  screen = HeadlessScreenOf(top);
  ASSERT_TRUE(screen && screen->shown && screen->pixels_when_shown);
  EXPECT_EQ(screen->pixels_when_shown->Width(), 100);
  EXPECT_EQ(PixelColor(screen->pixels_when_shown->At(0, 0)), blue);
  EXPECT_EQ(PixelColor(screen->pixels_when_shown->At(99, 69)), blue);

  SetWindowPos(top, nullptr, 0, 0, 160, 90, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(HeadlessScreenOf(top)->pixels->Width(), 100);  // the old frame until the new one is painted
  Pump();
  screen = HeadlessScreenOf(top);
  ASSERT_EQ(screen->pixels->Width(), 160);
  EXPECT_EQ(PixelColor(screen->pixels->At(159, 89)), blue);
  EXPECT_EQ(PixelColor(screen->pixels->At(120, 10)), blue);
}
