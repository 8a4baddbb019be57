// TSkListView: where the cells are (the cell and column under a point, a button's area, a label's
// text, an icon caption's lines) and what the active cells do when the mouse moves over them and
// is released on them.
#include <algorithm>

#include "listview/cell_painters.h"
#include "listview/icon_caption.h"
#include "listview/inplace_combo_box.h"
#include "listview/list_view_helpers.h"
#include "listview/sk_list_view.h"
#include "listview/sub_items.h"
#include "listview/text_drawing.h"
#include "platform/win/message_loop.h"
#include "platform/win/scroll_info.h"

namespace {

// The cell as the row painter lays it out, in client coordinates: the label rectangle, column 0
// from the row's left edge or just after the check box.
TRect CellClientRect(TSkListView* view, TListItem* item, int row, int column) {
  TRect rect;
  GetViewCellRect(view, drLabel, column, row, rect);
  if (column == 0) {
    TRect bounds;
    GetViewCellRect(view, drBounds, 0, row, bounds);
    const auto* own = dynamic_cast<TkListItem*>(item);
    // A row in a group follows its group's setting, one for the head row and one for the others,
    // but only if the view shows check boxes at all. With a check box 16 wide the cell starts 21
    // pixels from the row's left edge.
    bool box = view->CheckBoxes();
    if (box && own != nullptr && own->Group != nullptr) {
      box = own->GroupItem ? own->Group->GroupHeadCheckbox : own->Group->GroupCheckboxes;
    }
    rect.Left = bounds.Left + (box ? view->ItemCheckBoxSize().cx + 5 : 0);
  }
  return rect;
}

// Collects what the mouse code needs to know of a cell. The column must be a valid index, as it is
// used before any test; exists tells whether the cell is there, and the callers act on the kind
// only when it is.
TCellPaint CellAt(TSkListView* view, TListItem* item, int row, int column, bool& exists) {
  TCellPaint cell;
  cell.view = view;
  cell.item = item;
  cell.row = row;
  cell.column_index = column;
  cell.column = view->Column(column);
  cell.rect = CellClientRect(view, item, row, column);
  int marked = -1;
  GetCellShownText(item, column, &exists, &marked, cell.text);
  auto* own = dynamic_cast<TkListItem*>(item);
  // A kind marked in the cell's own text wins, then the type GetCellType gives for the view's own
  // items, and for other items the column's type.
  cell.kind = marked >= 0 ? static_cast<TListColumnType>(marked)
                          : own != nullptr ? GetCellType(own, column) : cell.column->ColumnType();
  return cell;
}

// The caption strip of a star cell.
TRect StarCaptionStrip(const TCellPaint& cell) {
  // For a cell 24 high the inset is 6, which leaves a strip 12 high. With the cell's left edge at
  // 10 and a column 200 wide, the strip runs from 94 to 205.
  const int inset = (cell.rect.Height() - 16) / 2 + 2;
  const int width = cell.column != nullptr ? cell.column->Width() : cell.rect.Width();
  return {cell.rect.Left + 84, cell.rect.Top + inset, cell.rect.Left + width - 5, cell.rect.Bottom - inset};
}

}  // namespace

// Opens CellAt, which is local to this unit, to the editors' code, so that an editor is placed
// over the same rectangle that the mouse code tests.
TCellPaint ViewCellAt(TSkListView* view, TListItem* item, int row, int column, bool& exists) {
  return CellAt(view, item, row, column, exists);
}

