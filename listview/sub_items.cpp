// TkSubItems, the check-box cells and the rectangles of rows and cells.
#include "listview/sub_items.h"

#include <climits>

#include "listview/list_item.h"
#include "listview/sk_list_view.h"
#include "listview/value_scope.h"
#include "platform/win/message_loop.h"

namespace {

// Both tables are indexed by TDisplayCode, so their order must follow drBounds, drIcon, drLabel,
// drSelectBounds.
constexpr int kRowRectCodes[] = {LVIR_BOUNDS, LVIR_ICON, LVIR_LABEL, LVIR_SELECTBOUNDS};
constexpr int kCellRectCodes[] = {LVIR_BOUNDS, LVIR_ICON, LVIR_LABEL, LVIR_SELECTBOUNDS};

// The rectangle carries the question in as well as the answer out: Left holds the code and Top the
// column, and the control overwrites them. After a failure it may still hold the question, so
// callers clear it.
bool NativeSubItemRect(HWND hwnd, int row, int column, int code, TRect& rect) {
  rect = TRect{code, column, 0, 0};
  return SendMessage(hwnd, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect)) != 0;
}

bool NativeItemRect(HWND hwnd, int row, int code, TRect& rect) {
  rect = TRect{code, 0, 0, 0};
  return SendMessage(hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect)) != 0;
}

}  // namespace

TSkListView* TkSubItems::View() const {
  auto* item = dynamic_cast<TkListItem*>(Owner());
  return item != nullptr ? item->View : nullptr;
}

int TkSubItems::GetSubImage(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return Images(index);
}

void TkSubItems::SetSubImage(int index, int image) { TSubItems::SetImages(index, image); }

int TkSubItems::Add(const std::string& text) {
  const int position = TSubItems::Add(text);
  // Column 0 is the caption, so the text at position 0 belongs to column 1.
  RefreshSubItem(position + 1);
  return position;
}

void TkSubItems::Insert(int index, const std::string& text) {
  // The view runs its control in owner-data mode: the texts are asked for when drawn, so no
  // cell needs telling.
  TSubItems::Insert(index, text);
}

void TkSubItems::Put(int index, const std::string& text) {
  TSubItems::Put(index, text);
  RefreshSubItem(index + 1);
}

void TkSubItems::Delete(int index) {
  TSubItems::Delete(index);
  if (Owner() != nullptr) Owner()->Update();
}

void TkSubItems::RefreshSubItem(int column) { AutoSizeColumn(column); }

void TkSubItems::AutoSizeColumn(int column) {
  TSkListView* view = View();
  if (view == nullptr || view->ViewStyle() != vsReport) return;
  if (column < 0 || column >= view->Columns()->Count()) return;
  if (view->Columns()->Items(column)->StoredWidth() == -1) view->UpdateColumn(column);
}

void TkSubItems::SetUpdateState(bool updating) {
  TSkListView* view = View();
  // The list's own bracket keeps the drawing off until it closes.
  if (view != nullptr && view->HandleAllocated() && !view->Streaming() && view->Items()->UpdateCount() == 0) {
    view->Items()->SetBaseUpdateState(updating);
  }
  TSubItems::SetUpdateState(updating);
}

void TkSubItems::Changed() {
  TStringList::Changed();
  auto* item = dynamic_cast<TkListItem*>(Owner());
  // Every change, also one inside an update of the texts, is counted.
  if (item != nullptr) item->CountCells();
  TSkListView* view = View();
  if (item == nullptr || view == nullptr || UpdateCount() > 0) return;
  // The fetch item is refilled while its row is painted: it describes the row, drawing it again
  // would paint it for ever.
  if (item == view->FetchItem()) return;
  if (view->Items()->UpdateCount() != 0 || item->Deleting() || view->ComponentState().Contains(csReading) ||
      RedrawBusy) {
    return;
  }
  // Held during RedrawItems, so that a change raised by the drawing stops at the test above
  // instead of asking for another redraw.
  TValueScope<bool> busy(RedrawBusy, true);
  const int row = item->Index();
  if (row >= 0) view->RedrawItems(row, row);
}

