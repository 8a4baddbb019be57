// DrawText on the fixed-metrics face: height 10 gives 5-pixel characters, 10-pixel lines
// (ascent 8, descent 2) and an external leading of 1; "..." is 15 pixels wide.
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/draw_text.h"
#include "platform/gfx/text.h"
#include "platform/gfx/text_face.h"
#include "tests/platform/gfx/gfx_test_support.h"

namespace {

// Opaque black, with alpha in the top byte. Comparisons with it are exact, so a blended edge pixel
// would not count as ink. That suits the fixed face, whose glyphs are solid boxes, but not a real
// font.
constexpr std::uint32_t kInk = 0xFF000000u;

// Gives each test a fresh 120 x 60 canvas with the fixed face already selected. A test that draws
// more than once must wipe the canvas itself, or ink from the earlier call stays in the rows it
// reads.
class DrawTextTest : public ::testing::Test {
 protected:
  DrawTextTest() : canvas_(120, 60) {
    LOGFONT font;
    // A negative height asks for the character height, a positive one for the height of the whole
    // cell.
    font.lfHeight = -10;
    font.lfFaceName = std::string(kFixedMetricsFaceName);
    font_.reset(CreateFontIndirect(font));
    SelectObject(canvas_.dc(), font_.get());
    // With a transparent background only the glyph boxes change pixels, so the gaps between them
    // stay as the canvas was filled.
    SetBkMode(canvas_.dc(), TRANSPARENT);
  }

  // The columns of row y that hold ink, as a string of '#' and '.' over [0, width).
  std::string InkRow(int y, int width) const {
    std::string row;
    for (int x = 0; x < width; ++x) row += canvas_.At(x, y) == kInk ? '#' : '.';
    return row;
  }

  TTestCanvas canvas_;
  TGdiHandle<HFONT> font_;
};

}  // namespace

// The expected numbers in the other fixture tests are built from these metrics. If this test
// fails, look here before trusting failures further down.
TEST_F(DrawTextTest, FixedFaceMetrics) {
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(canvas_.dc(), &tm));
  EXPECT_EQ(tm.tmHeight, 10);
  EXPECT_EQ(tm.tmAscent, 8);
  EXPECT_EQ(tm.tmDescent, 2);
  EXPECT_EQ(tm.tmExternalLeading, 1);
  EXPECT_EQ(tm.tmAveCharWidth, 5);
  TSize size;
  // Six bytes but five characters of 5 pixels, hence 25. Counting bytes would give 30.
  ASSERT_TRUE(GetTextExtentPoint32(canvas_.dc(), "h\xC3\xA9llo", &size));  // é is one character
  EXPECT_EQ(size, (TSize{25, 10}));
}

