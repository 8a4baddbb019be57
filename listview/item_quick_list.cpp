/*
 * Keeps item pointers in a vector sorted by an exchangeable comparison and finds them by binary
 * search. Add, Remove and Contains rely on QuickFind, which gives the first of equal entries;
 * Remove and Contains then walk the equal run to the very pointer asked for. The search is right
 * only while the order holds, so neither the comparison nor an entry's sort key may change while
 * entries are in the list.
 */
#include "listview/item_quick_list.h"

#include <cstdint>

#include "listview/list_item.h"

namespace {

// Compares instead of subtracting: the difference between 0 and 4294967295 would not fit an int.
int CompareUnsigned(std::uint32_t a, std::uint32_t b) {
  if (a == b) return 0;
  return a < b ? -1 : 1;
}

int CompareAddresses(const TkListItem* a, const TkListItem* b) { return ComparePointers(a, b); }

}  // namespace

int ComparePointers(const void* a, const void* b) {
  const auto x = reinterpret_cast<std::uintptr_t>(a);
  const auto y = reinterpret_cast<std::uintptr_t>(b);
  if (x == y) return 0;
  return x < y ? -1 : 1;
}

int CompareSequence(const TkListItem* a, const TkListItem* b) {
  // The casts make a negative number sort after the positive ones.
  return CompareUnsigned(static_cast<std::uint32_t>(a->SequenceNo), static_cast<std::uint32_t>(b->SequenceNo));
}

int CompareStamp(const TkListItem* a, const TkListItem* b) {
  const int by_stamp = CompareUnsigned(a->Stamp, b->Stamp);
  return by_stamp != 0 ? by_stamp : ComparePointers(a, b);
}

// In keys 10, 20, 20, 30 a search for 20 hits position 1, narrows on and ends with index 1. A
// search for 25 ends with index 3, the place to insert it, and answers false.
bool QuickFind(const std::vector<TkListItem*>& list, const TkListItem* item, int& index, TItemCompare compare) {
  if (compare == nullptr) compare = CompareAddresses;
  int lo = 0;
  int hi = static_cast<int>(list.size()) - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = static_cast<int>(static_cast<unsigned>(lo + hi) >> 1);
    const int c = compare(list[static_cast<std::size_t>(mid)], item);
    if (c < 0) {
      lo = mid + 1;
    } else {
      // Narrowing on after a hit ends at the first of equal entries.
      hi = mid - 1;
      if (c == 0) found = true;
    }
  }
  index = lo;
  return found;
}

TkItemQuickList::TkItemQuickList(TSkListView* view, int capacity) : view_(view), compare_(CompareSequence) {
  SetCapacity(capacity);
}

void TkItemQuickList::SetCapacity(int capacity) {
  if (capacity > 0) list_.reserve(static_cast<std::size_t>(capacity));
}

int TkItemQuickList::Add(TkListItem* item, bool* already) {
  ++version_;
  if (stamping_) {
    item->Stamp = ++stamp_counter_;
    // When the counter wraps from 4294967295 to 0, it is advanced once more, so 0 is never given
    // as a stamp.
    if (item->Stamp == 0) item->Stamp = ++stamp_counter_;
  }
  if (already != nullptr) *already = false;
  // Items mostly come in their order: one that sorts after the last entry goes to the end.
  if (list_.empty() || compare_(list_.back(), item) < 0) {
    list_.push_back(item);
    return GetCount() - 1;
  }
  int index = 0;
  // An equal key alone is not a duplicate: a different item with the same key is inserted before
  // the one found.
  if (QuickFind(list_, item, index, compare_) && list_[static_cast<std::size_t>(index)] == item) {
    if (already != nullptr) *already = true;
    return index;
  }
  list_.insert(list_.begin() + index, item);
  return index;
}

int TkItemQuickList::Remove(TkListItem* item) {
  ++version_;
  int index = 0;
  if (!QuickFind(list_, item, index, compare_)) return -1;
  // Keys are unique (the address breaks ties where needed), but stay safe with equal keys.
  for (int i = index; i < GetCount() && compare_(list_[static_cast<std::size_t>(i)], item) == 0; ++i) {
    if (list_[static_cast<std::size_t>(i)] == item) {
      list_.erase(list_.begin() + i);
      return i;
    }
  }
  return -1;
}

bool TkItemQuickList::Contains(const TkListItem* item) const {
  int index = 0;
  if (!QuickFind(list_, item, index, compare_)) return false;
  for (int i = index; i < GetCount() && compare_(list_[static_cast<std::size_t>(i)], item) == 0; ++i) {
    if (list_[static_cast<std::size_t>(i)] == item) return true;
  }
  return false;
}

void TkItemQuickList::FreeAll() {
  ++version_;
  // Each item may take itself out of this list while it is freed.
  while (!list_.empty()) {
    // The pointer is compared after the free but not followed. If the item removed itself, the
    // last entry is another one and stays for the next round; if not, it is dropped here, so the
    // loop moves on.
    TkListItem* item = list_.back();
    item->Free();
    if (!list_.empty() && list_.back() == item) list_.pop_back();
  }
}

TkListItem* TkItemQuickList::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) RaiseListIndexError(index);
  return list_[static_cast<std::size_t>(index)];
}
