// TSkListView: the cell tool tips. The control's own tool tip shows the full text of a cell whose
// text does not fit into it, measured as the row painter lays the cell out, and is placed so that
// its text lies over the cell's text; with the view's tip colours set, the view paints the tip.
#include <algorithm>

#include "foundation/log.h"
#include "listview/canvas_state_scope.h"
#include "listview/cell_painters.h"
#include "listview/icon_caption.h"
#include "listview/sk_list_view.h"
#include "listview/text_drawing.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/draw_text.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/shapes.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/tool_tip_messages.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/screen.h"
#include "platform/win/window.h"

namespace {

constexpr int kMaxTipWidth = 251;
// A fixed column narrower than this holds a check box only when the view has check boxes.
constexpr int kNarrowFixedColumn = 45;
// The box a text is measured in when nothing bounds it.
constexpr int kUnboundedRight = 0xFFFFFF;
constexpr int kUnboundedHeight = 300;

bool IsIconCaption(TListColumnType kind) { return kind == ltIconCaption || kind == ltNormalIconCaption; }

// Whether every line of an icon-caption cell fits where the layout puts it; `plain` gets the lines
// without their markers, joined by CR LF.
bool IconCaptionFits(const TCellPaint& cell, TCanvas* canvas, std::string& plain) {
  TIconCaptionLayout layout;
  LayoutIconCaption(cell, canvas, layout);
  TCanvasStateScope kept(canvas, cspFont);
  bool fits = true;
  plain.clear();
  for (const TIconCaptionLine& line : layout.lines) {
    if (&line != &layout.lines.front()) plain += "\r\n";
    plain += line.text;
    SelectCaptionLineFont(cell, line, canvas->Font(), kept.SavedFont(), false);
    TRect unbounded{line.extent.Left, 0, kUnboundedRight, kUnboundedHeight};
    DrawTextAligned(canvas, line.text, -1, unbounded, taLeftJustify, true, true, layout.wrap_mode, 0);
    if (line.extent.Width() < unbounded.Width()) fits = false;
  }
  return fits;
}

}  // namespace

bool TSkListView::CellTipNotify(TMessage& m) {
  auto* header = reinterpret_cast<NMHDR*>(m.LParam);
  switch (header->code) {
    case TTN_GETDISPINFOW: TipDispInfo(*reinterpret_cast<NMTTDISPINFO*>(header)); return true;
    case TTN_SHOW:
      if (TipPosition(header->hwndFrom)) m.Result = 1;
      // When a tip showed and hid, as detail lines (never its text, which is a record's).
      WriteLog("A cell tip shows", true);
      return true;
    case TTN_POP:
      FLastMouseMoveTick = 0;
      WriteLog("A cell tip hides", true);
      return true;
    case NM_CUSTOMDRAW: {
      auto& draw = *reinterpret_cast<NMTTCUSTOMDRAW*>(header);
      if (draw.nmcd.dwDrawStage == CDDS_PREPAINT && PaintTip(draw)) m.Result = CDRF_SKIPDEFAULT;
      return true;
    }
    default: return false;
  }
}