// Undoes the horizontal scroll and adds up column widths until the sum passes x. With the first
// row's left edge at -30, x 100 becomes 130; widths of 80 and 60 give sums of 80 and 140, so the
// answer is column 1. A point past the last column gives the fallback.
int TSkListView::GetColumnAtX(int x, int fallback, const int* x_offset) {
  if (!HandleAllocated()) return fallback;
  const HWND hwnd = WindowHandle();
  if (x_offset != nullptr) {
    x += *x_offset;
  } else if (Items()->Count() == 0) {
    x += GetScrollPos(hwnd, SB_HORZ);
  } else {
    // LVM_GETITEMRECT reads the wanted part from the rectangle's left field, so LVIR_BOUNDS has to
    // be there before the call. The message then overwrites it with the real edge.
    TRect first{LVIR_BOUNDS, 0, 0, 0};
    if (SendMessage(hwnd, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)) != 0) x -= first.Left;
  }
  int sum = 0;
  const int count = Columns()->Count();
  for (int c = 0; c < count; ++c) {
    sum += static_cast<int>(SendMessage(hwnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
    if (sum > x) return c;
  }
  return fallback;
}

TListItem* TSkListView::GetCellAt(int x, int y, int& column, int* index, bool ignore_x, bool column_default_to_last,
                                  UINT* hit_flags) {
  // The outputs are set first, so that each early return leaves them defined. The column can still
  // be valid when the result is null, below the last row for instance, so callers have to test
  // both.
  column = -1;
  if (index != nullptr) *index = -1;
  if (hit_flags != nullptr) *hit_flags = 0;
  if (!HandleAllocated()) return nullptr;
  // The list control's own hit test is used when flags are wanted, outside report view and for
  // grouped rows. Otherwise the row comes from GetItemAt and the column from the widths.
  if (hit_flags != nullptr || ViewStyle() != vsReport || (GroupView() && !OwnerData())) {
    LVHITTESTINFO hit;
    hit.pt = {x, y};
    SendMessage(WindowHandle(), LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    TListItem* item = hit.iItem >= 0 && hit.iItem < Items()->Count() ? Items()->Item(hit.iItem) : nullptr;
    if (item != nullptr && index != nullptr) *index = hit.iItem;
    if (hit_flags != nullptr) *hit_flags = hit.flags;
    column = hit.iSubItem;
    return item;
  }
  int row = -1;
  TListItem* item = GetItemAt(x, y, &row, ignore_x);
  if (item != nullptr && index != nullptr) *index = row;
  const int fallback = ignore_x && column_default_to_last ? Columns()->Count() - 1 : -1;
  column = GetColumnAtX(x, fallback);
  return item;
}

// The rectangle comes in as the cell and goes out as the button. Without a picture, a cell 100
// wide and 30 high at 0, 0, with text_offset_ 4, edit_height_ 20 and a column other than 0, gives
// a button from 4, 5 to 96, 25.
void TSkListView::GetCellButtonRect(int column, TRect& rect, TGraphic* picture) {
  const int lead = column == 0 ? item_left_offset_ : 0;
  int width = 0;
  int height = 0;
  if (picture != nullptr && picture->Width() > 0) {
    width = picture->Width();
    height = picture->Height();
  } else {
    height = edit_height_;
    width = std::min(rect.Width() - 2 * text_offset_, 150);
  }
  const int left = rect.Left + lead + text_offset_;
  const int top = rect.Top + (rect.Height() - height) / 2;
  rect = TRect{left, top, left + width, top + height};
}

bool TSkListView::QueueCellRedraw(TArrayOfInt& cells, int column, int row) {
  return open_owner_draw_ && PushPendingCell(cells, column, row);
}

// Finds where the words themselves lie, so that a click beside them in the cell does not count.
// The text is measured on the blank bitmap's canvas, which leaves the view's own canvas alone;
// without a column that canvas keeps whatever font it had.
void TSkListView::GetLabelTextRect(const TRect& cell_rect, TRect& text_rect, bool no_offsets, bool left_only,
                                   int column_index, TkListColumn* column, const std::string& text) {
  TCanvas* canvas = FBlankBitmap.Canvas();
  if (column != nullptr) canvas->Font()->Assign(column->ColumnFont());
  TRect area = cell_rect;
  const TAlignment alignment = left_only || column == nullptr ? taLeftJustify : column->Alignment();
  if (!no_offsets) {
    TCellPaint cell;
    cell.view = this;
    cell.column_index = column_index;
    cell.column = column;
    const int offset = CellTextOffset(cell);
    if (alignment == taLeftJustify) {
      area.Left += offset;
    } else if (alignment == taRightJustify) {
      area.Right -= offset;
      area.Left += 2;
    }
  }
  const TSize size = canvas->TextExtent(text);
  // Text wider than the cell is capped to the area, and an area that the offsets have made
  // negative counts as zero wide.
  const int width = std::min(size.cx, std::max(area.Width(), 0));
  const int top = area.Top + (area.Height() - size.cy) / 2;
  switch (alignment) {
    case taLeftJustify: text_rect = {area.Left, top, area.Left + width, top + size.cy}; break;
    case taRightJustify: {
      const int right = area.Right - text_offset_ / 2;
      text_rect = {right - width, top, right, top + size.cy};
      break;
    }
    case taCenter: {
      // An area 100 wide that starts at 50 puts a text 40 wide at 80.
      const int left = area.Left + (area.Width() - width) / 2;
      text_rect = {left, top, left + width, top + size.cy};
      break;
    }
  }
}

// Returns -2 on the icon, the index of the label line under the point, or -1 for anything else.
// When plain_text is given it receives all the lines, whatever the point hits, but it is left
// untouched when the item is null or the column is out of range.
int TSkListView::IconCaptionHitTest(TPoint point, const TRect& cell_rect, TListItem* item, int column,
                                    std::string* plain_text) {
  if (item == nullptr || column < 0 || column >= Columns()->Count()) return -1;
  bool exists = false;
  TCellPaint cell = CellAt(this, item, item->Index(), column, exists);
  cell.rect = cell_rect;
  TCanvas* canvas = FBlankBitmap.Canvas();
  canvas->Font()->Assign(cell.column->ColumnFont());
  TIconCaptionLayout layout;
  LayoutIconCaption(cell, canvas, layout);
  if (plain_text != nullptr) {
    plain_text->clear();
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
      if (i > 0) *plain_text += "\r\n";
      *plain_text += layout.lines[i].text;
    }
  }
  if (layout.images != nullptr) {
    // The icon counts over the full height of the cell, not just where its picture is. It is
    // tested before the lines, so it wins where the two overlap.
    const int left = cell_rect.Left + CellTextOffset(cell);
    if (TRect{left, cell_rect.Top, left + layout.images->Width(), cell_rect.Bottom}.Contains(point)) return -2;
  }
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    if (layout.lines[i].label && layout.lines[i].extent.Contains(point)) return static_cast<int>(i);
  }
  return -1;
}

