// The list view's columns, groups and icon options.
#include <algorithm>

#include "platform/vcl/header_messages.h"
#include "platform/vcl/list_view.h"
#include "platform/win/message_loop.h"

// TListColumn

TListColumn::TListColumn(TCollection* collection) : TCollectionItem(collection) {}

// Removes the matching column from the control. The index is read here, before the base class
// destructor runs. Nothing is sent when the view has no window or is itself being destroyed.
TListColumn::~TListColumn() {
  TCustomListView* view = ListView();
  const int index = Index();
  if (view != nullptr && index >= 0 && view->HandleAllocated() && !view->ComponentState().Contains(csDestroying)) {
    SendMessage(view->WindowHandle(), LVM_DELETECOLUMN, static_cast<WPARAM>(index), 0);
  }
}

// Null when the column belongs to no collection, or to one that is not a TListColumns; callers
// have to test for it.
TCustomListView* TListColumn::ListView() const {
  const auto* columns = dynamic_cast<const TListColumns*>(Collection());
  return columns != nullptr ? columns->Owner() : nullptr;
}

int TListColumn::Width() {
  // A divider drag changes the width in the control: it is read back while the column shows.
  TCustomListView* view = ListView();
  const int index = Index();
  // The stored width is returned unchanged outside report style, during loading and without a
  // window. A negative width_ is also kept as set instead of being replaced by a measured one.
  if (view != nullptr && view->HandleAllocated() && view->ViewStyle() == vsReport && width_ >= 0 && index >= 0 &&
      !view->ComponentState().Contains(csLoading)) {
    const HWND header = reinterpret_cast<HWND>(SendMessage(view->WindowHandle(), LVM_GETHEADER, 0, 0));
    // The control may hold fewer columns than the collection, so the header's count is checked
    // before the width is asked for.
    if (header != nullptr && index < SendMessage(header, HDM_GETITEMCOUNT, 0, 0)) {
      width_ = static_cast<int>(SendMessage(view->WindowHandle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(index), 0));
    }
  }
  return width_;
}

void TListColumn::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  DoChange();
}

void TListColumn::SetWidth(int width) {
  // The requested width is recorded even if width_ already matches, for example after a drag was
  // read back. A negative request is recorded as 0, while width_ keeps the negative value.
  given_width_ = std::max(width, 0);
  if (width == width_) return;
  width_ = width;
  DoChange();
}

void TListColumn::SetMinWidth(int width) {
  if (width == min_width_) return;
  min_width_ = std::max(width, 0);
  // A minimum of 0 means no limit. A minimum of 50 raises a width of 30 to 50, but a negative
  // width is not touched.
  if (min_width_ > 0 && width_ >= 0 && width_ < min_width_) width_ = min_width_;
  DoChange();
}

void TListColumn::SetMaxWidth(int width) {
  if (width == max_width_) return;
  max_width_ = std::max(width, 0);
  // Here too 0 means no limit; a maximum of 100 cuts a width of 150 to 100.
  if (max_width_ > 0 && width_ > max_width_) width_ = max_width_;
  DoChange();
}

void TListColumn::SetAutoSize(bool on) {
  if (on == auto_size_) return;
  auto_size_ = on;
  DoChange();
}

void TListColumn::SetAlignment(TAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  DoChange();
}

void TListColumn::SetImageIndex(int index) {
  if (index == image_index_) return;
  image_index_ = index;
  DoChange();
}

void TListColumn::DoChange() {
  // Auto-sized widths depend on every column.
  bool auto_widths = auto_size_;
  if (const auto* columns = dynamic_cast<const TListColumns*>(Collection())) {
    // One auto-sized column is enough: even a caption change on a fixed column then refreshes them
    // all. Changed(true) reaches TListColumns::Update with a null item, Changed(false) with this
    // column.
    for (int i = 0; i < columns->Count() && !auto_widths; ++i) auto_widths = columns->Items(i)->AutoSize();
  }
  Changed(auto_widths);
}

void TListColumn::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TListColumn*>(source);
  if (other == nullptr) {
    TCollectionItem::Assign(source);
    return;
  }
  // The fields are copied directly, not through the setters, so the view gets one change instead
  // of one for each property.
  caption_ = other->caption_;
  width_ = other->width_;
  given_width_ = other->given_width_;
  min_width_ = other->min_width_;
  max_width_ = other->max_width_;
  auto_size_ = other->auto_size_;
  user_sized_ = other->user_sized_;
  alignment_ = other->alignment_;
  image_index_ = other->image_index_;
  tag_ = other->tag_;
  DoChange();
}

// TListColumns

TListColumns::TListColumns(TCustomListView* owner, TItemFactory item_class)
    : TOwnedCollection(owner, std::move(item_class)), owner_(owner) {}

void TListColumns::Update(TCollectionItem* item) {
  if (owner_ == nullptr) return;
  // A null item means that the whole collection changed.
  if (item == nullptr) {
    owner_->UpdateColumns();
  } else {
    owner_->UpdateColumn(item->Index());
  }
}

// TListGroup

TListGroup::TListGroup(TCollection* collection) : TCollectionItem(collection) {}

void TListGroup::SetHeader(const std::string& header) {
  if (header == header_) return;
  header_ = header;
  Changed(false);
}

void TListGroup::SetHeaderAlign(TAlignment align) {
  if (align == header_align_) return;
  header_align_ = align;
  Changed(false);
}

void TListGroup::SetTitleImage(int image) {
  if (image == title_image_) return;
  title_image_ = image;
  Changed(false);
}

void TListGroup::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TListGroup*>(source);
  if (other == nullptr) {
    TCollectionItem::Assign(source);
    return;
  }
  // The group ID is not among the copied fields, so the target keeps its own.
  header_ = other->header_;
  footer_ = other->footer_;
  subtitle_ = other->subtitle_;
  header_align_ = other->header_align_;
  footer_align_ = other->footer_align_;
  title_image_ = other->title_image_;
  state_ = other->state_;
  Changed(false);
}

// TListGroups

TListGroups::TListGroups(TCustomListView* owner, TItemFactory item_class)
    : TOwnedCollection(owner, std::move(item_class)), owner_(owner) {}

TListGroup* TListGroups::Add() {
  auto* group = static_cast<TListGroup*>(TCollection::Add());
  // IDs come from a counter and not from the position, so they stay valid when other groups are
  // deleted, and a deleted group's ID is not given out again before Clear.
  group->SetGroupID(next_group_id_++);
  return group;
}

void TListGroups::Clear() {
  TCollection::Clear();
  // Numbering restarts only after every group is gone, so no remaining group can share an ID with
  // a new one.
  next_group_id_ = 0;
}

// The item is ignored: a change to a single group refreshes all of them.
void TListGroups::Update(TCollectionItem*) {
  if (owner_ != nullptr) owner_->UpdateGroups();
}

// TIconOptions

void TIconOptions::SetArrangement(TIconArrangement arrangement) {
  if (arrangement == arrangement_) return;
  arrangement_ = arrangement;
  // The new value is already stored when the view is told. owner_ is used without a null test, so
  // the options need an owner before any setter changes a value.
  owner_->StyleChanged();
}

void TIconOptions::SetAutoArrange(bool on) {
  if (on == auto_arrange_) return;
  auto_arrange_ = on;
  owner_->StyleChanged();
}

void TIconOptions::SetWrapText(bool on) {
  if (on == wrap_text_) return;
  wrap_text_ = on;
  owner_->StyleChanged();
}
