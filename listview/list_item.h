#pragma once
// TkListItem: one row of the skinned list view. The view's item factory makes it (only this class
// may live in a TSkListView); it joins the view's AllItems at once and is displayed while it is in
// the store of the item collection (TkListItems), in display order. A hidden item is out of the
// display but still the view's; groups hide and show their members that way.
//
// The item's index is its store position. Inside an update bracket the store is not renumbered at
// once: the items keep their old index with a SubOrder that orders those sharing one index, and
// the index of an item is found by binary search on (index, SubOrder) until the bracket ends.
//
// Unit routines: the check mark, caption, group id and enabled state of any list item, with the
// rules the skinned list view gives its own items.
#include <cstdint>
#include <memory>
#include <string>

#include "listview/list_view_types.h"
#include "listview/string_value_list.h"

class TkListItem : public TListItem {
 public:
  // With a collection of the skinned list view, the view is the collection's and SequenceNo the
  // collection's next creation number (the first item gets 1).
  explicit TkListItem(TListItems* owner);
  ~TkListItem() override;

  // Order of a group's hidden list (given by the list).
  std::uint32_t Stamp = 0;
  // Re-entrancy depth of SetItemGroupID.
  int GroupGuard = 0;
  TkListItems* OwnerItems = nullptr;
  // The group whose member the item is.
  TkListGroup* Group = nullptr;
  // Set while the item is being freed without touching a row: its index answers -1.
  bool Destroying = false;
  // Order among store entries that share one index while renumbering waits.
  int SubOrder = 0;
  // Row states (focused 1, selected 2, cut 4, drop-highlighted 8) recorded by SaveStates, and the
  // row they were recorded at.
  int SavedState = 0;
  int SavedIndex = -1;
  // Set while a group row passes its check mark on; SetItemChecked does nothing meanwhile.
  bool CheckLock = false;
  // Where Show puts a hidden item back.
  int ShowIndex = -1;
  // Target of MoveTo while a list view that is not owner-data sorts the item there.
  int MoveTarget = -1;
  // The item's own cell kinds (name: column index, value: TListColumnType), or none.
  std::unique_ptr<TStringValueList> ColumnValues;
  // False: the painter draws the text in the skin's disabled text colour.
  bool Enabled = true;
  TSkListView* View = nullptr;
  // The item is the header row of a group.
  bool GroupItem = false;
  // Out of the display but still owned by the view.
  bool Hidden = false;
  // Creation number: the key of AllItems.
  int SequenceNo = 0;
  // Group id and check mark kept while hidden.
  int SavedGroupID = -1;
  bool SavedChecked = false;
  // Own row background; clDefault, clNone, 1 and clBackground mean none.
  TColor RowColor = clDefault;
  // The item counts among the view's rows whose cells' texts it counts (a row of AllItems that is
  // no group row), and its cells whose text is not empty as last counted (bit n: column n; the
  // caption is column 0).
  bool CellsCounted = false;
  std::uint64_t FilledCells = 0;

  // The index and group id fields of the base item, for comparers and the store.
  int& IndexRef() { return IndexField(); }
  int& GroupIDRef() { return GroupIDField(); }
  // Stores the check mark without anything else happening.
  void SetCheckedState(bool checked) { SetCheckedField(checked); }

  int GetIndex() override;
  HWND Handle() override;
  void SetChecked(bool checked) override;
  void SetCaption(const std::string& caption) override;
  void SetGroupID(int id) override;
  void Assign(TPersistent* source) override;
  void BeforeDestruction() override;

  // Takes the item out of the display; Show puts it back at `index` (-1: where it was).
  TkListItem* Hide(int index = -1);
  // Puts a hidden item back at `index` (-1: ShowIndex).
  void Show(int index = -1);
  // Moves a displayed item so that it stands before the item now at `new_index` (clamped to
  // 0 .. Count); a neighbouring place exchanges the two. False for hidden and undisplayed items.
  bool MoveTo(int new_index);
  // Exchanges the item with the one at `index`; false when either is not displayed.
  bool ExchangeWith(int index);
  // Joins the group (a negative id or one beyond the groups: none), at the end of its rows.
  void JoinGroup(int group_id);
  // The group whose member the item is (null: none), with the groups' member lists and counts.
  void SetGroup(TkListGroup* group);
  // The record that inserts the item's row at `index`.
  LVITEM FillInsertRecord(int index);
  // Its cells' texts changed: the view's counts of filled cells follow (a counted item only).
  void CountCells();

 protected:
  TSubItems* CreateSubItems() override;

 private:
  friend class TkListItems;
  bool IsFetchItem() const;
};

// The check mark: a hidden TkListItem answers SavedChecked. Null answers false.
bool GetItemChecked(TListItem* item);
// The same for a row known to be the view's own (no look at its type: a walk of 100,000 rows
// asks it once a row).
inline bool GetItemChecked(const TkListItem& item) { return item.Hidden ? item.SavedChecked : item.Checked(); }
// Sets the check mark with the view's checked counts and its item-checked event.
void SetItemChecked(TListItem* item, bool checked);
std::string GetItemCaption(TListItem* item);
// Sets the caption and draws the row again.
void SetItemCaption(TListItem* item, const std::string& caption);
// A TkListItem that is a group's header row.
bool IsGroupItem(TListItem* item);
// SavedGroupID for a hidden TkListItem, else the item's group id.
int GetItemGroupID(TListItem* item);
// Writes the group id field (nothing else happens).
void PutItemGroupID(TListItem* item, int group_id);
// A TkListItem joins the group (reached again from inside: the field only); others take the id.
void SetItemGroupID(TListItem* item, int group_id);
// Enabled of a TkListItem, true for others.
bool GetItemEnabled(TListItem* item);