// Kind 0 means nothing active, 1 the pointer over an active part, 2 a button held down. The cursor
// changes only between zero and non-zero, so pressing a button, from 1 to 2, leaves the hand as it
// is.
void TSkListView::SetHotCellKind(std::uint8_t kind) {
  if (kind == FHotCellKind) return;
  const bool was_active = FHotCellKind != 0;
  FHotCellKind = kind;
  if (was_active != (kind != 0)) SetCursor(kind != 0 ? crHandPoint : crDefault);
}

// Works in two steps: if the pointer has come to another cell, the old one loses its hot state and
// its row is repainted; then the kind for the new position is worked out. A move that changes
// neither the cell nor the kind repaints nothing.
void TSkListView::CellMouseMove(TShiftState shift, int x, int y) {
  int column = -1;
  int row = -1;
  TListItem* item = GetCellAt(x, y, column, &row, true, false);
  // Taken before the block below overwrites them; the choice of what to repaint at the end depends
  // on both.
  const int old_row = FHotIndex;
  const std::uint8_t old_kind = FHotCellKind;
  const bool changed = row != FHotIndex || column != FHotColumn;
  if (changed) {
    FPrevHotIndex = FHotIndex;
    FPrevHotColumn = FHotColumn;
    FHotIndex = row;
    FHotColumn = column;
    if (item == nullptr || !IsGroupItem(item)) SetHotItem(nullptr, 1, nullptr);
    if (FHotCellKind != 0) {
      FHotCellKind = 0;
      SetCursor(crDefault);
    }
    // Rows may have gone since the last move, so the old index is checked against the present
    // count before it is used.
    if (old_row >= 0 && old_row < Items()->Count()) {
      RepaintRow(Items()->Item(old_row), old_row, -1, old_kind == 0);
    } else {
      FPrevHotIndex = -1;
    }
  }
  if (item == nullptr) return;
  if (IsGroupItem(item)) {
    // Over the expand button the part is the row itself.
    const int part = GroupButtonHit(item, TPoint{x, y}) ? row : -1;
    SetHotItem(item, 1, &part);
    return;
  }
  if (column < 0 || column >= Columns()->Count()) return;
  bool exists = false;
  TCellPaint cell = CellAt(this, item, row, column, exists);
  std::uint8_t kind = 0;
  if (exists) {
    const TPoint p{x, y};
    switch (cell.kind) {
      case ltIconCaption:
        if (IconCaptionHitTest(p, cell.rect, item, column) >= 0) kind = 1;
        break;
      case ltButton: {
        TRect button = cell.rect;
        TLVPicture* picture = AllSkinItem()->ButtonNormalImage();
        GetCellButtonRect(column, button, picture->Width() > 0 ? picture->Graphic() : nullptr);
        // With the left button held the kind is 2, so dragging back onto a button shows it pressed
        // again. A disabled item stays at 0.
        if (GetItemEnabled(item) && button.Contains(p)) kind = shift.Contains(ssLeft) ? 2 : 1;
        break;
      }
      case ltLabel: {
        TRect text;
        GetLabelTextRect(cell.rect, text, false, false, column, cell.column, cell.text);
        if (GetItemEnabled(item) && text.Contains(p)) kind = 1;
        break;
      }
      case ltStar:
        if (StarCaptionStrip(cell).Contains(p)) kind = 1;
        break;
      case ltComboBox: {
        TCellPaint box = cell;
        // PaintEditCell narrows the copy's rectangle to the box, and only that part of the cell is
        // active.
        PaintEditCell(box);
        if (box.rect.Contains(p)) kind = 1;
        break;
      }
      default: break;
    }
  }
  const std::uint8_t before = FHotCellKind;
  if (cell.kind == ltComboBox) {
    // Active without a cursor of its own.
    FHotCellKind = kind;
  } else {
    SetHotCellKind(kind);
  }
  // The first test catches a kind that was lost by leaving the old cell, the second one that
  // changed here. Going from a hot label to a plain cell has old_kind 1 and before 0, so it counts
  // although the kind is 0 at the end as well.
  const bool state_changed = before != old_kind || FHotCellKind != before;
  if (state_changed || changed) {
    if (row != old_row) {
      RepaintRow(item, row, -1, !state_changed);
    } else {
      RepaintRow(item, row, column, !state_changed);
    }
  }
}

