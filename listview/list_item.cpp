// TkListItem: index, hiding and showing, moving, group membership and freeing; and the unit
// routines for the check mark, caption and group id of any list item.
#include "listview/list_item.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "listview/list_groups.h"
#include "controls/flag_scope.h"
#include "listview/list_items.h"
#include "listview/scope_exit.h"
#include "listview/sk_list_view.h"
#include "listview/sub_items.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"

namespace {

// The order of the store while renumbering waits: (index, SubOrder); two items may never share
// one pair.
int CompareStorePlace(TkListItem* entry, TkListItem* item) {
  // Negative when entry stands before item, as the binary search in GetIndex expects: (4,0) comes
  // before (4,1), and that before (5,0). An equal SequenceNo means the same item; two different
  // items with one pair have no order and raise the exception.
  const int by_index = entry->IndexRef() - item->IndexRef();
  if (by_index != 0) return by_index;
  const int by_sub_order = entry->SubOrder - item->SubOrder;
  if (by_sub_order != 0) return by_sub_order;
  if (entry->SequenceNo == item->SequenceNo) return 0;
  throw Exception("LV\\ShowItems\\: Same Index Y");
}

void InsertNativeRow(TSkListView* view, const LVITEM& record) {
  if (view->HandleAllocated()) {
    LVITEM copy = record;
    SendMessage(view->WindowHandle(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&copy));
  }
}

bool RedrawAllowed(TSkListView* view) {
  return view->FCreatingWnd == 0 && !view->ComponentState().Contains(csLoading);
}

}  // namespace

TkListItem::TkListItem(TListItems* owner) : TListItem(owner) {
  OwnerItems = dynamic_cast<TkListItems*>(owner);
  if (OwnerItems != nullptr) {
    View = OwnerItems->View;
    SequenceNo = ++OwnerItems->SeqCounter;
  }
}

TkListItem::~TkListItem() {
  // Freed without Free (the view's collections are going): nothing is left to take out.
  if (!Freed()) SetFreed();
}

bool TkListItem::IsFetchItem() const { return View != nullptr && View->FetchItem() == this; }

TSubItems* TkListItem::CreateSubItems() { return new TkSubItems(this); }

