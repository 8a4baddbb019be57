// Real fonts: the face names of the forms map to faces with their metrics, text is shaped once
// into cached runs that draw the same pixels as text shaped anew, and the cache stays bounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/draw_text.h"
#include "platform/gfx/text.h"
#include "platform/gfx/text_face.h"
#include "tests/platform/gfx/gfx_test_support.h"

namespace {

LOGFONT Font(const std::string& face, int height, int weight = FW_NORMAL) {
  LOGFONT font;
  font.lfFaceName = face;
  font.lfHeight = height;
  font.lfWeight = weight;
  return font;
}

// Rows of the canvas with any pixel other than the fill.
std::vector<int> InkedRows(const TTestCanvas& canvas, int width, int height) {
  std::vector<int> rows;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (canvas.At(x, y) != 0xFFFFFFFFu) {
        rows.push_back(y);
        break;
      }
    }
  }
  return rows;
}

// Restores the cache bounds when a test has changed them.
class TCacheLimits {
 public:
  explicit TCacheLimits(TShapedRunCacheLimits limits) : old_(SetShapedRunCacheLimits(limits)) {}
  ~TCacheLimits() { SetShapedRunCacheLimits(old_); }

 private:
  TShapedRunCacheLimits old_;
};

}  // namespace

TEST(FontFaces, TheFormsFacesHaveTheirOwnCellMetrics) {
  // Cells as the system gives them for these faces: a line at -11 fits in 13 pixels.
  struct TCase {
    LOGFONT font;
    int height, ascent;
  };
  const TCase cases[] = {
      {Font("Tahoma", -11), 13, 11},          {Font("Tahoma", -12), 14, 12},
      {Font("Tahoma", -13), 16, 13},          {Font("Tahoma", -11, FW_BOLD), 13, 11},
      {Font("tahoma", -11), 13, 11},          {Font("Tahoma", 13), 13, 11},
      {Font("Arial", -12), 14, 11},           {Font("Microsoft YaHei", -12), 17, 14},
  };
  TDCHandle dc(CreateInfoDC());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.font.lfFaceName + " " + std::to_string(c.font.lfHeight) + " " + std::to_string(c.font.lfWeight));
    TGdiHandle<HFONT> font(CreateFontIndirect(c.font));
    SelectObject(dc.get(), font.get());
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(dc.get(), &tm));
    EXPECT_EQ(tm.tmHeight, c.height);
    EXPECT_EQ(tm.tmAscent, c.ascent);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  }
}

TEST(FontFaces, ALabelOfThirteenPixelsAtMinusElevenShowsItsTextUncut) {
  TTestCanvas canvas(200, 30);
  TGdiHandle<HFONT> font(CreateFontIndirect(Font("Tahoma", -11)));
  SelectObject(canvas.dc(), font.get());
  SetBkMode(canvas.dc(), TRANSPARENT);
  // Laid out as the forms do it: a 13-pixel label at the top, drawn unclipped to see all ink.
  TRect label{2, 0, 198, 13};
  DrawText(canvas.dc(), "Show all gjpqy", &label, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
  const std::vector<int> rows = InkedRows(canvas, 200, 30);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), 12);  // the descenders reach the label's last row and no further
  EXPECT_LE(rows.front(), 2);
}

TEST(ShapedRuns, RunsMeasureWhatTheyDrawAndAreShapedOnce) {
  const auto face = ResolveTextFace(Font("Tahoma", -12));
  const TShapedRunPtr run = face->Shape("Cafe\xCC\x81 \xE4\xB8\xAD\xE6\x96\x87");  // a combining mark, CJK
  ASSERT_EQ(run->Advances().size(), run->Text().size());
  int sum = 0;
  for (int a : run->Advances()) sum += a;
  EXPECT_EQ(sum, run->Width());
  EXPECT_EQ(run->Advances()[4], 0);  // the combining mark rides on its base
  EXPECT_EQ(run->Offset(run->Text().size()), run->Width());
  EXPECT_TRUE(run->Divisible());
  EXPECT_EQ(face->Shape(run->Text()), run);  // from the cache
  EXPECT_FALSE(face->Shape("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc")->Divisible());  // right to left
}

TEST(ShapedRuns, TheCacheIsBoundedAndDropsTheLeastRecentlyUsed) {
  const TCacheLimits limits({8, std::size_t{1} << 20});
  const auto face = MakePangoFace(Font("Tahoma", -11));
  const TShapedRunPtr kept = face->Shape("kept");
  TShapedRunPtr dropped;
  for (int i = 0; i < 40; ++i) {
    face->Shape("kept");  // used again and again
    const TShapedRunPtr run = face->Shape("text " + std::to_string(i));
    if (i == 0) dropped = run;
    EXPECT_LE(face->CachedRuns(), 8u);
  }
  EXPECT_EQ(face->Shape("kept"), kept);
  EXPECT_NE(face->Shape("text 0"), dropped);
  // A byte bound holds too: long texts push each other out.
  SetShapedRunCacheLimits({1000, 16 * 1024});
  for (int i = 0; i < 20; ++i) face->Shape(std::string(300, static_cast<char>('a' + i)));
  EXPECT_LE(face->CachedBytes(), 16u * 1024);
  EXPECT_GE(face->CachedRuns(), 1u);
}

