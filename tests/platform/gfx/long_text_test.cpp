// A text of megabytes (a device name of 10 MB in an Info.plist) costs each way of drawing and
// measuring what a screenful costs: only what can show is shaped, and it shows as a text that is
// merely too long for its room.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/draw_text.h"
#include "platform/gfx/drawable_text.h"
#include "platform/gfx/text.h"
#include "platform/gfx/text_face.h"
#include "tests/platform/gfx/gfx_test_support.h"

namespace {

constexpr std::size_t kHuge = std::size_t{10} << 20;
// Enough characters to overflow every room below, and fewer than any of them lays out.
constexpr std::size_t kOverflowing = 150;

std::string Repeated(const std::string& piece, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out += piece;
  return out;
}

struct TLongText {
  const char* name;
  std::string huge;
};

const std::vector<TLongText>& LongTexts() {
  static const std::vector<TLongText> texts{
      {"words", Repeated("Tovalin iPhone ", kHuge)},
      {"one word", Repeated("x", kHuge)},
      {"CJK", Repeated("\xE5\x8C\x97\xE4\xBA\xAC", kHuge)},
      {"lines", Repeated("line of a name\r\n", kHuge)},
  };
  return texts;
}

struct TLongCall {
  const char* name;
  void (*run)(HDC dc, const std::string& text, TRect* measured);
};

void Draw(HDC dc, const std::string& text, UINT format, TRect* measured, TRect rect = {4, 4, 104, 44}) {
  DrawText(dc, text, &rect, format);
  *measured = rect;
}

const TLongCall kCalls[] = {
    {"TextOut", [](HDC dc, const std::string& text, TRect*) { TextOut(dc, 3, 5, text); }},
    {"ExtTextOut clipped",
     [](HDC dc, const std::string& text, TRect*) {
       const TRect r{2, 2, 100, 30};
       ExtTextOut(dc, 3, 5, ETO_CLIPPED, &r, text);
     }},
    {"single line", [](HDC dc, const std::string& t, TRect* m) { Draw(dc, t, DT_SINGLELINE | DT_NOPREFIX, m); }},
    {"end ellipsis",
     [](HDC dc, const std::string& t, TRect* m) { Draw(dc, t, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX, m); }},
    {"path ellipsis", [](HDC dc, const std::string& t, TRect* m) { Draw(dc, t, DT_SINGLELINE | DT_PATH_ELLIPSIS, m); }},
    {"word ellipsis", [](HDC dc, const std::string& t, TRect* m) { Draw(dc, t, DT_WORD_ELLIPSIS | DT_NOPREFIX, m); }},
    {"lines", [](HDC dc, const std::string& t, TRect* m) { Draw(dc, t + "\nlast", DT_NOPREFIX, m); }},
    {"word break", [](HDC dc, const std::string& t, TRect* m) { Draw(dc, t, DT_WORDBREAK | DT_NOPREFIX, m); }},
    {"word break, end ellipsis",
     [](HDC dc, const std::string& t, TRect* m) { Draw(dc, t, DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX, m); }},
    {"edit control",
     [](HDC dc, const std::string& t, TRect* m) {
       Draw(dc, t, DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS | DT_NOPREFIX, m);
     }},
};

struct TOutcome {
  std::vector<std::uint32_t> pixels;
  TRect measured;
  std::size_t shaped = 0;
};

TOutcome DrawOnce(const TLongCall& call, const LOGFONT& font, const std::string& text) {
  TTestCanvas canvas(120, 60);
  TGdiHandle<HFONT> handle(CreateFontIndirect(font));
  SelectObject(canvas.dc(), handle.get());
  SetBkMode(canvas.dc(), TRANSPARENT);
  SetTextColor(canvas.dc(), RGB(20, 20, 120));
  const std::shared_ptr<const TTextFace> face = ResolveTextFace(font);
  const std::size_t before = face->ShapedBytes();
  TOutcome out;
  call.run(canvas.dc(), text, &out.measured);
  out.shaped = face->ShapedBytes() - before;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 120; ++x) out.pixels.push_back(canvas.At(x, y));
  }
  return out;
}

