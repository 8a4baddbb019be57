/*
 * Keeps untyped pointers in a vector and reports additions and removals to subclasses through
 * Notify. Remove and Clear work through Delete, so they report the same way, while SetItem,
 * Exchange and Sort change the contents without notice.
 */
#pragma once
// The class library's plain list of pointers (not owned).
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/vcl/classes.h"

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

class TList : public TObject {
 public:
  ~TList() override = default;

  int Count() const { return static_cast<int>(items_.size()); }
  void* Items(int index) const {
    Check(index);
    return items_[static_cast<std::size_t>(index)];
  }
  void SetItem(int index, void* item) {
    Check(index);
    items_[static_cast<std::size_t>(index)] = item;
  }
  int Add(void* item) {
    items_.push_back(item);
    Notify(item, lnAdded);
    return Count() - 1;
  }
  void Insert(int index, void* item) {
    // Count itself is a valid index here and appends, which is why Check is not used.
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    items_.insert(items_.begin() + index, item);
    Notify(item, lnAdded);
  }
  void Delete(int index) {
    Check(index);
    // The pointer is saved before the erase, so Notify runs when the list no longer holds it. Null
    // entries leave without a notice.
    void* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    if (item != nullptr) Notify(item, lnDeleted);
  }
  int IndexOf(const void* item) const {
    const auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
  }
  // Takes out the first match only, so a duplicate stays. Returns the index it had, or -1 when
  // absent.
  int Remove(const void* item) {
    const int index = IndexOf(item);
    if (index >= 0) Delete(index);
    return index;
  }
  // Deletes from the end, so nothing has to shift and each non-null item gets its own notice.
  void Clear() {
    while (!items_.empty()) Delete(Count() - 1);
  }
  void Exchange(int a, int b) {
    Check(a);
    Check(b);
    std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
  }
  // Orders by the compare function (negative: a before b), stable.
  void Sort(const std::function<int(void*, void*)>& compare) {
    std::stable_sort(items_.begin(), items_.end(), [&](void* a, void* b) { return compare(a, b) < 0; });
  }
  int Capacity() const { return static_cast<int>(items_.capacity()); }
  // Only reserves: a value below the current capacity does not shrink the storage.
  void SetCapacity(int capacity) { items_.reserve(static_cast<std::size_t>(std::max(capacity, 0))); }
  const std::vector<void*>& List() const { return items_; }

 protected:
  virtual void Notify(void* item, TListNotification action) {}

 private:
  void Check(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
  }
  std::vector<void*> items_;
};
