// The list-view control's painting: the custom-draw cycle (the control, each item and, in report
// view, each sub-item are offered to the parent before and after the control paints them) and
// what the control draws itself: backgrounds, selection, check boxes, icons, texts, focus
// rectangle and grid lines.
#include <algorithm>

#include "platform/gfx/blit.h"
#include "platform/gfx/draw_text.h"
#include "platform/gfx/shapes.h"
#include "platform/gfx/system_colors.h"
#include "platform/vcl/img_list.h"
#include "platform/vcl/list_view_window.h"
#include "platform/win/input.h"

namespace {

// The text's inset from the sides of its cell.
constexpr int kTextMargin = 4;

// Draws one image through a temporary canvas around the caller's DC. A null list or an index
// outside 0 to Count() - 1 draws nothing, so callers may pass the -1 that stands for "no image".
void DrawImage(HDC dc, HIMAGELIST list, int index, int x, int y) {
  if (list == nullptr || index < 0 || index >= list->Count()) return;
  const int saved = SaveDC(dc);
  TCanvas canvas;
  // SaveDC and RestoreDC bracket the canvas's work, so pens, fonts or clipping it changes do not
  // reach the caller. The canvas lets go of the DC before the state is restored, as the DC stays
  // the caller's.
  canvas.SetHandle(dc);
  list->Draw(&canvas, x, y, index);
  canvas.SetHandle(nullptr);
  RestoreDC(dc, saved);
}

// CLR_NONE means transparent here: nothing is filled and what lies below stays visible.
void Fill(HDC dc, const TRect& r, COLORREF color) {
  if (color == CLR_NONE || r.IsEmpty()) return;
  TGdiHandle<HBRUSH> brush(CreateSolidBrush(color));
  FillRect(dc, r, brush.get());
}

// Turns a column's LVCFMT_ alignment into DrawText's. The mask is needed because fmt carries image
// and width bits as well, which would otherwise match no case.
UINT AlignmentFlags(int fmt) {
  switch (fmt & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT: return DT_RIGHT;
    case LVCFMT_CENTER: return DT_CENTER;
    default: return DT_LEFT;
  }
}

}  // namespace

// Decides the look alone. The selection itself stays in the row states, and the parent is told of
// it in CDIS_SELECTED even while it is not shown.
bool TListViewWindow::ShowsSelection() const {
  return GetFocus() == hwnd_ || (Style() & LVS_SHOWSELALWAYS) != 0;
}

COLORREF TListViewWindow::ResolvedTextColor() const {
  return text_color_ == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : text_color_;
}

// Falls back in two steps: the text background, then the control's background, then the system's
// window colour. CLR_NONE passes through unchanged and Fill later ignores it.
COLORREF TListViewWindow::ResolvedTextBkColor() const {
  if (text_bk_color_ == CLR_DEFAULT) return bk_color_ == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : bk_color_;
  return text_bk_color_;
}

