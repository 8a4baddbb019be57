// TSkListView: the rows groups show as (their header rows), made and removed as a whole, and
// emptying the list.
#include <functional>

#include "listview/items_bracket.h"
#include "listview/scope_exit.h"
#include "listview/sk_list_view.h"
#include "listview/sorting.h"
#include "listview/value_scope.h"

void TSkListView::DeleteGroupItems() {
  // Known by the flag: a record may well be captioned like a group row.
  for (int i = AllItems.GetCount() - 1; i >= 0; --i) {
    if (i >= AllItems.GetCount()) continue;
    TkListItem* item = AllItems.GetItem(i);
    if (!item->GroupItem) continue;
    if (item->Group != nullptr && item->Group->GroupRow == item) item->Group->GroupRow = nullptr;
    item->Free();
  }
}

namespace {

// A group whose members are meant to stay out of the display.
bool IsClosed(const TkListGroup* group) { return group->Collapsed || !group->GroupExpand; }

}  // namespace

void TSkListView::BuildGroupRows() {
  InItemsBracket(Items(), [this] {
    SetHotItemQuiet(nullptr);
    {
      TValueScope<bool> rebuilding(FRebuilding, true);
      DeleteGroupItems();
    }
    CustomSort(GroupRowsCompare, 0);
    TkListGroups* groups = Groups();
    for (int i = 0; i < groups->Count(); ++i) groups->Items(i)->EnsureGroupRow();
    for (int i = 0; i < groups->Count(); ++i) {
      TkListGroup* group = groups->Items(i);
      if (IsClosed(group)) {
        CollapseGroupRows(group, true, false);
      } else {
        ShowGroupRows(group, true, false);
      }
    }
  });
}

void TSkListView::RemoveGroupRows() {
  InItemsBracket(Items(), [this] {
    TkListGroups* groups = Groups();
    for (int i = 0; i < groups->Count(); ++i) {
      TkListGroup* group = groups->Items(i);
      if (IsClosed(group)) ShowGroupRows(group, true, false);
      group->DeleteGroupRow(false);
    }
    DeleteGroupItems();
  });
}

void TSkListView::FreeRowsAndHiddenMembers() { FreeLastRows([] { return true; }); }

bool TSkListView::FreeLastRows(const std::function<bool()>& go_on) {
  ResetMouseState();
  TkListItems* items = Items();
  bool done = true;
  // No row leaves the control one by one: the bracket's count is the store's when it closes.
  InItemsBracket(
      items,
      [&] {
        for (int i = AllItems.GetCount() - 1; i >= 0; --i) {
          // A freed item may take others with it (a group's last member its group row).
          if (i >= AllItems.GetCount()) continue;
          TkListItem* item = AllItems.GetItem(i);
          const bool stored = !item->Hidden && item->IndexRef() >= 0;
          const bool hidden_member = item->Hidden && item->Group != nullptr && item->Group->HiddenItems.Contains(item);
          if (!stored && !hidden_member) continue;
          if (!go_on()) {
            done = false;
            return;
          }
          item->Free();
        }
      },
      -items->StoredCount());
  return done;
}

void TSkListView::ResetGroups(bool clear_all, bool free_hidden) {
  SetHotItemQuiet(nullptr);
  InItemsBracket(Items(), [this, clear_all, free_hidden] {
    if (clear_all && !free_hidden) {
      // The rows and the hidden members go together, from the last made: each leaves the list
      // of all items at its end. (Rows and hidden members were made by turns: freed in two
      // rounds, each would leave that list from its middle.) Then the control forgets its rows.
      FreeRowsAndHiddenMembers();
      Items()->TListItems::Clear();
    }
    TkListGroups* groups = Groups();
    // From the last group: a group's rows were mostly made after those of the groups before it,
    // so each freed row leaves the view's list of all rows near its end, not from its middle.
    for (int i = groups->Count() - 1; i >= 0; --i) {
      TkListGroup* group = groups->Items(i);
      group->DeleteGroupRow(false);
      if (clear_all || free_hidden) group->FreeHiddenItems();
    }
    if (clear_all || free_hidden) return;
    // The hidden lists are made again from the rows: every group collapses, the open ones show.
    for (int i = 0; i < groups->Count(); ++i) {
      TkListGroup* group = groups->Items(i);
      group->EnsureGroupRow();
      CollapseGroupRows(group, true, false);
      if (!IsClosed(group)) ShowGroupRows(group, true, false);
    }
  });
}

void TSkListView::FreeHiddenItems() {
  // From the last group, as ResetGroups does.
  TkListGroups* groups = Groups();
  for (int i = groups->Count() - 1; i >= 0; --i) groups->Items(i)->FreeHiddenItems();
}

void TSkListView::RebuildRows() {
  DeleteGroupItems();
  if (ComponentState().Contains(csReading)) return;
  if (Groups()->Count() > 0 && ViewStyle() == vsReport) {
    ResetGroups(false, false);
  } else {
    RemoveGroupRows();
  }
}

void TSkListView::RebuildRowsAndCounts(bool keep_layout) {
  TkListItems* items = Items();
  FRebuilding = true;
  items->BeginUpdate(0);
  TScopeExit close([&] {
    FRebuilding = false;
    if (keep_layout) ++FNoRealignCount;
    TScopeExit realign([&] {
      if (keep_layout) --FNoRealignCount;
    });
    items->EndUpdate();
  });
  FCheckedCount = 0;
  RebuildRows();
  RecountChecked();
}

void TSkListView::Clear() {
  ResetMouseState();
  TkListItems* items = Items();
  InItemsBracket(items, [this, items] {
    ResetGroups(true, false);
    items->TListItems::Clear();
  });
  if (AllItems.GetCount() == 0) FHighestRowGroupID = -1;
}
