// Text from outside made safe to draw: NUL bytes, control characters and broken bytes become one
// stand-in character each before a face shapes them, and every way of drawing or measuring text
// shows them so, with real fonts and with the fixed face.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/draw_text.h"
#include "platform/gfx/drawable_text.h"
#include "platform/gfx/text.h"
#include "platform/gfx/text_face.h"
#include "tests/platform/gfx/gfx_test_support.h"

using namespace std::string_literals;

namespace {

const std::string kStandIn = "\uFFFD";

TEST(DrawableText, EachCharacterBecomesOneShownCharacter) {
  struct TCase {
    std::string input;
    std::string shaped;
    std::vector<std::size_t> sources;  // SourceOf for each byte of `shaped`, and one past it
  };
  const TCase cases[] = {
      {"plain", "plain", {0, 1, 2, 3, 4, 5}},
      {"", "", {0}},
      {"a\0b"s, "a" + kStandIn + "b", {0, 1, 1, 1, 2, 3}},
      {"\0"s, kStandIn, {0, 0, 0, 1}},
      {"\x01\x1F\x7F", kStandIn + kStandIn + kStandIn, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3}},
      {"\t\n\v\f\r", "     ", {0, 1, 2, 3, 4, 5}},
      {"\xC2\x80" "\xC2\x9F", kStandIn + kStandIn, {0, 0, 0, 2, 2, 2, 4}},  // C1 controls
      {"\xC2\x85", " ", {0, 2}},                                         // next line
      {"a\xFF" "b", "a" + kStandIn + "b", {0, 1, 1, 1, 2, 3}},              // a broken byte
      {"\xE4\xB8", kStandIn + kStandIn, {0, 0, 0, 1, 1, 1, 2}},             // a cut sequence
      {"\xC3\xA9\0"s, "\xC3\xA9" + kStandIn, {0, 1, 2, 2, 2, 3}},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD", {0, 1, 2, 3}},  // U+FFFD itself stays
      {"\xC2\xA0\xE2\x80\xA8", "\xC2\xA0\xE2\x80\xA8", {0, 1, 2, 3, 4, 5}},  // no-break blank, line separator
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    const TDrawableText drawable(c.input);
    EXPECT_EQ(drawable.Original(), c.input);
    EXPECT_EQ(drawable.Text(), c.shaped);
    EXPECT_EQ(drawable.Changed(), c.shaped != c.input);
    ASSERT_EQ(c.sources.size(), c.shaped.size() + 1);
    for (std::size_t i = 0; i < c.sources.size(); ++i) EXPECT_EQ(drawable.SourceOf(i), c.sources[i]) << i;
  }
}

// The texts with something to make safe, and what each shows as.
struct TShownAs {
  std::string text;
  std::string shown;
};
const TShownAs kHostileTexts[] = {
    {"Ann\0x"s, "Ann" + kStandIn + "x"},
    {"\0"s, kStandIn},
    {"\0\0\0 \0"s, kStandIn + kStandIn + kStandIn + " " + kStandIn},
    {"+1 555\x01\x1B[31m\x7F", "+1 555" + kStandIn + kStandIn + "[31m" + kStandIn},
    {"Caf\xC3\xA9\xC2\x80 \xFF end", "Caf\xC3\xA9" + kStandIn + " " + kStandIn + " end"},
    {"\xE5\x8C\x97\0\xE4\xBA\xAC"s, "\xE5\x8C\x97" + kStandIn + "\xE4\xBA\xAC"},
    {"\xD7\xA9\xD7\x9C\0\xD7\x95\xD7\x9D"s, "\xD7\xA9\xD7\x9C" + kStandIn + "\xD7\x95\xD7\x9D"},  // right to left
};

// One way of drawing or measuring text; answers what it measured.
struct TTextCall {
  const char* name;
  TRect (*run)(HDC dc, const std::string& text);
};

TRect Drawn(HDC dc, const std::string& text, UINT format, TRect rect = {4, 4, 116, 60}) {
  const int height = DrawText(dc, text, &rect, format);
  return TRect{rect.Left, rect.Top, rect.Right, rect.Top + height};
}

