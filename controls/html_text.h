#pragma once
// The HTML text renderer of the HTML labels: draws a small HTML-like markup onto a canvas inside
// a rectangle, measures it, and finds the anchor under a point.
//
// The markup is not parsed into a tree. It is consumed from left to right, chunk by chunk (a
// word, or the text before a tag), and every tag acts at once on the canvas state: font,
// colours, position. Each line is processed twice: a measuring pass finds where the line ends
// and how wide and high it is; a second pass over exactly the markup the first one took then
// draws the line at its aligned position, or, in check mode, measures it there again to find the
// anchor under the point. Tags: A, B, BLINK, BODY, BR, E, FONT, HI, HR, I, IND, IMG, LI, OL, OF,
// P, R, S, SHAD, SUB, SUP, U, UL, Z and their closing tags; attribute values must be quoted.
// Character references: &amp; &quot; &sect; &permil; &reg; &copy; &para; &trade; &euro; for the
// whole text, &nbsp; &lt; &gt; (lower case) within each chunk.
//
// Accelerator marks: "&" underlines the next character and "&&" shows one ampersand, unless the
// text holds " & " (blank, ampersand, blank) anywhere: then every "&" shows as it is.
//
// Pictures: <IMG SRC="IDX:n"> draws picture n of the image list given with the input; sources
// with "SSYS:" or "LSYS:" name shell icons, which this system does not have: they take no room,
// draw nothing and are never looked up. List marks are "•" (odd list depth) and "◦" (even) in
// the current font; ordered lists draw "1. ", "2. ", ...
//
// A line that is not wrapped and is wider than the rectangle: with an ellipsis asked for it is
// cut as a whole (html_line_cut.h), so that it ends in "..." within the rectangle, in the style
// of the text before it; without one, the chunk that crosses the right end is cut with "..." on
// its own and chunks that start at the right end are left out. A line that fits is drawn the
// same either way.
//
// Nothing is cached between calls: a label lays its whole text out again for every paint and
// every hit test.
#include <string>
#include <string_view>

#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/img_list.h"

// What an anchor looks like: anchors are numbered 0, 1, 2, ... in the order of their <A tags in
// the whole text, and anchor i takes its style from entry i when there is one.
class THtmlLinkStyles {
 public:
  virtual ~THtmlLinkStyles() = default;
  virtual int LinkStyleCount() const = 0;
  virtual TFont* LinkFont(int index) const = 0;
  virtual TFont* LinkFontHover(int index) const = 0;
  // clNone leaves the text background as it is.
  virtual TColor LinkColorBg(int index) const = 0;
};

struct THtmlTextInput {
  const THtmlLinkStyles* Links = nullptr;  // may be null: anchors keep the current font
  std::string_view Text;                   // the markup
  TRect Rect;                              // lines start at its top and end at its right
  TAlignment Alignment = taLeftJustify;    // of lines; <P ALIGN> changes it, </P> puts it back
  bool WordWrap = true;                    // lines break between words; without it a line is
                                           // cut with "..." at the right end
  TEllipsisPosition Ellipsis = epNone;     // without WordWrap, how a line wider than Rect is
                                           // cut (html_line_cut.h); epNone: each chunk that
                                           // crosses the right end is cut on its own
  int LineSpacing = 0;                     // pixels added to the height of every line
  int XPos = -1;                           // the point an anchor is looked for at
  int YPos = -1;
  int HoverLink = -2;                      // the anchor drawn with its hover font (none: any
                                           // number that is no anchor's)
  bool CheckOnly = false;                  // draw nothing, only look for the anchor at the point
  TCustomImageList* Images = nullptr;      // the pictures of "IDX:n" (none: they take no room)
};

struct THtmlTextOutput {
  // Sum of the heights of the lines laid out; the reference height of the font when no line was.
  int Height = 0;
  // The anchor whose text lies under the point, and its part on the line where it closes.
  int LinkIndex = -1;
  TRect LinkRect{-1, -1, -1, -1};
  // HREF and TITLE of the anchor under the point (text or picture), as written.
  std::string Href;
  std::string Title;
};

// Renders (or, with CheckOnly, checks) the whole text; true when the point lay on the text or a
// picture of an anchor. The caller sets the canvas font (and for painting a clear brush) first;
// the canvas keeps its brush, and leaves with its starting font in the colour of the last
// <FONT COLOR>.
bool DrawHtmlText(TCanvas* canvas, const THtmlTextInput& input, THtmlTextOutput& output);

// The text a markup shows, as the renderer lays it out with room for all of it, for a hint or
// any place that shows a label's text as plain text: tags are dropped, character references
// replaced, accelerator marks taken out as they are drawn, hidden (<Z>) text left out, and every
// line the renderer starts after the first begins after a "\n" (a line ends only at a tag such
// as <BR>, <P>, </P>, <HR> or a list's; word wrap is the reader's). Pictures and list marks are
// no text and are left out; broken UTF-8 shows as U+FFFD, as drawn. Bounded as drawing is:
// markup past what the renderer lays out is not read.
std::string HtmlShownText(std::string_view markup);

// The height the canvas reports for "`ghj_" in its font: the height of a line of that font.
int ReferenceTextHeight(TCanvas* canvas);
// A shell icon at (x, y); answers its size. There are no shell icons here: nothing is drawn,
// nothing is looked up, and the size is 0 x 0.
TSize DrawShellIcon(TCanvas* canvas, int x, int y, bool large, std::string_view path);
// Fills the rectangle from one colour to the other, left to right when `horizontal`, else top
// to bottom.
void FillGradient(TCanvas* canvas, TColor start, TColor end, bool horizontal, const TRect& rect);

// The canvas font turned by a number of degrees, selected into the canvas's device context while
// it lives; the font it replaced is selected again when it goes (unless the canvas has selected
// its own font since). Text is drawn unturned on this system.
class TRotatedFontSelection {
 public:
  TRotatedFontSelection(TCanvas* canvas, int degrees);
  ~TRotatedFontSelection();
  TRotatedFontSelection(const TRotatedFontSelection&) = delete;
  TRotatedFontSelection& operator=(const TRotatedFontSelection&) = delete;

 private:
  HDC dc_ = nullptr;
  TGdiHandle<HFONT> turned_;
  HGDIOBJ kept_ = nullptr;
};
