// The HTML text renderer: what shows of a markup (accelerator marks, character references,
// unfinished tags, lists, colours), where lines break and end, and which anchor lies under a
// point; its text and colour helpers; and the escaping of outside text.
//
// Texts are drawn in the fixed-metrics face, 10 pixels high: every character is a 4-pixel box
// in a 5-pixel cell over the rows 0 to 7 of its line, and a line is 10 pixels high (11 when
// measured with the external leading).
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "controls/html_markup.h"
#include "controls/html_text.h"
#include "controls/sk_bitmap.h"
#include "platform/gfx/text_face.h"
#include "platform/vcl/img_list.h"

namespace {

constexpr int kFont = 10;
constexpr int kCell = kFont / 2;
constexpr TColor kText = static_cast<TColor>(0x804000);
constexpr TColor kPaper = clWhite;
constexpr TColor kPicture = static_cast<TColor>(0x00C000);

// Anchor styles of a test: no entries unless a test adds them.
class TLinks : public THtmlLinkStyles {
 public:
  int LinkStyleCount() const override { return static_cast<int>(fonts_.size()); }
  TFont* LinkFont(int index) const override { return &fonts_[index]; }
  TFont* LinkFontHover(int index) const override { return &hover_[index]; }
  TColor LinkColorBg(int index) const override { return bg_[index]; }
  void Add(TColor color, TColor hover_color, TColor bg) {
    fonts_.emplace_back();
    hover_.emplace_back();
    for (TFont* f : {&fonts_.back(), &hover_.back()}) {
      f->SetName(std::string(kFixedMetricsFaceName));
      f->SetHeight(-kFont);
    }
    fonts_.back().SetColor(color);
    hover_.back().SetColor(hover_color);
    bg_.push_back(bg);
  }

 private:
  mutable std::deque<TFont> fonts_;
  mutable std::deque<TFont> hover_;
  std::vector<TColor> bg_;
};

class HtmlTextTest : public ::testing::Test {
 protected:
  HtmlTextTest() : bitmap_(240, 140) {
    bitmap_.SetPixelFormat(pf32bit);
    input_.Rect = {0, 0, 240, 140};
  }

  TCanvas* Canvas() {
    TCanvas* canvas = bitmap_.Canvas();
    canvas->Font()->SetName(std::string(kFixedMetricsFaceName));
    canvas->Font()->SetHeight(-kFont);
    canvas->Font()->SetColor(kText);
    return canvas;
  }
  // Draws the markup on white paper.
  void Paint(std::string_view markup) {
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetColor(kPaper);
    canvas->FillRect({0, 0, bitmap_.Width(), bitmap_.Height()});
    canvas->Brush()->SetColor(brush_);
    canvas->Brush()->SetStyle(bsClear);
    THtmlTextInput input = input_;
    input.Text = markup;
    input.CheckOnly = false;
    THtmlTextOutput output;
    DrawHtmlText(canvas, input, output);
  }
  // Looks for the anchor at a point.
  bool Check(std::string_view markup, int x, int y, THtmlTextOutput& output) {
    THtmlTextInput input = input_;
    input.Text = markup;
    input.XPos = x;
    input.YPos = y;
    input.CheckOnly = true;
    return DrawHtmlText(Canvas(), input, output);
  }
  int Height(std::string_view markup) {
    THtmlTextOutput output;
    Check(markup, -1, -1, output);
    return output.Height;
  }

  COLORREF At(int x, int y) { return bitmap_.Canvas()->Pixels(x, y); }
  bool Inked(int x, int y) { return At(x, y) != static_cast<COLORREF>(kPaper); }
  // The cells of a pixel row from x on: "#" where a character box is drawn, "." where none is,
  // without the blank cells at the end.
  std::string Cells(int y, int x = 0) {
    std::string cells;
    for (; x + kCell <= bitmap_.Width(); x += kCell) cells += Inked(x + 1, y) ? '#' : '.';
    return cells.substr(0, cells.find_last_not_of('.') + 1);
  }
  // The runs of drawn pixels along a row, as [start, end) pairs.
  std::vector<std::pair<int, int>> Runs(int y) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < bitmap_.Width(); ++x) {
      if (!Inked(x, y)) continue;
      if (!runs.empty() && runs.back().second == x) {
        runs.back().second = x + 1;
      } else {
        runs.push_back({x, x + 1});
      }
    }
    return runs;
  }

  TSkBitmap bitmap_;
  THtmlTextInput input_;
  TColor brush_ = kPaper;  // the canvas brush colour the renderer is called with
};