// DT_CALCRECT replaces the rectangle with the box the text needs. Left and top stay, right becomes
// left plus the widest line, and bottom becomes top plus the height of all lines.
TEST_F(DrawTextTest, CalculatedRectangles) {
  struct Case {
    const char* name;
    std::string text;
    TRect rect;
    UINT flags;
    TRect expected;
    // The return value of DrawText, checked apart from the rectangle it writes back.
    int height;
  };
  const UINT calc = DT_CALCRECT;
  // Some widths traced: "aaa bbb" is 35 pixels and fits in 40, so only "ccc" wraps. An expanded
  // tab runs to the stop at 8 x 5 = 40, so "b" ends at 45, while an unexpanded tab adds no width.
  // The word ellipsis keeps whole words: "aaa ..." is 35, although "aaa b..." would just fit in
  // 40. With external leading each line takes 10 + 1, giving 22 for two. A trailing line break
  // adds no line.
  const Case cases[] = {
      {"one line", "abc", {0, 0, 100, 50}, DT_SINGLELINE, {0, 0, 15, 10}, 10},
      {"empty", "", {3, 4, 100, 50}, 0, {3, 4, 3, 4}, 0},
      {"line breaks", "ab\ncd", {0, 0, 100, 50}, 0, {0, 0, 10, 20}, 20},
      {"crlf and trailing break", "a\r\nbcd\r", {0, 0, 100, 50}, 0, {0, 0, 15, 20}, 20},
      {"single line drops breaks", "ab\ncd", {0, 0, 100, 50}, DT_SINGLELINE, {0, 0, 20, 10}, 10},
      {"word break", "aaa bbb ccc", {0, 0, 40, 50}, DT_WORDBREAK, {0, 0, 35, 20}, 20},
      {"long word runs past", "abcdefghij", {0, 0, 20, 50}, DT_WORDBREAK, {0, 0, 50, 10}, 10},
      {"edit control breaks words", "abcdefghij", {0, 0, 20, 50}, DT_WORDBREAK | DT_EDITCONTROL, {0, 0, 20, 30}, 30},
      {"blank at the wrap hangs", "aaaa bbbb", {0, 0, 20, 50}, DT_WORDBREAK, {0, 0, 20, 20}, 20},
      {"right and centre keep the left", "ab", {7, 0, 100, 50}, DT_RIGHT | DT_CENTER, {7, 0, 17, 10}, 10},
      {"prefix", "&File", {0, 0, 100, 50}, 0, {0, 0, 20, 10}, 10},
      {"double ampersand", "a&&b", {0, 0, 100, 50}, 0, {0, 0, 15, 10}, 10},
      {"no prefix", "&File", {0, 0, 100, 50}, DT_NOPREFIX, {0, 0, 25, 10}, 10},
      {"tab expanded", "a\tb", {0, 0, 100, 50}, DT_EXPANDTABS, {0, 0, 45, 10}, 10},
      {"tab not expanded", "a\tb", {0, 0, 100, 50}, 0, {0, 0, 10, 10}, 10},
      {"end ellipsis", "abcdefghij", {0, 0, 30, 50}, DT_SINGLELINE | DT_END_ELLIPSIS, {0, 0, 30, 10}, 10},
      {"path ellipsis", "/usr/local/file", {0, 0, 50, 50}, DT_SINGLELINE | DT_PATH_ELLIPSIS, {0, 0, 50, 10}, 10},
      {"word ellipsis", "aaa bbbbbbbb", {0, 0, 40, 50}, DT_SINGLELINE | DT_WORD_ELLIPSIS, {0, 0, 35, 10}, 10},
      {"fits without ellipsis", "abc", {0, 0, 30, 50}, DT_SINGLELINE | DT_END_ELLIPSIS, {0, 0, 15, 10}, 10},
      {"external leading", "a\nb", {0, 0, 100, 50}, DT_EXTERNALLEADING, {0, 0, 5, 22}, 22},
      {"wrapped long word cut", "aa bbbbbbbbbb", {0, 0, 30, 50}, DT_WORDBREAK | DT_END_ELLIPSIS, {0, 0, 30, 20}, 20},
  };
  for (const Case& c : cases) {
    // DrawText writes into the rectangle it is given, so each case works on a copy.
    TRect r = c.rect;
    EXPECT_EQ(DrawText(canvas_.dc(), c.text, &r, c.flags | calc), c.height) << c.name;
    EXPECT_EQ(r, c.expected) << c.name;
  }
  EXPECT_EQ(canvas_.At(0, 0), 0xFFFFFFFFu);  // measuring draws nothing
}

// A tab length of 2 puts stops every 10 pixels: "a" ends at 5, the tab runs to 10 and "b" ends at
// 15. The margins of 3 and 4 are then added to the calculated width, giving 22.
TEST_F(DrawTextTest, DrawTextExMarginsAndTabLength) {
  DRAWTEXTPARAMS params;
  params.iTabLength = 2;
  params.iLeftMargin = 3;
  params.iRightMargin = 4;
  TRect r{0, 0, 100, 50};
  EXPECT_EQ(DrawTextEx(canvas_.dc(), "a\tb", &r, DT_EXPANDTABS | DT_CALCRECT, &params), 10);
  EXPECT_EQ(r, (TRect{0, 0, 3 + 15 + 4, 10}));
  // The tab counts as one of the three characters drawn.
  EXPECT_EQ(params.uiLengthDrawn, 3u);
  // The measuring call has overwritten the rectangle, so it is set again before drawing.
  r = {0, 0, 20, 10};
  DrawTextEx(canvas_.dc(), "ab", &r, DT_SINGLELINE, &params);
  EXPECT_EQ(InkRow(2, 14), "...####.####..");  // drawn from the left margin
}