bool GetCellChecked(TkListItem* item, int column) {
  if (item == nullptr || item->View == nullptr) return false;
  // Column n reads sub-item n - 1 and so needs at least n texts: column 3 needs three, as it reads
  // position 2.
  if (column < 0 || column >= item->View->Columns()->Count() || item->SubItems()->Count() < column) return false;
  // Any text counts as checked, even "0"; only an empty one is unchecked.
  return column == 0 ? !item->Caption().empty() : !item->SubItems()->Get(column - 1).empty();
}

void SetCellChecked(TkListItem* item, int column, bool checked) {
  if (item == nullptr || item->View == nullptr) return;
  TSkListView* view = item->View;
  if (column < 0 || column >= view->Columns()->Count() || item->SubItems()->Count() < column) return;
  // A cell already in the wanted state raises neither event and keeps its text, so checking a cell
  // that holds "0" does not turn it into "1".
  if (GetCellChecked(item, column) == checked) return;
  if (view->OnSubItemChecking) view->OnSubItemChecking(view, item, column, checked);
  // Asked again because the handler may have changed the cell itself; when the state already
  // matches, nothing is written and OnSubItemChecked is not raised.
  if (GetCellChecked(item, column) == checked) return;
  const std::string text = checked ? "1" : "";
  if (column > 0) {
    item->SubItems()->Put(column - 1, text);
  } else {
    SetItemCaption(item, text);
  }
  if (view->OnSubItemChecked) view->OnSubItemChecked(view, item, column, checked);
}

bool GetItemDisplayRect(TListItem* item, TDisplayCode code, TRect& rect) {
  rect = TRect{};
  TCustomListView* view = item != nullptr ? item->ListView() : nullptr;
  const int row = item != nullptr ? item->Index() : -1;
  if (view == nullptr || row < 0 || !view->HandleAllocated()) return false;
  if (!NativeItemRect(view->WindowHandle(), row, kRowRectCodes[code], rect)) {
    rect = TRect{};
    return false;
  }
  return true;
}

void GetSubItemDisplayRect(TListItem* item, TDisplayCode code, int column, int index, TRect& rect) {
  rect = TRect{};
  TCustomListView* view = item != nullptr ? item->ListView() : nullptr;
  if (view == nullptr) return;
  // An item that has no row gives a negative index here too, which GetViewCellRect turns down,
  // leaving the rectangle empty.
  if (index == -1) index = item->Index();
  GetViewCellRect(view, code, column, index, rect);
}

void GetViewCellRect(TCustomListView* view, TDisplayCode code, int column, int index, TRect& rect) {
  rect = TRect{};
  if (view == nullptr || !view->HandleAllocated() || index < 0) return;
  const HWND hwnd = view->WindowHandle();
  if (!NativeSubItemRect(hwnd, index, column, kCellRectCodes[code], rect)) {
    rect = TRect{};
    return;
  }
  // The other columns and codes keep the control's answer as it is; only the right edge of column
  // 0's bounds is worked out below.
  if (column != 0 || code != drBounds) return;
  // The control answers the whole row for the bounds of column 0.
  TRect next;
  // With columns 100 and 80 wide and no scrolling, column 0 is first answered as 0 to 180; column
  // 1 begins at 100, so Right becomes 100. An answer with INT_MAX on both sides is not taken as a
  // position, and the row's right edge is used instead.
  if (view->Columns()->Count() > 1 && NativeSubItemRect(hwnd, index, 1, LVIR_BOUNDS, next) &&
      !(next.Left == INT_MAX && next.Right == INT_MAX)) {
    rect.Right = next.Left;
    return;
  }
  TRect row;
  // Reached with a single column or without a usable answer for column 1. If this call fails as
  // well, Right stays as the first call gave it.
  if (NativeItemRect(hwnd, index, LVIR_BOUNDS, row)) rect.Right = row.Right;
}