const TTextCall kTextCalls[] = {
    {"TextOut",
     [](HDC dc, const std::string& text) {
       TextOut(dc, 3, 5, text);
       return TRect{};
     }},
    {"ExtTextOut clipped",
     [](HDC dc, const std::string& text) {
       const TRect r{2, 2, 60, 30};
       ExtTextOut(dc, 3, 5, ETO_CLIPPED | ETO_OPAQUE, &r, text);
       return TRect{};
     }},
    {"GetTextExtentPoint32",
     [](HDC dc, const std::string& text) {
       TSize size;
       EXPECT_TRUE(GetTextExtentPoint32(dc, text, &size));
       return TRect{0, 0, size.cx, size.cy};
     }},
    {"single line", [](HDC dc, const std::string& text) { return Drawn(dc, text, DT_SINGLELINE | DT_VCENTER); }},
    {"end ellipsis",
     [](HDC dc, const std::string& text) {
       return Drawn(dc, text, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX, {4, 4, 30, 30});
     }},
    {"path ellipsis",
     [](HDC dc, const std::string& text) {
       return Drawn(dc, "/a/" + text + "/b", DT_SINGLELINE | DT_PATH_ELLIPSIS, {4, 4, 30, 30});
     }},
    {"word ellipsis",
     [](HDC dc, const std::string& text) {
       return Drawn(dc, text + " " + text, DT_WORD_ELLIPSIS | DT_WORDBREAK, {4, 4, 40, 60});
     }},
    {"word break",
     [](HDC dc, const std::string& text) { return Drawn(dc, text + " " + text + " " + text, DT_WORDBREAK, {4, 4, 40, 80}); }},
    {"edit control",
     [](HDC dc, const std::string& text) {
       return Drawn(dc, text + text + text, DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS, {4, 4, 30, 40});
     }},
    {"calculated",
     [](HDC dc, const std::string& text) {
       TRect r{0, 0, 50, 0};
       DrawText(dc, text + "\r\n" + text, &r, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
       return r;
     }},
    {"prefixes", [](HDC dc, const std::string& text) { return Drawn(dc, "&" + text + "&&", DT_SINGLELINE); }},
};

// Draws a text with one call on a fresh canvas: the pixels and what it measured.
struct TOutcome {
  std::vector<std::uint32_t> pixels;
  TRect measured;
};

TOutcome DrawOnce(const TTextCall& call, const LOGFONT& font, const std::string& text) {
  TTestCanvas canvas(120, 90);
  TGdiHandle<HFONT> handle(CreateFontIndirect(font));
  SelectObject(canvas.dc(), handle.get());
  SetBkColor(canvas.dc(), RGB(200, 230, 200));
  SetBkMode(canvas.dc(), TRANSPARENT);
  SetTextColor(canvas.dc(), RGB(20, 20, 120));
  TOutcome out;
  out.measured = call.run(canvas.dc(), text);
  for (int y = 0; y < 90; ++y) {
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

}  // namespace

TEST(DrawableText, EveryWayOfDrawingShowsControlsAsTheirStandIns) {
  // Real fonts go through Pango, which aborts the program on a NUL byte; the fixed face draws a
  // box for each stand-in. Either way a text draws and measures as the text it is shown as.
  for (const std::string& face : std::vector<std::string>{"Tahoma", "Microsoft YaHei", std::string(kFixedMetricsFaceName)}) {
    const LOGFONT font = FontNamed(face);
    for (const TTextCall& call : kTextCalls) {
      for (const TShownAs& c : kHostileTexts) {
        SCOPED_TRACE(face + " / " + call.name + " / " + ::testing::PrintToString(c.text));
        const TOutcome hostile = DrawOnce(call, font, c.text);
        const TOutcome shown = DrawOnce(call, font, c.shown);
        EXPECT_EQ(hostile.measured, shown.measured);
        EXPECT_TRUE(hostile.pixels == shown.pixels);
      }
    }
  }
}

TEST(DrawableText, AStandInIsVisibleWhereTheNulWas) {
  // "a\0b" draws wider than "ab" and leaves ink between the two letters.
  for (const std::string& face : std::vector<std::string>{"Tahoma", std::string(kFixedMetricsFaceName)}) {
    SCOPED_TRACE(face);
    const LOGFONT font = FontNamed(face);
    const TTextCall& extent = kTextCalls[2];
    const TRect with_nul = DrawOnce(extent, font, "a\0b"s).measured;
    const TRect without = DrawOnce(extent, font, "ab").measured;
    const TRect a = DrawOnce(extent, font, "a").measured;
    EXPECT_GT(with_nul.Width(), without.Width());
    const TOutcome drawn = DrawOnce(kTextCalls[0], font, "a\0b"s);
    bool ink = false;
    const int from = 3 + a.Width(), to = 3 + with_nul.Width() - (without.Width() - a.Width());
    for (int y = 5; y < 5 + a.Height(); ++y) {
      for (int x = from; x < to; ++x) ink = ink || drawn.pixels[static_cast<std::size_t>(y) * 120 + x] != 0xFFFFFFFFu;
    }
    EXPECT_TRUE(ink) << from << ".." << to;
  }
}

TEST(DrawableText, RunsKeepTheTextAsGivenWithItsByteOffsets) {
  // Callers index a run's advances by the bytes of the text they gave: the stand-in's width is
  // filed under the NUL's own byte, and the run is found again in the cache by that text.
  TDCHandle dc(CreateInfoDC());
  const std::shared_ptr<const TTextFace> face = ResolveTextFace(FontNamed("Tahoma"));
  const std::string text = "x\0\x01y"s;
  const TShapedRunPtr run = face->Shape(text);
  EXPECT_EQ(run->Text(), text);
  ASSERT_EQ(run->Advances().size(), text.size());
  EXPECT_GT(run->Advances()[1], 0);
  EXPECT_GT(run->Advances()[2], 0);
  EXPECT_EQ(run->Advances()[1], face->Shape(kStandIn)->Width());
  EXPECT_EQ(face->Shape(text), run);
}
