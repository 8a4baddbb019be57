/*
 * Shows one picture out of a collection the control owns and keeps its bounds fixed in the
 * designer when locked. Selecting an index copies the item's picture into the image's own Picture,
 * so a later change to the item shows once the index is set again. The focus mark can also take in
 * a caption control, which the note refers to without owning and forgets when it is removed.
 */
#include "controls/image_note.h"

#include "controls/png_image.h"

TPictureItem::TPictureItem(TCollection* collection)
    : TCollectionItem(collection), name_("Picture_" + std::to_string(Index())) {}

void TPictureItem::AssignTo(TPersistent* dest) {
  if (auto* item = dynamic_cast<TPictureItem*>(dest)) {
    item->picture_.Assign(&picture_);
    return;
  }
  TCollectionItem::AssignTo(dest);
}

TPictureCollection::TPictureCollection(TImageNote* owner)
    : TOwnedCollection(owner, ItemClass<TPictureItem>()), note_(owner) {}

TImageNote::TImageNote(TComponent* owner) : TImage(owner), items_(this) {
  // Pictures of the forms and files ending in .png load as PNG pictures.
  RegisterPngFormat();
  // Hooked in the designer alone; at run time a locked note can still be resized unless
  // RestoreLockedBounds is called.
  if (owner != nullptr && owner->ComponentState().Contains(csDesigning)) {
    OnResize = [this](TObject*) { RestoreLockedBounds(); };
  }
}

void TImageNote::SetImageIndex(int index) {
  if (ComponentState().Contains(csLoading)) {
    // Stored without a range check, as the items may not have been read yet.
    image_index_ = index;
    return;
  }
  if (index >= 0 && index < items_.Count()) {
    // Set before the copy, so when the copy fails ImageIndex names the new item while the old
    // picture stays.
    image_index_ = index;
    try {
      Picture()->Assign(items_.Items(index)->Picture());
    } catch (const Exception&) {
      // A picture that cannot be copied leaves the one shown.
    }
    return;
  }
  if (index == -1) {
    Picture()->Assign(nullptr);
    image_index_ = -1;
  }
}

void TImageNote::SetLocked(bool on) {
  locked_ = on;
  if (on) locked_bounds_ = BoundsRect();
}

void TImageNote::RestoreLockedBounds() {
  if (!locked_) return;
  const TRect now = BoundsRect();
  // SetBounds may raise another resize; by then the bounds match and the nested call ends at this
  // comparison.
  if (now != locked_bounds_) SetBounds(locked_bounds_.Left, locked_bounds_.Top, locked_bounds_.Width(),
                                       locked_bounds_.Height());
}

void TImageNote::Loaded() {
  TImage::Loaded();
  // Records the bounds again, replacing those taken if Locked was set before loading ended.
  SetLocked(locked_);
}

TRect TImageNote::FocusMarkRect() {
  TRect mark = FocusMarkOutside(*this);
  TControl* caption = focus_caption_;
  if (caption == nullptr || !caption->Visible() || caption->Parent() != Parent()) return mark;
  // The caption's own mark (around its text, clear of it), where it stands beside the note.
  TRect text = caption->FocusMarkRect();
  // Both controls share a parent, so the difference of their positions converts the rectangle: a
  // caption at Left 30 beside a note at Left 10 shifts by 20.
  OffsetRect(text, caption->Left() - Left(), caption->Top() - Top());
  UnionRect(mark, mark, text);
  return mark;
}

void TImageNote::SetFocusCaption(TControl* caption) {
  if (caption == focus_caption_) return;
  // The old caption is released first, so the note is registered just with the caption it
  // currently points to.
  if (focus_caption_ != nullptr) focus_caption_->RemoveFreeNotification(this);
  focus_caption_ = caption;
  if (caption != nullptr) caption->FreeNotification(this);
}

void TImageNote::Notification(TComponent* component, TOperation operation) {
  TImage::Notification(component, operation);
  if (operation == opRemove && component == focus_caption_) focus_caption_ = nullptr;
}