// A click counts only when the release falls on the cell that was pressed. The pressed cell is
// copied and cleared first, so no way out of this method leaves an old press behind.
void TSkListView::CellMouseUp(TShiftState shift, int x, int y) {
  const int pressed_row = PressedRow;
  const int pressed_column = PressedColumn;
  PressedRow = -1;
  PressedColumn = -1;
  int column = -1;
  int row = -1;
  TListItem* item = GetCellAt(x, y, column, &row, true, false);
  if (item != nullptr && IsGroupItem(item)) {
    // The button may lie beyond the last column: group rows do not ask for one.
    if (pressed_column >= 0) FHotCellKind = 0;
    if (FHotItemPressed && FHotItem == item) ToggleGroupOnClick(item, TPoint{x, y});
    return;
  }
  if (item == nullptr || column < 0 || column >= Columns()->Count()) return;
  bool exists = false;
  TCellPaint cell = CellAt(this, item, row, column, exists);
  const bool on_pressed = pressed_row == row && pressed_column == column;
  if (pressed_column >= 0) {
    // A press released on another cell drops the active state, while a button or combo box
    // released on itself goes back from pressed to merely hot.
    if (!on_pressed) {
      FHotCellKind = 0;
    } else if (exists && (cell.kind == ltButton || cell.kind == ltComboBox)) {
      FHotCellKind = 1;
    }
  }
  if (IsGroupItem(item) || !on_pressed || !exists) return;
  const TPoint p{x, y};
  switch (cell.kind) {
    case ltIconCaption:
    case ltNormalIconCaption: {
      // The icon and the label lines have separate events: -2 fires the icon's and 0 or more the
      // label's, while -1 fires neither.
      const int hit = IconCaptionHitTest(p, cell.rect, item, column);
      if (hit == -2 && OnLabelIconClick) OnLabelIconClick(item, column);
      if (hit >= 0 && OnIconLabelClick) OnIconLabelClick(item, column);
      break;
    }
    case ltButton: {
      TRect button = cell.rect;
      TLVPicture* picture = AllSkinItem()->ButtonNormalImage();
      GetCellButtonRect(column, button, picture->Width() > 0 ? picture->Graphic() : nullptr);
      if (GetItemEnabled(item) && button.Contains(p)) {
        // The button is drawn released before the event fires, so it does not look held down while
        // a handler runs. The item is not used after the handler returns.
        FHotCellKind = 1;
        RepaintRow(item, row, column, false);
        if (OnButtonClick) OnButtonClick(item, column);
      } else {
        FHotCellKind = 0;
      }
      break;
    }
    case ltLabel: {
      TRect text;
      GetLabelTextRect(cell.rect, text, false, false, column, cell.column, cell.text);
      if (GetItemEnabled(item) && text.Contains(p) && OnLabelClick) OnLabelClick(item, column);
      break;
    }
    case ltStar:
      if (StarCaptionStrip(cell).Contains(p) && OnStarCaptionClick) OnStarCaptionClick(item, column);
      break;
    case ltEdit:
      // The press opened the edit box; a release outside its box takes the editors off.
      if (FInplaceEdit != nullptr && !FInplaceEdit->Visible()) StartCellEditor(item, {ssLeft, ssMiddle}, x, y, column);
      break;
    case ltComboBox:
      // The real shift state is passed on, so unlike the edit box above, a combo box that is
      // hidden at the release is opened here.
      if (FInplaceCombo != nullptr && !FInplaceCombo->Visible()) StartCellEditor(item, shift, x, y, column);
      break;
    default: break;
  }
}

