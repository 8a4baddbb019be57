// The list view's items: TSubItems, TListItem and TListItems (the store of displayed items).
#include <algorithm>

#include "platform/vcl/list_view.h"
#include "platform/win/message_loop.h"

// TSubItems

int TSubItems::Images(int index) const {
  // The image list may be shorter than the text list, since it grows only when an image is set; a
  // position it does not reach reads as -1.
  if (index < 0 || index >= static_cast<int>(images_.size())) return -1;
  return images_[static_cast<std::size_t>(index)];
}

void TSubItems::SetImages(int index, int image) {
  // A position needs its text first. Setting -1 where no image is stored also ends here, because
  // Images already answers -1.
  if (index < 0 || index >= Count() || Images(index) == image) return;
  // The gap is filled with -1: with five texts and no images yet, SetImages(3, 7) leaves -1, -1,
  // -1, 7.
  if (static_cast<int>(images_.size()) <= index) images_.resize(static_cast<std::size_t>(index) + 1, -1);
  images_[static_cast<std::size_t>(index)] = image;
  Changed();
}

void TSubItems::Insert(int index, const std::string& text) {
  // Keeps later images beside their texts. Past the end of the image list nothing needs shifting,
  // as a missing entry already means no image.
  if (index >= 0 && index < static_cast<int>(images_.size())) images_.insert(images_.begin() + index, -1);
  TStringList::Insert(index, text);
}

void TSubItems::Delete(int index) {
  if (index >= 0 && index < static_cast<int>(images_.size())) images_.erase(images_.begin() + index);
  TStringList::Delete(index);
}

void TSubItems::Clear() {
  images_.clear();
  TStringList::Clear();
}

void TSubItems::Changed() {
  TStringList::Changed();
  // Inside an update of the list no redraw is sent, so a batch of changes does not redraw the row
  // for each text.
  if (UpdateCount() == 0 && owner_ != nullptr) owner_->RedrawRow();
}

// TListItem

TListItem::TListItem(TListItems* owner) : owner_(owner) {}

TListItem::~TListItem() {
  // Freed without Free: it leaves the store quietly.
  if (!freed_) {
    freed_ = true;
    if (owner_ != nullptr) owner_->StoreRemove(this, -1);
  }
}

void TListItem::Free() {
  // Called before the delete because a virtual call made from the base destructor would no longer
  // reach a descendant's override.
  BeforeDestruction();
  delete this;
}

