/*
 * Keeps menus as trees of items and reports changes to the menu at the top. A setter that alters
 * shown state, like a change of the child list, ends in Changed, which climbs the parent_ links to
 * the root item and fires OnChange of the menu stored there. Insert and Remove keep parent_ and
 * the parent's list in step, and everything that moves or frees an item relies on that. A popup
 * menu adds the point and component it was asked for and hands the showing to OnPopup.
 */
#include "platform/vcl/menus.h"

#include <algorithm>
#include <cctype>

#include "platform/vcl/img_list.h"

// A doubled mark is skipped as a pair, so "A && &b" gives 'B'. A lone "&" at the very end has no
// character after it and gives 0.
UINT GetHotkey(std::string_view caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<UINT>(std::toupper(static_cast<unsigned char>(caption[i + 1])));
  }
  return 0;
}

std::string StripHotkey(std::string_view caption) {
  std::string out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      // The first mark of a pair is stepped over and the second copied: "A&&B&C" becomes "A&BC".
      if (i + 1 < caption.size() && caption[i + 1] == '&') ++i;
      else continue;
    }
    out += caption[i];
  }
  return out;
}

// TMenuItem

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() { TMenuItem::BeforeDestruction(); }

void TMenuItem::BeforeDestruction() {
  // The destructor calls this again after Free, so the flag lets the teardown of the tree run
  // once.
  if (!item_destroyed_) {
    item_destroyed_ = true;
    // Freeing an item frees its children.
    while (!items_.empty()) {
      TMenuItem* child = items_.back();
      items_.pop_back();
      // With the parent link cleared first, the dying child does not call Remove on this item
      // while its list is being emptied.
      child->parent_ = nullptr;
      child->Free();
    }
    if (parent_ != nullptr) parent_->Remove(this);
  }
  TComponent::BeforeDestruction();
}

void TMenuItem::Changed() {
  TMenu* menu = GetParentMenu();
  if (menu != nullptr && menu->OnChange) menu->OnChange(menu);
}

void TMenuItem::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Changed();
}

void TMenuItem::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  if (checked && radio_item_ && parent_ != nullptr) {
    for (TMenuItem* sibling : parent_->items_) {
      // Siblings are written directly rather than through SetChecked, so the whole switch reports
      // a single change.
      if (sibling != this && sibling->radio_item_ && sibling->group_index_ == group_index_) sibling->checked_ = false;
    }
  }
  Changed();
}

void TMenuItem::SetDefault(bool on) {
  if (on == default_) return;
  if (on && parent_ != nullptr) {
    for (TMenuItem* sibling : parent_->items_) sibling->default_ = false;
  }
  default_ = on;
  Changed();
}

void TMenuItem::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  Changed();
}

void TMenuItem::SetVisible(bool on) {
  if (on == visible_) return;
  visible_ = on;
  Changed();
}

void TMenuItem::SetImageIndex(int index) {
  if (index == image_index_) return;
  image_index_ = index;
  Changed();
}

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return items_[static_cast<std::size_t>(index)];
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  const auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (item == nullptr) return;
  // An item sits in one list at a time; to move it, Remove it from its old parent first.
  if (item->parent_ != nullptr) throw EInvalidOperation("Menu inserted twice");
  // An index equal to Count is allowed and appends, which is how Add works.
  if (index < 0 || index > Count()) RaiseListIndexError(index);
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  Changed();
}

void TMenuItem::Remove(TMenuItem* item) {
  const int index = IndexOf(item);
  if (index < 0) return;
  items_.erase(items_.begin() + index);
  item->parent_ = nullptr;
  Changed();
}

void TMenuItem::Delete(int index) {
  TMenuItem* item = Items(index);
  // Taken out before it is freed, so OnChange runs while the item still exists.
  Remove(item);
  item->Free();
}

void TMenuItem::Clear() {
  while (!items_.empty()) Delete(Count() - 1);
}

TMenuItem* TMenuItem::Find(std::string_view caption) const {
  const std::string wanted = StripHotkey(caption);
  for (TMenuItem* item : items_) {
    if (SameText(StripHotkey(item->caption_), wanted)) return item;
  }
  return nullptr;
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* item = this;
  while (item->parent_ != nullptr) item = item->parent_;
  return item->menu_;
}

void TMenuItem::Click() {
  if (!enabled_) return;
  // Clicking a radio item that is already checked leaves it checked. The mark changes before
  // OnClick, so the handler sees the new state.
  if (auto_check_ && !(radio_item_ && checked_)) SetChecked(!checked_);
  if (OnClick) OnClick(this);
}

// TMenu

TMenu::TMenu(TComponent* owner) : TComponent(owner) {
  items_ = MakeComponent<TMenuItem>(this);
  items_->SetSubComponent(true);
  items_->menu_ = this;
}

// Silenced first, so items changing during the rest of the teardown reach no handler.
TMenu::~TMenu() { OnChange = nullptr; }

void TMenu::SetImages(TCustomImageList* images) {
  if (images == images_) return;
  // The free notification follows the current list, so Notification can null the pointer when that
  // list is destroyed.
  if (images_ != nullptr) images_->RemoveFreeNotification(this);
  images_ = images;
  if (images != nullptr) images->FreeNotification(this);
}

void TMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == images_) images_ = nullptr;
  if (operation == opRemove && component == items_) items_ = nullptr;
}

// TPopupMenu

void TPopupMenu::Popup(int x, int y) {
  // Stored before the event so that an OnPopup handler can read PopupPoint.
  popup_point_ = {x, y};
  DoPopup(this);
}

void TPopupMenu::DoPopup(TObject* sender) {
  if (OnPopup) OnPopup(sender);
}

void TPopupMenu::SetPopupComponent(TComponent* component) {
  if (popup_component_ != nullptr && popup_component_ != component) popup_component_->RemoveFreeNotification(this);
  popup_component_ = component;
  if (component != nullptr) component->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
  TMenu::Notification(component, operation);
  if (operation == opRemove && component == popup_component_) popup_component_ = nullptr;
}