// The cells a shown text takes: "#" for a character, "." for a blank.
std::string Shows(std::string_view text) {
  std::string cells;
  for (const char c : text) cells += c == ' ' ? '.' : '#';
  return cells;
}

}  // namespace

TEST_F(HtmlTextTest, ShowsWhatTheMarkupSays) {
  struct Case {
    const char* markup;
    const char* shown;
  };
  const Case cases[] = {
      {"plain words", "plain words"},
      // "&&" is one ampersand while accelerator marks are on...
      {"a&&b", "a&b"},
      {"&amp;", "&"},
      // ...and " & " anywhere switches them off for the whole text.
      {"x & a&&b", "x & a&&b"},
      {"x & &amp;", "x & &&"},
      {"a&lt;b&gt;c &quot;q&quot;", "a<b>c \"q\""},
      {"a&nbsp;b", "a b"},
      {"a\nb c", "ab c"},  // a lone line feed takes no room
      {"&copy; &euro;", "c e"},
      // A tag that never ends takes the rest; a "<" among the last two characters is dropped.
      {"ab<b cd", "ab"},
      {"ab<b", "ab"},
      {"ab<", "ab"},
      // Unknown tags, and closing tags of less than four characters, do nothing.
      {"a<q>b</>c", "abc"},
      // A "<#" tag shows as text with its "#".
      {"<#FF0000>x", "#FF0000x"},
      // Hidden text takes no room; what comes before <Z> on its line shows.
      {"<z>gone</z>seen", "seen"},
      {"seen <z>gone", "seen"},
      // Blanks at the start of a line are dropped.
      {"   lead", "lead"},
  };
  for (const Case& c : cases) {
    Paint(c.markup);
    EXPECT_EQ(Cells(4), Shows(c.shown)) << c.markup;
  }
}

TEST_F(HtmlTextTest, AcceleratorMarksUnderlineOnlyWhileTheTextHoldsNoLoneAmpersand) {
  Paint("a&bc");  // "b" is underlined (the row under the boxes), the mark itself is gone
  EXPECT_EQ(Cells(4), "###");
  EXPECT_EQ(Cells(8), ".#");
  Paint("a & &bc");
  EXPECT_EQ(Cells(4), Shows("a & &bc"));
  EXPECT_EQ(Cells(8), "");
}

TEST_F(HtmlTextTest, LinesBreakBetweenWordsAndStartAtTheLeft) {
  input_.Rect = {0, 0, 50, 140};
  Paint("aaa bbb ccc<br>   d");
  EXPECT_EQ(Cells(4), "###.###");
  EXPECT_EQ(Cells(14), "###");
  EXPECT_EQ(Cells(24), "#");
  // A word wider than the whole line stays on the line it comes to; a narrower one that does
  // not fit goes to the next.
  EXPECT_EQ(Height("abcdefghijklmnop"), 10);
  EXPECT_EQ(Height("ab abcdefghijklmnop"), 10);
  EXPECT_EQ(Height("ab abcdefgh"), 20);
  // Without word wrap a line is never broken (and cut at the right end).
  input_.WordWrap = false;
  EXPECT_EQ(Height("aaa bbb ccc ddd eee"), 10);
}

