#pragma once
// The layout of an icon-caption cell: the icon, then lines of text split at "\r\r". A line
// starting "//" is plain and one starting "@@" a label line (the markers are not shown); any
// other line is plain, except the first, which is a label line when there are more lines, or
// when it is the only line of an ltIconCaption cell. Label lines take the skin's LabelFont
// (unless LabelFontParent) and, in ltIconCaption cells, the link look. The block of lines is
// centred in the cell, LabelLineHeight apart.
#include <string>
#include <vector>

#include "listview/cell_painters.h"

class TCustomImageList;
class TFont;

struct TIconCaptionLine {
  std::string text;
  bool label = false;
  TRect slot;    // where the line is drawn
  TRect extent;  // the text itself within the slot
};

struct TIconCaptionLayout {
  TCustomImageList* images = nullptr;
  int image_index = -1;  // -1: no icon
  TRect icon;            // the icon's place (its strip, full cell height, for the hit test)
  int wrap_mode = 0;
  std::vector<TIconCaptionLine> lines;
};

// Splits the text into lines with their kinds (markers removed).
std::vector<TIconCaptionLine> SplitIconCaption(const std::string& text, TListColumnType kind);
// Lays the cell out, measuring on `measure` (whose font is the cell font).
void LayoutIconCaption(const TCellPaint& cell, TCanvas* measure, TIconCaptionLayout& layout);
// Puts the font of a line on `font`: the cell font for plain lines, LabelFont for label lines,
// with the link look of a hovered ltIconCaption cell.
void SelectCaptionLineFont(const TCellPaint& cell, const TIconCaptionLine& line, TFont* font, TFont* cell_font,
                           bool hovered);
