/*
 * Keeps an ordered list of owned items, with each item and its collection pointing at each other.
 * Items enter through InsertItem and leave through RemoveItem, which an item's destructor calls,
 * so deleting an item is enough to take it out. Changes are reported through Update, held back
 * while update_count_ is above zero.
 */
#include "platform/vcl/collection.h"

#include <algorithm>

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem() {
  if (collection_ != nullptr) collection_->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == collection_) return;
  if (collection_ != nullptr) collection_->RemoveItem(this);
  if (collection != nullptr) collection->InsertItem(this);
}

int TCollectionItem::Index() const { return collection_ == nullptr ? -1 : collection_->PositionOf(this); }

void TCollectionItem::SetIndex(int index) {
  if (collection_ != nullptr && index != Index()) collection_->MoveItem(this, index);
}

std::string TCollectionItem::GetDisplayName() const { return ClassName(); }

void TCollectionItem::Changed(bool all_items) {
  if (collection_ == nullptr || collection_->update_count_ != 0) return;
  collection_->Update(all_items ? nullptr : this);
}

TCollection::TCollection(TItemFactory item_class) : item_class_(std::move(item_class)) {}

TCollection::~TCollection() {
  // Each delete shortens items_ through RemoveItem, which is what ends the loop.
  update_count_ = 1;  // no notices while going
  while (!items_.empty()) {
    TCollectionItem* item = items_.back();
    delete item;  // removes itself
  }
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return items_[static_cast<std::size_t>(index)];
}

TCollectionItem* TCollection::Add() {
  TCollectionItem* item = item_class_(this);
  Changed();
  return item;
}

TCollectionItem* TCollection::Insert(int index) {
  TCollectionItem* item = Add();
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(int index) {
  TCollectionItem* item = Items(index);
  // Sent while the item is still whole; the delete that follows sends cnExtracting from the base
  // destructor, when the derived part is gone.
  Notify(item, cnDeleting);
  delete item;
  Changed();
}

void TCollection::Clear() {
  if (items_.empty()) return;
  // Holds back the notice of each removal, so the outermost EndUpdate sends a single one.
  BeginUpdate();
  while (!items_.empty()) {
    TCollectionItem* item = items_.back();
    Notify(item, cnDeleting);
    delete item;
  }
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* item : items_) {
    if (item->ID() == id) return item;
  }
  return nullptr;
}

// With nested updates, going from 2 to 1 sends nothing and going from 1 to 0 sends one
// Update(nullptr).
void TCollection::EndUpdate() {
  if (update_count_ > 0) --update_count_;
  Changed();
}

void TCollection::Changed() {
  if (update_count_ == 0) Update(nullptr);
}

void TCollection::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TCollection*>(source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  BeginUpdate();
  try {
    Clear();
    // The copies get new IDs, since next_id_ keeps counting. If an item's Assign throws, the old
    // items are already gone and the copies made so far remain.
    for (TCollectionItem* item : other->items_) Add()->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// The hint is checked before use because removals and moves leave other hints stale. After A
// leaves A, B, C, the hint of C is 2, out of range, so the search finds 1 and stores it.
int TCollection::PositionOf(const TCollectionItem* item) const {
  const int hint = item->index_hint_;
  if (hint >= 0 && hint < Count() && items_[static_cast<std::size_t>(hint)] == item) return hint;
  const auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return -1;
  item->index_hint_ = static_cast<int>(it - items_.begin());
  return item->index_hint_;
}

void TCollection::InsertItem(TCollectionItem* item) {
  items_.push_back(item);
  item->index_hint_ = Count() - 1;
  item->collection_ = this;
  item->id_ = next_id_++;
  // When an item joins from its constructor, only its base part exists here, so a Notify override
  // must not use derived fields.
  Notify(item, cnAdded);
}

void TCollection::RemoveItem(TCollectionItem* item) {
  // Sent before the erase, so an override can still ask for the item's Index.
  Notify(item, cnExtracting);
  const int position = PositionOf(item);
  if (position >= 0) items_.erase(items_.begin() + position);
  item->collection_ = nullptr;
  item->index_hint_ = -1;
  Changed();
}

void TCollection::MoveItem(TCollectionItem* item, int index) {
  const int position = PositionOf(item);
  if (position < 0) return;
  items_.erase(items_.begin() + position);
  // Clamped after the erase: moving A to 2 in A, B, C leaves B, C, where 2 is the end, and gives
  // B, C, A.
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, item);
  item->index_hint_ = index;
  Changed();
}