// Offers the whole control to the parent, works out which rows the clip box touches, paints those
// and then the grid lines. Each notification can end with the window destroyed, so WindowGone is
// tested after each one before a member is used again.
void TListViewWindow::Paint(HDC target) {
  const TRect client = Client();
  if (client.IsEmpty()) return;
  // Double buffering: everything is composed off the screen and copied in one go (over what is
  // there already when the background is transparent).
  HDC dc = target;
  TDCHandle buffer_dc;
  TGdiHandle<HBITMAP> buffer;
  if ((ex_style_ & LVS_EX_DOUBLEBUFFER) != 0) {
    buffer.reset(CreateCompatibleBitmap(target, client.Width(), client.Height()));  // the screen's scale
    buffer_dc.reset(CreateCompatibleDC(target));
    // If the bitmap or its DC could not be made, dc stays the target and the control paints
    // straight onto it.
    if (buffer && buffer_dc) {
      SelectObject(buffer_dc.get(), buffer.get());
      if (bk_color_ == CLR_NONE) {
        BitBlt(buffer_dc.get(), 0, 0, client.Width(), client.Height(), target, 0, 0, SRCCOPY);
      } else {
        // WM_ERASEBKGND leaves the background alone for double-buffered lists, so it has to be
        // filled here, or the fresh bitmap would show through between the items.
        Fill(buffer_dc.get(), client, bk_color_);
      }
      dc = buffer_dc.get();
    }
  }
  TRect area;
  GetClipBox(dc, &area);
  // An empty intersection leaves an empty area: no row is painted, but the parent still gets its
  // notifications for the control.
  if (!IntersectRect(area, area, client)) area = {};

  const int saved = SaveDC(dc);
  SelectObject(dc, ControlFontOrDefault(font_));
  // Text is drawn without its own background box, so the selection and cell colours filled earlier
  // stay visible around the letters.
  SetBkMode(dc, TRANSPARENT);
  NMLVCUSTOMDRAW draw;
  draw.nmcd.dwDrawStage = CDDS_PREPAINT;
  draw.nmcd.hdc = dc;
  draw.nmcd.rc = client;
  draw.clrText = ResolvedTextColor();
  draw.clrTextBk = ResolvedTextBkColor();
  const LRESULT stage = Notify(draw.nmcd.hdr, NM_CUSTOMDRAW);
  if (WindowGone()) return;

  if ((stage & CDRF_SKIPDEFAULT) == 0 && count_ > 0 && !area.IsEmpty()) {
    int first = 0;
    int last = count_ - 1;
    if (IsReport()) {
      const int height = RowHeight();
      const int header = HeaderHeight();
      // Rows have one height, so the range follows by division. With a header of 24, rows of 20
      // and top_ 10, an area from 64 to 104 gives 10 + 40 / 20 = row 12 up to 10 + 79 / 20 = row
      // 13. Bottom is exclusive, hence the - 1.
      first = std::clamp(top_ + std::max(0, area.Top - header) / height, 0, count_ - 1);
      last = std::clamp(top_ + std::max(0, area.Bottom - 1 - header) / height, 0, count_ - 1);
    } else {
      const TSize spacing = Spacing();
      const int per_line = ItemsPerLine();
      // A line is a column of items when aligned to the left and a row of items otherwise, so the
      // scroll offset and spacing of the matching axis are used.
      const int first_line = AlignedLeft() ? (area.Left + scroll_x_) / spacing.cx : (area.Top + scroll_y_) / spacing.cy;
      const int last_line =
          AlignedLeft() ? (area.Right - 1 + scroll_x_) / spacing.cx : (area.Bottom - 1 + scroll_y_) / spacing.cy;
      first = std::clamp(first_line * per_line, 0, count_ - 1);
      last = std::clamp((last_line + 1) * per_line - 1, 0, count_ - 1);
    }
    // An owner-data parent is told which rows are about to be asked for, so it can load them
    // together. The hint is repeated only when the range differs from the last one; changes in the
    // row count reset the remembered range to -1.
    if ((Style() & LVS_OWNERDATA) != 0 && (first != hint_from_ || last != hint_to_)) {
      hint_from_ = first;
      hint_to_ = last;
      NMLVCACHEHINT hint;
      hint.iFrom = first;
      hint.iTo = last;
      Notify(hint.hdr, LVN_ODCACHEHINT);
      if (WindowGone()) return;
    }
    // count_ is read again on each turn because the parent may shorten the list while a row is
    // being painted.
    for (int row = first; row <= last && row < count_; ++row) {
      TRect bounds;
      ItemRect(row, LVIR_BOUNDS, bounds);
      // Widened for the visibility test only, so a row also counts as reached when just the space
      // right of its columns needs paint. PaintItem works out the true bounds again.
      if (IsReport()) bounds.Right = std::max(bounds.Right, client.Right);
      TRect shown;
      // Only the rows the paint's region reaches (not all within its bounding box).
      if (!IntersectRect(shown, bounds, area) || !RectVisible(dc, shown)) continue;
      PaintItem(dc, row, stage);
      if (WindowGone()) return;
    }
    // Drawn after the rows, since their cell and selection backgrounds would cover the lines.
    if (IsReport() && (ex_style_ & LVS_EX_GRIDLINES) != 0) PaintGridLines(dc, first, last);
  }
  if ((stage & CDRF_NOTIFYPOSTPAINT) != 0) {
    draw.nmcd.dwDrawStage = CDDS_POSTPAINT;
    draw.nmcd.rc = client;
    Notify(draw.nmcd.hdr, NM_CUSTOMDRAW);
    if (WindowGone()) return;
  }
  RestoreDC(dc, saved);
  if (dc != target) BitBlt(target, 0, 0, client.Width(), client.Height(), dc, 0, 0, SRCCOPY);
}