// The text is 10 x 10 in a 30 x 30 rectangle, so centring leaves (30 - 10) / 2 = 10 before it and
// right or bottom alignment leaves 20.
TEST_F(DrawTextTest, HorizontalAndVerticalPlacement) {
  struct Case {
    const char* name;
    UINT flags;
    int first_ink_x;
    int first_ink_row;
    // The distance from the rectangle's top to the bottom of the text, not the bare text height:
    // 10 + 10 = 20 when centred vertically, 20 + 10 = 30 at the bottom.
    int answer;
  };
  const Case cases[] = {
      {"left top", DT_SINGLELINE, 0, 0, 10},
      {"centre", DT_SINGLELINE | DT_CENTER, 10, 0, 10},
      {"right", DT_SINGLELINE | DT_RIGHT, 20, 0, 10},
      {"vertical centre", DT_SINGLELINE | DT_VCENTER, 0, 10, 20},
      {"bottom", DT_SINGLELINE | DT_BOTTOM, 0, 20, 30},
      {"vertical centre needs a single line", DT_VCENTER, 0, 0, 10},
  };
  for (const Case& c : cases) {
    canvas_.Surface().Fill(0xFFFFFFFFu);
    TRect r{0, 0, 30, 30};
    EXPECT_EQ(DrawText(canvas_.dc(), "ab", &r, c.flags), c.answer) << c.name;
    // Both stay -1 if nothing is drawn, which matches no case and so fails the test.
    int ink_x = -1, ink_y = -1;
    // Scans row by row and stops at the first ink, which is the top left corner of the first glyph
    // box.
    for (int y = 0; y < 30 && ink_y < 0; ++y) {
      for (int x = 0; x < 30; ++x) {
        if (canvas_.At(x, y) == kInk) {
          ink_x = x, ink_y = y;
          break;
        }
      }
    }
    EXPECT_EQ(ink_x, c.first_ink_x) << c.name;
    EXPECT_EQ(ink_y, c.first_ink_row) << c.name;
  }
}

