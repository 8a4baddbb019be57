/*
 * Shows one of several stored texts as a label's caption. Choosing by name searches for the
 * position and hands it to SetTextIndex, which copies the text into the caption.
 */
#include "controls/label_note.h"

TLabelItem::TLabelItem(TCollection* collection)
    : TCollectionItem(collection), text_("Text_" + std::to_string(Index())) {}

void TLabelItem::AssignTo(TPersistent* dest) {
  if (auto* item = dynamic_cast<TLabelItem*>(dest)) {
    item->text_ = text_;
    return;
  }
  TCollectionItem::AssignTo(dest);
}

TLabelCollection::TLabelCollection(TLabelNote* owner) : TOwnedCollection(owner, ItemClass<TLabelItem>()) {}

TLabelNote::TLabelNote(TComponent* owner) : TLabel(owner), items_(this) {}

std::string TLabelNote::NameIndex() const {
  if (text_index_ == -1) return {};
  // A position stored while loading was not range-checked, so this lookup can throw.
  return items_.Items(text_index_)->Name();
}

void TLabelNote::SetNameIndex(const std::string& name) {
  for (int i = 0; i < items_.Count(); ++i) {
    if (items_.Items(i)->Name() == name) {
      SetTextIndex(i);
      return;
    }
  }
}

void TLabelNote::SetTextIndex(int index) {
  if (ComponentState().Contains(csLoading)) {
    text_index_ = index;
    return;
  }
  // The current index is not skipped: setting it again copies the item's text afresh, which is how
  // a changed text reaches the caption.
  if (index < 0 || index >= items_.Count()) return;
  text_index_ = index;
  SetCaption(items_.Items(index)->Text());
}