TEST_F(HtmlTextTest, HeightsAndTheBottomOfTheRectangle) {
  struct Case {
    const char* markup;
    int bottom;
    int line_spacing;
    int height;
  };
  const Case cases[] = {
      {"", 140, 0, 10},  // no line: the height of one
      {"a<br>b", 140, 0, 20},
      {"a<br>b", 140, 3, 26},
      // A line that would start below the bottom less its height is not laid out, nor anything
      // after it.
      {"a<br>b<br>c<br>d", 25, 0, 20},
      {"a<br>b<br>c<br>d", 39, 0, 30},
      {"a<br>b<br>c<br>d", 40, 0, 40},
      // Superscripts and subscripts add a quarter of their height above or below the line.
      {"a<sup>b</sup>", 140, 0, 12},
      {"a<sub>b</sub>", 140, 0, 12},
      // SIZE 3, with or without quotes, is 12 points (16 pixels).
      {"<font size=3>ab", 140, 0, 16},
      {"<font size=\"3\">ab", 140, 0, 16},
  };
  for (const Case& c : cases) {
    input_.Rect.Bottom = c.bottom;
    input_.LineSpacing = c.line_spacing;
    EXPECT_EQ(Height(c.markup), c.height) << c.markup;
  }
}

TEST_F(HtmlTextTest, AnchorsAreCountedOverTheWholeText) {
  const char* markup = "<a href=\"first\">one</a><br>two <a href=\"second\" title=\"Second\">link</a>";
  THtmlTextOutput out;
  EXPECT_TRUE(Check(markup, 2, 5, out));
  EXPECT_EQ(out.LinkIndex, 0);
  EXPECT_EQ(out.Href, "first");
  EXPECT_EQ(out.LinkRect, (TRect{0, 0, 15, 10}));
  EXPECT_TRUE(Check(markup, 27, 15, out));
  EXPECT_EQ(out.LinkIndex, 1);
  EXPECT_EQ(out.Href, "second");
  EXPECT_EQ(out.Title, "Second");
  EXPECT_EQ(out.LinkRect, (TRect{20, 10, 40, 20}));
  // Text that is no anchor's, and the row above a line's measured bottom less its height.
  EXPECT_FALSE(Check(markup, 7, 15, out));
  EXPECT_EQ(out.LinkIndex, -1);
  EXPECT_EQ(out.LinkRect, (TRect{-1, -1, -1, -1}));
  EXPECT_FALSE(Check(markup, 27, 10, out));
}

TEST_F(HtmlTextTest, AnAnchorOverTwoLinesStartsTheSecondAtTheLineLeft) {
  input_.Rect = {0, 0, 40, 140};
  THtmlTextOutput out;
  EXPECT_TRUE(Check("ab <a>ccc ddd</a>", 7, 15, out));
  EXPECT_EQ(out.LinkIndex, 0);
  EXPECT_EQ(out.LinkRect, (TRect{0, 10, 15, 20}));
}

TEST_F(HtmlTextTest, AlignedLinesAreCheckedWhereTheyAreDrawn) {
  input_.Alignment = taRightJustify;
  Paint("go <a>here</a>");
  EXPECT_EQ(Cells(4, 205), "##.####");
  THtmlTextOutput out;
  // The last chunk of a right-aligned line still closes its anchor.
  EXPECT_TRUE(Check("go <a>here</a>", 225, 5, out));
  EXPECT_EQ(out.LinkIndex, 0);
  EXPECT_EQ(out.LinkRect, (TRect{220, 0, 240, 10}));
  // A paragraph centred: the P tag ends its (empty) line, the words follow centred.
  input_.Alignment = taLeftJustify;
  Paint("<p align=\"center\">ab cd");
  EXPECT_EQ(Cells(4), "");
  EXPECT_EQ(Runs(14).front().first, (240 - 25) / 2);
}

