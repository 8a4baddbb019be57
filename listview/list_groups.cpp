// TkListGroup and TkListGroups: membership bookkeeping, the group row and where a group's rows
// end.
#include "listview/list_groups.h"

#include <climits>

#include "listview/list_item.h"
#include "listview/list_items.h"
#include "listview/sk_list_view.h"

namespace {

TSkListView* ViewOf(TCollection* collection) {
  auto* groups = dynamic_cast<TListGroups*>(collection);
  return groups != nullptr ? dynamic_cast<TSkListView*>(groups->Owner()) : nullptr;
}

// Groups in ascending id; rows without a group come last.
int GroupKey(TListItem* item) {
  const int id = GetItemGroupID(item);
  return id < 0 ? INT_MAX : id;
}

// Frees the items of a list from the last; each takes itself out of it.
void FreeListed(TkItemQuickList& list) {
  while (!list.Empty()) {
    TkListItem* item = list.GetItem(list.GetCount() - 1);
    item->Free();
    if (!list.Empty() && list.GetItem(list.GetCount() - 1) == item) list.Remove(item);
  }
}

}  // namespace

TkListGroup::TkListGroup(TCollection* collection)
    : TListGroup(collection), View(ViewOf(collection)), HiddenItems(View), Members(View) {
  HiddenItems.SetCompare(CompareStamp);
  HiddenItems.SetStamping(true);
}

TkListGroup::~TkListGroup() {
  // Hidden members go with their group (out of the member list too, so that nothing below meets
  // a freed item).
  const std::vector<TkListItem*> hidden = HiddenItems.List();
  HiddenItems.Clear();
  for (auto it = hidden.rbegin(); it != hidden.rend(); ++it) {
    Members.Remove(*it);
    (*it)->Group = nullptr;
    (*it)->Free();
  }
  if (TkListItem* row = GroupRow) {
    GroupRow = nullptr;
    row->Group = nullptr;
    row->Free();
  }
  while (!Members.Empty()) Members.GetItem(Members.GetCount() - 1)->SetGroup(nullptr);
}

TkListGroups* TkListGroup::Groups() const { return dynamic_cast<TkListGroups*>(Collection()); }

void TkListGroup::UpdateCheckState() {
  const int members = Members.GetCount();
  if (CheckedCount < 0) CheckedCount = 0;
  if (CheckedCount > members) CheckedCount = members;
  GroupChecked = members > 0 && CheckedCount == members;
}

void TkListGroup::SetGroupCheckState(bool value, bool keep) {
  if (GroupBusy) return;
  if (!keep) GroupChecked = value;
  if (GroupRow != nullptr) {
    SetItemChecked(GroupRow, value);
  } else {
    GroupChecked = value;
  }
}

int TkListGroup::EnsureGroupRow() {
  if (GroupRow != nullptr) return GroupRow->Index();
  if (View == nullptr) return 0;
  TkListGroups* groups = Groups();
  const int id = GroupID();
  int index = 0;
  if (id - 1 < 0 || groups == nullptr || id >= groups->Count()) {
    const std::vector<TListItem*>& store = View->Items()->Store();
    for (std::size_t i = 0; i < store.size(); ++i) {
      if (GetItemGroupID(store[i]) == id) {
        index = static_cast<int>(i);
        break;
      }
    }
  } else {
    for (int g = id - 1; g >= 0; --g) {
      const int last = groups->Items(g)->LastRowIndex(-1);
      if (last != -1) {
        index = last + 1;
        break;
      }
    }
  }
  if (!View->OpenGroupDraw() || View->ViewStyle() != vsReport) return index;
  View->FNextItemIsGroup = true;
  TkListItem* row = nullptr;
  try {
    row = static_cast<TkListItem*>(View->Items()->Insert(index));
  } catch (...) {
    View->FNextItemIsGroup = false;
    throw;
  }
  View->FNextItemIsGroup = false;
  SetItemCaption(row, "Group");
  row->GroupItem = true;
  row->SetGroup(this);
  PutItemGroupID(row, id);
  row->SavedGroupID = id;
  SetItemChecked(row, GroupChecked);
  GroupRow = row;
  return row->Index();
}

int TkListGroup::LastRowIndex(int fallback) {
  if (View == nullptr) return fallback;
  TkListItems* items = View->Items();
  const std::vector<TListItem*>& store = items->Store();
  int result = fallback;
  if (fallback == -2) result = store.empty() ? items->Count() - 1 : static_cast<int>(store.size()) - 1;
  if (TkListGroups* groups = Groups()) {
    for (int g = GroupID() + 1; g >= 0 && g < groups->Count(); ++g) {
      if (TkListItem* row = groups->Items(g)->GroupRow) return row->Index() - 1;
    }
  }
  if (store.empty()) return result;
  const int id = GroupID() < 0 ? INT_MAX : GroupID();
  int lo = 0;
  int hi = static_cast<int>(store.size());
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (GroupKey(store[static_cast<std::size_t>(mid)]) < id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const int first = lo;
  hi = static_cast<int>(store.size());
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (GroupKey(store[static_cast<std::size_t>(mid)]) <= id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (first < lo) return lo - 1;
  return fallback == -2 ? first - 1 : -1;
}

void TkListGroup::DeleteGroupRow(bool keep) {
  if (keep || GroupRow == nullptr) return;
  TkListItem* row = GroupRow;
  if (View != nullptr && View->FHotItem == row) View->SetHotItemQuiet(nullptr);
  GroupRow = nullptr;
  row->Free();
}

void TkListGroup::FreeHiddenItems() { FreeListed(HiddenItems); }

TkListGroups::TkListGroups(TSkListView* view) : TListGroups(view, ItemClass<TkListGroup>()) {}

TkListGroup* TkListGroups::ByID(int group_id) const {
  return group_id >= 0 && group_id < Count() ? Items(group_id) : nullptr;
}

void TkListGroups::Clear() {
  auto* view = dynamic_cast<TSkListView*>(Owner());
  if (view != nullptr) view->WindowNeeded();
  TListGroups::Clear();
}
