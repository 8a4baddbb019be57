// TSkListView: the checked count, CheckAll and the groups' check states follow every check
// change; and the deletion report.
#include <algorithm>

#include "listview/scope_exit.h"
#include "listview/sk_list_view.h"
#include "listview/sub_items.h"

// A null item stands for a mark without a row: unchecking it lowers the count, checking it does
// not raise it, and the code returns before the group and OnItemChecked. The count moves by one
// per call, so a repeated report of the same state would be counted twice.
void TSkListView::UpdateCheckedCounts(TListItem* item, bool checked, bool notify) {
  // A kept mark (of a hidden row) changed, or a row's own.
  NoteChecksChanged();
  // While the window is recreated, during a delete-all or outside life state 0, the counters do
  // not step, but the clamp at zero and the event further down still run.
  const bool counting = !Recreating() && !InDeleteAll() && FLifeState == 0;
  if (counting) {
    if (checked && item != nullptr) {
      ++FCheckedCount;
    } else if (!checked) {
      --FCheckedCount;
    }
  }
  FCheckedCount = std::max(FCheckedCount, 0);
  const int all = AllItems.GetCount();
  if (!Recreating() && FLifeState == 0) FCheckedCount = std::min(FCheckedCount, all);
  // With 0 rows and 0 checked the two numbers match, so the test for all > 0 keeps an empty list
  // from counting as fully checked.
  if (counting) SetCheckAll(all == FCheckedCount && all > 0);
  if (item == nullptr) return;
  auto* own = dynamic_cast<TkListItem*>(item);
  if (own != nullptr && !own->GroupItem && own->Group != nullptr) {
    TkListGroup* group = own->Group;
    const int members = group->Members.GetCount();
    if (!checked) {
      // The group state is stored first, so that the group row does not uncheck the members.
      if (notify) group->SetGroupCheckState(false, false);
      if (counting) group->CheckedCount = std::max(group->CheckedCount - 1, 0);
    } else if (counting) {
      group->CheckedCount = std::min(group->CheckedCount + 1, members);
      // Example: in a group of 3 with 2 checked, checking the last one gives min(2 + 1, 3) = 3,
      // which equals members, so the group state turns on.
      if (group->CheckedCount == members && members > 0 && notify) group->SetGroupCheckState(true, false);
    }
  }
  if (notify && OnItemChecked) OnItemChecked(this, item);
}

// SavedChecked holds the state last counted for a row, and comparing with it drops reports that
// change nothing. Group rows of a running view compare with GroupChecked instead.
void TSkListView::HandleItemChecked(TObject*, TListItem* item) {
  if (item == nullptr || FIgnoreItemChecked) return;
  auto* own = dynamic_cast<TkListItem*>(item);
  // Only the view's own rows count (not the temporary item that answers for other rows).
  if (own == nullptr || own == fetch_item_ || own->View != this) return;
  const bool checked = GetItemChecked(own);
  if (Recreating() || ComponentState().Contains(csLoading)) {
    if (checked == own->SavedChecked) return;
    own->SavedChecked = checked;
    if (own->GroupItem && own->Group != nullptr) own->Group->GroupChecked = checked;
    // Without notify, states coming back during loading or recreation are counted but neither fire
    // OnItemChecked nor alter the group state.
    UpdateCheckedCounts(own, checked, false);
    return;
  }
  TkListGroup* group = own->Group;
  if (!own->GroupItem || group == nullptr) {
    if (own->Hidden || checked == own->SavedChecked) return;
    // A member of a group without GroupCheckboxes still moves the counts, but leaves the group
    // state alone and fires no event.
    UpdateCheckedCounts(own, checked, group == nullptr || group->GroupCheckboxes);
    // The state is read again because an OnItemChecked handler may have changed it during the
    // call.
    own->SavedChecked = GetItemChecked(own);
    return;
  }
  if (checked == group->GroupChecked) {
    UpdateCheckedCounts(own, checked, false);
    return;
  }
  group->GroupChecked = checked;
  if (!group->GroupHeadCheckbox) {
    UpdateCheckedCounts(own, checked, false);
    return;
  }
  UpdateCheckedCounts(own, checked, true);
  // The lock is held while the members are being set, so a nested report for this group row stops
  // here and does not start a second pass.
  if (own->CheckLock) return;
  // The group row passes its state on to the members.
  Items()->BeginUpdate(0);
  FPropagatingGroupCheck = true;
  own->CheckLock = true;
  group->GroupBusy = true;
  TScopeExit done([&] {
    group->GroupBusy = false;
    own->CheckLock = false;
    FPropagatingGroupCheck = false;
    Items()->EndUpdate();
  });
  // The loop runs over its own copy of the list, so a change to Members while checks are set
  // cannot invalidate the iteration.
  const std::vector<TkListItem*> members = group->Members.List();
  for (TkListItem* member : members) {
    if (!member->GroupItem) SetItemChecked(member, checked);
  }
}

