/*
 * Checks regions, object handles, device context state, shape drawing and cairo drawing on a
 * device context. Most drawing tests paint on a small white canvas and then read exact pixels, or
 * whole rows turned into text. State set on a context, such as origins, clip and selected objects,
 * acts on the calls that follow it, so the order of calls within a test matters. Each test builds
 * its own canvases and shares none with the others.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/gfx/blit.h"
#include "platform/gfx/cairo_dc.h"
#include "platform/gfx/region.h"
#include "platform/gfx/shapes.h"
#include "platform/gfx/system_colors.h"
#include "tests/platform/gfx/gfx_test_support.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Only an exact match with the ink gives '#'; other colours, blended ones included, give '.'. A
// row with two colours is therefore read once for each ink.
std::string Row(const TTestCanvas& canvas, int y, std::uint32_t ink) {
  std::string row;
  for (int x = 0; x < canvas.Surface().Width(); ++x) row += canvas.At(x, y) == ink ? '#' : '.';
  return row;
}

}  // namespace

TEST(Region, CombinesAndReportsKinds) {
  TGdiHandle<HRGN> a(CreateRectRgn(0, 0, 10, 10));
  TGdiHandle<HRGN> b(CreateRectRgn(5, 5, 15, 15));
  // CombineRgn writes into an existing region, so an empty one is made first and then reused for
  // each result.
  TGdiHandle<HRGN> out(CreateRectRgn(0, 0, 0, 0));
  EXPECT_EQ(CombineRgn(out.get(), a.get(), b.get(), RGN_AND), SIMPLEREGION);
  TRect box;
  GetRgnBox(out.get(), &box);
  EXPECT_EQ(box, (TRect{5, 5, 10, 10}));
  // The union isn't a rectangle: (14, 1) lies within its bounding box but in neither square.
  EXPECT_EQ(CombineRgn(out.get(), a.get(), b.get(), RGN_OR), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(out.get(), 14, 14));
  EXPECT_FALSE(PtInRegion(out.get(), 14, 1));
  EXPECT_EQ(CombineRgn(out.get(), a.get(), a.get(), RGN_DIFF), NULLREGION);
  EXPECT_EQ(CombineRgn(out.get(), a.get(), nullptr, RGN_COPY), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(out.get(), a.get()));
  // The number 123 is no region handle, and the call must report an error for it.
  EXPECT_EQ(CombineRgn(out.get(), a.get(), reinterpret_cast<HRGN>(123), RGN_AND), RGN_ERROR);
}

TEST(GdiObjects, HandlesAreCheckedAndStockObjectsStay) {
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  LOGBRUSH lb;
  ASSERT_TRUE(GetObject(brush, lb));
  EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
  EXPECT_EQ(GetObjectType(brush), OBJ_BRUSH);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_FALSE(DeleteObject(brush));  // already gone
  EXPECT_EQ(GetObjectType(brush), 0u);
  // Deleting a stock object or a system colour brush reports success but leaves the object usable.
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH);
  EXPECT_TRUE(DeleteObject(GetSysColorBrush(COLOR_BTNFACE)));
  EXPECT_EQ(GetObjectType(GetSysColorBrush(COLOR_BTNFACE)), OBJ_BRUSH);
  EXPECT_EQ(CreateBitmap32(-1, 4), nullptr);
  // At four bytes a pixel this would take 40,000,000,000 bytes, more than a 32-bit size can hold.
  // The answer is a null handle, whereas an empty 0x0 bitmap below still gets a real one.
  EXPECT_EQ(CreateBitmap32(100000, 100000), nullptr);
  TGdiHandle<HBITMAP> empty(CreateBitmap32(0, 0));
  EXPECT_NE(empty.get(), nullptr);
}

TEST(GdiObjects, ASelectedObjectOutlivesDeleteObject) {
  TTestCanvas canvas(2, 1);
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  SelectObject(canvas.dc(), brush);
  // The context still has the brush selected, so painting with it must work after its handle is
  // deleted.
  DeleteObject(brush);
  ASSERT_TRUE(PatBlt(canvas.dc(), 0, 0, 1, 1, PATCOPY));
  EXPECT_EQ(canvas.At(0, 0), 0xFF0000FFu);
}

TEST(DeviceContext, SaveAndRestoreBringBackOriginsClipAndObjects) {
  TTestCanvas canvas(10, 10);
  const int level = SaveDC(canvas.dc());
  EXPECT_EQ(level, 1);
  SetViewportOrgEx(canvas.dc(), 3, 4, nullptr);
  // The rectangle is logical: with the viewport at (3, 4) it covers device columns 3 and 4 and
  // rows 4 and 5. GetClipBox answers in logical units too.
  IntersectClipRect(canvas.dc(), 0, 0, 2, 2);
  TRect box;
  EXPECT_EQ(GetClipBox(canvas.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box, (TRect{0, 0, 2, 2}));  // logical
  SetTextColor(canvas.dc(), RGB(9, 9, 9));
  SaveDC(canvas.dc());
  SetBkMode(canvas.dc(), TRANSPARENT);
  // -1 undoes the latest save only. The background mode set after it goes back, while the text
  // colour set before it stays.
  ASSERT_TRUE(RestoreDC(canvas.dc(), -1));
  EXPECT_EQ(GetBkMode(canvas.dc()), OPAQUE);
  EXPECT_EQ(GetTextColor(canvas.dc()), RGB(9, 9, 9));
  // Going back to the first level also removes it, so the same number is refused at the end.
  ASSERT_TRUE(RestoreDC(canvas.dc(), level));
  TPoint origin;
  GetViewportOrgEx(canvas.dc(), &origin);
  EXPECT_EQ(origin, (TPoint{0, 0}));
  EXPECT_EQ(GetClipBox(canvas.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box, (TRect{0, 0, 10, 10}));
  EXPECT_FALSE(RestoreDC(canvas.dc(), 1));  // nothing saved any more
}

TEST(DeviceContext, ClipRegionsCombine) {
  TTestCanvas canvas(10, 10);
  TGdiHandle<HRGN> region(CreateRectRgn(2, 2, 8, 8));
  EXPECT_EQ(SelectClipRgn(canvas.dc(), region.get()), SIMPLEREGION);
  // Cutting the middle out of the square leaves a ring, which is no longer a simple rectangle.
  EXPECT_EQ(ExcludeClipRect(canvas.dc(), 4, 4, 6, 6), COMPLEXREGION);
  EXPECT_TRUE(PtVisible(canvas.dc(), 3, 3));
  EXPECT_FALSE(PtVisible(canvas.dc(), 5, 5));
  TGdiHandle<HRGN> copy(CreateRectRgn(0, 0, 0, 0));
  EXPECT_EQ(GetClipRgn(canvas.dc(), copy.get()), 1);
  EXPECT_FALSE(PtInRegion(copy.get(), 5, 5));
  // A null region removes the clip, hole included, and GetClipRgn then answers 0 instead of 1.
  EXPECT_EQ(SelectClipRgn(canvas.dc(), nullptr), SIMPLEREGION);
  EXPECT_EQ(GetClipRgn(canvas.dc(), copy.get()), 0);
  EXPECT_TRUE(PtVisible(canvas.dc(), 5, 5));
}

TEST(Shapes, FillsFramesAndRectangles) {
  TTestCanvas canvas(6, 5);
  TGdiHandle<HBRUSH> red(CreateSolidBrush(RGB(255, 0, 0)));
  TGdiHandle<HPEN> blue(CreatePen(PS_SOLID, 1, RGB(0, 0, 255)));
  const std::uint32_t r = 0xFFFF0000u, b = 0xFF0000FFu;
  // Right and bottom edges are excluded, so 1 to 3 fills columns 1 and 2.
  FillRect(canvas.dc(), TRect{1, 1, 3, 2}, red.get());
  EXPECT_EQ(Row(canvas, 1, r), ".##...");
  FrameRect(canvas.dc(), TRect{0, 2, 6, 5}, red.get());
  EXPECT_EQ(Row(canvas, 2, r), "######");
  EXPECT_EQ(Row(canvas, 3, r), "#....#");

  TTestCanvas box(6, 5);
  SelectObject(box.dc(), red.get());
  SelectObject(box.dc(), blue.get());
  // The pen draws columns 0 and 4 and rows 0 and 3, and the brush fills what lies between.
  Rectangle(box.dc(), 0, 0, 5, 4);
  EXPECT_EQ(Row(box, 0, b), "#####.");
  EXPECT_EQ(Row(box, 1, b), "#...#.");
  EXPECT_EQ(Row(box, 1, r), ".###..");
  EXPECT_EQ(Row(box, 3, b), "#####.");
  EXPECT_EQ(Row(box, 4, b), "......");

  TTestCanvas no_pen(6, 5);
  SelectObject(no_pen.dc(), red.get());
  SelectObject(no_pen.dc(), GetStockObject(NULL_PEN));
  // Without a pen the filled area is one pixel smaller at the right and bottom: columns 0 to 3 and
  // rows 0 to 2.
  Rectangle(no_pen.dc(), 0, 0, 5, 4);
  EXPECT_EQ(Row(no_pen, 0, r), "####..");
  EXPECT_EQ(Row(no_pen, 3, r), "......");
}

TEST(Shapes, SystemColourBrushesByIndexPlusOne) {
  TTestCanvas canvas(2, 1);
  // A system colour index plus one stands in for a brush handle; the added one keeps index 0 from
  // looking like a null handle.
  FillRect(canvas.dc(), TRect{0, 0, 1, 1}, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  EXPECT_EQ(canvas.At(0, 0), OpaquePixel(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(GetSysColor(COLOR_INFOBK), RGB(255, 255, 225));
  EXPECT_EQ(GetSysColor(99), 0u);
}

TEST(Shapes, LinesLeaveOutTheEndPoint) {
  TTestCanvas canvas(6, 3);
  const std::uint32_t black = 0xFF000000u;
  MoveToEx(canvas.dc(), 0, 0, nullptr);
  LineTo(canvas.dc(), 4, 0);
  EXPECT_EQ(Row(canvas, 0, black), "####..");
  TPoint position;
  GetCurrentPositionEx(canvas.dc(), &position);
  EXPECT_EQ(position, (TPoint{4, 0}));
  MoveToEx(canvas.dc(), 0, 2, nullptr);
  // The line covers (0, 2) and (1, 1) and leaves out its end, (2, 0).
  LineTo(canvas.dc(), 2, 0);  // diagonal up
  EXPECT_EQ(Row(canvas, 2, black), "#.....");
  EXPECT_EQ(Row(canvas, 1, black), ".#....");
}

TEST(Shapes, GradientFillRunsFromStartToEnd) {
  TTestCanvas canvas(1, 3);
  // The last row gets the end colour exactly, so the middle one of three is 255 * 1 / 2 = 127, or
  // 0x7F.
  ASSERT_TRUE(GradientFillRect(canvas.dc(), TRect{0, 0, 1, 3}, RGB(0, 0, 0), RGB(255, 255, 255), true));
  EXPECT_EQ(canvas.At(0, 0), 0xFF000000u);
  EXPECT_EQ(canvas.At(0, 1), 0xFF7F7F7Fu);
  EXPECT_EQ(canvas.At(0, 2), 0xFFFFFFFFu);
  TTestCanvas wide(20, 1);
  GradientFillRect(wide.dc(), TRect{0, 0, 10, 1}, RGB(255, 0, 0), RGB(0, 0, 255), false);
  GradientFillRect(wide.dc(), TRect{10, 0, 20, 1}, RGB(0, 0, 255), RGB(0, 255, 0), false);
  EXPECT_EQ(wide.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(wide.At(9, 0), 0xFF0000FFu);
  EXPECT_EQ(wide.At(19, 0), 0xFF00FF00u);
}

TEST(Shapes, FocusRectInvertsEveryOtherPixelAndUndoes) {
  TTestCanvas canvas(4, 4);
  DrawFocusRect(canvas.dc(), TRect{0, 0, 4, 4});
  EXPECT_EQ(canvas.At(0, 0), 0xFF000000u);
  EXPECT_EQ(canvas.At(1, 0), kWhite);
  // (1, 1) stays white because it lies inside the one-pixel frame. Drawing the same frame again
  // inverts the same pixels back.
  EXPECT_EQ(canvas.At(1, 1), kWhite);
  DrawFocusRect(canvas.dc(), TRect{0, 0, 4, 4});
  EXPECT_EQ(canvas.At(0, 0), kWhite);
}

TEST(Shapes, ScrollArrowFrameControl) {
  TTestCanvas canvas(17, 17);
  TRect r{0, 0, 17, 17};
  ASSERT_TRUE(DrawFrameControl(canvas.dc(), &r, DFC_SCROLL, DFCS_SCROLLDOWN));
  EXPECT_EQ(canvas.At(8, 8), OpaquePixel(GetSysColor(COLOR_BTNTEXT)));  // the arrow's middle
  EXPECT_EQ(canvas.At(3, 3), OpaquePixel(GetSysColor(COLOR_BTNFACE)));
  ASSERT_TRUE(DrawFrameControl(canvas.dc(), &r, DFC_SCROLL, DFCS_SCROLLDOWN | DFCS_INACTIVE));
  EXPECT_EQ(canvas.At(8, 8), OpaquePixel(GetSysColor(COLOR_GRAYTEXT)));
  EXPECT_FALSE(DrawFrameControl(canvas.dc(), &r, 4, 0));
}

TEST(CairoOnDC, DrawsInLogicalCoordinatesInsideTheClip) {
  TTestCanvas canvas(20, 20);
  SetViewportOrgEx(canvas.dc(), 5, 5, nullptr);
  IntersectClipRect(canvas.dc(), 0, 0, 5, 5);  // device 5..10
  {
    const TCairoDC cairo(canvas.dc());
    ASSERT_TRUE(cairo);
    cairo.SetColor(RGB(255, 0, 0));
    // The rectangle would cover device 0 to 20, the whole canvas, so only the clip keeps the
    // pixels outside 5 to 10 white.
    cairo_rectangle(cairo.get(), -5, -5, 20, 20);
    cairo_fill(cairo.get());
  }
  EXPECT_EQ(canvas.At(5, 5), 0xFFFF0000u);
  EXPECT_EQ(canvas.At(9, 9), 0xFFFF0000u);
  EXPECT_EQ(canvas.At(10, 10), kWhite);
  EXPECT_EQ(canvas.At(4, 5), kWhite);
  // Anti-aliased edges blend; without anti-aliasing every pixel is one or the other.
  auto colours = [](bool antialias) {
    TTestCanvas round(20, 20);
    const TCairoDC cairo(round.dc(), antialias);
    cairo.SetColor(RGB(0, 0, 0));
    // The radius of 7.3 makes the edge cut through pixels, and 6.2832 is just over a full turn,
    // which closes the circle.
    cairo_arc(cairo.get(), 10, 10, 7.3, 0, 6.2832);
    cairo_fill(cairo.get());
    std::set<std::uint32_t> seen;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 20; ++x) seen.insert(round.At(x, y));
    }
    // Black and white alone make two colours; blended edge pixels add more.
    return seen.size();
  };
  EXPECT_GT(colours(true), 2u);
  EXPECT_EQ(colours(false), 2u);
  // An information context offers nothing to draw on, so the cairo object made from it tests
  // false.
  TDCHandle info(CreateInfoDC());
  EXPECT_FALSE(TCairoDC(info.get()));
}
