/*
 * Works out where the icon and each text line of a cell go, without drawing the cell. The text is
 * split into lines, each line is measured in the font it will be drawn with, and only then, with
 * the total height known, are the lines stacked as a centred block. The font choice is a function
 * of its own, so that measuring and drawing can agree on it.
 */
#include "listview/icon_caption.h"

#include <algorithm>

#include "listview/canvas_state_scope.h"
#include "listview/sk_list_view.h"
#include "listview/text_drawing.h"
#include "platform/base/text.h"
#include "platform/vcl/img_list.h"

std::vector<TIconCaptionLine> SplitIconCaption(const std::string& text, TListColumnType kind) {
  std::vector<TIconCaptionLine> lines;
  const std::vector<std::string> parts = SplitString(text, "\r\r");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    TIconCaptionLine line;
    line.text = parts[i];
    // Only one marker is removed, so "//@@x" gives the plain line "@@x". The text
    // "A\r\r//B\r\r@@C" gives A as a label, B plain and C as a label.
    if (line.text.rfind("//", 0) == 0) {
      line.text.erase(0, 2);
    } else if (line.text.rfind("@@", 0) == 0) {
      line.text.erase(0, 2);
      line.label = true;
    } else if (i == 0) {
      line.label = parts.size() > 1 || kind == ltIconCaption;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void SelectCaptionLineFont(const TCellPaint& cell, const TIconCaptionLine& line, TFont* font, TFont* cell_font,
                           bool hovered) {
  TkLVSkinItem* skin = cell.view->AllSkinItem();
  // Assign replaces the whole font, so the underline or hover colour of the line before does not
  // carry over to this one.
  font->Assign(line.label && !skin->LabelFontParent() ? skin->LabelFont() : cell_font);
  if (!line.label || cell.kind != ltIconCaption) return;
  if (cell.view->LabelHoverUnderline()) font->SetStyle(font->Style() + fsUnderline);
  if (hovered && cell.view->LabelHoverColor() != clNone) font->SetColor(cell.view->LabelHoverColor());
}

void LayoutIconCaption(const TCellPaint& cell, TCanvas* measure, TIconCaptionLayout& layout) {
  TSkListView* view = cell.view;
  TkLVSkinItem* skin = view->AllSkinItem();
  const TRect& r = cell.rect;
  const int offset = CellTextOffset(cell);
  layout.images = cell.column != nullptr && cell.column->IconImgList() != nullptr ? cell.column->IconImgList()
                                                                                  : view->IconImgList();
  int index = -1;
  if (cell.column_index == 0) {
    index = cell.item->ImageIndex();
  } else if (cell.column_index - 1 < cell.item->SubItems()->Count()) {
    index = cell.item->SubItemImages(cell.column_index - 1);
  }
  int text_left = r.Left + offset;
  if (layout.images != nullptr && index >= 0 && index < layout.images->Count()) {
    layout.image_index = index;
    const int x = r.Left + CellLead(cell) + view->TextOffset();
    layout.icon = {x, r.Top + (r.Height() - layout.images->Height()) / 2, x + layout.images->Width(),
                   r.Top + (r.Height() - layout.images->Height()) / 2 + layout.images->Height()};
    text_left = r.Left + offset + layout.images->Width() + 5;
  }
  layout.wrap_mode = skin->IconCommentWordBreak() ? 2 : 0;
  layout.lines = SplitIconCaption(cell.text, cell.kind);
  const int spacing = skin->LabelLineHeight();
  std::vector<int> heights;
  int block = 0;
  {
    TCanvasStateScope kept(measure, cspFont);
    for (TIconCaptionLine& line : layout.lines) {
      SelectCaptionLineFont(cell, line, measure->Font(), kept.SavedFont(), false);
      TRect extent{text_left, 0, r.Right, r.Height()};
      const int height =
          DrawTextAligned(measure, line.text, -1, extent, taLeftJustify, true, true, layout.wrap_mode, 0);
      line.extent = extent;
      heights.push_back(height);
      block += height + spacing;
    }
  }
  int top = r.Top + (r.Height() - block) / 2 + spacing / 2;
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    TIconCaptionLine& line = layout.lines[i];
    line.slot = {text_left, top, r.Right, top + heights[i]};
    // The text left-aligned, centred in its slot.
    const int width = line.extent.Width();
    const int height = line.extent.Height();
    const int y = line.slot.Top + (line.slot.Height() - height) / 2;
    line.extent = {text_left, y, text_left + width, y + height};
    top += heights[i] + spacing;
  }
}
