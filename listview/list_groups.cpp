// TkListGroup and TkListGroups: membership bookkeeping, the group row and where a group's rows
// end.
#include "listview/list_groups.h"

#include <algorithm>
#include <climits>

#include "controls/flag_scope.h"
#include "listview/list_item.h"
#include "listview/list_items.h"
#include "listview/sk_list_view.h"
#include "listview/sorting.h"

namespace {

TSkListView* ViewOf(TCollection* collection) {
  auto* groups = dynamic_cast<TListGroups*>(collection);
  return groups != nullptr ? dynamic_cast<TSkListView*>(groups->Owner()) : nullptr;
}

constexpr int kGroupListCapacity = 8;

// Frees the items of a list from the last; each takes itself out of it.
void FreeListed(TkItemQuickList& list) {
  // Each pass must shorten the list: an entry still last after its Free is removed here, otherwise
  // the loop would meet the same item again.
  while (!list.Empty()) {
    TkListItem* item = list.GetItem(list.GetCount() - 1);
    item->Free();
    if (!list.Empty() && list.GetItem(list.GetCount() - 1) == item) list.Remove(item);
  }
}

}  // namespace

// INT_MAX puts ungrouped rows last: the ids 2, -1, 0 order as 0, 2, -1. LastRowIndex searches the
// store by this key, so the rows must be kept in its order.
int GroupOrderKey(int group_id) { return group_id < 0 ? INT_MAX : group_id; }

int ItemGroupOrderKey(TListItem* item) { return GroupOrderKey(GetItemGroupID(item)); }

TkListGroup::TkListGroup(TCollection* collection)
    : TListGroup(collection),
      View(ViewOf(collection)),
      // A view may hold thousands of groups, most of a few rows: their lists grow as needed.
      HiddenItems(View, kGroupListCapacity),
      Members(View, kGroupListCapacity) {
  HiddenItems.SetCompare(CompareStamp);
  HiddenItems.SetStamping(true);
}

TkListGroup::~TkListGroup() {
  // With a window the hidden members come back into the display, as rows without a group.
  if (!HiddenItems.Empty() && View != nullptr && View->HandleAllocated() && !View->Streaming() &&
      View->FLifeState == 0) {
    try {
      View->ShowGroupRows(this, true, false);
    } catch (const std::exception&) {
      // What could not be shown goes with the group below.
    }
  }
  // Hidden members left go with their group (out of the member list too, so that nothing below
  // meets a freed item).
  const std::vector<TkListItem*> hidden = HiddenItems.List();
  // The list is emptied before the loop, and each item loses its Group before Free: in
  // BeforeDestruction SetGroup(nullptr) then has nothing to do and does not reach back into this
  // group.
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
  // The members stay as rows without a group: a group made later with this id is not theirs.
  while (!Members.Empty()) {
    // SetGroup(nullptr) takes the member out of Members, which ends the loop. Both ids are reset
    // because a displayed item answers its GroupID and a hidden one its SavedGroupID.
    TkListItem* member = Members.GetItem(Members.GetCount() - 1);
    member->SetGroup(nullptr);
    PutItemGroupID(member, -1);
    member->SavedGroupID = -1;
  }
}

TkListGroups* TkListGroup::Groups() const { return dynamic_cast<TkListGroups*>(Collection()); }

// Clamps the count to 0..members before comparing: 3 checked of 3 gives true, 2 of 3 false, and an
// empty group is false although 0 equals 0.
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
  // The first group, or an id outside the collection, has no earlier groups to step back through:
  // the store is scanned for the first item with this id, and 0 stands when there is none.
  if (id - 1 < 0 || groups == nullptr || id >= groups->Count()) {
    const std::vector<TListItem*>& store = View->Items()->Store();
    for (std::size_t i = 0; i < store.size(); ++i) {
      if (GetItemGroupID(store[i]) == id) {
        index = static_cast<int>(i);
        break;
      }
    }
  } else {
    // Steps back over groups without rows: for id 3, when group 2 answers -1 and group 1 answers
    // 7, the row goes to 8. With no rows in front the index stays 0.
    for (int g = id - 1; g >= 0; --g) {
      const int last = groups->Items(g)->LastRowIndex(-1);
      if (last != -1) {
        index = last + 1;
        break;
      }
    }
  }
  if (!View->OpenGroupDraw() || View->ViewStyle() != vsReport) return index;
  TkListItem* row = nullptr;
  {
    TFlagScope next_is_group(View->FNextItemIsGroup);
    row = static_cast<TkListItem*>(View->Items()->Insert(index));
  }
  SetItemCaption(row, "Group");
  // GroupItem must be set before SetGroup: for a group row SetGroup only stores the pointer,
  // otherwise the header would be counted among Members.
  row->GroupItem = true;
  row->SetGroup(this);
  PutItemGroupID(row, id);
  row->SavedGroupID = id;
  SetItemChecked(row, GroupChecked);
  GroupRow = row;
  if (ButtonGraphic == nullptr) UpdateButtonGraphic(0);
  return row->Index();
}