TEST_F(HtmlTextTest, PicturesComeFromTheImageListOnly) {
  TCustomImageList images(nullptr);
  images.SetSize(16, 16);
  TBitmap picture(16, 16);
  picture.Canvas()->Brush()->SetColor(kPicture);
  picture.Canvas()->FillRect({0, 0, 16, 16});
  images.Add(&picture, nullptr);
  input_.Images = &images;
  const char* markup = "<a href=\"pic\" title=\"Picture\"><img src=\"idx:0\"></a><a href=\"txt\">t</a>";

  Paint(markup);
  EXPECT_EQ(At(8, 8), static_cast<COLORREF>(kPicture));
  EXPECT_EQ(At(17, 10), static_cast<COLORREF>(kText));  // the text after the picture, at its bottom
  THtmlTextOutput out;
  // A picture inside an anchor is found, but is no link.
  EXPECT_TRUE(Check(markup, 8, 12, out));
  EXPECT_EQ(out.Href, "pic");
  EXPECT_EQ(out.Title, "Picture");
  EXPECT_EQ(out.LinkIndex, -1);
  EXPECT_TRUE(Check(markup, 17, 5, out));
  EXPECT_EQ(out.LinkIndex, 1);

  // Shell icons and pictures out of the list take no room and draw nothing.
  for (const char* other : {"<img src=\"SSYS:C:\\Windows\">t", "<img src=\"LSYS:12\">t", "<img src=\"idx:1\">t",
                            "<img src=\"idx:SSYS:0\">t"}) {
    Paint(other);
    EXPECT_EQ(Runs(4), (std::vector<std::pair<int, int>>{{0, 4}})) << other;
  }
  input_.Images = nullptr;
  Paint("<img src=\"idx:0\">t");
  EXPECT_EQ(Runs(4), (std::vector<std::pair<int, int>>{{0, 4}}));
}

TEST_F(HtmlTextTest, OrderedListsNumberTheirItems) {
  std::string markup = "<ol>";
  for (char c = 'a'; c <= 'j'; ++c) markup += std::string("<li>") + c;
  markup += "</ol><br>after";
  Paint(markup);
  EXPECT_EQ(Cells(4), "");  // the list begins a line of its own
  for (int item = 1; item <= 9; ++item) EXPECT_EQ(Cells(4 + item * 10), "##.#") << item;
  EXPECT_EQ(Cells(104), "###.#");  // "10. j", though the list closes on its line
  EXPECT_EQ(Cells(114), Shows("after"));

  // Unordered: a mark at the list's indent, the text 12 pixels right of it.
  Paint("<ul><li>a<ul><li>b</ul></ul>");
  EXPECT_EQ(Runs(14), (std::vector<std::pair<int, int>>{{0, 4}, {12, 16}}));
  EXPECT_EQ(Runs(24), (std::vector<std::pair<int, int>>{{12, 16}, {24, 28}}));
}

TEST_F(HtmlTextTest, LineOffsetsCarryToTheNextLines) {
  struct Case {
    const char* markup;
    int second_line_start;
  };
  const Case cases[] = {
      {"<of x=\"20\">a<br>b", 20},
      {"<of x=\"20\">a</of><br>b", 0},
      // Inside a list, </OF> closes a list level and keeps the offset.
      {"<ul><of x=\"20\">a</of><br>b", 20},
  };
  for (const Case& c : cases) {
    Paint(c.markup);
    const int first = std::string(c.markup).starts_with("<ul>") ? 14 : 4;
    EXPECT_EQ(Runs(first).front().first, 20) << c.markup;
    EXPECT_EQ(Runs(first + 10).front().first, c.second_line_start) << c.markup;
  }
}

