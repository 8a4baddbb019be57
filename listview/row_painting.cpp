// TSkListView: the row painter. A row is composed in the row bitmap (background, check box, one
// cell per column under the client area) and copied to the window in one transfer; a single
// queued cell is painted and copied alone.
#include <algorithm>

#include "listview/canvas_state_scope.h"
#include "listview/cell_painters.h"
#include "listview/list_view_helpers.h"
#include "listview/row_background.h"
#include "listview/sk_list_view.h"
#include "listview/sub_items.h"
#include "listview/value_scope.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/dc.h"
#include "platform/win/message_loop.h"
#include "platform/win/screen.h"

namespace {

// The row's own check box shows: check boxes on, and the item's group shows them on this kind
// of row.
bool ShowsItemCheckBox(TSkListView* view, TListItem* item) {
  if (!view->CheckBoxes()) return false;
  auto* own = dynamic_cast<TkListItem*>(item);
  // Without a group, or for an item of another class, the view's setting alone decides.
  if (own == nullptr || own->Group == nullptr) return true;
  return own->GroupItem ? own->Group->GroupHeadCheckbox : own->Group->GroupCheckboxes;
}

// The font a cell is painted in: the column's, with what the owner's events changed of the row
// font (`before` -> `after`) or of the view's own canvas.
void ChooseCellFont(TFont* target, TFont* column_font, const TFont& before, const TFont* after,
                    TFont* own_canvas_font) {
  // Attributes are compared with the font from before the events, so only real changes replace the
  // column's settings.
  target->Assign(column_font);
  if (after != nullptr) {
    if (after->Color() != before.Color()) target->SetColor(after->Color());
    if (after->Size() != before.Size()) target->SetSize(after->Size());
    if (after->Style() != before.Style()) target->SetStyle(after->Style());
  }
  if (own_canvas_font != nullptr) {
    // The own canvas font takes over as a whole, except that an unchanged colour or size comes
    // from the column. With 9 before and a column size of 11, an own size of 9 gives 11, while 14
    // stays 14.
    const TColor colour = own_canvas_font->Color() == before.Color() ? column_font->Color() : own_canvas_font->Color();
    const int size = own_canvas_font->Size() == before.Size() ? column_font->Size() : own_canvas_font->Size();
    target->Assign(own_canvas_font);
    target->SetColor(colour);
    target->SetSize(size);
  }
}

}  // namespace

// At least 16 by 16, so the box keeps a usable size when the skin has no picture for it.
TSize TSkListView::ItemCheckBoxSize() const {
  TLVPicture* picture = SkinPicture(lvpItemPic_CheckBox);
  return {std::max(16, picture->Width()), std::max(16, picture->Height())};
}

void TSkListView::DrawItemCheckBox(TSkBitmap& bitmap, TListItem* item, int left_offset) {
  if (!ShowsItemCheckBox(this, item)) return;
  const TSize size = ItemCheckBoxSize();
  const TRect box = Bounds(left_offset, (bitmap.Height() - size.cy) / 2, size.cx, size.cy);
  DrawCheckBoxPicture(this, bitmap.Canvas(), box, GetItemChecked(item));
}

// Tells whether a row is selected and the skin has a highlight for it. Rows outside the list give
// false, so callers can pass row - 1 or row + 1 without checking.
bool TSkListView::HighlightJoins(int row) {
  TListItem* other = row >= 0 && row < Items()->Count() ? Items()->Item(row) : nullptr;
  if (other == nullptr || !other->Selected()) return false;
  TkLVSkinItem* skin = AllSkinItem();
  if (IsGroupItem(other)) return AllSkinGroup()->GroupPic_BgSelect()->Width() > 0;
  return skin->ItemSelectColor() != clNone || skin->ItemPic_BgSelect()->Width() > 0;
}

