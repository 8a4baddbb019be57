#pragma once
// The groups of the skinned list view. The view draws groups itself: a group shows as a header
// row of its own (a TkListItem with GroupItem set) followed by the rows of its members, kept
// together in the store. A group knows its members (displayed or hidden), the members it hides
// while collapsed, how many of them are checked, and its check state: checked exactly when all
// of its members are (and it has some). Its expand button shows a picture of the view's group
// skin, or a flat arrow of its own when the skin has none.
//
// "HideItemData" keeps the hidden members of a collapsed group in a form, four strings an item:
// "Cap=" and the caption; "Sub=" and every sub-item followed by CR LF, and "Sig=" and every
// sub-item's image index followed by "," (both only for items with sub-items); and the numbers
// "image,overlay,state,$DATA,group id,True|False".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/sk_bitmap.h"
#include "listview/item_quick_list.h"
#include "listview/list_view_types.h"

// An expand button on the right of a group row ends this far left of the row's painted right
// edge.
constexpr int kGroupButtonRightGap = 15;

class TkListGroup : public TListGroup {
 public:
  explicit TkListGroup(TCollection* collection);
  ~TkListGroup() override;

  // The group row shows a check box; member rows show check boxes.
  bool GroupHeadCheckbox = true;
  bool GroupCheckboxes = true;
  int ExtendedImage = -1;
  // Collapsed by the view (its members hidden); GroupExpand: the group is meant to be open (the
  // fields are the stored values; SetGroupExpand collapses and expands).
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
  // Collapses the group (refused while the group skin forbids it) or expands it, with the view's
  // GroupShowHide event; without a window (or while a form is read) the value is only stored.
  void SetGroupExpand(bool value);
  void SetGroupCheckboxes(bool on);
  void SetGroupHeadCheckbox(bool on);
  // tkgNone also shrinks the fallback picture to nothing.
  void SetGroupExpandBtnAlign(TkGroupBtnAlign align);
  void SetExtendedImage(int image) { ExtendedImage = image; }
  // The view's one GroupShowHide event, shared by all its groups.
  TOnGroupShowHide OnGroupShowHide() const;
  void SetOnGroupShowHide(TOnGroupShowHide handler);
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
  // Chooses the expand button's picture for a state (0 normal, 1 hot, 2 pressed): the group
  // skin's picture for an expanded or collapsed group, else a 16 x 16 flat arrow drawn into
  // ButtonBitmap (down while expanded, up while collapsed).
  void UpdateButtonGraphic(int state);
  // Frees the hidden members.
  void FreeHiddenItems();
  // While the view sorts its store: a collapsed group's hidden members take the sorted order too
  // (the data is the sort's).
  void SortHidden(std::intptr_t data);

  // "HideItemData": the strings written for the hidden members, whether there are any, and
  // reading them back (the hidden members there were are freed first; strings that do not parse
  // are skipped or leave defaults).
  std::vector<std::string> WriteHideItemData() const;
  bool HideItemDataStored() const { return !HiddenItems.Empty(); }
  void ReadHideItemData(const std::vector<std::string>& strings);

 private:
  TkListGroups* Groups() const;
  // The skin picture for the state, or null when the skin has none.
  TGraphic* ChooseButtonPicture(int state) const;
  void RepaintView();
};

// The group at that index has hidden members.
bool GroupHasHiddenItems(TSkListView* view, int group_index);

// Where a group's rows stand among the others: groups in ascending id, rows without a group
// (a negative id) after all groups.
int GroupOrderKey(int group_id);
// The order key of the group an item belongs to by its group id.
int ItemGroupOrderKey(TListItem* item);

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
  // Deletes groups from the last as long as `go_on` answers true before each, then clears the
  // groups once none is left: true when none is left. For groups whose rows have gone.
  bool ClearFromLast(const std::function<bool()>& go_on);
};
