#pragma once
// TkListItems: the items of the skinned list view. The displayed items are the store, in display
// order; the control knows only their count.
//
// Update brackets (BeginUpdate / EndUpdate) count: the outermost keeps the scroll position and
// lays the view out when it closes. A bracket opened with a prepared count tells the control the
// change ahead of time: a positive count adds that many rows at once, a negative one announces
// rows going; inside it no row is inserted into or deleted from the control one by one, Count
// answers the store's count, and each bracket corrects the control's count by what really
// happened when it closes (the last one to close sets it to the store's count).
//
// The "ItemColumn" property of the item collection keeps the items' own cell kinds in a form:
// one string "N:name=value,name=value," per item of AllItems that has any (N its position).
#include <string>
#include <vector>

#include "listview/item_quick_list.h"
#include "listview/list_view_types.h"

// The prepared counts of the open brackets, with what happened inside each.
class TkListItemUpdate {
 public:
  struct TPair {
    int PrepareCount = 0;
    int RealCount = 0;
  };
  void Push(int prepare_count) { pairs_.push_back(TPair{prepare_count, 0}); }
  TPair Pop();
  TPair& Top() { return pairs_.back(); }
  bool Empty() const { return pairs_.empty(); }
  int Count() const { return static_cast<int>(pairs_.size()); }

 private:
  std::vector<TPair> pairs_;
};

class TkListItems : public TListItems {
 public:
  explicit TkListItems(TSkListView* view);
  ~TkListItems() override;

  TSkListView* View;
  // Scroll positions taken by the outermost bracket.
  int SavedVertPos = -1;
  int SavedHorzPos = -1;
  // Items whose row states were recorded (SaveStates).
  TkItemQuickList StateList;
  TkListItemUpdate PrepareStack;
  int BracketDepth = 0;
  // Source of the items' SequenceNo.
  int SeqCounter = 0;
  // Store indexes may be stale from RenumberFrom on; the next EndUpdate renumbers from there (a
  // bracket that only adds rows at the end leaves nothing to renumber).
  bool RenumberPending = false;
  int RenumberFrom = 0;
  // A prepared bracket changed the control's count.
  bool CountChanged = false;

  // Opens a bracket (see above); true for the outermost.
  bool BeginUpdate(int prepare_count = 0);
  // Closes a bracket; true when the outermost closed. Exception "LV\EndUpdate\: EndUpdate Overflow
  // call! " when none is open (the depth stays).
  bool EndUpdate();
  // A new item at the end of its group's rows, in a collapsed group's hidden list, or at the end
  // of the list (group id -1 or no such group).
  TkListItem* AddToGroup(int group_id);

  // The control's count; the store's inside a prepared bracket or without a window.
  int Count() override;
  // Stores the item (made by the view when null) at `index` (-1: the end); outside prepared
  // brackets the control gets the row too.
  TListItem* AddItem(TListItem* item, int index = -1) override;
  // The view's Clear.
  void Clear() override;
  // Room for `more` items beyond those there, taken at once: a long fill's items then go in
  // without the store and the view's AllItems moving whole to fresh memory as they grow (the
  // move at 160,000 items held the window for tens of milliseconds). Call it once a fill, with
  // all the items the fill brings.
  void ReserveItems(int more);
  // Another item collection: copied, with the view's group rows made again.
  void Assign(TPersistent* source) override;

  // The store.
  using TListItems::Store;
  TkListItem* StoreItem(int index) const;
  // Store operations: they keep the numbering rules above and the prepared counts.
  int StoreInsert(TListItem* item, int index) override;
  int StoreRemove(TListItem* item, int index = -1) override;
  // Records the items of the rows that carry the state flag (LVIS_*), with their row states.
  void SaveStates(UINT flag);
  // Moves recorded row states to the rows their items are at now.
  void RestoreStates();
  bool IsPrepared() const { return !PrepareStack.Empty(); }
  using TListItems::NativeCount;
  // The base collection's drawing switch (off while updating).
  void SetBaseUpdateState(bool updating) { SetUpdateState(updating); }
  void SetNativeCount(int count);
  // Gives every stored item from `from` to `to` its position as index (SubOrder 0).
  void RenumberRange(int from, int to);
  // The stored items from `position` on may have stale indexes (RenumberPending).
  void NoteStaleFrom(int position);

  // "ItemColumn": the strings written for the items' cell kinds, whether the property differs
  // from the ancestor's (null: whether there is anything to write), and reading them back
  // (strings with a bad position are skipped).
  std::vector<std::string> WriteItemColumn() const;
  bool ItemColumnStored(const TkListItems* ancestor) const;
  void ReadItemColumn(const std::vector<std::string>& strings);

 private:
  friend class TkListItem;
  // Whether each open bracket pushed a prepared count.
  std::vector<bool> bracket_prepared_;
};