// A kind of 0 is the zebra picture, 1 the hover layer and 2 the selection; only the last two can
// join with neighbouring rows.
void TSkListView::PaintRowPicture(TSkBitmap& bitmap, TGraphic* picture, int row, int kind) {
  if (picture == nullptr || picture->Width() <= 0 || picture->Height() <= 0) return;
  TkLVSkinItem* skin = AllSkinItem();
  TCanvas* canvas = bitmap.Canvas();
  TRect r{0, 0, bitmap.Width(), bitmap.Height()};
  TCanvasStateScope kept(canvas, cspContext);
  const HDC dc = canvas->Handle();
  if (kind != 0 && skin->ItemPic_BgCrossMode()) {
    // Neighbouring highlighted rows share one edge pixel row.
    if (HighlightJoins(row - 1)) {
      // The picture moves up by one pixel and its first line is clipped away, so the edge already
      // drawn by the row above serves both.
      IntersectClipRect(dc, 0, 1, r.Right, r.Bottom);
      OffsetRect(r, 0, -1);
    }
    // A hovered row above a highlighted one leaves its last pixel line free for that neighbour's
    // edge.
    if (kind == 1 && row == FHotIndex && HighlightJoins(row + 1)) IntersectClipRect(dc, 0, 0, r.Right, bitmap.Height() - 1);
  }
  DrawRowPicture(canvas, r, picture, skin->ItemPic_BgOption());
}

void TSkListView::DrawRowPicture(TCanvas* canvas, const TRect& rect, TGraphic* picture, TDesignRect* design_rect) {
  FRowPictures.Draw(canvas, rect, picture, design_rect->Empty() ? nullptr : design_rect);
}

// Paints from the bottom up: row colour, zebra picture, then one hover or selection layer. The
// kind values are those of PaintRowPicture.
void TSkListView::PaintRowBackground(TSkBitmap& bitmap, TListItem* item, int row, int kind) {
  TGraphic* zebra_picture = nullptr;
  TColor colour = RowBackColor(this, row, zebra_picture, item);
  if (colour == clBackground) colour = Color();
  TCanvas* canvas = bitmap.Canvas();
  if (colour != clNone) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(colour);
    canvas->FillRect({0, 0, bitmap.Width(), bitmap.Height()});
  }
  PaintRowPicture(bitmap, zebra_picture, row, 0);
  if (kind == 0) return;
  TkLVSkinItem* skin = AllSkinItem();
  TColor layer = skin->ItemHoverColor();
  TGraphic* picture = skin->ItemPic_BgHover()->Graphic();
  if (kind == 2) {
    // A selected row under the mouse falls back to the hover look when the skin has neither a
    // selection colour nor a picture, so it still stands out.
    const bool no_selection_skin = skin->ItemSelectColor() == clNone && skin->ItemPic_BgSelect()->Width() <= 0;
    if (no_selection_skin && row == FHotIndex) {
      kind = 1;
    } else {
      layer = skin->ItemSelectColor();
      picture = skin->ItemPic_BgSelect()->Graphic();
    }
  }
  if (layer == clNone || layer == 1) return;
  // A picture replaces the layer colour; the two are not combined.
  if (picture != nullptr && picture->Width() > 0) {
    PaintRowPicture(bitmap, picture, row, kind);
    return;
  }
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(layer);
  canvas->FillRect({0, 0, bitmap.Width(), bitmap.Height()});
}

// Widens a short row to the client width, so that the area right of the last column is painted
// too. With columns 250 wide, a client width of 400 and a bar of 16, an unscrolled row ends at
// 384.
bool TSkListView::GetRowPaintRect(TListItem* item, TRect& rect, TRect* client_rect) {
  TRect client;
  if (!GetItemDisplayRect(item, drBounds, rect) || !::GetClientRect(WindowHandle(), &client)) return false;
  const int own_right = rect.Right;
  if (rect.Width() < client.Width()) rect.Right = rect.Left + client.Width();
  if (OwnBarShowing(sbVertical)) rect.Right -= OwnBarThickness(sbVertical);
  // Taking off the bar must not cut into the columns themselves: a row 600 wide stays 600.
  rect.Right = std::max(rect.Right, own_right);
  if (client_rect != nullptr) *client_rect = client;
  return true;
}