// A glyph box covers the 8 rows of the ascent, 0 to 7, so row 8 holds ink only when a prefix
// underline is drawn. That underline spans the full 5-pixel cell, including the gap column that
// the box leaves empty.
TEST_F(DrawTextTest, GlyphBoxesClipAndUnderlines) {
  TRect r{0, 0, 7, 10};
  DrawText(canvas_.dc(), "ab", &r, DT_SINGLELINE);
  EXPECT_EQ(InkRow(0, 10), "####.##...");  // 'b' cut at the rectangle's right edge
  EXPECT_EQ(InkRow(8, 10), "..........");  // below the baseline
  canvas_.Surface().Fill(0xFFFFFFFFu);
  r = {0, 0, 7, 10};
  DrawText(canvas_.dc(), "ab", &r, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_EQ(InkRow(0, 10), "####.####.");
  canvas_.Surface().Fill(0xFFFFFFFFu);
  r = {0, 0, 30, 10};
  DrawText(canvas_.dc(), "a&bc", &r, DT_SINGLELINE);
  EXPECT_EQ(InkRow(8, 16), ".....#####......");  // the underline of 'b', just below the baseline
  canvas_.Surface().Fill(0xFFFFFFFFu);
  DrawText(canvas_.dc(), "a&bc", &r, DT_SINGLELINE | DT_HIDEPREFIX);
  EXPECT_EQ(InkRow(8, 16), "................");
}

// The ellipsis takes 15 of the 30 pixels, leaving room for three of the ten letters.
TEST_F(DrawTextTest, EllipsisGlyphsAreDrawn) {
  TRect r{0, 0, 30, 10};
  DrawText(canvas_.dc(), "abcdefghij", &r, DT_SINGLELINE | DT_END_ELLIPSIS);
  // "abc..." : six boxes of 4 pixels with a gap after each.
  EXPECT_EQ(InkRow(4, 30), "####.####.####.####.####.####.");
}

// At 40 pixels the text wraps as "aaa bbb", "ccc ddd" and "eee", three lines or 30 pixels. Only
// two whole lines fit in a height of 25, so the second one carries the ellipsis.
TEST_F(DrawTextTest, WrappedTextEndsWithEllipsisOnTheLastWholeLine) {
  TRect r{0, 0, 40, 25};  // two whole lines fit
  const UINT flags = DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS;
  const int answer = DrawText(canvas_.dc(), "aaa bbb ccc ddd eee", &r, flags);
  EXPECT_EQ(answer, 30);  // the height of all lines
  EXPECT_EQ(InkRow(4, 40), "####.####.####......####.####.####......");   // "aaa bbb"
  // The last whole line takes the rest of the text, cut to fit with "...": "ccc d...".
  EXPECT_EQ(InkRow(14, 40), "####.####.####......####.####.####.####.");
  // Row 24 lies inside the rectangle, so clipping alone would not keep a third line from showing
  // here.
  EXPECT_EQ(InkRow(24, 40), std::string(40, '.'));  // nothing on the third line
}

// The third line starts at row 20 and would end at 30, past the bottom at 25. Both calls pass
// DT_NOCLIP, so DT_EDITCONTROL is the only difference and must be what hides the line.
TEST_F(DrawTextTest, EditControlHidesAPartlyVisibleLine) {
  TRect r{0, 0, 40, 25};
  DrawText(canvas_.dc(), "a\nb\nc", &r, DT_EDITCONTROL | DT_NOCLIP);
  EXPECT_EQ(canvas_.At(0, 14), kInk);
  EXPECT_NE(canvas_.At(0, 24), kInk);
  canvas_.Surface().Fill(0xFFFFFFFFu);
  DrawText(canvas_.dc(), "a\nb\nc", &r, DT_NOCLIP);
  EXPECT_EQ(canvas_.At(0, 24), kInk);
}

// The background covers the 5 x 10 cell of the character and not the whole 30 x 20 rectangle.
TEST_F(DrawTextTest, OpaqueBackgroundFillsTheTextCell) {
  SetBkMode(canvas_.dc(), OPAQUE);
  SetBkColor(canvas_.dc(), RGB(0, 255, 0));
  TRect r{0, 0, 30, 20};
  DrawText(canvas_.dc(), "a", &r, DT_SINGLELINE);
  EXPECT_EQ(canvas_.At(4, 0), 0xFF00FF00u);  // the glyph's gap column
  EXPECT_EQ(canvas_.At(0, 9), 0xFF00FF00u);  // descent
  EXPECT_EQ(canvas_.At(5, 0), 0xFFFFFFFFu);  // past the cell
}

TEST_F(DrawTextTest, TextOutAlignments) {
  // The point given is now the right end of the baseline: the 10-pixel text ending at x 20 starts
  // at x 10.
  SetTextAlign(canvas_.dc(), TA_RIGHT | TA_BASELINE);
  TextOut(canvas_.dc(), 20, 18, "ab");
  EXPECT_EQ(canvas_.At(10, 10), kInk);  // cell from x 10, top 18 - 8
  EXPECT_EQ(canvas_.At(10, 9), 0xFFFFFFFFu);
  EXPECT_EQ(canvas_.At(19, 10), 0xFFFFFFFFu);  // the last column of a cell is the gap
  // With TA_UPDATECP, TextOut ignores its coordinates, starts at the current position and moves
  // that on by the text's width: 40 + 15 = 55.
  SetTextAlign(canvas_.dc(), TA_LEFT | TA_TOP | TA_UPDATECP);
  MoveToEx(canvas_.dc(), 40, 30, nullptr);
  TextOut(canvas_.dc(), 0, 0, "abc");
  TPoint position;
  GetCurrentPositionEx(canvas_.dc(), &position);
  EXPECT_EQ(position, (TPoint{55, 30}));
}

// Glyph sizes depend on the fonts installed, so this test checks ranges and relations instead of
// exact pixels.
TEST(PangoText, RealFontsMeasureAndDraw) {
  TTestCanvas canvas(200, 40);
  LOGFONT font;
  font.lfHeight = -13;
  font.lfFaceName = "Tahoma";
  TGdiHandle<HFONT> regular(CreateFontIndirect(font));
  font.lfWeight = FW_BOLD;
  TGdiHandle<HFONT> bold(CreateFontIndirect(font));
  SelectObject(canvas.dc(), regular.get());
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(canvas.dc(), &tm));
  EXPECT_GE(tm.tmHeight, 13);
  EXPECT_LE(tm.tmHeight, 20);
  TSize plain, wide;
  GetTextExtentPoint32(canvas.dc(), "Hello, world", &plain);
  SelectObject(canvas.dc(), bold.get());
  GetTextExtentPoint32(canvas.dc(), "Hello, world", &wide);
  EXPECT_GT(plain.cx, 40);
  EXPECT_GE(wide.cx, plain.cx);
  // The bounds below use tm, which was measured with the regular font, so that font has to be
  // selected again before drawing.
  SelectObject(canvas.dc(), regular.get());
  SetBkMode(canvas.dc(), TRANSPARENT);
  TRect r{10, 10, 200, 40};
  DrawText(canvas.dc(), "Hello \xE4\xB8\xAD\xE6\x96\x87", &r, DT_SINGLELINE | DT_NOPREFIX);  // with CJK fallback
  int inked = 0, outside = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 200; ++x) {
      // Any pixel that is not white counts, since smoothed glyph edges have colours between text
      // and background.
      if (canvas.At(x, y) == 0xFFFFFFFFu) continue;
      if (y >= 10 && y < 10 + tm.tmHeight && x >= 10) {
        ++inked;
      } else {
        ++outside;
      }
    }
  }
  EXPECT_GT(inked, 50);
  EXPECT_EQ(outside, 0);
  // A positive height is the cell height.
  font.lfHeight = 20;
  // The LOGFONT is reused and still asks for bold from above.
  font.lfWeight = FW_NORMAL;
  TGdiHandle<HFONT> cell(CreateFontIndirect(font));
  SelectObject(canvas.dc(), cell.get());
  GetTextMetrics(canvas.dc(), &tm);
  EXPECT_NEAR(tm.tmHeight, 20, 1);
}

