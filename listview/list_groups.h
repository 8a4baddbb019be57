#pragma once
// The groups of the skinned list view. The view draws groups itself: a group shows as a header
// row of its own (a TkListItem with GroupItem set) followed by the rows of its members, kept
// together in the store. A group knows its members (displayed or hidden), the members it hides
// while collapsed, how many of them are checked, and its check state: checked exactly when all
// of its members are (and it has some).
#include <memory>

#include "controls/sk_bitmap.h"
#include "listview/item_quick_list.h"
#include "listview/list_view_types.h"

class TkListGroup : public TListGroup {
 public:
  explicit TkListGroup(TCollection* collection);
  ~TkListGroup() override;

  // The group row shows a check box; member rows show check boxes.
  bool GroupHeadCheckbox = true;
  bool GroupCheckboxes = true;
  int ExtendedImage = -1;
  // Collapsed by the view (its members hidden); GroupExpand: the group is meant to be open.
  bool Collapsed = false;
  bool GroupExpand = true;
  TkGroupBtnAlign GroupExpandBtnAlign = tkgRight;
  // The picture the expand button shows now, and its own fallback picture.
  TGraphic* ButtonGraphic = nullptr;
  std::unique_ptr<TSkBitmap> ButtonBitmap;
  // Set while the group row passes its check state on to the members.
  bool GroupBusy = false;
  // Checked members.
  int CheckedCount = 0;
  TSkListView* View = nullptr;
  // Members out of the display while collapsed, in the order they were hidden.
  TkItemQuickList HiddenItems;
  bool GroupChecked = false;
  // The header row, when group rows are drawn.
  TkListItem* GroupRow = nullptr;
  // Every member, displayed or hidden, by creation number.
  TkItemQuickList Members;

  void SetGroupChecked(bool checked) { SetGroupCheckState(checked, true); }
  // Keep false stores the state first; with a group row the row's check mark carries it (the
  // view passes it on to the members), without one it is only stored. Nothing while GroupBusy.
  void SetGroupCheckState(bool value, bool keep);
  // GroupChecked after a membership or count change: all members checked, and some.
  void UpdateCheckState();
  // The index of the group row, made where group rows are drawn; without one the index where it
  // would stand.
  int EnsureGroupRow();
  // The index of the group's last row. With no row: `fallback` -1 answers -1, -2 the index
  // before the place where its rows would begin.
  int LastRowIndex(int fallback = -1);
  // Frees the group row (keep: nothing).
  void DeleteGroupRow(bool keep);
  // Frees the hidden members.
  void FreeHiddenItems();

 private:
  TkListGroups* Groups() const;
};

class TkListGroups : public TListGroups {
 public:
  explicit TkListGroups(TSkListView* view);
  TkListGroup* Add() { return static_cast<TkListGroup*>(TListGroups::Add()); }
  TkListGroup* Items(int index) const { return static_cast<TkListGroup*>(TListGroups::Items(index)); }
  TkListGroup* GetItem(int index) const { return Items(index); }
  // The group with that id as its position, or null.
  TkListGroup* ByID(int group_id) const;
  // Makes the view's window first when it has a parent; ids start at 0 again.
  void Clear();
};