void TSkListView::DrawItemRow(TListItem* item, TCustomDrawState state, TCustomDrawStage, bool& default_draw,
                              TRowPaintMode mode) {
  // Set before any check, so the control does not paint the row itself even when this method
  // returns early.
  default_draw = false;
  if (item == nullptr || !open_owner_draw_ || ViewStyle() != vsReport || !HandleAllocated()) return;
  const int row = item->Index();
  int single = -1;
  if (mode == rpPendingCell) {
    TPoint cell;
    PopPendingCell(FPendingCell, cell);
    // A queued cell of another row is not used; the whole row is then painted.
    if (cell.X >= 0 && cell.Y == row) single = cell.X;
  } else {
    // A full paint covers all the queued cells, so the queue is dropped.
    FPendingCell.clear();
  }
  // While this is set, GetItemAt in a plain report works out the row by arithmetic and does not
  // hit-test the control.
  TValueScope<bool> painting(FPaintingRow, true);
  bool row_font_changed = false;
  // FRowFontChanged will point at the local flag above. The scope is declared after that flag, so
  // it puts the old pointer back before the flag goes out of scope.
  TValueScope<bool*> font_watch(FRowFontChanged, nullptr);
  if (IsGroupItem(item)) {
    FPendingCell.clear();
    DrawGroupRow(item, state);
    return;
  }
  if (row == FHotIndex) state += cdsHot;
  TRect r;
  TRect client;
  if (!GetRowPaintRect(item, r, &client)) return;
  // Both caps keep an unusual item rectangle from demanding a huge bitmap; if the allocation fails
  // all the same, the row is skipped.
  r.Bottom = std::min(r.Bottom, r.Top + 2 * ItemHeight());
  r.Right = std::min(r.Right, r.Left + 60000);
  try {
    FRowBitmap.SetScale(ScreenDeviceScale());  // rows as sharp as the screen shows them
    FRowBitmap.SetSize(r.Width(), r.Height());
  } catch (const std::exception&) {
    return;
  }
  if (FRowBitmap.Width() <= 0 || FRowBitmap.Height() <= 0) return;
  const TRect whole{0, 0, r.Width(), r.Height()};
  TCanvas* canvas = FRowBitmap.Canvas();
  PaintRowBackground(FRowBitmap, item, row, item->Selected() ? 2 : row == FHotIndex ? 1 : 0);
  {
    TRowCanvasScope row_canvas(this, true);
    FLastRowRect = whole;
    // The post-erase event runs between the background and the cells, so the grid line, check box
    // and texts end up above what the owner paints here.
    TListView::CustomDrawItem(item, state, cdPostErase);
  }
  if (item_grid_color_ != clNone) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(item_grid_color_);
    canvas->FillRect({0, whole.Bottom - 1, whole.Right, whole.Bottom});
  }
  TkListColumns* columns = Columns();
  const int column_count = columns->Count();
  int first = 0;
  int last = column_count - 1;
  if (single >= 0) {
    first = last = single;
  } else {
    // Only columns under the client area are painted. A queued index beyond the last column makes
    // the loop below run zero times, and just the background strip is copied.
    first = GetColumnAtX(client.Left, column_count - 1);
    last = GetColumnAtX(client.Right - 1, column_count - 1);
  }
  const bool box_shown = ShowsItemCheckBox(this, item);
  // The check box belongs to the first column and is left out when that column is not being
  // painted.
  if (first == 0) DrawItemCheckBox(FRowBitmap, item, item_check_box_left_offset_);

  // The row font, and what the owner's item event makes of it.
  TFont before;
  // This copy is the reference for the font comparisons, so it has to be taken before the owner's
  // event can change anything.
  before.Assign(ControlCanvas()->Font());
  canvas->Font()->Assign(&before);
  FRowFontChanged = &row_font_changed;
  SetCanvasChanged(false);
  {
    TRowCanvasScope row_canvas(this, true);
    FLastRowRect = whole;
    TListView::CustomDrawItem(item, state, cdPrePaint);
  }
  TFont row_font;
  // Copied because the canvas font is overwritten for each cell in the loop.
  row_font.Assign(canvas->Font());
  const bool own_canvas_changed = CanvasChanged();

  TCellPaint cell;
  cell.view = this;
  cell.canvas = canvas;
  cell.item = item;
  cell.row = row;
  TFont cell_font;
  for (int c = std::max(first, 0); c <= last && c < column_count; ++c) {
    TkListColumn* column = columns->Items(c);
    TRect rect;
    GetViewCellRect(this, drLabel, c, row, rect);
    // Turns view coordinates into bitmap coordinates: in a row scrolled to -100, a cell starting
    // at 50 lands at 150.
    OffsetRect(rect, -r.Left, -rect.Top);
    // The first cell begins behind the check box: with a box 16 wide it starts at 21.
    if (c == 0) rect.Left = box_shown ? ItemCheckBoxSize().cx + 5 : 0;
    bool exists = false;
    int marked_kind = -1;
    GetCellShownText(item, c, &exists, &marked_kind, cell.text);
    auto* own = dynamic_cast<TkListItem*>(item);
    // A kind marked in the text wins over the cell's own type; the column's type is used only for
    // items of another class.
    cell.kind = marked_kind >= 0 ? static_cast<TListColumnType>(marked_kind)
                                 : (own != nullptr ? GetCellType(own, c) : column->ColumnType());
    ChooseCellFont(&cell_font, column->ColumnFont(), before, row_font_changed ? &row_font : nullptr,
                   own_canvas_changed ? ControlCanvas()->Font() : nullptr);
    canvas->Font()->Assign(&cell_font);
    FLastRowRect = rect;
    SetCanvasChanged(false);
    // A false answer skips the painting of this cell, but the post-paint event below still runs.
    if (CustomDrawSubItem(item, c, state, cdPrePaint)) {
      // Read back because the event may have moved or resized the cell through FLastRowRect.
      rect = FLastRowRect;
      if (CanvasChanged()) {
        // What the event set for this one cell counts here, so the row font is not passed again.
        ChooseCellFont(&cell_font, column->ColumnFont(), before, nullptr, ControlCanvas()->Font());
        canvas->Font()->Assign(&cell_font);
      }
      if (exists) {
        cell.column_index = c;
        cell.column = column;
        cell.rect = rect;
        cell.hovered = FHotIndex == row && FHotColumn == c && FHotCellKind != 0;
        PaintCell(cell);
      }
    }
    CustomDrawSubItem(item, c, state, cdPostPaint);
  }

  const HDC target = Canvas()->Handle();
  if (single < 0) {
    // One copy of the finished bitmap shows the row without its intermediate stages, which would
    // flicker.
    BitBlt(target, r.Left, r.Top, whole.Width(), whole.Height(), canvas->Handle(), 0, 0, SRCCOPY);
    return;
  }
  // One cell's strip; beyond the last column, the strip right of the last column's edge.
  int left = 0;
  int right = whole.Right;
  TRect bounds;
  if (single >= column_count) {
    GetViewCellRect(this, drBounds, column_count - 1, row, bounds);
    left = column_count > 0 ? bounds.Right - r.Left : 0;
  } else {
    GetViewCellRect(this, drBounds, single, row, bounds);
    // The first column's strip keeps left at 0 to include the check box, and the last column's
    // strip runs to the row's end. In between, with the row at -100, a column from 50 to 170
    // copies 150 to 270.
    if (single > 0) left = bounds.Left - r.Left;
    if (single < column_count - 1) right = bounds.Right - r.Left;
  }
  left = std::clamp(left, 0, whole.Right);
  // The lower limit is left, so the copied width cannot become negative.
  right = std::clamp(right, left, whole.Right);
  BitBlt(target, r.Left + left, r.Top, right - left, whole.Height(), canvas->Handle(), left, 0, SRCCOPY);
}