LOGFONT FontNamed(const std::string& face) {
  LOGFONT font;
  font.lfFaceName = face;
  font.lfHeight = -12;
  return font;
}

const std::vector<std::string>& Faces() {
  static const std::vector<std::string> faces{"Tahoma", std::string(kFixedMetricsFaceName)};
  return faces;
}

}  // namespace

TEST(LongText, AHugeTextShowsAsATextTooLongForItsRoomAndShapesLittle) {
  for (const std::string& face : Faces()) {
    const LOGFONT font = FontNamed(face);
    for (const TLongText& text : LongTexts()) {
      const std::string overflowing(LeadingCharacters(text.huge, kOverflowing));
      for (const TLongCall& call : kCalls) {
        SCOPED_TRACE(face + " / " + text.name + " / " + call.name);
        const TOutcome huge = DrawOnce(call, font, text.huge);
        const TOutcome short_one = DrawOnce(call, font, overflowing);
        EXPECT_EQ(huge.measured, short_one.measured);
        EXPECT_TRUE(huge.pixels == short_one.pixels);
        EXPECT_LE(huge.shaped, std::size_t{64} << 10);
      }
    }
  }
}

TEST(LongText, MeasuringAHugeTextStopsWhereNoScreenShowsMore) {
  for (const std::string& face : Faces()) {
    SCOPED_TRACE(face);
    const LOGFONT font = FontNamed(face);
    const std::shared_ptr<const TTextFace> shaper = ResolveTextFace(font);
    TDCHandle dc(CreateInfoDC());
    TGdiHandle<HFONT> handle(CreateFontIndirect(font));
    SelectObject(dc.get(), handle.get());
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(dc.get(), &tm));
    const std::string& huge = LongTexts()[0].huge;
    const std::size_t before = shaper->ShapedBytes();
    // One line: as wide as its first few thousand characters.
    TSize extent;
    ASSERT_TRUE(GetTextExtentPoint32(dc.get(), huge, &extent));
    TSize line;
    ASSERT_TRUE(GetTextExtentPoint32(dc.get(), LeadingCharacters(huge, kShownLineCharacters), &line));
    EXPECT_EQ(extent.cx, line.cx);
    EXPECT_GT(extent.cx, 4000);  // wider than any screen
    TRect single{0, 0, 0, 0};
    DrawText(dc.get(), huge, &single, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(single.Width(), line.cx);
    // Wrapped: a few hundred lines, taller than any screen.
    TRect wrapped{0, 0, 200, 0};
    const int height = DrawText(dc.get(), huge, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_EQ(height, wrapped.Height());
    EXPECT_GT(height, 3000);
    EXPECT_LE(height, 256 * tm.tmHeight);
    EXPECT_LE(shaper->ShapedBytes() - before, std::size_t{1} << 20);
  }
}

TEST(LongText, ARoomShowsAtMostWhatItsLinesHold) {
  // The bound DrawText lays out: every glyph at least a third of an average character wide.
  TDCHandle dc(CreateInfoDC());
  TGdiHandle<HFONT> handle(CreateFontIndirect(FontNamed(std::string(kFixedMetricsFaceName))));
  SelectObject(dc.get(), handle.get());  // 12 pixels a line, 6 a character
  struct TCase {
    TRect rect;
    UINT format;
    std::size_t characters;
  };
  const TCase cases[] = {
      {{0, 0, 100, 24}, DT_SINGLELINE, kShownLineCharacters},
      {{0, 0, 100, 24}, DT_WORDBREAK, 4 * (51 + 2)},          // 2 lines, a partly shown one, one more
      {{0, 0, 100, 30}, DT_WORDBREAK, 4 * (51 + 2)},
      {{0, 0, 100, 36}, DT_WORDBREAK, 5 * (51 + 2)},
      {{0, 0, 100, 24}, DT_WORDBREAK | DT_CALCRECT, 256 * (51 + 2)},
      {{0, 0, 100, 24}, DT_WORDBREAK | DT_NOCLIP, 256 * (51 + 2)},
      {{0, 0, 100, 24}, 0, 4 * (kShownLineCharacters + 2)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(DrawTextShownCharacters(dc.get(), c.rect, c.format), c.characters);
  }
}