TEST(ShapedRuns, CachedDrawingGivesTheSamePixelsAsTextShapedAnew) {
  struct TCase {
    const char* text;
    UINT format;
    int width;
  };
  const TCase cases[] = {
      {"Contact 123 message Anna meeting tomorrow", DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, 120},
      {"Contact 123 message Anna meeting tomorrow", DT_SINGLELINE | DT_WORD_ELLIPSIS, 120},
      {"Contact 123 message", DT_SINGLELINE, 200},  // texts that share their start
      {"Contact 123 messages to Berlin", DT_SINGLELINE, 200},
      {"C:/Users/Anna/Backups/device/Manifest.db", DT_SINGLELINE | DT_PATH_ELLIPSIS, 150},
      {"Wrapped text that runs over three lines of the cell", DT_WORDBREAK | DT_END_ELLIPSIS, 110},
      {"&File\tTab", DT_SINGLELINE | DT_EXPANDTABS, 200},
      {"Hello \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80", DT_SINGLELINE, 200},                  // fallback faces
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D abc def", DT_SINGLELINE | DT_END_ELLIPSIS, 70},
      {"Caf\xC3\xA9 a\xCC\x8A na\xC3\xAFve", DT_SINGLELINE | DT_CENTER, 200},
  };
  auto draw = [&](TTestCanvas& canvas) {
    TGdiHandle<HFONT> font(CreateFontIndirect(Font("Tahoma", -11)));
    TGdiHandle<HFONT> bold(CreateFontIndirect(Font("Tahoma", -12, FW_BOLD)));
    SetBkMode(canvas.dc(), TRANSPARENT);
    int y = 0;
    for (const TCase& c : cases) {
      for (HFONT f : {font.get(), bold.get()}) {
        SelectObject(canvas.dc(), f);
        TRect r{4, y, 4 + c.width, y + 40};
        DrawText(canvas.dc(), c.text, &r, c.format);
        y += 42;
      }
    }
    SelectObject(canvas.dc(), GetStockObject(SYSTEM_FONT));
  };
  const int height = static_cast<int>(std::size(cases)) * 84;
  TTestCanvas cold(220, height), warm(220, height), fresh(220, height);
  draw(cold);
  draw(warm);  // every run from the cache now
  {
    const TCacheLimits off({0, 0});
    draw(fresh);
  }
  int differ_warm = 0, differ_fresh = 0, inked = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < 220; ++x) {
      differ_warm += cold.At(x, y) != warm.At(x, y);
      differ_fresh += cold.At(x, y) != fresh.At(x, y);
      inked += cold.At(x, y) != 0xFFFFFFFFu;
    }
  }
  EXPECT_EQ(differ_warm, 0);
  EXPECT_EQ(differ_fresh, 0);
  EXPECT_GT(inked, 2000);
}

TEST(ShapedRuns, AnEllipsisLineDrawsTheMeasuredTextAsIfItWereShapedCut) {
  // The line is drawn from the run measured for the whole text: the same pixels as the part
  // that fits drawn on its own, followed by "...".
  const std::string text = "message Anna meeting tomorrow photo Berlin";
  TTestCanvas cut(200, 20), parts(200, 20);
  TGdiHandle<HFONT> font(CreateFontIndirect(Font("Tahoma", -11)));
  for (TTestCanvas* c : {&cut, &parts}) {
    SelectObject(c->dc(), font.get());
    SetBkMode(c->dc(), TRANSPARENT);
  }
  TRect cell{0, 0, 120, 20};
  DrawText(cut.dc(), text, &cell, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  TSize dots, part;
  GetTextExtentPoint32(parts.dc(), "...", &dots);
  std::size_t fit = 0;
  for (std::size_t n = 1; n <= text.size(); ++n) {
    GetTextExtentPoint32(parts.dc(), text.substr(0, n), &part);
    if (part.cx + dots.cx > 120) break;
    fit = n;
  }
  ASSERT_GT(fit, 5u);
  GetTextExtentPoint32(parts.dc(), text.substr(0, fit), &part);
  TextOut(parts.dc(), 0, 0, text.substr(0, fit));
  TextOut(parts.dc(), part.cx, 0, "...");
  int differ = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 200; ++x) differ += cut.At(x, y) != parts.At(x, y);
  }
  EXPECT_EQ(differ, 0);
}
