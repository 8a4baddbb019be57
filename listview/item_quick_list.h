#pragma once
// TkItemQuickList: a sorted list of item references, found by binary search. The view's AllItems
// holds every item it owns (hidden ones included) by creation number; each group holds its
// members by creation number and its hidden members by stamp; the item collection holds the
// items whose row states it recorded. The list never owns its items, except that FreeAll frees
// them.
#include <cstdint>
#include <vector>

#include "listview/list_view_types.h"

// The order of a quick list: negative when `a` sorts before `b`.
using TItemCompare = int (*)(const TkListItem* a, const TkListItem* b);

// 0 when equal, -1 when a lies below b (as unsigned addresses), else 1.
int ComparePointers(const void* a, const void* b);
// SequenceNo as unsigned 32-bit values: the order of AllItems.
int CompareSequence(const TkListItem* a, const TkListItem* b);
// Stamp as unsigned 32-bit values, equal stamps by address: the order of a group's hidden list.
int CompareStamp(const TkListItem* a, const TkListItem* b);
// Binary search: true when an entry compares equal to `item`; `index` is the first such entry, or
// where `item` would be inserted. A null compare compares addresses.
bool QuickFind(const std::vector<TkListItem*>& list, const TkListItem* item, int& index,
               TItemCompare compare = nullptr);

class TkItemQuickList : public TObject {
 public:
  // Empty, room for `capacity` entries, ordered by SequenceNo, not stamping.
  explicit TkItemQuickList(TSkListView* view, int capacity = 1024);

  TSkListView* View() const { return view_; }
  void SetCompare(TItemCompare compare) { compare_ = compare; }
  // With stamping on, Add gives the item a new Stamp first (the list then keeps adding order).
  void SetStamping(bool on) { stamping_ = on; }
  void SetCapacity(int capacity);

  // Inserts the item at its place and answers the position. An item already there stays once
  // (`already` tells so).
  int Add(TkListItem* item, bool* already = nullptr);
  // Answers the former position, -1 when the item is not in the list.
  int Remove(TkListItem* item);
  bool Contains(const TkListItem* item) const;
  // Empties the list; the items stay.
  void Clear() {
    list_.clear();
    ++version_;
  }
  // Changes whenever an item comes into the list or leaves it: a count of the items taken at one
  // value holds while it stays.
  std::uint64_t Version() const { return version_; }
  // Frees every item from the last to the first, then empties the list.
  void FreeAll();

  int GetCount() const { return static_cast<int>(list_.size()); }
  bool Empty() const { return list_.empty(); }
  // The list's index error for a position outside the list.
  TkListItem* GetItem(int index) const;
  const std::vector<TkListItem*>& List() const { return list_; }

 private:
  std::vector<TkListItem*> list_;
  std::uint64_t version_ = 0;
  TSkListView* view_;
  std::uint32_t stamp_counter_ = 0;
  TItemCompare compare_;
  bool stamping_ = false;
};
