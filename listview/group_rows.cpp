// TSkListView: the rows groups show as (their header rows), made and removed as a whole, and
// emptying the list.
#include "listview/sk_list_view.h"

namespace {

// Runs `body` inside an update bracket of the items.
template <class Body>
void InBracket(TkListItems* items, Body body) {
  items->BeginUpdate(0);
  try {
    body();
  } catch (...) {
    items->EndUpdate();
    throw;
  }
  items->EndUpdate();
}

}  // namespace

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

void TSkListView::BuildGroupRows() {
  InBracket(Items(), [this] {
    SetHotItemQuiet(nullptr);
    const bool rebuilding = FRebuilding;
    FRebuilding = true;
    try {
      DeleteGroupItems();
    } catch (...) {
      FRebuilding = rebuilding;
      throw;
    }
    FRebuilding = rebuilding;
    TkListGroups* groups = Groups();
    for (int i = 0; i < groups->Count(); ++i) {
      if (!groups->Items(i)->Members.Empty()) groups->Items(i)->EnsureGroupRow();
    }
  });
}

void TSkListView::RemoveGroupRows() {
  InBracket(Items(), [this] {
    TkListGroups* groups = Groups();
    for (int i = 0; i < groups->Count(); ++i) groups->Items(i)->DeleteGroupRow(false);
    DeleteGroupItems();
  });
}

void TSkListView::ResetGroups(bool clear_all, bool free_hidden) {
  SetHotItemQuiet(nullptr);
  InBracket(Items(), [this, clear_all, free_hidden] {
    if (clear_all && !free_hidden) Items()->TListItems::Clear();
    TkListGroups* groups = Groups();
    for (int i = 0; i < groups->Count(); ++i) {
      TkListGroup* group = groups->Items(i);
      group->DeleteGroupRow(false);
      if (clear_all || free_hidden) group->FreeHiddenItems();
    }
    if (clear_all || free_hidden) return;
    for (int i = 0; i < groups->Count(); ++i) {
      if (!groups->Items(i)->Members.Empty()) groups->Items(i)->EnsureGroupRow();
    }
  });
}

void TSkListView::FreeHiddenItems() {
  TkListGroups* groups = Groups();
  for (int i = 0; i < groups->Count(); ++i) groups->Items(i)->FreeHiddenItems();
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
  const auto close = [&] {
    FRebuilding = false;
    if (keep_layout) ++FNoRealignCount;
    try {
      items->EndUpdate();
    } catch (...) {
      if (keep_layout) --FNoRealignCount;
      throw;
    }
    if (keep_layout) --FNoRealignCount;
  };
  try {
    FCheckedCount = 0;
    RebuildRows();
    RecountChecked();
  } catch (...) {
    close();
    throw;
  }
  close();
}

void TSkListView::Clear() {
  TkListItems* items = Items();
  InBracket(items, [this, items] {
    ResetGroups(true, false);
    items->TListItems::Clear();
  });
}