// Counts from scratch instead of stepping, and writes check_all_ directly, so SetCheckAll does not
// run. The groups' CheckedCount is not touched.
void TSkListView::RecountChecked() {
  FCheckedCount = static_cast<int>(std::count_if(AllItems.List().begin(), AllItems.List().end(),
                                                 [](TkListItem* item) { return GetItemChecked(item); }));
  const int all = AllItems.GetCount();
  check_all_ = FCheckedCount == all && all > 0;
}

void TSkListView::ItemChecked(TListItem* item) { HandleItemChecked(this, item); }

void TSkListView::Delete(TListItem* item) {
  if (FIgnoreDelete) return;
  if (FLifeState != 1 && !ComponentState().Contains(csReading) && !FRebuilding) TListView::Delete(item);
}

// With kCheckBoxKnownHit the caller vouches for the hit: geometry is skipped and hit_left is not
// written. Otherwise a point outside the box returns false. A row without a box returns true only
// for a toggle request with a measured hit; hit_box tells the two kinds of true apart.
bool TSkListView::ClickItemCheckBox(bool do_toggle, TListItem* item, TPoint point, int offset, bool* hit_left,
                                    bool* hit_box) {
  if (hit_box != nullptr) *hit_box = false;
  if (item == nullptr) return false;
  auto* own = dynamic_cast<TkListItem*>(item);
  const bool group_row = own != nullptr && own->GroupItem;
  if (offset != kCheckBoxKnownHit) {
    TRect row;
    TRect label;
    GetItemDisplayRect(item, drBounds, row);
    GetItemDisplayRect(item, drLabel, label);
    if (group_row && own->Group != nullptr && own->Group->GroupExpandBtnAlign == tkgLeft) {
      row.Left = label.Left;
      if (!CheckBoxes() && own->Group->ButtonGraphic != nullptr) row.Left += own->Group->ButtonGraphic->Width();
    }
    const int left = row.Left;
    if (offset == kCheckBoxSkinOffset) offset = group_row ? group_checkbox_left_offset_ : item_check_box_left_offset_;
    const TSize box = ItemCheckBoxSize();
    // The box is centred in the row's height: a row with Top 100 and height 30 and a box 16 high
    // give 100 + (30 - 16) / 2 = 107.
    const TRect area = Bounds(left + offset, row.Top + (row.Height() - box.cy) / 2, box.cx, box.cy);
    if (hit_left != nullptr) *hit_left = TRect{left, label.Top, label.Left - 1, label.Bottom}.Contains(point);
    if (!area.Contains(point)) return false;
  }
  const bool no_box_answer = do_toggle && offset != kCheckBoxKnownHit;
  if (!CheckBoxes()) return no_box_answer;
  if (own != nullptr && own->Group != nullptr &&
      ((!group_row && !own->Group->GroupCheckboxes) || (group_row && !own->Group->GroupHeadCheckbox))) {
    return no_box_answer;
  }
  if (hit_box != nullptr) *hit_box = true;
  // The state is read before OnItemCheckBoxClick, so the row gets the opposite of what it had
  // then, even if the handler changes the check itself.
  const bool checked = GetItemChecked(item);
  if (do_toggle) {
    if (OnItemCheckBoxClick) OnItemCheckBoxClick(item);
    SetItemChecked(item, !checked);
    if (OnItemCheckBoxClickEnd) OnItemCheckBoxClickEnd(item);
  }
  return true;
}