int TkListGroup::LastRowIndex(int fallback) {
  if (View == nullptr) return fallback;
  TkListItems* items = View->Items();
  const std::vector<TListItem*>& store = items->Store();
  int result = fallback;
  if (fallback == -2) result = store.empty() ? items->Count() - 1 : static_cast<int>(store.size()) - 1;
  if (TkListGroups* groups = Groups()) {
    // The nearest later group with a header row marks the end without a search: a header at 10
    // gives 9.
    for (int g = GroupID() + 1; g >= 0 && g < groups->Count(); ++g) {
      if (TkListItem* row = groups->Items(g)->GroupRow) return row->Index() - 1;
    }
  }
  if (store.empty()) return result;
  const int id = GroupID() < 0 ? INT_MAX : GroupID();
  // The store holds the view's own items only (StoreInsert refuses others).
  const auto key = [&store](int index) {
    const auto* item = static_cast<const TkListItem*>(store[static_cast<std::size_t>(index)]);
    return GroupOrderKey(item->Hidden ? item->SavedGroupID : item->GroupID());
  };
  // Two binary searches over the store, which must be ordered by group key: the first index whose
  // key is not below id, then the first whose key is above it. With keys 0, 0, 1, 1, 3 the id 1
  // gives 2 and 4, so the last row is 3; id 2 gives 4 twice, so the answer is 3 for fallback -2
  // and -1 otherwise.
  int lo = 0;
  int hi = static_cast<int>(store.size());
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (key(mid) < id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const int first = lo;
  hi = static_cast<int>(store.size());
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (key(mid) <= id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (first < lo) return lo - 1;
  return fallback == -2 ? first - 1 : -1;
}

// The view's hot item and GroupRow let go of the row before it is freed, so that neither points to
// a freed item.
void TkListGroup::DeleteGroupRow(bool keep) {
  if (keep || GroupRow == nullptr) return;
  TkListItem* row = GroupRow;
  if (View != nullptr && View->FHotItem == row) View->SetHotItemQuiet(nullptr);
  GroupRow = nullptr;
  row->Free();
}

void TkListGroup::FreeHiddenItems() { FreeListed(HiddenItems); }

void TkListGroup::RepaintView() {
  if (View != nullptr && View->HandleAllocated()) View->Invalidate();
}

void TkListGroup::SetGroupExpand(bool value) {
  if (!value && View != nullptr && !View->AllSkinGroup()->GroupCanExpand()) return;
  // While Collapsed is set the call goes on even for an equal value, because GroupExpand can be
  // true with the rows still hidden.
  if (!Collapsed && value == GroupExpand) return;
  if (View == nullptr || !View->HandleAllocated() || View->Streaming()) {
    GroupExpand = value;
    return;
  }
  const bool old = GroupExpand;
  if (value) {
    View->ShowGroupRows(this, false, false);
  } else {
    View->CollapseGroupRows(this, false, true);
  }
  // This path does not write GroupExpand itself; comparing with the old value shows whether the
  // view's call changed it, and only then is the header repainted.
  if (GroupExpand != old && GroupRow != nullptr) {
    GroupRow->RedrawRow();
    View->DrawGroupRow(GroupRow, -1, TCustomDrawState{cdsDefault});
  }
}

void TkListGroup::SetGroupCheckboxes(bool on) {
  if (on == GroupCheckboxes) return;
  GroupCheckboxes = on;
  RepaintView();
}

void TkListGroup::SetGroupHeadCheckbox(bool on) {
  if (on == GroupHeadCheckbox) return;
  GroupHeadCheckbox = on;
  RepaintView();
}

void TkListGroup::SetGroupExpandBtnAlign(TkGroupBtnAlign align) {
  GroupExpandBtnAlign = align;
  if (align == tkgNone && ButtonBitmap) ButtonBitmap->SetSize(0, 0);
  RepaintView();
}

TOnGroupShowHide TkListGroup::OnGroupShowHide() const { return View != nullptr ? View->GroupShowHide : nullptr; }

void TkListGroup::SetOnGroupShowHide(TOnGroupShowHide handler) {
  if (View != nullptr) View->GroupShowHide = std::move(handler);
}

TkListGroups::TkListGroups(TSkListView* view) : TListGroups(view, ItemClass<TkListGroup>()) {}

TkListGroup* TkListGroups::ByID(int group_id) const {
  return group_id >= 0 && group_id < Count() ? Items(group_id) : nullptr;
}

void TkListGroups::Clear() {
  auto* view = dynamic_cast<TSkListView*>(Owner());
  if (view != nullptr) view->WindowNeeded();
  TListGroups::Clear();
}

bool TkListGroups::ClearFromLast(const std::function<bool()>& go_on) {
  if (Count() == 0) return true;
  auto* view = dynamic_cast<TSkListView*>(Owner());
  if (view != nullptr) view->WindowNeeded();
  BeginUpdate();
  // Going from the last leaves the positions of the remaining groups unchanged. A false answer
  // from go_on stops before the delete, so a later call can carry on with what is left.
  for (int i = Count() - 1; i >= 0 && go_on(); --i) Delete(i);
  EndUpdate();
  if (Count() > 0) return false;
  Clear();
  return true;
}

void TkListGroup::SortHidden(std::intptr_t) {
  if (!SortInProgress() || HiddenItems.Empty() || !(Collapsed || !GroupExpand)) return;
  std::vector<TkListItem*> hidden = HiddenItems.List();
  // The list is ordered by stamp: the sorted members take the same stamps again, in their order.
  std::uint32_t stamp = hidden.front()->Stamp;
  std::stable_sort(hidden.begin(), hidden.end(),
                   [](TkListItem* a, TkListItem* b) { return CompareWithCurrentSort(a, b) < 0; });
  HiddenItems.Clear();
  // Stamping is off so that Add keeps the stamps set here. They count up from the first old one:
  // 5, 8, 9 become 5, 6, 7, not above the old highest, so items hidden later still come behind.
  HiddenItems.SetStamping(false);
  for (TkListItem* item : hidden) {
    item->Stamp = stamp++;
    HiddenItems.Add(item);
  }
  HiddenItems.SetStamping(true);
}