TEST_F(HtmlTextTest, ColoursOfTagsAndLinks) {
  struct Case {
    const char* markup;
    COLORREF first;
    COLORREF second;
  };
  brush_ = clYellow;  // what BLINK takes
  const Case cases[] = {
      {"<font color=\"clred\">r</font>b", clRed, kText},
      {"<font color=\"#00C0FF\">r</font>b", static_cast<COLORREF>(0xFFC000), kText},
      {"<FONT COLOR=\"ClBlue\">r<font color=\"clgreen\">g", clBlue, clGreen},
      // Values must be quoted.
      {"<font color=clred>r</font>b", kText, kText},
      {"<blink>x</blink>y", clYellow, kText},
      {"<a>l</a>t", kText, kText},
  };
  for (const Case& c : cases) {
    Paint(c.markup);
    EXPECT_EQ(At(1, 4), c.first) << c.markup;
    EXPECT_EQ(At(6, 4), c.second) << c.markup;
  }

  TLinks links;
  links.Add(clRed, clBlue, clYellow);
  input_.Links = &links;
  Paint("<a>l</a>t<a>u</a>");
  EXPECT_EQ(At(1, 4), static_cast<COLORREF>(clRed));
  EXPECT_EQ(At(4, 4), static_cast<COLORREF>(clYellow));  // the link's background cell
  EXPECT_EQ(At(6, 4), static_cast<COLORREF>(kText));
  EXPECT_EQ(At(9, 4), static_cast<COLORREF>(kPaper));
  EXPECT_EQ(At(11, 4), static_cast<COLORREF>(kText));  // no entry: the current font
  input_.HoverLink = 0;
  Paint("<a>l</a>t");
  EXPECT_EQ(At(1, 4), static_cast<COLORREF>(clBlue));
}

TEST_F(HtmlTextTest, MarksDrawnUnderAndBehindTheText) {
  Paint("<e>bad</e> ok");
  // A red zigzag between the rows 9 and 11 under the marked chunk only.
  EXPECT_EQ(At(0, 11), static_cast<COLORREF>(clRed));
  EXPECT_EQ(At(2, 9), static_cast<COLORREF>(clRed));
  EXPECT_NE(At(25, 11), static_cast<COLORREF>(clRed));
  Paint("<hi>sel</hi> x");
  EXPECT_EQ(At(4, 4), ColorToRGB(clHighlight));
  EXPECT_EQ(At(1, 4), ColorToRGB(clHighlightText));
  EXPECT_EQ(At(21, 4), static_cast<COLORREF>(kText));
  EXPECT_EQ(At(24, 4), static_cast<COLORREF>(kPaper));
}

TEST_F(HtmlTextTest, TheCanvasKeepsItsBrushAndGetsItsFontBack) {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetColor(clYellow);
  canvas->Brush()->SetStyle(bsClear);
  THtmlTextInput input = input_;
  input.Text = "<b><i>bold <font color=\"clred\" face=\"Other\" size=\"5\">red <a>x";
  THtmlTextOutput out;
  DrawHtmlText(canvas, input, out);
  EXPECT_EQ(canvas->Brush()->Color(), clYellow);
  EXPECT_EQ(canvas->Brush()->Style(), bsClear);
  EXPECT_EQ(canvas->Font()->Name(), kFixedMetricsFaceName);
  EXPECT_EQ(canvas->Font()->Height(), -kFont);
  EXPECT_TRUE(canvas->Font()->Style().Empty());
  // The colour that was current at the last <FONT COLOR>.
  EXPECT_EQ(canvas->Font()->Color(), kText);
}

TEST(HtmlMarkupTest, ColourValues) {
  struct Case {
    const char* value;
    TColor color;
  };
  const Case cases[] = {
      {"clred", clRed},          {"CLRED", clRed},          {"clBtnFace", clBtnFace}, {"clhighlight", clHighlight},
      {"clblack", clBlack},      {"nocolour", clBlack},     {"", clBlack},            {"#102030", 0x302010},
      {"#FFFFFF", 0xFFFFFF},     {"#1020", 0x2010},         {"#1", 0},                {"#0A0B0C", 0x0C0B0A},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlColorValue(c.value), c.color) << c.value;
  EXPECT_EQ(HexPairValue("F"), 0);
  EXPECT_EQ(HexPairValue("FF"), 255);
  EXPECT_EQ(HexPairValue("19"), 25);
}

