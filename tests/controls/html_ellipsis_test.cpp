// One-line HTML text wider than its room, cut with an ellipsis: where the cut falls (whole
// characters, words, the part after a path separator, accelerator marks), what the renderer and
// the HTML label then draw (the styles of the runs up to the ellipsis, all inside the room, also
// on a screen of scale 2 and in a real font), and that text which fits is drawn as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "controls/html_line_cut.h"
#include "controls/html_text.h"
#include "controls/sk_bitmap.h"
#include "controls/sk_htm_label.h"
#include "platform/base/utf8_walk.h"
#include "platform/gfx/text_face.h"
#include "platform/vcl/img_list.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

constexpr int kFont = 10;
constexpr int kCell = kFont / 2;  // every character of the fixed-metrics face
constexpr TColor kText = static_cast<TColor>(0x804000);
constexpr TColor kLink = clRed;
constexpr TColor kPaper = clWhite;

// The cut of a line laid out as the renderer lays it out, in cells of 5 pixels: each character
// is one cell, an accelerator mark none.
struct TPictureRoom {
  int cells;
};
using TPiece = std::variant<std::string, TPictureRoom>;

int Cells(const std::string& text, bool prefixes) {
  int cells = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (prefixes && text[i] == '&' && i + 1 < text.size()) ++i;  // "&&" shows one "&"
    i += Utf8CharAt(text, i).length;
    ++cells;
  }
  return cells;
}

// The pieces as they show: the texts of the chunks that show anything, "|" between them, and
// "#" for each picture that shows.
std::string CutLine(const std::vector<TPiece>& line, TEllipsisPosition kind, int room_cells, bool prefixes = false) {
  const THtmlLineCut::TMeasure measure = [prefixes](const std::string& t) { return Cells(t, prefixes) * kCell; };
  THtmlLineCut cut(kind, room_cells * kCell, prefixes);
  const auto lay_out = [&](bool search) {
    int x = 0;
    std::size_t index = 0;
    for (const TPiece& piece : line) {
      if (const auto* text = std::get_if<std::string>(&piece)) {
        if (search) {
          cut.Search(index, measure);
        } else {
          cut.AddChunk(index, x, measure(*text), *text, measure);
        }
        x += measure(*text);
        ++index;
      } else {
        const int width = std::get<TPictureRoom>(piece).cells * kCell;
        if (!search) cut.AddPicture(x, width);
        x += width;
      }
    }
  };
  lay_out(false);
  if (cut.Overflows()) lay_out(true);
  cut.Settle();
  std::string shown;
  std::size_t index = 0;
  for (const TPiece& piece : line) {
    std::string part;
    if (const auto* text = std::get_if<std::string>(&piece)) {
      part = cut.Shown(index++, *text);
    } else if (cut.PictureShows(index)) {
      part = "#";
    }
    if (part.empty()) continue;
    shown += (shown.empty() ? "" : "|") + part;
  }
  return shown;
}

}  // namespace