void TSkListView::TipDispInfo(NMTTDISPINFO& info) {
  info.uFlags |= TTF_TRANSPARENT;
  if (!show_tool_tip_) {
    info.lpszText = nullptr;
    return;
  }
  if (info.hdr.hwndFrom != nullptr) SendMessage(info.hdr.hwndFrom, TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
  if (ViewStyle() == vsReport && Items()->Count() > 0) TipText(info);
}

void TSkListView::TipText(NMTTDISPINFO& info) {
  if (info.lpszText == LPSTR_TEXTCALLBACK || !HandleAllocated()) return;
  TPoint p;
  GetCursorPos(&p);
  ::ScreenToClient(WindowHandle(), &p);
  int column = -1;
  int row = -1;
  TListItem* item = GetCellAt(p.X, p.Y, column, &row, false, true);
  if (item == nullptr) return;
  // What the control proposed; from here on no tip unless the cell's text is cut.
  std::string proposed = info.lpszText != nullptr ? std::string(info.lpszText) : std::string();
  info.lpszText = nullptr;
  if (column < 0 || column >= Columns()->Count() || FHotColumn == -1) return;
  if (OnInfoTip) {
    std::string answer;
    OnInfoTip(this, item, answer);
    if (!answer.empty()) proposed = answer;
  }
  bool exists = false;
  TCellPaint cell = ViewCellAt(this, item, row, column, exists);
  std::string text = proposed.empty() ? cell.text : proposed;
  // The kind marker in front of a cell's text is never shown.
  if (!text.empty() && static_cast<unsigned char>(text.front()) <= kListColumnTypeCount) text.erase(0, 1);
  if (text.empty()) return;
  TkListColumn* col = Column(column);
  const bool fixed = col->FixedWidth() || (col->MinWidth() == col->MaxWidth() && col->MinWidth() > 0);
  if (fixed && col->Width() < kNarrowFixedColumn && CheckBoxes()) return;

  TCanvas* canvas = FBlankBitmap.Canvas();
  canvas->Font()->Assign(col->ColumnFont());
  cell.text = text;
  bool fits = false;
  std::string shown = text;
  if (IsIconCaption(cell.kind) && open_owner_draw_) {
    fits = IconCaptionFits(cell, canvas, shown);
  } else {
    const int unbounded = canvas->TextExtent(text).cx;
    int inner = 0;
    if (cell.kind == ltButton || cell.kind == ltEdit || cell.kind == ltComboBox) {
      // The area the cell's painter leaves for its text.
      TCellPaint geometry = cell;
      geometry.canvas = nullptr;
      PaintCell(geometry);
      TRect area = geometry.rect;
      if (cell.kind != ltButton) {
        InflateRect(area, -2, 0);
        if (cell.kind == ltComboBox) area.Right -= geometry.rect.Height();
      }
      inner = area.Width();
    } else {
      TRect text_rect;
      GetLabelTextRect(cell.rect, text_rect, false, false, column, col, text);
      inner = text_rect.Width();
    }
    fits = inner >= unbounded;
  }
  if (fits || shown.empty()) return;
  if (OnCellTipText) {
    std::string whole;
    OnCellTipText(item, column, whole);
    if (!whole.empty()) shown = std::move(whole);
  }
  FToolTipText = shown;
  info.lpszText = FToolTipText.data();
}

bool TSkListView::TipPosition(HWND tip) {
  FLastMouseMoveTick = 0;
  TRect rect;
  if (tip == nullptr || !HandleAllocated() || !GetWindowRect(tip, &rect) || ViewStyle() != vsReport) return false;
  TPoint cursor;
  GetCursorPos(&cursor);
  TPoint place = rect.TopLeft();
  if (show_tip_from_mouse_) {
    place = {cursor.X, cursor.Y + CursorHeightBelowHotSpot()};
  } else {
    TPoint p = cursor;
    ::ScreenToClient(WindowHandle(), &p);
    int column = -1;
    int row = -1;
    TListItem* item = GetCellAt(p.X, p.Y, column, &row, false, true);
    if (item == nullptr || column < 0 || column >= Columns()->Count()) return false;
    bool exists = false;
    TCellPaint cell = ViewCellAt(this, item, row, column, exists);
    // The tip's own margin round its text (negative on the left).
    TRect margin{0, 0, 0, 0};
    SendMessage(tip, TTM_ADJUSTRECT, 1, reinterpret_cast<LPARAM>(&margin));
    int indent = 0;
    if (IsIconCaption(cell.kind) && open_owner_draw_) {
      TCanvas* canvas = FBlankBitmap.Canvas();
      canvas->Font()->Assign(cell.column->ColumnFont());
      TIconCaptionLayout layout;
      LayoutIconCaption(cell, canvas, layout);
      indent = layout.lines.empty() ? CellTextOffset(cell) : layout.lines.front().extent.Left - cell.rect.Left;
    } else {
      indent = cell.column->Alignment() == taCenter ? margin.Left : text_offset_ + margin.Left;
      if (column == 0) indent += item_left_offset_;
    }
    place.X += cell.rect.Left < -indent ? -cell.rect.Left : indent;
  }
  SetWindowPos(tip, HWND_TOPMOST, place.X, place.Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  SendMessage(tip, WM_SETFONT, reinterpret_cast<WPARAM>(Screen().HintFont()->Handle()), 0);
  return true;
}

bool TSkListView::PaintTip(NMTTCUSTOMDRAW& draw) {
  if (tip_color_ == clNone || draw.nmcd.hdc == nullptr) return false;
  const HDC dc = draw.nmcd.hdc;
  const TRect client = draw.nmcd.rc;
  {
    const TGdiHandle<HBRUSH> back(CreateSolidBrush(ColorToRGB(tip_color_)));
    FillRect(dc, client, back.get());
  }
  if (tip_frame_color_ != clNone) {
    const TGdiHandle<HBRUSH> frame(CreateSolidBrush(ColorToRGB(tip_frame_color_)));
    FrameRect(dc, client, frame.get());
  }
  const HWND tip = draw.nmcd.hdr.hwndFrom;
  TRect text = client;
  if (tip != nullptr) SendMessage(tip, TTM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&text));
  const HFONT font = tip != nullptr ? reinterpret_cast<HFONT>(SendMessage(tip, WM_GETFONT, 0, 0)) : nullptr;
  SelectObject(dc, font != nullptr ? font : Screen().HintFont()->Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(tip_font_color_ != clNone ? tip_font_color_ : Font()->Color()));
  DrawText(dc, tip != nullptr ? GetWindowText(tip) : FToolTipText, &text, draw.uDrawFlags);
  return true;
}

int TSkListView::CursorHeightBelowHotSpot() {
  // The window system's cursors are its own shapes, whose pictures it does not hand out: the
  // cursor counts with its full height.
  return GetSystemMetrics(SM_CYCURSOR);
}