TEST(HtmlMarkupTest, LooseNumbers) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {{"12", 12},   {"12px", 12},   {" -7\"", -7}, {"+3", 3},
                        {"", 0},      {"x1", 0},      {"-", 0},      {"99999999999", 2147483647},
                        {"-99999999999", -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(LooseStrToInt(c.text), c.value) << c.text;
}

TEST(HtmlMarkupTest, TextRewriting) {
  struct Case {
    std::string (*rewrite)(std::string_view);
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {ReplaceHtmlEntities, "a &amp; b", "a && b"},
      {ReplaceHtmlEntities, "&AMP;&Quot;", "&&\""},
      {ReplaceHtmlEntities, "&amp;amp;", "&&&"},  // the second "&" forms another reference
      {ReplaceHtmlEntities, "&amp;quot;", "&\""},
      {ReplaceHtmlEntities, "&sect;&permil;&reg;&copy;&para;&trade;&euro;", "§‰®©¶™€"},
      {ReplaceHtmlEntities, "&lt;&nbsp;&amp", "&lt;&nbsp;&amp"},
      {UnwrapHashTags, "<#FF0000>red", "#FF0000red"},
      {UnwrapHashTags, "<#a<#b>c>d", "#a#bcd"},
      {UnwrapHashTags, "<#a<>#b>", "#a#b"},  // dropping ">" makes "<#" again
      {UnwrapHashTags, "<#open", "#open"},
      {UnwrapHashTags, "a>b<c", "a>b<c"},
      {LineBreaksToBr, "a\r\nb\rc\nd", "a<BR>b<BR>c\nd"},
      {HtmlEscape, "Tom & Jerry's <iPhone>", "Tom &&<> Jerry's &lt;iPhone&gt;"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.rewrite(c.in), c.out) << c.in;
}

TEST_F(HtmlTextTest, EscapedTextShowsAsItIsAndKeepsAcceleratorMarksOn) {
  const char* texts[] = {"Tom & Jerry", "<b>bold</b>", "a&lt;b", "&amp;", "&AMP;x", "x&nbsp;y", "<#FF>",
                         "&&", "50% <off>", "a&", "& lead"};
  for (const char* text : texts) {
    const std::string escaped = HtmlEscape(text);
    EXPECT_EQ(escaped.find(" & "), std::string::npos) << text;
    Paint(escaped + "|a&&b");
    EXPECT_EQ(Cells(4), Shows(std::string(text) + "|a&b")) << escaped;
    EXPECT_EQ(Cells(8), "") << escaped;  // nothing underlined
    input_.WordWrap = false;
    Paint("<b>" + escaped + "</b>");
    EXPECT_EQ(Cells(4), Shows(text)) << escaped;
    input_.WordWrap = true;
  }
}

namespace {

struct ShownCase {
  const char* markup;
  const char* shown;
  // The drawing shows the same cells, line by line (not where a line holds list marks, tabs,
  // another font or characters of more than one byte, which take other room than one cell).
  bool drawn_alike = true;
};

const ShownCase kShownCases[] = {
    {"plain words", "plain words"},
    // Tags go, with their attributes, quoted or not; a ">" ends a tag even between quotes.
    {"<b>bold</b> <i>it</i> <u>u</u> <s>s</s>", "bold it u s"},
    {"<font color=\"#FF0000\" bgcolor='clWhite'>red</font>!", "red!"},
    {"<font face=\"Arial\" size=3>other</font>", "other", false},
    {"<a href=\"x\" title=\"a 'b'\">link</a> end", "link end"},
    {"<a href=\"1>2\">x</a>", "2\">x"},
    {"a<img src=\"IDX:0\">b", "ab"},
    // Character references.
    {"&amp; &quot;q&quot; a&lt;b&gt;c", "& \"q\" a<b>c"},
    {"a&nbsp;b", "a b"},
    {"&AMP;&Quot;", "&\""},
    {"&sect;&permil;&reg;&copy;&para;&trade;&euro;", "§‰®©¶™€", false},
    // Accelerator marks: "&&" is one ampersand, "&x" shows x, a mark at the end of a text or
    // before a tag shows nothing, an unknown reference is a mark...
    {"a&&b", "a&b"},
    {"&File &é", "File é", false},
    {"a&", "a"},
    {"a&<b>b</b>", "ab"},
    {"&bogus;", "bogus;"},
    // ...and " & " anywhere shows every "&" as it is.
    {"x & a&&b&c", "x & a&&b&c"},
    {"x & &amp;", "x & &&"},
    // Lines: <BR>, a CR or CR LF, paragraphs and rules end them; blanks at a line's start go; a
    // lone line feed takes no room, a tab is a gap.
    {"one<BR>two", "one\ntwo"},
    {"one<br>  two<br>", "one\ntwo"},
    {"a\r\nb\rc", "a\nb\nc"},
    {"a<br><br>b", "a\n\nb"},
    {"a\nb", "ab"},
    {"a\tb", "a b", false},
    {"<p>one</p><p align=\"left\">two</p>", "\none\n\ntwo"},
    {"a<hr>b", "a\nb"},
    {"<ul><li>a<li>b</ul>", "\na\nb", false},
    // Broken and unknown tags: a tag that never ends takes the rest, a "<" among the last two
    // characters is dropped, unknown tags and "</>" do nothing, "<#" shows as text.
    {"ab<b cd", "ab"},
    {"ab<b", "ab"},
    {"ab<", "ab"},
    {"a<>b<q>c</>d", "abcd"},
    {"a > b", "a > b"},
    {"<#FF0000>x", "#FF0000x"},
    // Hidden text.
    {"<z>gone</z>seen<z>gone", "seen"},
    // Broken UTF-8 shows as U+FFFD.
    {"a\xFF!", "a\xEF\xBF\xBD!", false},
    {"", ""},
};

std::vector<std::string> ShownLines(const std::string& shown) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf; (lf = shown.find('\n', start)) != std::string::npos; start = lf + 1) {
    lines.push_back(shown.substr(start, lf - start));
  }
  lines.push_back(shown.substr(start));
  return lines;
}

}  // namespace

