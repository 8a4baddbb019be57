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

// What `draw` shows on a canvas of `width` x `height` in the font, with the bytes it shaped anew.
template <class Draw>
TOutcome DrawOn(const LOGFONT& font, int width, int height, Draw draw) {
  TTestCanvas canvas(width, height);
  TGdiHandle<HFONT> handle(CreateFontIndirect(font));
  SelectObject(canvas.dc(), handle.get());
  SetBkMode(canvas.dc(), TRANSPARENT);
  SetTextColor(canvas.dc(), RGB(20, 20, 120));
  const std::shared_ptr<const TTextFace> face = ResolveTextFace(font);
  const std::size_t before = face->ShapedBytes();
  TOutcome out;
  draw(canvas.dc(), out);
  out.shaped = face->ShapedBytes() - before;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out.pixels.push_back(canvas.At(x, y));
  }
  return out;
}

TOutcome DrawOnce(const TLongCall& call, const LOGFONT& font, const std::string& text) {
  return DrawOn(font, 120, 60, [&](HDC dc, TOutcome& out) { call.run(dc, text, &out.measured); });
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

namespace {

// What a line drawn in a room of `width` shows and measures; `shaped`: the bytes it shaped anew.
TOutcome DrawInRoom(const LOGFONT& font, const std::string& text, UINT format, int width) {
  return DrawOn(font, width + 8, 20, [&](HDC dc, TOutcome& out) {
    out.measured = TRect{4, 2, 4 + width, 18};
    DrawText(dc, text, &out.measured, format | DT_CALCRECT);
    TRect room{4, 2, 4 + width, 18};
    DrawText(dc, text, &room, format);
  });
}

}  // namespace

// A line cut with an ellipsis at its room's edge (a list's cell) lays out little more than reaches
// the edge, and shows and measures what the whole line does, in any script, also where its
// characters are far narrower than the font's average (marks, joined emoji, zero-width spaces,
// tabs that take no room). The whole line is what a path ellipsis lays out: without a "/" or
// "\" in the line it cuts at the end too.
TEST(LongText, ALineCutAtItsRoomLaysOutWhatReachesTheRoomAndShowsAsTheWholeLine) {
  const std::vector<TLongText> lines{
      {"words", Repeated("see you at the office tomorrow ", 3000)},
      {"CJK", Repeated("\xE5\x8C\x97\xE4\xBA\xAC", 3000)},
      {"marks", Repeated("e\xCC\x81\xCC\x88", 3000)},
      {"joined emoji",
       Repeated("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6", 3000)},
      {"zero-width spaces, then words", Repeated("\xE2\x80\x8B", 1800) + Repeated("dinner at eight ", 1200)},
      {"tabs without room, then words", std::string(900, '\t') + Repeated("call me back ", 1200)},
      {"Arabic", Repeated("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 ", 3000)},
      {"Devanagari", Repeated("\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 ", 3000)},
      {"short", "see you"},
  };
  const UINT formats[] = {DT_END_ELLIPSIS | DT_NOPREFIX, DT_WORD_ELLIPSIS | DT_NOPREFIX,
                          DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX};
  for (const std::string& face : Faces()) {
    const LOGFONT font = FontNamed(face);
    for (const TLongText& line : lines) {
      for (const UINT format : formats) {
        for (const int width : {100, 300}) {
          SCOPED_TRACE(face + " / " + line.name + " / format " + std::to_string(format) + " / width " +
                       std::to_string(width));
          const TOutcome cut = DrawInRoom(font, line.huge, format, width);
          const TOutcome whole = DrawInRoom(font, line.huge, format | DT_PATH_ELLIPSIS, width);
          EXPECT_EQ(cut.measured, whole.measured);
          EXPECT_TRUE(cut.pixels == whole.pixels);
        }
      }
    }
  }
  // A line of ordinary words, shaped for the first time, is shaped only as far as its room.
  const std::string fresh = "Unseen before: " + lines[0].huge;
  EXPECT_LT(DrawInRoom(FontNamed("Tahoma"), fresh, DT_END_ELLIPSIS | DT_NOPREFIX, 300).shaped, fresh.size() / 4);
}