TEST(HtmlLineCutTest, CutsWhereTheEllipsisFits) {
  struct Case {
    const char* what;
    std::vector<TPiece> line;
    TEllipsisPosition kind;
    int room;  // cells
    const char* shown;
  };
  const std::string words = "plain words that are too long";
  const Case cases[] = {
      {"fits", {"short"}, epEndEllipsis, 10, "short"},
      {"only a blank passes the room", {"fits "}, epEndEllipsis, 4, "fits "},
      {"end", {words}, epEndEllipsis, 10, "plain w..."},
      {"blanks before the ellipsis go", {"plain words"}, epEndEllipsis, 8, "plain..."},
      {"word", {words}, epWordEllipsis, 10, "plain..."},
      {"a path ellipsis without a separator", {words}, epPathEllipsis, 10, "plain w..."},
      {"the last path part stays", {"folder/sub/file.txt"}, epPathEllipsis, 15, "fol.../file.txt"},
      {"the last path part in a later chunk", {"some folder", "/file"}, epPathEllipsis, 12, "some...|/file"},
      {"a last path part too long for the room", {"a/very long tail of words"}, epPathEllipsis, 10, "a/very..."},
      {"nothing fits: the ellipsis alone", {"words"}, epEndEllipsis, 2, "..."},
      // Chunks are the texts between tags: here "go ", a link "linkword" and " rest".
      {"cut inside a link", {"go ", "linkword", " rest"}, epEndEllipsis, 10, "go |link..."},
      {"cut before a link", {"gone ", "linkword"}, epEndEllipsis, 8, "gone..."},
      {"a word over two chunks", {"alpha be", "ta gamma"}, epWordEllipsis, 12, "alpha..."},
      {"the end ellipsis cuts inside it", {"alpha be", "ta gamma"}, epEndEllipsis, 12, "alpha be|t..."},
      {"no word fits: between characters", {"unbreakable"}, epWordEllipsis, 6, "unb..."},
      {"a picture past the cut", {"ab", TPictureRoom{2}, "cdefgh"}, epEndEllipsis, 7, "ab..."},
      {"a picture before the cut", {TPictureRoom{2}, "abcdefgh"}, epEndEllipsis, 7, "#|ab..."},
      {"a path's tail keeps its picture", {"dirs", TPictureRoom{1}, "/name", TPictureRoom{1}}, epPathEllipsis, 10,
       "d...|/name|#"},
      {"no room for the head of a path", {"dirs", TPictureRoom{1}, "/name", TPictureRoom{1}}, epPathEllipsis, 9,
       "...|/name|#"},
      // Characters of more than one byte, and characters of more than one code point.
      {"CJK", {"日本語のテキストです"}, epEndEllipsis, 7, "日本語の..."},
      {"CJK words", {"日本語のテキストです"}, epWordEllipsis, 7, "日本語の..."},
      {"a letter and its accent", {"ab" "e\u0301" "e\u0301" "e\u0301" "e\u0301"}, epEndEllipsis, 8, "abe\u0301..."},
      {"joined emoji", {"ok\U0001F469\u200D\U0001F469\u200D\U0001F467xyz"}, epEndEllipsis, 9, "ok..."},
      {"joined emoji that fit", {"ok\U0001F469\u200D\U0001F469\u200D\U0001F467xyzw"}, epEndEllipsis, 10,
       "ok\U0001F469\u200D\U0001F469\u200D\U0001F467..."},
      {"flags", {"\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7 done"}, epEndEllipsis, 6, "\U0001F1EF\U0001F1F5..."},
  };
  for (const Case& c : cases) EXPECT_EQ(CutLine(c.line, c.kind, c.room), c.shown) << c.what;
}

TEST(HtmlLineCutTest, NeverSplitsAnAcceleratorMarkFromItsCharacter) {
  struct Case {
    const char* text;
    int room;
    const char* shown;
  };
  const Case cases[] = {
      {"a&&bcdef", 6, "a&&b..."},  // "&&" shows one "&"
      {"ab&cdefg", 6, "ab&c..."},  // "&c" is an underlined "c"
      {"ab&cdefg", 5, "ab..."},    // never "ab&", which would underline a dot of the ellipsis
      {"ab&\u00e9cdef", 6, "ab&\u00e9..."},
  };
  for (const Case& c : cases) EXPECT_EQ(CutLine({c.text}, epEndEllipsis, c.room, true), c.shown) << c.text;
}

namespace {

// Anchor styles: every anchor in kLink.
class TLinks : public THtmlLinkStyles {
 public:
  void Use(const std::string& face, int height) {
    for (TFont* f : {&font_, &hover_}) {
      f->SetName(face);
      f->SetHeight(-height);
      f->SetColor(kLink);
    }
  }
  int LinkStyleCount() const override { return 4; }
  TFont* LinkFont(int) const override { return &font_; }
  TFont* LinkFontHover(int) const override { return &hover_; }
  TColor LinkColorBg(int) const override { return clNone; }