TEST(HtmlShownTextTest, IsTheTextTheMarkupShows) {
  for (const ShownCase& c : kShownCases) EXPECT_EQ(HtmlShownText(c.markup), c.shown) << c.markup;
}

TEST(HtmlShownTextTest, OutsideTextEscapedIntoMarkupComesBackAsItIs) {
  for (const char* text : {"Tom & Jerry's <iPhone>", "a&lt;b", "&amp;", "&&", "a&", "& lead", "<#FF>", "x&nbsp;y"}) {
    EXPECT_EQ(HtmlShownText(HtmlEscape(text)), text) << text;
    EXPECT_EQ(HtmlShownText("<a>" + HtmlEscape(text) + "</a> x&&y"), std::string(text) + " x&y") << text;
  }
}

TEST(HtmlShownTextTest, LargeAndHostileMarkupIsBounded) {
  // Beyond what the renderer lays out, nothing shows.
  const std::string giant(std::size_t{1} << 20, 'x');
  EXPECT_EQ(HtmlShownText(giant).size(), std::size_t{256} << 10);
  const std::string tags = [] {
    std::string s;
    for (int i = 0; i < 100000; ++i) s += "<b><br>&&<";
    return s;
  }();
  const std::string shown = HtmlShownText(tags);
  EXPECT_LE(shown.size(), tags.size());
  EXPECT_EQ(shown.find('<'), std::string::npos);
  EXPECT_EQ(HtmlShownText(std::string("a\0b<b>c", 7)), std::string("a\0bc", 4));
}

TEST_F(HtmlTextTest, TheShownTextIsWhatIsDrawnLineByLine) {
  for (const ShownCase& c : kShownCases) {
    if (!c.drawn_alike) continue;
    Paint(c.markup);
    const std::vector<std::string> lines = ShownLines(c.shown);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string cells = Shows(lines[i]);
      cells = cells.substr(0, cells.find_last_not_of('.') + 1);
      EXPECT_EQ(Cells(4 + 10 * static_cast<int>(i)), cells) << c.markup << " line " << i;
    }
    EXPECT_EQ(Cells(4 + 10 * static_cast<int>(lines.size())), "") << c.markup;
  }
}
