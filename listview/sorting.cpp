// TSkListView: sorting the store. The default compare keeps every group's rows together behind
// its group row, groups in ascending id; inside a group the owner's OnCompare decides, else the
// captions. A sort moves the rows' states (selected, focused, cut, drop-highlighted) with their
// items.
#include <algorithm>

#include "listview/items_bracket.h"
#include "listview/list_groups.h"
#include "listview/list_view_helpers.h"
#include "listview/scope_exit.h"
#include "listview/sk_list_view.h"
#include "listview/sorting.h"

namespace {

// The sort under way: what compares, the view and the data (one sort at a time in the process).
struct TStoreSort {
  TCustomListView::TLVCompare compare;
  TSkListView* view = nullptr;
  std::intptr_t data = 0;
  bool active = false;
};

TStoreSort& CurrentSort() {
  static TStoreSort sort;
  return sort;
}

// The order keys of a group row's group and of an item's group id: rows without a group go after
// every group, as the store keeps them.
int GroupRowKey(TListItem* item) {
  auto* own = dynamic_cast<TkListItem*>(item);
  return GroupOrderKey(own != nullptr && own->Group != nullptr ? own->Group->GroupID() : GetItemGroupID(item));
}

int Compare3(int a, int b) { return (a > b) - (a < b); }

TSkListView* ViewOfItem(TListItem* item) {
  return item != nullptr ? dynamic_cast<TSkListView*>(item->ListView()) : nullptr;
}

}  // namespace

int CompareCaptions(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  int tie = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    const unsigned char fx = (x >= 'A' && x <= 'Z') ? static_cast<unsigned char>(x + 32) : x;
    const unsigned char fy = (y >= 'A' && y <= 'Z') ? static_cast<unsigned char>(y + 32) : y;
    if (fx != fy) return fx < fy ? -1 : 1;
    // The same letter in two cases: the lower-case one goes first, unless a later letter decides.
    if (tie == 0) tie = (x >= 'a' && x <= 'z') ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return tie;
}

void TSkListView::DefaultCompare(TObject* sender, TListItem* item1, TListItem* item2, std::intptr_t data,
                                 int& compare) {
  const bool row1 = IsGroupItem(item1);
  const bool row2 = IsGroupItem(item2);
  if (row1 && row2) {
    compare = Compare3(GroupRowKey(item1), GroupRowKey(item2));
  } else if (row1) {
    compare = Compare3(GroupRowKey(item1), ItemGroupOrderKey(item2));
    if (compare == 0) compare = -1;
  } else if (row2) {
    compare = Compare3(ItemGroupOrderKey(item1), GroupRowKey(item2));
    if (compare == 0) compare = 1;
  } else {
    compare = Compare3(ItemGroupOrderKey(item1), ItemGroupOrderKey(item2));
    if (compare != 0) return;
    if (OnCompare) {
      OnCompare(sender, item1, item2, data, compare);
    } else {
      compare = CompareCaptions(GetItemCaption(item1), GetItemCaption(item2));
    }
  }
}

int DefaultCompareCallback(TListItem* item1, TListItem* item2, std::intptr_t data) {
  TSkListView* view = ViewOfItem(item1);
  if (view == nullptr) return LibraryCompareCallback(item1, item2, data);
  int compare = 0;
  view->DefaultCompare(view, item1, item2, data, compare);
  return compare;
}

int LibraryCompareCallback(TListItem* item1, TListItem* item2, std::intptr_t data) {
  TCustomListView* view = item1 != nullptr ? item1->ListView() : nullptr;
  if (view != nullptr && view->OnCompare) {
    int compare = 0;
    view->OnCompare(view, item1, item2, data, compare);
    return compare;
  }
  return CompareCaptions(GetItemCaption(item1), GetItemCaption(item2));
}

int GroupRowsCompare(TListItem* item1, TListItem* item2, std::intptr_t) {
  const bool row1 = IsGroupItem(item1);
  const bool row2 = IsGroupItem(item2);
  if (row1 && row2) return Compare3(GroupRowKey(item1), GroupRowKey(item2));
  if (row1) {
    const int key = GroupRowKey(item1);
    return ItemGroupOrderKey(item2) == key ? -1 : Compare3(key, ItemGroupOrderKey(item2));
  }
  if (row2) {
    const int key = GroupRowKey(item2);
    return ItemGroupOrderKey(item1) == key ? 1 : Compare3(ItemGroupOrderKey(item1), key);
  }
  const int by_group = Compare3(ItemGroupOrderKey(item1), ItemGroupOrderKey(item2));
  if (by_group != 0) return by_group;
  const int by_index = Compare3(item1->Index(), item2->Index());
  if (by_index != 0) return by_index;
  auto* own1 = dynamic_cast<TkListItem*>(item1);
  auto* own2 = dynamic_cast<TkListItem*>(item2);
  return own1 != nullptr && own2 != nullptr ? Compare3(own1->SequenceNo, own2->SequenceNo) : 0;
}

bool SortInProgress() { return CurrentSort().active; }

int CompareWithCurrentSort(TListItem* item1, TListItem* item2) {
  const TStoreSort& sort = CurrentSort();
  return sort.compare ? sort.compare(item1, item2, sort.data) : 0;
}

bool TSkListView::OwnerDataSort(const TLVCompare& compare, std::intptr_t data) {
  // A compare that starts another store sort is refused: the sort state is one for the process.
  if (!compare || CurrentSort().active) return false;
  TkListItems* items = Items();
  TStoreSort& sort = CurrentSort();
  sort.active = true;
  TScopeExit clear([&sort] {
    sort.compare = nullptr;
    sort.view = nullptr;
    sort.data = 0;
    sort.active = false;
  });
  InItemsBracket(items, [&] {
    sort.compare = compare;
    sort.data = data;
    TkListGroups* groups = Groups();
    for (int i = 0; i < groups->Count(); ++i) groups->Items(i)->SortHidden(data);
    sort.view = this;
    InItemsBracket(items, [&] {
      for (UINT flag : {LVNI_SELECTED, LVNI_FOCUSED, LVNI_CUT, LVNI_DROPHILITED}) items->SaveStates(flag);
      std::vector<TListItem*>& store = items->Store();
      // A merge sort: a compare that is not a strict order still leaves every item in place.
      std::stable_sort(store.begin(), store.end(),
                       [&sort](TListItem* a, TListItem* b) { return sort.compare(a, b, sort.data) < 0; });
      items->RenumberRange(0, items->StoredCount() - 1);
      items->RenumberPending = false;
      items->RestoreStates();
    });
  });
  return true;
}

bool TSkListView::AlphaSort() {
  if (OwnerData()) return OwnerDataSort(DefaultCompareCallback, 0);
  if (!HandleAllocated()) return false;
  return TListView::CustomSort(DefaultCompareCallback, 0);
}

bool TSkListView::CustomSort(TLVCompare compare, std::intptr_t data) {
  if (!compare) compare = DefaultCompareCallback;
  if (OwnerData()) return OwnerDataSort(compare, data);
  if (!HandleAllocated()) return false;
  return TListView::CustomSort(compare, data);
}

bool TSkListView::SortByColumn(int column) {
  bool sorted = false;
  InItemsBracket(Items(), [&] {
    if (OwnerData()) {
      sorted = OwnerDataSort(DefaultCompareCallback, column);
      return;
    }
    sorted = CustomSort(nullptr, column);
    TkListGroups* groups = Groups();
    for (int i = 0; i < groups->Count(); ++i) groups->Items(i)->SortHidden(column);
  });
  return sorted;
}