 private:
  mutable TFont font_;
  mutable TFont hover_;
};

// The renderer drawing one-line markup at the left of a rectangle 40 pixels high, onto white
// paper, with a screen scale.
class HtmlEllipsisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    links_.Use(face_, font_height_);
    input_.Rect = {0, 0, 50, 40};
    input_.WordWrap = false;
    input_.Links = &links_;
  }
  void Paint(TSkBitmap& bitmap, std::string_view markup, TEllipsisPosition kind, int scale = 1) {
    bitmap.SetScale(scale);
    bitmap.SetSize(400, 40);
    TCanvas* canvas = bitmap.Canvas();
    canvas->Brush()->SetColor(kPaper);
    canvas->FillRect({0, 0, 400, 40});
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetName(face_);
    canvas->Font()->SetHeight(-font_height_);
    canvas->Font()->SetColor(kText);
    THtmlTextInput input = input_;
    input.Text = markup;
    input.Ellipsis = kind;
    THtmlTextOutput output;
    DrawHtmlText(canvas, input, output);
  }
  void Paint(std::string_view markup, TEllipsisPosition kind, int scale = 1) { Paint(bitmap_, markup, kind, scale); }
  bool Check(std::string_view markup, TEllipsisPosition kind, int x, THtmlTextOutput& output) {
    TSkBitmap bitmap(10, 10);
    bitmap.Canvas()->Font()->SetName(face_);
    bitmap.Canvas()->Font()->SetHeight(-font_height_);
    THtmlTextInput input = input_;
    input.Text = markup;
    input.Ellipsis = kind;
    input.XPos = x;
    input.YPos = 5;
    input.CheckOnly = true;
    return DrawHtmlText(bitmap.Canvas(), input, output);
  }

  COLORREF At(int x, int y) { return bitmap_.Canvas()->Pixels(x, y); }
  // The cells of the row through the characters' boxes: "t" for text colour, "l" for the link
  // colour, "." for paper, without the paper at the end.
  std::string Cells() {
    std::string cells;
    for (int x = 1; x < bitmap_.Width(); x += kCell) {
      const COLORREF c = At(x, 4);
      cells += c == static_cast<COLORREF>(kText)   ? 't'
               : c == static_cast<COLORREF>(kLink) ? 'l'
               : c == kPaper                       ? '.'
                                                   : '?';
    }
    return cells.substr(0, cells.find_last_not_of('.') + 1);
  }
  // One past the last column that is not paper, in any row.
  int InkRight(TSkBitmap& bitmap) {
    int right = 0;
    for (int y = 0; y < bitmap.PixelHeight(); ++y) {
      const std::uint32_t* row = bitmap.ScanLine(y);
      for (int x = 0; x < bitmap.PixelWidth(); ++x) {
        if ((row[x] & 0xFFFFFF) != 0xFFFFFF) right = std::max(right, x + 1);
      }
    }
    return (right + bitmap.Scale() - 1) / bitmap.Scale();
  }
  static bool SamePixels(TSkBitmap& a, TSkBitmap& b) {
    if (a.PixelWidth() != b.PixelWidth() || a.PixelHeight() != b.PixelHeight()) return false;
    for (int y = 0; y < a.PixelHeight(); ++y) {
      if (!std::equal(a.ScanLine(y), a.ScanLine(y) + a.PixelWidth(), b.ScanLine(y))) return false;
    }
    return true;
  }

  std::string face_{kFixedMetricsFaceName};
  int font_height_ = kFont;
  TLinks links_;
  THtmlTextInput input_;
  TSkBitmap bitmap_;
};

}  // namespace

TEST_F(HtmlEllipsisTest, TextThatFitsIsDrawnAsWithoutAnEllipsis) {
  TCustomImageList images(nullptr);
  images.SetSize(8, 8);
  TBitmap picture(8, 8);
  picture.Canvas()->Brush()->SetColor(clGreen);
  picture.Canvas()->FillRect({0, 0, 8, 8});
  images.Add(&picture, nullptr);
  input_.Images = &images;
  input_.HoverLink = 1;
  const char* markups[] = {
      "short",
      "go <a>in</a> <b>b</b><a>x</a>",
      "<font color=\"clblue\">c</font><i>i</i>",
      "<img src=\"idx:0\">pic",
      "fits<br>two<br>lines",
      "fits                              ",  // only blanks pass the right end
      "a/b/c/d/e",
  };
  input_.Rect.Right = 100;
  for (const std::string& face : {std::string(kFixedMetricsFaceName), std::string("DejaVu Sans")}) {
    face_ = face;
    links_.Use(face, kFont);
    for (const int scale : {1, 2}) {
      for (const char* markup : markups) {
        TSkBitmap plain;
        Paint(plain, markup, epNone, scale);
        for (const TEllipsisPosition kind : {epPathEllipsis, epEndEllipsis, epWordEllipsis}) {
          Paint(markup, kind, scale);
          EXPECT_TRUE(SamePixels(bitmap_, plain))
              << markup << " in " << face << " at scale " << scale << ", kind " << kind;
        }
      }
    }
  }
}

TEST_F(HtmlEllipsisTest, RunsKeepTheirStylesUpToTheEllipsis) {
  struct Case {
    const char* markup;
    TEllipsisPosition kind;
    int right;
    const char* cells;
  };
  const Case cases[] = {
      // The link is cut inside: its part and the ellipsis in the link's style.
      {"go <a>linkword</a> rest", epEndEllipsis, 50, "tt.lllllll"},
      // The cut falls before the link: none of it shows, and the blank before it goes.
      {"gone <a>linkword</a>", epEndEllipsis, 40, "ttttttt"},
      {"gone <a>linkword</a>", epWordEllipsis, 45, "ttttttt"},
      // Colours and bold runs keep theirs.
      {"<b>bo</b><font color=\"clred\">red and more</font>", epEndEllipsis, 40, "ttllllll"},
      // A path: the part after the last "/" keeps its link style after the ellipsis.
      {"folder/sub <a>/file</a>", epPathEllipsis, 60, "tttttttlllll"},
      {"ab", epEndEllipsis, 5, "t"},  // the ellipsis alone, cut at the right end
  };
  for (const int scale : {1, 2}) {
    for (const Case& c : cases) {
      input_.Rect.Right = c.right;
      Paint(c.markup, c.kind, scale);
      EXPECT_EQ(Cells(), c.cells) << c.markup << " at scale " << scale;
      EXPECT_LE(InkRight(bitmap_), c.right) << c.markup << " at scale " << scale;
    }
  }
}