void TListItem::BeforeDestruction() {
  if (freed_) return;
  // Set before any message goes out: a nested call returns at the check above, and the destructor
  // later leaves the store alone.
  freed_ = true;
  deleting_ = true;
  TCustomListView* view = ListView();
  if (view == nullptr || owner_ == nullptr) return;
  // The temporary fetch item has no store entry and no row of its own, so there is nothing to take
  // out or report.
  if (view->temp_item_.get() == this) return;
  // The row must be read while the item is still stored; after StoreRemove the answer would be -1.
  const int row = GetIndex();
  // The row goes with the item, unless the control is deleting all its rows itself.
  if (row >= 0 && !view->DeletingAllItems() && view->HandleAllocated()) {
    SendMessage(view->WindowHandle(), LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
  }
  // The flag is read after the row's deletion message, so a notice already marked as given by then
  // is not repeated. The item is taken out of the store only after the view has been told.
  if (!processed_deleting_ && !view->ComponentState().Contains(csDestroying)) view->Delete(this);
  owner_->StoreRemove(this, -1);
}

TCustomListView* TListItem::ListView() const { return owner_ != nullptr ? owner_->Owner() : nullptr; }

int TListItem::GetIndex() {
  if (owner_ == nullptr) return -1;
  TCustomListView* view = ListView();
  // The temporary item is not in the store, so its index_ is taken as it stands.
  if (view != nullptr && view->temp_item_.get() == this) return index_;
  const std::vector<TListItem*>& store = owner_->store_;
  // index_ counts only if that slot really holds this item. Descendants can reorder the vector
  // through Store(), and a number left behind by that falls through to the search.
  if (index_ >= 0 && index_ < static_cast<int>(store.size()) && store[static_cast<std::size_t>(index_)] == this) {
    return index_;
  }
  const auto it = std::find(store.begin(), store.end(), this);
  return it == store.end() ? -1 : static_cast<int>(it - store.begin());
}

HWND TListItem::Handle() {
  TCustomListView* view = ListView();
  if (view == nullptr) return nullptr;
  if (!view->HandleAllocated() && view->HasParent()) view->HandleNeeded();
  return view->WindowHandle();
}

void TListItem::RedrawRow() {
  TCustomListView* view = ListView();
  if (view == nullptr || deleting_ || !view->HandleAllocated() || view->temp_item_.get() == this) return;
  if (owner_->UpdateCount() > 0 || view->ComponentState().Contains(csReading)) return;
  const int row = GetIndex();
  // The message takes a first and a last row, so the same row is passed twice.
  if (row >= 0) SendMessage(view->WindowHandle(), LVM_REDRAWITEMS, static_cast<WPARAM>(row), row);
}

void TListItem::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  TCustomListView* view = ListView();
  if (view == nullptr || deleting_ || !view->HandleAllocated() || view->temp_item_.get() == this) return;
  const int row = GetIndex();
  if (row < 0) return;
  LVITEM item;
  item.iSubItem = 0;
  // The control is given no text, only the mark that makes it ask for the text when it needs it.
  // caption_ is therefore stored before the message is sent.
  item.pszText = LPSTR_TEXTCALLBACK;
  SendMessage(view->WindowHandle(), LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

TSubItems* TListItem::SubItems() {
  if (!sub_items_) sub_items_.reset(CreateSubItems());
  return sub_items_.get();
}

int TListItem::SubItemImages(int index) { return SubItems()->Images(index); }

void TListItem::SetSubItemImages(int index, int image) { SubItems()->SetImages(index, image); }

void TListItem::SetImageIndex(int index) {
  if (index == image_index_) return;
  image_index_ = index;
  RedrawRow();
}

void TListItem::SetOverlayIndex(int index) {
  if (index == overlay_index_) return;
  overlay_index_ = index;
  RedrawRow();
}

void TListItem::SetStateIndex(int index) {
  if (index == state_index_) return;
  state_index_ = index;
  RedrawRow();
}

void TListItem::SetIndent(int indent) {
  if (indent == indent_) return;
  indent_ = indent;
  RedrawRow();
}

void TListItem::SetChecked(bool checked) {
  if (checked == checked_) return;
  SetCheckedField(checked);
  RedrawRow();
}

// Raises the view's check version even if the value stays the same, so a count of checked rows
// taken earlier is not reused. It does not redraw; SetChecked does that itself.
void TListItem::SetCheckedField(bool checked) {
  checked_ = checked;
  if (TCustomListView* view = ListView()) view->NoteChecksChanged();
}

void TListItem::SetGroupID(int id) { group_id_ = id; }

bool TListItem::GetState(UINT state) {
  TCustomListView* view = ListView();
  const int row = GetIndex();
  if (view == nullptr || row < 0 || !view->HandleAllocated()) return false;
  // With several bits in the mask, one that is set is enough for true.
  return (SendMessage(view->WindowHandle(), LVM_GETITEMSTATE, static_cast<WPARAM>(row), state) & state) != 0;
}

void TListItem::SetState(UINT state, bool on) {
  TCustomListView* view = ListView();
  const int row = GetIndex();
  if (view == nullptr || row < 0 || !view->HandleAllocated()) return;
  LVITEM item;
  item.state = on ? state : 0;
  // The mask limits the change to the given bits: switching LVIS_SELECTED off sends state 0 with
  // that mask, which leaves the focus bit as it was.
  item.stateMask = state;
  SendMessage(view->WindowHandle(), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

TRect TListItem::DisplayRect(TDisplayCode code) {
  TCustomListView* view = ListView();
  const int row = GetIndex();
  // The control reads the wanted part from the left field before it overwrites the rectangle. The
  // order of TDisplayCode must therefore match the LVIR_ values: drLabel goes in as 2, which is
  // LVIR_LABEL.
  TRect r{static_cast<int>(code), 0, 0, 0};
  if (view == nullptr || row < 0 || !view->HandleAllocated() ||
      SendMessage(view->WindowHandle(), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)) == 0) {
    return {};
  }
  return r;
}

void TListItem::MakeVisible(bool partial_ok) {
  TCustomListView* view = ListView();
  const int row = GetIndex();
  if (view != nullptr && row >= 0 && view->HandleAllocated()) {
    // A nonzero last argument lets a partly visible row count as visible, so the control does not
    // scroll for it.
    SendMessage(view->WindowHandle(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), partial_ok ? 1 : 0);
  }
}

void TListItem::Update() {
  TCustomListView* view = ListView();
  const int row = GetIndex();
  if (view != nullptr && row >= 0 && view->HandleAllocated()) {
    SendMessage(view->WindowHandle(), LVM_UPDATE, static_cast<WPARAM>(row), 0);
  }
}

void TListItem::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TListItem*>(source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  // Without this check the Clear below would wipe the very sub-items that are to be copied.
  if (other == this) return;
  caption_ = other->caption_;
  TSubItems* subs = SubItems();
  subs->BeginUpdate();
  subs->Clear();
  // The field is tested directly because SubItems() would make an empty list in the source.
  if (other->sub_items_) {
    for (int i = 0; i < other->sub_items_->Count(); ++i) {
      subs->Add(other->sub_items_->Get(i));
      // The text has to be added first, since SetImages ignores a position at or beyond Count().
      if (other->sub_items_->Images(i) >= 0) subs->SetImages(i, other->sub_items_->Images(i));
    }
  }
  subs->EndUpdate();
  image_index_ = other->image_index_;
  overlay_index_ = other->overlay_index_;
  state_index_ = other->state_index_;
  indent_ = other->indent_;
  SetCheckedField(other->checked_);
  data_ = other->data_;
  group_id_ = other->group_id_;
}

// TListItems

TListItems::TListItems(TCustomListView* owner) : owner_(owner) { store_.reserve(1024); }

TListItems::~TListItems() {
  // The view is going: the items are freed without notices.
  std::vector<TListItem*> items;
  // The store is emptied first, and each item then loses its owner, so no destructor reaches back
  // into the collection or the view.
  items.swap(store_);
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    (*it)->freed_ = true;
    (*it)->owner_ = nullptr;
    delete *it;
  }
}

int TListItems::NativeCount() {
  if (owner_ == nullptr || !owner_->HandleAllocated()) return 0;
  return static_cast<int>(SendMessage(owner_->WindowHandle(), LVM_GETITEMCOUNT, 0, 0));
}

int TListItems::Count() {
  if (owner_ != nullptr && owner_->HandleAllocated()) return NativeCount();
  // Without a window, stored items take precedence over the bare count: after SetCount(500) an
  // empty store gives 500, but one with three items gives 3.
  return store_.empty() ? rows_without_items_ : static_cast<int>(store_.size());
}

void TListItems::SetCount(int count) {
  // Kept even without a window, so that Count can answer from it; a negative count becomes 0.
  rows_without_items_ = std::max(count, 0);
  if (owner_ != nullptr && owner_->HandleAllocated()) {
    SendMessage(owner_->WindowHandle(), LVM_SETITEMCOUNT, static_cast<WPARAM>(rows_without_items_), 0);
  }
}

TListItem* TListItems::Stored(int index) const {
  // Unlike Item, which falls back to the fetch item or null, this accepts stored positions alone.
  if (index < 0 || index >= StoredCount()) RaiseListIndexError(index);
  return store_[static_cast<std::size_t>(index)];
}

TListItem* TListItems::Item(int index) {
  if (index >= 0 && index < StoredCount()) return store_[static_cast<std::size_t>(index)];
  if (owner_ == nullptr || index < 0 || index >= Count()) return nullptr;
  LVITEM record;
  // LVIF_PARAM is left out, so the record names the row by its number and carries no item pointer.
  record.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE | LVIF_INDENT;
  record.iItem = index;
  return owner_->ItemFromNativeRecord(record);
}

TListItem* TListItems::AddItem(TListItem* item, int index) {
  if (item == nullptr) item = owner_->CreateListItem();
  if (index < 0 || index > StoredCount()) index = StoredCount();
  item->index_ = index;
  // The item is stored before the control hears of the row, so a notification sent during the
  // insertion can already find it. The answered position is used for the row because an override
  // may choose another place.
  const int row = StoreInsert(item, index);
  if (owner_->HandleAllocated()) {
    LVITEM record;
    record.iItem = row;
    SendMessage(owner_->WindowHandle(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&record));
  } else {
    // No control exists to announce the new row, so the view is told directly.
    owner_->InsertItem(item);
  }
  return item;
}

void TListItems::Delete(int index) {
  if (index < 0 || index >= StoredCount()) RaiseListIndexError(index);
  // Free takes the entry out of the store itself; erasing it here as well would remove a
  // neighbour.
  store_[static_cast<std::size_t>(index)]->Free();
}

// Each Free in the final loop removes its own store entry, which is what brings the loop to an
// end. Going from the back means no remaining item has to be renumbered.
void TListItems::Clear() {
  rows_without_items_ = 0;
  if (owner_->HandleAllocated()) {
    // The control tells the view first; the view frees the items then (Items freed meanwhile
    // delete no rows of their own).
    SendMessage(owner_->WindowHandle(), LVM_DELETEALLITEMS, 0, 0);
  }
  while (!store_.empty()) store_.back()->Free();
}

int TListItems::IndexOf(TListItem* item) { return item != nullptr && item->owner_ == this ? item->GetIndex() : -1; }

void TListItems::BeginUpdate() {
  if (update_count_++ == 0) SetUpdateState(true);
}

void TListItems::EndUpdate() {
  // A surplus call is ignored, so the count cannot drop below zero. After two begins, the first
  // end leaves 1 and drawing stays off; the second turns it on.
  if (update_count_ > 0 && --update_count_ == 0) SetUpdateState(false);
}

void TListItems::SetUpdateState(bool updating) {
  no_redraw_ = updating;
  if (owner_ != nullptr && owner_->HandleAllocated()) SendMessage(owner_->WindowHandle(), WM_SETREDRAW, updating ? 0 : 1, 0);
}

int TListItems::StoreInsert(TListItem* item, int index) {
  if (index < 0 || index > StoredCount()) index = StoredCount();
  store_.insert(store_.begin() + index, item);
  // Items before the position keep their numbers. Inserting X at 1 into A, B, C gives X 1, B 2 and
  // C 3.
  RenumberStore(index);
  return index;
}

int TListItems::StoreRemove(TListItem* item, int index) {
  // The given index is just a hint: if another item sits there, or it is -1, the whole store is
  // searched.
  if (index < 0 || index >= StoredCount() || store_[static_cast<std::size_t>(index)] != item) {
    const auto it = std::find(store_.begin(), store_.end(), item);
    if (it == store_.end()) {
      item->index_ = -1;
      return -1;
    }
    index = static_cast<int>(it - store_.begin());
  }
  store_.erase(store_.begin() + index);
  item->index_ = -1;
  // Closes the gap: with B removed from A, B, C, C goes from 2 to 1.
  RenumberStore(index);
  return index;
}

void TListItems::RenumberStore(int from) {
  for (int i = std::max(from, 0); i < StoredCount(); ++i) store_[static_cast<std::size_t>(i)]->index_ = i;
}

void TListItems::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TListItems*>(source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  // Assigning the collection to itself would clear the items before they could be copied.
  if (other == this) return;
  BeginUpdate();
  try {
    Clear();
    // Each copy is made by this view's own factory and then filled. Only stored items are copied,
    // not rows that exist merely as a count.
    for (int i = 0; i < other->StoredCount(); ++i) Add()->Assign(other->Stored(i));
  } catch (...) {
    // Without this, an exception during copying would leave the update count raised and the
    // control's drawing off.
    EndUpdate();
    throw;
  }
  EndUpdate();
}