TEST(PangoText, BrokenUtf8WrapsAndMeasuresLikeItsStandIns) {
  // Bytes that are no UTF-8 (a cut sequence, a stray continuation, an overlong form) lay out as
  // one stand-in character each; before, Pango's line-break analysis ran for minutes on them.
  TTestCanvas canvas(200, 200);
  LOGFONT font;
  font.lfHeight = -13;
  font.lfFaceName = "Tahoma";
  TGdiHandle<HFONT> regular(CreateFontIndirect(font));
  SelectObject(canvas.dc(), regular.get());
  std::string broken, stand_ins;
  for (int i = 0; i < 40; ++i) {
    broken += "word \xE4\xB8 \x80\xC0\xAF ";
    stand_ins += "word \uFFFD\uFFFD \uFFFD\uFFFD\uFFFD ";
  }
  // Only the width matters for wrapping here; the zero height is replaced by the calculated one.
  TRect broken_rect{0, 0, 150, 0}, stand_in_rect{0, 0, 150, 0};
  DrawText(canvas.dc(), broken, &broken_rect, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
  DrawText(canvas.dc(), stand_ins, &stand_in_rect, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
  // Keeps the comparison below from passing on two empty results.
  EXPECT_GT(broken_rect.Height(), 13);
  EXPECT_EQ(broken_rect.Height(), stand_in_rect.Height());
  TSize size;
  // The literal is split because a hex escape takes every hex digit that follows, and "b" is one.
  ASSERT_TRUE(GetTextExtentPoint32(canvas.dc(), "a\xFF" "b", &size));
  EXPECT_GT(size.cx, 0);
}