// True means that a check box was toggled or an editor took the press. A button press returns
// false even though it is drawn pressed; its click event waits for CellMouseUp. The caller must
// pass a column that is in range.
bool TSkListView::CellMouseDown(TListItem* item, int row, int column, TPoint p) {
  bool exists = false;
  TCellPaint cell = CellAt(this, item, row, column, exists);
  if (!exists) return false;
  switch (cell.kind) {
    case ltButton: {
      TRect button = cell.rect;
      TLVPicture* picture = AllSkinItem()->ButtonNormalImage();
      GetCellButtonRect(column, button, picture->Width() > 0 ? picture->Graphic() : nullptr);
      // A button that is already drawn pressed is not repainted.
      if (GetItemEnabled(item) && button.Contains(p) && FHotCellKind != 2) {
        FHotCellKind = 2;
        RepaintRow(item, row, column, false);
      }
      return false;
    }
    case ltCheckbox: return ToggleCheckBoxCell(cell, p);
    case ltEdit:
    // The empty shift set can't match the one that only tests the point, so a press inside the box
    // goes on to open the editor.
    case ltComboBox: return StartCellEditor(item, TShiftState{}, p.X, p.Y, column);
    default: return false;
  }
}

// Windows sends a double click in place of the second press, so without this a check box clicked
// twice quickly would change only once.
void TSkListView::CellDoubleClick(TListItem* item, int row, int column, TPoint p) {
  bool exists = false;
  TCellPaint cell = CellAt(this, item, row, column, exists);
  if (exists && cell.kind == ltCheckbox) ToggleCheckBoxCell(cell, p);
}

bool TSkListView::ToggleCheckBoxCell(TCellPaint& cell, TPoint p) {
  // The copy's rectangle is narrowed to the check box by PaintCheckBoxCell, run without a canvas,
  // while the cell keeps its full one. A press beside the box, or on an item that is not a
  // TkListItem, changes nothing and returns false.
  TCellPaint box = cell;
  box.canvas = nullptr;
  PaintCheckBoxCell(box);
  if (!box.rect.Contains(p)) return false;
  auto* own = dynamic_cast<TkListItem*>(cell.item);
  if (own == nullptr) return false;
  SetCellChecked(own, cell.column_index, !GetCellChecked(own, cell.column_index));
  RepaintRow(cell.item, cell.row, cell.column_index, false);
  return true;
}