// Runs one item's custom-draw cycle around its painting. The parent is asked only if its answer
// for the control had CDRF_NOTIFYITEMDRAW; its answer for the item then decides whether the
// control paints and whether sub-items and a post-paint step follow.
void TListViewWindow::PaintItem(HDC dc, int row, LRESULT control_stage) {
  TRect bounds;
  ItemRect(row, LVIR_BOUNDS, bounds);
  const UINT state = RowState(row);
  const bool hot_look =
      (ex_style_ & (LVS_EX_TRACKSELECT | LVS_EX_UNDERLINEHOT | LVS_EX_ONECLICKACTIVATE | LVS_EX_TWOCLICKACTIVATE)) != 0;
  NMLVCUSTOMDRAW draw;
  draw.nmcd.hdc = dc;
  draw.nmcd.dwItemSpec = static_cast<UINT_PTR>(row);
  draw.nmcd.rc = bounds;
  if ((state & LVIS_SELECTED) != 0) draw.nmcd.uItemState |= CDIS_SELECTED;
  if (row == focus_ && GetFocus() == hwnd_) draw.nmcd.uItemState |= CDIS_FOCUS;
  // The hot row is reported only when one of the hot-tracking styles is set, though hot_ may hold
  // a row without them.
  if (row == hot_ && hot_look) draw.nmcd.uItemState |= CDIS_HOT;
  if ((state & LVIS_DROPHILITED) != 0) draw.nmcd.uItemState |= CDIS_DROPHILITED;
  draw.clrText = ResolvedTextColor();
  draw.clrTextBk = ResolvedTextBkColor();

  const int saved = SaveDC(dc);
  // The parent may have selected another font while an earlier row was drawn, so each row starts
  // from the control's font.
  SelectObject(dc, ControlFontOrDefault(font_));
  LRESULT item_stage = CDRF_DODEFAULT;
  if ((control_stage & CDRF_NOTIFYITEMDRAW) != 0) {
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    item_stage = Notify(draw.nmcd.hdr, NM_CUSTOMDRAW);
    if (WindowGone()) return;
  }
  if ((item_stage & CDRF_SKIPDEFAULT) == 0) {
    if (IsReport()) {
      PaintReportItem(dc, row, draw, item_stage);
    } else {
      PaintIconItem(dc, row, draw, item_stage);
    }
  }
  // Undoes a font or colour the parent set for this item before the next one is painted; the
  // post-paint notification below therefore sees the restored DC.
  RestoreDC(dc, saved);
  if (WindowGone()) return;
  if ((item_stage & CDRF_NOTIFYPOSTPAINT) != 0) {
    draw.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
    draw.nmcd.rc = bounds;
    draw.iSubItem = 0;
    Notify(draw.nmcd.hdr, NM_CUSTOMDRAW);
  }
}