TEST_F(HtmlEllipsisTest, OnlyWhatShowsOfACutLinkIsFound) {
  THtmlTextOutput out;
  // "go " and then "link..." of the anchor, up to the right end at 50.
  EXPECT_TRUE(Check("go <a>linkword</a> <a>next</a>", epEndEllipsis, 47, out));
  EXPECT_EQ(out.LinkIndex, 0);
  EXPECT_EQ(out.LinkRect, (TRect{15, 0, 50, 10}));
  // A word ellipsis shows "alpha..." only: the anchor after it is gone, though it would lie
  // inside the rectangle.
  input_.Rect.Right = 60;
  EXPECT_FALSE(Check("alpha beta<a>gamma</a>", epWordEllipsis, 52, out));
  EXPECT_TRUE(Check("alpha beta<a>gamma</a>", epNone, 52, out));
}

TEST_F(HtmlEllipsisTest, ARealFontEndsInTheEllipsisInsideTheRoom) {
  face_ = "DejaVu Sans";
  font_height_ = 13;
  links_.Use(face_, font_height_);
  const std::string text =
      "Read in part: Messages, Calendar, Reminders (part of its database is missing); WhatsApp History";
  for (const int scale : {1, 2}) {
    for (const int right : {90, 171, 233, 300}) {
      SCOPED_TRACE("right end " + std::to_string(right) + " at scale " + std::to_string(scale));
      input_.Rect.Right = right;
      Paint(text, epEndEllipsis, scale);
      EXPECT_LE(InkRight(bitmap_), right);
      // What fits with the ellipsis, found character by character, drawn as it is.
      TCanvas* canvas = bitmap_.Canvas();
      std::string expected = "...";
      for (std::size_t n = text.size(); n > 0; --n) {
        std::string kept = text.substr(0, n);
        while (!kept.empty() && kept.back() == ' ') kept.pop_back();
        if (canvas->TextWidth(kept + "...") <= right) {
          expected = kept + "...";
          break;
        }
      }
      TSkBitmap oracle;
      input_.Rect.Right = 400;
      Paint(oracle, expected, epNone, scale);
      EXPECT_TRUE(SamePixels(bitmap_, oracle)) << expected;
      // With a link before the cut, the ink still ends inside the room.
      input_.Rect.Right = right;
      Paint("Found <a>1541</a> deleted files. You can select them and click Recover to recover them.",
            epPathEllipsis, scale);
      EXPECT_LE(InkRight(bitmap_), right);
    }
  }
}

namespace {

class HtmlLabelEllipsisTest : public VclTest {};

}  // namespace

TEST_F(HtmlLabelEllipsisTest, AOneLineLabelEndsInItsEllipsis) {
  auto* form = Application().CreateForm<TForm>();
  auto* label = MakeComponent<TSkHtmLabel>(form);
  UseFixedFont(label, kFont);
  label->Font()->SetColor(kText);
  label->SetBounds(0, 0, 100, 20);
  label->LinkItems()->Add()->Font()->SetColor(kLink);
  label->SetCaption("Read: <a>Messages</a>, Calendar and more");
  label->SetWordWrap(false);
  label->SetEllipsisPosition(epPathEllipsis);
  for (const int scale : {1, 2}) {
    TSkBitmap bitmap;
    bitmap.SetScale(scale);
    bitmap.SetSize(label->Width(), label->Height());
    bitmap.Canvas()->Brush()->SetColor(kPaper);
    bitmap.Canvas()->FillRect({0, 0, label->Width(), label->Height()});
    label->Perform(WM_PAINT, reinterpret_cast<WPARAM>(bitmap.Canvas()->Handle()), 0);
    std::string cells;
    for (int x = 1; x < label->Width(); x += kCell) {
      const COLORREF c = bitmap.Canvas()->Pixels(x, 4);
      cells += c == static_cast<COLORREF>(kText) ? 't' : c == static_cast<COLORREF>(kLink) ? 'l' : '.';
    }
    // "Read: Messages, C..." in the label's 20 cells.
    EXPECT_EQ(cells, "ttttt.llllllllt.tttt") << "at scale " << scale;
  }
}