int TkListItem::GetIndex() {
  if (OwnerItems == nullptr || View == nullptr) return -1;
  if (IsFetchItem()) return IndexRef();
  if (Hidden || Destroying) return -1;
  // While renumbering waits during an update the stored index can be out of date, so the position
  // is searched by (index, SubOrder). If the store holds (2,0), (3,0), (3,1), (4,0), the item
  // (3,1) answers 2 though its stored index is 3. An item that is not found falls back to its
  // stored index.
  if (OwnerItems->UpdateCount() > 0 && OwnerItems->RenumberPending) {
    const std::vector<TListItem*>& store = OwnerItems->Store();
    int lo = 0;
    int hi = static_cast<int>(store.size()) - 1;
    while (lo <= hi) {
      const int mid = lo + (hi - lo) / 2;
      const int c = CompareStorePlace(static_cast<TkListItem*>(store[static_cast<std::size_t>(mid)]), this);
      if (c == 0) return mid;
      if (c < 0) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
  }
  return IndexRef();
}

// An item being destroyed gets a fixed non-null value before WindowNeeded is reached, so that
// asking for the handle does not make a window.
HWND TkListItem::Handle() {
  if (Destroying) return reinterpret_cast<HWND>(std::intptr_t{2});
  if (View == nullptr) return nullptr;
  View->WindowNeeded();
  return View->WindowHandle();
}

void TkListItem::SetChecked(bool checked) { SetItemChecked(this, checked); }

void TkListItem::SetCaption(const std::string& caption) {
  TListItem::SetCaption(caption);
  CountCells();
}

void TkListItem::SetGroupID(int id) { SetItemGroupID(this, id); }

void TkListItem::Assign(TPersistent* source) {
  const bool was_checked = Checked();
  TListItem::Assign(source);
  CountCells();
  if (View != nullptr) View->NoteRowGroupID(GroupIDRef());
  if (View == nullptr || OwnerItems == nullptr) return;
  if (Checked() != was_checked) View->HandleItemChecked(View, this);
  if (OwnerItems->UpdateCount() == 0 && !Deleting()) {
    const int row = Index();
    if (row >= 0) View->RedrawItems(row, row);
  }
}

LVITEM TkListItem::FillInsertRecord(int index) {
  LVITEM record;
  record.mask = LVIF_TEXT | LVIF_PARAM | LVIF_INDENT | LVIF_GROUPID;
  record.iItem = index;
  record.iSubItem = 0;
  record.iIndent = Indent();
  record.pszText = nullptr;
  record.iImage = 0;
  record.iGroupId = SavedGroupID;
  record.lParam = reinterpret_cast<LPARAM>(this);
  return record;
}

// Takes the item out of the store and the control but keeps it alive, with its id, mark and place
// saved for Show. An index of 0 or more replaces the place to come back to. An item without a row
// is only marked hidden.
TkListItem* TkListItem::Hide(int index) {
  if (Hidden || View == nullptr || OwnerItems == nullptr) return this;
  View->WindowNeeded();
  const int row = Index();
  ShowIndex = row;
  if (row < 0) {
    Hidden = true;
    return this;
  }
  if (index >= 0) ShowIndex = index;
  if (DropTarget()) SetDropTarget(false);
  // Saved before Hidden is set: from then on both getters answer these saved fields instead of the
  // live ones.
  SavedGroupID = GetItemGroupID(this);
  SavedChecked = GetItemChecked(this);
  {
    TFlagScope ignore_delete(View->FIgnoreDelete);
    if (!OwnerItems->IsPrepared() && View->HandleAllocated()) {
      SendMessage(View->WindowHandle(), LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
    }
    OwnerItems->StoreRemove(this, row);
  }
  Hidden = true;
  return this;
}

void TkListItem::Show(int index) {
  if (!Hidden || View == nullptr || OwnerItems == nullptr) return;
  if (index < 0) index = ShowIndex;
  View->WindowNeeded();
  const bool prepared = OwnerItems->IsPrepared();
  PutItemGroupID(this, SavedGroupID);
  // StoreInsert answers the row really used, and the native row must go in at that one. Hidden is
  // cleared last, so Index answers -1 until the item is back in place.
  const int row = OwnerItems->StoreInsert(this, index);
  if (!prepared) InsertNativeRow(View, FillInsertRecord(row));
  ShowIndex = -1;
  SetCheckedField(SavedChecked);
  Hidden = false;
}

bool TkListItem::ExchangeWith(int index) {
  if (Hidden || View == nullptr || OwnerItems == nullptr || index < 0 || index >= OwnerItems->Count()) return false;
  const int own = Index();
  if (own < 0) return false;
  if (own == index) return true;
  std::vector<TListItem*>& store = OwnerItems->Store();
  const int n = static_cast<int>(store.size());
  if (own >= n || index >= n || store[static_cast<std::size_t>(index)] == this) return false;
  auto* other = static_cast<TkListItem*>(store[static_cast<std::size_t>(index)]);
  std::swap(store[static_cast<std::size_t>(own)], store[static_cast<std::size_t>(index)]);
  const int own_sub_order = SubOrder;
  other->IndexRef() = own;
  SubOrder = other->SubOrder;
  other->SubOrder = own_sub_order;
  IndexRef() = index;
  // Native state belongs to a row, not to an item: if row 2 is selected and row 3 is not, the
  // states are swapped so that the selection follows the item to row 3. This is skipped while
  // states are held in StateList.
  if (!OwnerItems->IsPrepared() && OwnerItems->StateList.Empty()) {
    const UINT own_state = View->RowState(own);
    const UINT other_state = View->RowState(index);
    if (own_state != other_state) {
      View->SetRowState(own, other_state, 0xF);
      View->SetRowState(index, own_state, 0xF);
    }
  }
  if (OwnerItems->UpdateCount() == 0 && RedrawAllowed(View)) {
    View->RedrawItems(std::min(own, index), std::max(own, index));
  }
  return true;
}

// new_index is counted before the item is taken out: in ten rows, moving 2 to 6 erases 2 and
// inserts at 5, in front of the row that was at 6. Count means behind the last row. A step of one
// is a plain exchange with the neighbour.
bool TkListItem::MoveTo(int new_index) {
  if (Hidden || View == nullptr || OwnerItems == nullptr) return false;
  const int old = Index();
  if (old < 0) return false;
  new_index = std::clamp(new_index, 0, OwnerItems->Count());
  if (std::abs(new_index - old) <= 1) {
    ExchangeWith(new_index);
    return true;
  }
  std::vector<TListItem*>& store = OwnerItems->Store();
  const int n = static_cast<int>(store.size());
  if (old >= n) return false;
  const bool prepared = OwnerItems->IsPrepared();
  if (!prepared) {
    // The control's rows do not move with the store, so their states are collected first and given
    // back once the items have their new numbers.
    for (UINT flag : {LVNI_SELECTED, LVNI_FOCUSED, LVNI_CUT, LVNI_DROPHILITED}) OwnerItems->SaveStates(flag);
  }
  store.erase(store.begin() + old);
  int from = 0;
  int to = 0;
  if (new_index < n) {
    const int target = new_index > old ? new_index - 1 : new_index;
    store.insert(store.begin() + target, this);
  } else {
    store.push_back(this);
    new_index = n - 1;
  }
  if (new_index > old) {
    from = old;
    to = new_index;
  } else {
    from = std::max(new_index - 1, 0);
    to = old;
  }
  to = std::min(to, n - 1);
  if (OwnerItems->RenumberPending) {
    // Entries outside the range still wait for their numbers: the range reaches to the nearest
    // entries whose numbers are right on both sides.
    while (to < n - 1 && static_cast<TkListItem*>(store[static_cast<std::size_t>(to)])->IndexRef() != to) ++to;
    while (from > 0 && static_cast<TkListItem*>(store[static_cast<std::size_t>(from)])->IndexRef() != from) --from;
  }
  OwnerItems->RenumberRange(from, to);
  if (!prepared) OwnerItems->RestoreStates();
  if (OwnerItems->UpdateCount() == 0 && RedrawAllowed(View)) View->RedrawItems(from, to);
  return true;
}

void TkListItem::JoinGroup(int group_id) {
  if (View == nullptr || OwnerItems == nullptr) return;
  const int remembered = Index();
  if (!GroupItem) {
    TkListGroups* groups = View->Groups();
    if (group_id < 0 || group_id >= groups->Count()) {
      SetGroup(nullptr);
    } else {
      TkListGroup* group = groups->Items(group_id);
      if (group_id != GroupIDRef()) SetGroup(group);
      if (!View->GroupView()) {
        if (!View->OpenGroupDraw() || (!group->Collapsed && group->GroupExpand)) {
          // The header comes first, since inserting it can shift the rows that LastRowIndex
          // counts.
          group->EnsureGroupRow();
          SavedGroupID = group_id;
          // A group without rows yet begins where its rows belong, not at the top.
          const int last = group->LastRowIndex(-2);
          if (last < 0 || last != Index()) {
            // MoveTo refuses a hidden item, which comes in through Show instead. Hide does nothing
            // for an item already hidden; for another it saves the old group id, so the new one is
            // set again before Show reads it.
            if (!MoveTo(last + 1)) {
              Hide(-1);
              SavedGroupID = group_id;
              Show(last + 1);
            }
          }
        } else {
          if (!group->GroupExpand) group->EnsureGroupRow();
          // In a collapsed group the item leaves the display at once. Its new id is set after
          // Hide, which may just have overwritten SavedGroupID with the old one.
          if (!group->HiddenItems.Contains(this)) group->HiddenItems.Add(this);
          Hide(-1);
          SavedGroupID = group_id;
        }
      }
    }
  }
  PutItemGroupID(this, group_id);
  if (OwnerItems->UpdateCount() == 0) {
    const int row = remembered >= 0 ? remembered : Index();
    if (View->ViewStyle() == vsReport && View->HandleAllocated()) {
      const int top = static_cast<int>(SendMessage(View->WindowHandle(), LVM_GETTOPINDEX, 0, 0));
      const int page = static_cast<int>(SendMessage(View->WindowHandle(), LVM_GETCOUNTPERPAGE, 0, 0));
      // A row below the visible page needs no repaint: with top 20 and 10 rows a page, row 31
      // returns and row 30 repaints. The row tested is the one the item had before the move, if it
      // had one.
      if (row > top + page) return;
    }
    View->Invalidate();
  }
}

// Moves the membership and its checked count from the old group to the new one; placing the row
// and storing the group id are left to the caller. A group row only notes its group and is no
// member.
void TkListItem::SetGroup(TkListGroup* group) {
  if (group == Group) return;
  if (GroupItem) {
    Group = group;
    return;
  }
  bool was_hidden = Hidden;
  const bool checked = GetItemChecked(this);
  if (TkListGroup* old = Group) {
    was_hidden = old->HiddenItems.Remove(this) >= 0;
    if (old->Members.Remove(this) >= 0) {
      if (checked) --old->CheckedCount;
      old->UpdateCheckState();
      // The last member to leave takes the header row with it, except during a delete of all items
      // or when FLifeState is not 0.
      if (View != nullptr && !View->InDeleteAll() && View->FLifeState == 0 && old->Members.Empty()) {
        old->DeleteGroupRow(false);
      }
    }
  }
  if (group != nullptr) {
    bool already = false;
    group->Members.Add(this, &already);
    if (was_hidden && !group->HiddenItems.Contains(this)) group->HiddenItems.Add(this);
    if (!already) {
      if (checked) ++group->CheckedCount;
      group->UpdateCheckState();
    }
  }
  Group = group;
}

// Takes the item out of what points to it before its memory goes: group, AllItems, hot and edit
// item, native row and store. SetFreed makes a second call return at once. The fetch item only
// loses its index.
void TkListItem::BeforeDestruction() {
  if (Freed()) return;
  SetFreed();
  SetDeleting(true);
  TSkListView* view = View;
  if (view == nullptr || OwnerItems == nullptr) return;
  if (IsFetchItem()) {
    IndexRef() = -1;
    return;
  }
  // A header row clears its group's pointer itself; SetGroup(nullptr) would leave it, since for a
  // header it changes only the item's side.
  if (GroupItem && Group != nullptr && Group->GroupRow == this) Group->GroupRow = nullptr;
  SetGroup(nullptr);
  const bool was_listed = view->AllItems.Remove(this) >= 0;
  if (was_listed) {
    view->FPrevHotIndex = -1;
    view->FPrevHotColumn = -1;
  }
  if (CellsCounted) {
    CellsCounted = false;
    view->NoteFilledCells(std::exchange(FilledCells, 0), 0, -1);
  }
  if (view->FEditItem == this) view->FEditItem = nullptr;
  if (was_listed && view->FLifeState != 1) {
    try {
      view->UpdateCheckedCounts(nullptr, !GetItemChecked(this), false);
    } catch (const std::exception&) {
    }
  }
  if (view->FHotItem == this) view->SetHotItemQuiet(nullptr);

  // With Destroying set GetIndex answers -1, so no LVM_DELETEITEM is sent below. The flag is
  // dropped at the end of the block, also when something in it throws.
  Destroying = view->FLifeState != 0 || view->InDeleteAll() || ProcessedDeleting() || OwnerItems->IsPrepared();
  {
    TScopeExit destroyed([this] { Destroying = false; });
    // The row goes with the item unless the control deletes all rows or the row count is kept
    // by a prepared bracket (the index answers -1 then).
    const int row = Index();
    if (row >= 0 && !view->InDeleteAll() && view->HandleAllocated()) {
      SendMessage(view->WindowHandle(), LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
    }
    ColumnValues.reset();
  }

  if (was_listed && !ProcessedDeleting()) view->Delete(this);
  // Out of the store in any case, so that no row leads to a freed item.
  OwnerItems->StoreRemove(this, -1);
  if (was_listed && view->FLifeState == 0 && OwnerItems->UpdateCount() == 0 && !view->Streaming()) {
    view->UpdateOwnScrollBars();
    if (view->HandleAllocated()) InvalidateRect(view->WindowHandle(), nullptr, false);
  }
}

// Unit routines

bool GetItemChecked(TListItem* item) {
  if (item == nullptr) return false;
  if (auto* k = dynamic_cast<TkListItem*>(item); k != nullptr && k->Hidden) return k->SavedChecked;
  return item->Checked();
}

void SetItemChecked(TListItem* item, bool checked) {
  if (item == nullptr) return;
  auto* k = dynamic_cast<TkListItem*>(item);
  if (k == nullptr) {
    item->SetChecked(checked);
    return;
  }
  TSkListView* view = k->View;
  // A hidden item is compared with SavedChecked, and the view's counts are updated here.
  // Notification is held back when the view shows no check boxes or the group has switched them
  // off for this kind of row.
  if (k->Hidden) {
    if (k->CheckLock || checked == k->SavedChecked) return;
    k->SavedChecked = checked;
    if (view != nullptr) {
      bool notify = view->CheckBoxes();
      if (k->Group != nullptr) {
        if (k->GroupItem && !k->Group->GroupHeadCheckbox) notify = false;
        if (!k->GroupItem && !k->Group->GroupCheckboxes) notify = false;
      }
      view->UpdateCheckedCounts(k, checked, notify);
    }
  } else {
    if (k->CheckLock) return;
    if (view != nullptr) view->FCheckBoxHit = false;
  }
  const bool was = item->Checked();
  k->SetCheckedState(checked);
  if (view == nullptr || was == checked) return;
  view->HandleItemChecked(view, item);
  item->RedrawRow();
}

std::string GetItemCaption(TListItem* item) { return item != nullptr ? item->Caption() : std::string(); }

void SetItemCaption(TListItem* item, const std::string& caption) {
  if (item == nullptr) return;
  item->SetCaption(caption);
  item->RedrawRow();
}

bool IsGroupItem(TListItem* item) {
  auto* k = dynamic_cast<TkListItem*>(item);
  return k != nullptr && k->GroupItem;
}

int GetItemGroupID(TListItem* item) {
  if (item == nullptr) return -1;
  if (auto* k = dynamic_cast<TkListItem*>(item); k != nullptr && k->Hidden) return k->SavedGroupID;
  return item->GroupID();
}

// Writes the id without moving the row: calling SetGroupID on a TkListItem would lead through
// SetItemGroupID into JoinGroup. For a hidden item GetItemGroupID reads SavedGroupID, which this
// leaves as it is, so callers set that field themselves.
void PutItemGroupID(TListItem* item, int group_id) {
  if (item == nullptr) return;
  if (auto* k = dynamic_cast<TkListItem*>(item)) {
    k->GroupIDRef() = group_id;
    if (k->View != nullptr) k->View->NoteRowGroupID(group_id);
  } else {
    item->SetGroupID(group_id);
  }
}

void SetItemGroupID(TListItem* item, int group_id) {
  if (item == nullptr) return;
  auto* k = dynamic_cast<TkListItem*>(item);
  if (k == nullptr) {
    item->SetGroupID(group_id);
    return;
  }
  // A call made while JoinGroup still runs for this item only stores the id instead of moving the
  // row again. The scope guard lowers GroupGuard even when JoinGroup throws.
  if (k->GroupGuard != 0) {
    PutItemGroupID(k, group_id);
    return;
  }
  ++k->GroupGuard;
  TScopeExit guarded([k] { --k->GroupGuard; });
  k->JoinGroup(group_id);
}

// Null and items of other classes count as enabled.
bool GetItemEnabled(TListItem* item) {
  auto* k = dynamic_cast<TkListItem*>(item);
  return k == nullptr || k->Enabled;
}