// Colours are settled in order: the control's own, then the parent's if it answered CDRF_NEWFONT,
// then the selection's, which win over both. Each sub-item may change them again for its own cell.
void TListViewWindow::PaintReportItem(HDC dc, int row, NMLVCUSTOMDRAW& draw, LRESULT item_stage) {
  const bool new_font = (item_stage & CDRF_NEWFONT) != 0;
  if (!new_font) SelectObject(dc, ControlFontOrDefault(font_));
  // Remembers the row's font, which may be the parent's, so that cells can return to it.
  const HGDIOBJ row_font = GetCurrentObject(dc, OBJ_FONT);
  COLORREF text = new_font ? draw.clrText : ResolvedTextColor();
  COLORREF back = new_font ? draw.clrTextBk : ResolvedTextBkColor();
  const bool selected = (RowState(row) & LVIS_SELECTED) != 0 && ShowsSelection();
  if (selected) {
    const bool active = GetFocus() == hwnd_;
    // A selected row in a list without the focus gets the button colours instead of the highlight.
    back = GetSysColor(active ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
    text = GetSysColor(active ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
  }
  TRect select;
  ItemRect(row, LVIR_SELECTBOUNDS, select);
  // The selection is one band under all cells, so it must come before them; PaintCell then leaves
  // selected cells' backgrounds alone.
  if (selected) Fill(dc, select, back);

  const TRect client = Client();
  for (int column = 0; column < static_cast<int>(columns_.size()); ++column) {
    TRect cell;
    SubItemRect(row, column, LVIR_BOUNDS, cell);
    // The bounds of sub-item 0 can span the whole row, as with the Win32 message, so they are cut
    // to the first column's width.
    if (column == 0) cell.Right = cell.Left + columns_.front().cx;
    TRect shown;
    if (!IntersectRect(shown, cell, client)) continue;
    COLORREF cell_text = text;
    COLORREF cell_back = back;
    LRESULT sub_stage = CDRF_DODEFAULT;
    if ((item_stage & CDRF_NOTIFYSUBITEMDRAW) != 0) {
      draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
      draw.nmcd.rc = cell;
      draw.iSubItem = column;
      // Set again for each cell, because the parent may have changed the same structure for the
      // previous one.
      draw.clrText = cell_text;
      draw.clrTextBk = cell_back;
      sub_stage = Notify(draw.nmcd.hdr, NM_CUSTOMDRAW);
      if (WindowGone()) return;
      if ((sub_stage & CDRF_NEWFONT) != 0) {
        cell_text = draw.clrText;
        cell_back = draw.clrTextBk;
      } else {
        // Without CDRF_NEWFONT the cell uses the row's font, so a font chosen for one cell does
        // not run on into the next.
        SelectObject(dc, row_font);
      }
    }
    if ((sub_stage & CDRF_SKIPDEFAULT) == 0) PaintCell(dc, row, column, cell_text, cell_back, selected);
    if ((sub_stage & CDRF_NOTIFYPOSTPAINT) != 0) {
      draw.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT | CDDS_SUBITEM;
      draw.nmcd.rc = cell;
      draw.iSubItem = column;
      Notify(draw.nmcd.hdr, NM_CUSTOMDRAW);
      if (WindowGone()) return;
    }
  }
  // Comes last, or the cells would paint over the rectangle.
  if (row == focus_ && GetFocus() == hwnd_ && !select.IsEmpty()) DrawFocusRect(dc, select);
}

// Fetches the cell's contents from the parent, then draws from back to front: background, check
// mark or state image, icon, text. Check state and overlay are asked for in the first column
// alone.
void TListViewWindow::PaintCell(HDC dc, int row, int column, COLORREF text_color, COLORREF back_color,
                                bool selected_look) {
  const bool first = column == 0;
  const UINT mask = LVIF_TEXT | LVIF_IMAGE | (first ? LVIF_STATE | LVIF_INDENT : 0);
  const TDisplayInfo info = Fetch(row, column, mask, first ? LVIS_STATEIMAGEMASK | LVIS_OVERLAYMASK : 0);
  if (WindowGone()) return;
  TRect cell;
  SubItemRect(row, column, LVIR_BOUNDS, cell);
  if (first) cell.Right = cell.Left + columns_.front().cx;
  TRect icon;
  TRect label;
  SubItemRect(row, column, LVIR_ICON, icon);
  SubItemRect(row, column, LVIR_LABEL, label);

  const int saved = SaveDC(dc);
  // Keeps long texts and wide icons out of the neighbouring columns.
  IntersectClipRect(dc, cell.Left, cell.Top, cell.Right, cell.Bottom);
  // Fills only a colour that differs from the control's background, which is already there; the
  // selection band must not be covered either.
  if (!selected_look && back_color != bk_color_) Fill(dc, label, back_color);
  if (first) {
    const UINT check = STATEIMAGEMASKTOINDEX(info.state);
    const TRect state = StateIconRect(row);
    if (images_[LVSIL_STATE] != nullptr && check > 0) {
      // State images count from 1, with 0 for none, while the list counts from 0: a state of
      // 0x2000 gives check 2 and image 1. A state image list takes precedence over the drawn check
      // boxes.
      DrawImage(dc, images_[LVSIL_STATE], static_cast<int>(check) - 1, state.Left,
                state.Top + (state.Height() - images_[LVSIL_STATE]->Height()) / 2);
    } else if (HasCheckBoxes() && check > 0) {
      DrawCheckBoxGlyph(dc, {state.Left, state.Top, state.Right - 2, state.Bottom}, check == 2, IsWindowEnabled(hwnd_));
    }
  }
  const HIMAGELIST small = images_[LVSIL_SMALL];
  if (small != nullptr && info.image >= 0 && icon.Width() > 0) {
    // Centred in the row: a 16 pixel icon in a 20 pixel high cell starts 2 pixels down.
    DrawImage(dc, small, info.image, icon.Left, icon.Top + (icon.Height() - small->Height()) / 2);
  }
  TRect text = label;
  InflateRect(text, -kTextMargin, 0);
  if (text.Width() > 0 && !info.text.empty()) {
    SetTextColor(dc, text_color);
    DrawText(dc, info.text, &text,
             DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX |
                 AlignmentFlags(columns_[static_cast<std::size_t>(column)].fmt));
  }
  RestoreDC(dc, saved);
}

// Draws a line on the last pixel row of each painted row and on the last pixel column of each
// column. Both sets start at -scroll_x_, so they move with the columns.
void TListViewWindow::PaintGridLines(HDC dc, int first, int last) {
  TGdiHandle<HBRUSH> line(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
  const TRect client = Client();
  const int height = RowHeight();
  const int header = HeaderHeight();
  const int right = std::min(client.Right, TotalColumnWidth() - scroll_x_);
  for (int row = first; row <= last; ++row) {
    // With a header of 24, rows of 20 and top_ 10, row 12 ends at 24 + 3 * 20 = 84, so its line
    // lies at 83.
    const int bottom = header + (row - top_ + 1) * height;
    FillRect(dc, {-scroll_x_, bottom - 1, right, bottom}, line.get());
  }
  const int bottom = std::min(client.Bottom, header + (last - top_ + 1) * height);
  int x = -scroll_x_;
  for (const TColumn& column : columns_) {
    x += column.cx;
    // Columns scrolled out to the left still add to x but draw nothing.
    if (x > 0 && x <= client.Right) FillRect(dc, {x - 1, header, x, bottom}, line.get());
  }
}

// Paints an item of the icon views: image, check box and a label whose selection fits the text
// rather than the cell.
void TListViewWindow::PaintIconItem(HDC dc, int row, NMLVCUSTOMDRAW& draw, LRESULT item_stage) {
  const bool new_font = (item_stage & CDRF_NEWFONT) != 0;
  if (!new_font) SelectObject(dc, ControlFontOrDefault(font_));
  const TDisplayInfo info = Fetch(row, 0, LVIF_TEXT | LVIF_IMAGE | LVIF_STATE, LVIS_STATEIMAGEMASK);
  if (WindowGone()) return;
  const bool large = (Style() & LVS_TYPEMASK) == LVS_ICON;
  TRect icon;
  TRect label;
  ItemRect(row, LVIR_ICON, icon);
  ItemRect(row, LVIR_LABEL, label);
  const HIMAGELIST list = images_[large ? LVSIL_NORMAL : LVSIL_SMALL];
  DrawImage(dc, list, info.image, icon.Left, icon.Top);
  const UINT check = STATEIMAGEMASKTOINDEX(info.state);
  if (HasCheckBoxes() && check > 0) DrawCheckBoxGlyph(dc, StateIconRect(row), check == 2, IsWindowEnabled(hwnd_));

  COLORREF text = new_font ? draw.clrText : ResolvedTextColor();
  const bool selected = (RowState(row) & LVIS_SELECTED) != 0 && ShowsSelection();
  // Large icons have a wrapped, centred label below them; the other views have one line.
  const UINT layout = large ? DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS | DT_NOPREFIX
                            : DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
  TRect text_rect = label;
  InflateRect(text_rect, -2, 0);
  // The text's own extent carries the selection colour and the focus rectangle.
  TRect extent = text_rect;
  // DT_CALCRECT only measures. The size is needed first, since the selection must be filled before
  // the text is drawn on it.
  DrawText(dc, info.text, &extent, layout | DT_CALCRECT);
  if (large) {
    extent.Bottom = std::min(extent.Bottom, label.Bottom);
    // The measured rectangle starts at the left, while the text is drawn centred: a 40 pixel wide
    // text in 70 pixels moves by 15.
    OffsetRect(extent, (text_rect.Width() - extent.Width()) / 2, 0);
  }
  InflateRect(extent, 2, 1);
  if (selected) {
    const bool active = GetFocus() == hwnd_;
    Fill(dc, extent, GetSysColor(active ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    text = GetSysColor(active ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
  }
  SetTextColor(dc, text);
  DrawText(dc, info.text, &text_rect, layout);
  if (row == focus_ && GetFocus() == hwnd_) DrawFocusRect(dc, extent);
}
