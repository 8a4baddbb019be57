// TSkListView: collapsing a group (its member rows go into its hidden list) and showing its rows
// again (hidden members put back directly after the group row, displayed ones gathered there).
#include <algorithm>
#include <string>

#include "listview/items_bracket.h"
#include "listview/list_view_helpers.h"
#include "listview/sk_list_view.h"

bool GroupHasHiddenItems(TSkListView* view, int group_index) {
  if (view == nullptr) return false;
  TkListGroup* group = view->Groups()->ByID(group_index);
  return group != nullptr && !group->HiddenItems.Empty();
}

void TSkListView::ShowGroup(int group_id, bool internal, bool keep_row) {
  if (TkListGroup* group = Groups()->ByID(group_id)) ShowGroupRows(group, internal, keep_row);
}

void TSkListView::CollapseGroup(int group_index, bool silent, bool keep_empty_row) {
  if (TkListGroup* group = Groups()->ByID(group_index)) CollapseGroupRows(group, silent, keep_empty_row);
}

bool TSkListView::GatherGroupRows(TkListGroup* group) {
  TkListItems* items = Items();
  const int id = group->GroupID();
  // The group's rows run from `first` to `last` (empty while last < first); its group row, when
  // it has one, stands just before them.
  const int place = group->EnsureGroupRow();
  if (id > FHighestRowGroupID) return false;  // no row carries the id
  int first = group->GroupRow != nullptr ? group->GroupRow->Index() + 1 : place;
  int last = std::max(group->LastRowIndex(-1), first - 1);
  bool found = false;
  for (int j = 0; j < items->StoredCount();) {
    TkListItem* item = items->StoreItem(j);
    // Displayed items are never hidden: their own group id field is the one to read.
    if (item->GroupItem || item->GroupIDRef() != id) {
      ++j;
      continue;
    }
    item->SetGroup(group);
    found = true;
    if (j == first - 1 || j == last + 1) {
      // Next to the group's rows already: they take it in.
      first = std::min(first, j);
      last = std::max(last, j);
      ++j;
      continue;
    }
    if (j >= first && j <= last) {
      ++j;
      continue;
    }
    // Before the group's rows it goes to their front (moving down it lands just before the
    // target), beyond them to their end.
    const bool before = j < first;
    const int target = before ? first : last + 1;
    if (!GroupView()) {
      OutputDebugLine("LV\\ShowGroup\\!MoveIndex: " + std::to_string(j) + " to " + std::to_string(target));
      if (!item->MoveTo(target)) {
        item->Hide(-1);
        item->SavedGroupID = id;
        item->Show(before ? target - 1 : target);
      }
    }
    if (before) {
      // The row now at j is the one after the moved item: look at it next.
      --first;
    } else {
      ++last;
      ++j;
    }
  }
  return found;
}

void TSkListView::ShowGroupRows(TkListGroup* group, bool internal, bool keep_row) {
  TkListItems* items = Items();
  InItemsBracket(items, [&] {
    if (!internal && GroupShowHide) {
      bool show = true;
      GroupShowHide(this, group, show);
      if (!show) return;
    }
    if (!internal) {
      group->Collapsed = false;
      group->GroupExpand = true;
    }
    const int id = group->GroupID();
    bool has_members = !group->HiddenItems.Empty();
    if (internal && GatherGroupRows(group)) has_members = true;
    // The place of the group row (-1 without one) and where the hidden members go.
    int row_index = -1;
    int insert_at = 0;
    if (group->GroupRow != nullptr) {
      row_index = group->GroupRow->Index();
      insert_at = row_index + 1;
    } else if (!group->HiddenItems.Empty()) {
      insert_at = group->EnsureGroupRow();
      has_members = true;
      if (group->GroupRow != nullptr) {
        row_index = insert_at;
        ++insert_at;
      }
    }
    const std::vector<TkListItem*> hidden = group->HiddenItems.List();
    if (!hidden.empty()) {
      InItemsBracket(
          items,
          [&] {
            for (TkListItem* item : hidden) {
              item->SavedGroupID = id;
              item->Show(insert_at++);
            }
          },
          static_cast<int>(hidden.size()));
    }
    if (!keep_row && !has_members && group->GroupRow != nullptr) group->DeleteGroupRow(false);
    if (!group->HiddenItems.Empty()) {
      group->HiddenItems.Clear();
    } else if (group->GroupRow != nullptr && group->GroupRow->Index() != row_index) {
      throw Exception("LV\\ShowGroup\\: not same");
    }
  });
}

void TSkListView::CollapseGroupRows(TkListGroup* group, bool silent, bool keep_empty_row) {
  TkListItems* items = Items();
  InItemsBracket(items, [&] {
    if (!silent && GroupShowHide) {
      bool show = false;
      GroupShowHide(this, group, show);
      if (show) return;
    }
    if (!silent) {
      group->Collapsed = true;
      group->GroupExpand = false;
    }
    const int id = group->GroupID();
    const int count = items->StoredCount();
    // The rows to look at: the group's own stretch (from its group row to the next group row),
    // or all of them.
    int from = 0;
    int to = count - 1;
    if (!silent) {
      if (group->GroupRow != nullptr) from = group->GroupRow->Index() + 1;
      TkListGroups* groups = Groups();
      for (int g = group->Index() + 1; g >= 1 && g < groups->Count(); ++g) {
        if (TkListItem* next = groups->Items(g)->GroupRow) {
          to = next->Index() - 1;
          break;
        }
      }
      if (from > to) {
        from = 0;
        to = count - 1;
      }
    }
    std::vector<TkListItem*> leaving;
    if (id > FHighestRowGroupID) to = -1;  // no row carries the id
    for (int j = std::max(from, 0); j <= to && j < count; ++j) {
      TkListItem* item = items->StoreItem(j);
      if (item->GroupItem || item->GroupIDRef() != id) continue;
      item->SetGroup(group);
      if (!group->HiddenItems.Contains(item)) group->HiddenItems.Add(item);
      leaving.push_back(item);
    }
    if (!leaving.empty()) {
      InItemsBracket(
          items,
          [&] {
            for (auto it = leaving.rbegin(); it != leaving.rend(); ++it) (*it)->Hide(-1);
          },
          -static_cast<int>(leaving.size()));
    }
    if (!group->HiddenItems.Empty()) {
      group->EnsureGroupRow();
    } else if (!keep_empty_row && group->GroupRow != nullptr) {
      group->DeleteGroupRow(false);
    }
  });
}
