// TSkListView: the control's questions about its rows answered from the store: fetching a row,
// finding a row by its caption, the cache hint and state changes.
#include <algorithm>

#include "listview/sk_list_view.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"

namespace {

// The caption as the type-ahead find compares it: without a cell-kind character and, in
// icon-caption first columns, without a leading line marker.
std::string FindableCaption(TkListItem* item) {
  std::string text = GetItemCaption(item);
  if (!text.empty() && static_cast<unsigned char>(text.front()) < 20) text.erase(0, 1);
  const TListColumnType kind = GetCellType(item, 0);
  if (kind == ltIconCaption || kind == ltNormalIconCaption) {
    if (text.rfind("//", 0) == 0) text.erase(0, 2);
  } else if (text.rfind("@@", 0) == 0) {
    text.erase(0, 2);
  }
  return text;
}

}  // namespace

bool TSkListView::OwnerDataFetch(TListItem* item, TItemRequest request) {
  TkListItems* items = Items();
  const int index = item != nullptr ? item->Index() : -1;
  if (index >= 0 && index < items->StoredCount()) {
    item->Assign(items->StoreItem(index));
    return true;
  }
  return TListView::OwnerDataFetch(item, request);
}

int TSkListView::OwnerDataFind(TItemFind find, const std::string& find_string, TPoint find_position,
                               std::intptr_t find_data, int start_index, TSearchDirection direction, bool wrap) {
  // The owner's find event first.
  int found = -1;
  if (OnDataFind) OnDataFind(this, find, find_string, find_position, find_data, start_index, direction, wrap, found);
  if (found >= 0) return found;
  TItemFind kind = find;
  // Typing into the list asks for the whole caption; it means the caption's start.
  if (!FExplicitFind && direction == sdAll && kind == ifExactString && wrap) kind = ifPartialString;
  TkListItems* items = Items();
  const int count = items->StoredCount();
  const int start = std::max(start_index, 0);
  if (count == 0 || (kind != ifExactString && kind != ifPartialString)) return -1;
  int index = start;
  int wraps = 0;
  for (;;) {
    // A start beyond the rows (or the end reached) wraps once to the top, or ends the scan.
    if (index >= count) {
      if (!wrap || start == 0) return -1;
      index = 0;
      if (++wraps > 1) return -1;
    }
    const std::string text = FindableCaption(items->StoreItem(index));
    const bool match = kind == ifExactString ? SameText(find_string, text) : StartsText(find_string, text);
    ++index;
    if (match) return index - 1;
    if (index == start) return -1;
  }
}

bool TSkListView::OwnerDataHint(int start_index, int end_index) {
  const bool answer = TListView::OwnerDataHint(start_index, end_index);
  if (FPaintDepth == 0 && OwnerData() && start_index == end_index && Items()->UpdateCount() == 0 &&
      (ViewStyle() == vsIcon || ViewStyle() == vsSmallIcon) && FCreatingWnd == 0 &&
      !ComponentState().Contains(csLoading)) {
    // Toggling the auto-arrange style makes the control arrange its icons anew.
    const bool arrange = IconOptions()->AutoArrange();
    SetWindowStyleBit(!arrange, LVS_AUTOARRANGE, false);
    SetWindowStyleBit(arrange, LVS_AUTOARRANGE, false);
  }
  return answer;
}
