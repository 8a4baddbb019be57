#pragma once
// The painters of the cell kinds of the skinned list view. Each paints one cell into the row
// bitmap's canvas; given no canvas, the plain-text, button, edit, combo and check-box painters
// only narrow the rectangle to where their content goes (the hit tests use that).
//
// Text offsets: the lead is ItemLeftOffset in column 0 and 0 elsewhere; the offset is the lead,
// the view's TextOffset and the column's TextOffset. Left-aligned text starts the offset in,
// right-aligned text ends the offset before the right edge.
#include <string>

#include "listview/list_view_types.h"

class TCanvas;
class TGraphic;
class TkListColumn;

struct TCellPaint {
  TSkListView* view = nullptr;
  TCanvas* canvas = nullptr;  // null: geometry only
  TListItem* item = nullptr;
  int column_index = 0;
  TkListColumn* column = nullptr;
  int row = -1;
  TRect rect;  // the cell; painters that answer a geometry leave it there
  std::string text;
  TListColumnType kind = ltNone;
  // The cell is the hover cell and the mouse is over its active part.
  bool hovered = false;
};

// A cell of the view as the row painter lays it out, in client coordinates, with its text and kind;
// `exists` is false where the item has no text for the column.
TCellPaint ViewCellAt(TSkListView* view, TListItem* item, int row, int column, bool& exists);

// The lead and the offset of the cell's text (see above).
int CellLead(const TCellPaint& cell);
int CellTextOffset(const TCellPaint& cell);

// The painter of the cell's kind (ltEmpty and ltDefault paint nothing).
void PaintCell(TCellPaint& cell);
void PaintPlainTextCell(TCellPaint& cell);
void PaintLabelCell(TCellPaint& cell);
void PaintIconCaptionCell(TCellPaint& cell);
void PaintButtonCell(TCellPaint& cell);
void PaintProgressCell(TCellPaint& cell);
void PaintStarCell(TCellPaint& cell);
void PaintEditCell(TCellPaint& cell);
void PaintCheckBoxCell(TCellPaint& cell);

// A check box at `box`: the checked or unchecked picture stretched to it, or the plain glyph
// where the skin has no picture.
void DrawCheckBoxPicture(TSkListView* view, TCanvas* canvas, const TRect& box, bool checked);

// The number a progress or star cell shows (0 when the text is not a number).
double CellNumber(const std::string& text);
// The percentage text of a progress cell: the whole part of min(value, 100) and " %".
std::string ProgressCaption(double value);
// The picture of each of the five star slots: 2 light, 1 half, 0 grey (value clamped to
// 0 .. max_count, max_count stars shown as five).
void StarSlots(double value, int max_count, int slots[5]);