// When the hit test finds nothing, the index keeps the caller's value, so set it beforehand.
// During row painting it is -1 even when an item is returned.
TListItem* TSkListView::GetItemAt(int x, int y, int* index, bool ignore_x) {
  if (!HandleAllocated()) {
    if (index != nullptr) *index = -1;
    return nullptr;
  }
  if (ignore_x) x = 0;
  const HWND hwnd = WindowHandle();
  if (FPaintingRow && ViewStyle() == vsReport && !(GroupView() && !OwnerData())) {
    if (index != nullptr) *index = -1;
    const int top = static_cast<int>(SendMessage(hwnd, LVM_GETTOPINDEX, 0, 0));
    TRect first{LVIR_BOUNDS, 0, 0, 0};
    const int count = Items()->Count();
    if (top < 0 || count == 0 || SendMessage(hwnd, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)) == 0 ||
        first.Height() <= 0) {
      return nullptr;
    }
    const int row = top + y / first.Height();
    return row >= 0 && row < count ? Items()->Item(row) : nullptr;
  }
  LVHITTESTINFO info;
  info.pt = TPoint{x, y};
  int row = static_cast<int>(SendMessage(hwnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  // A point between an icon and its label can miss in the hit test. The nearest item is then
  // tried, but accepted only if its bounds contain the point, so empty space still finds nothing.
  if (row < 0 && (ViewStyle() == vsIcon || ViewStyle() == vsSmallIcon)) {
    LVFINDINFO find;
    find.flags = LVFI_NEARESTXY;
    find.pt = info.pt;
    row = static_cast<int>(SendMessage(hwnd, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
    TRect bounds{LVIR_BOUNDS, 0, 0, 0};
    if (row >= 0 && (SendMessage(hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds)) == 0 ||
                     !bounds.Contains(info.pt))) {
      row = -1;
    }
  }
  if (row < 0) return nullptr;
  TListItem* found = Items()->Item(row);
  if (found != nullptr && index != nullptr) *index = row;
  return found;
}
