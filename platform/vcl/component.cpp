/*
 * Keeps the ownership tree of components and takes it down in order, along with the errors and
 * name checks that go with it. An owner holds its components in a list and each of them points
 * back at it; InsertComponent and RemoveComponent keep both sides in step and announce the change
 * through Notification. BeforeDestruction does the teardown once, whether Free or the destructor
 * starts it. Components that refer to one another without owning register with FreeNotification,
 * so that the survivor hears opRemove and can drop its pointer.
 */
#include <algorithm>
#include <cctype>

#include "platform/vcl/classes.h"

void Abort() { throw EAbort("Operation aborted"); }

void RaiseListIndexError(std::int64_t index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// A letter or underscore must come first, then those or digits: "btn_1" passes, "1btn" does not.
bool IsValidIdent(std::string_view name) {
  if (name.empty()) return false;
  auto alpha = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; };
  if (!alpha(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(),
                     [&](char c) { return alpha(c) || std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// TPersistent

void TPersistent::Assign(TPersistent* source) {
  if (source != nullptr) {
    source->AssignTo(this);
  } else {
    AssignError(nullptr);
  }
}

// Reached when neither side knows the other; raising the error from the target names the source
// first and the target second.
void TPersistent::AssignTo(TPersistent* dest) { dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* source) {
  const std::string source_name = source != nullptr ? source->ClassName() : "nil";
  throw EConvertError("Cannot assign a " + source_name + " to a " + ClassName());
}

// TComponent

void TFreeComponent::operator()(TComponent* component) const {
  if (component != nullptr) component->Free();
}

TComponent::TComponent(TComponent* owner) {
  if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() { TComponent::BeforeDestruction(); }

void TComponent::Free() {
  BeforeDestruction();
  delete this;
}

void TComponent::BeforeDestruction() {
  if (destruction_done_) return;
  destruction_done_ = true;
  Destroying();
  // Partners hear of the end before the owned components go. When the owner itself is freeing this
  // one, RemoveFromList has already cleared owner_ and the last step is skipped.
  RemoveFreeNotifications();
  DestroyComponents();
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::Destroying() {
  if (state_.Contains(csDestroying)) return;
  state_ += csDestroying;
  for (TComponent* c : components_) c->Destroying();
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) RaiseListIndexError(index);
  return components_[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (owner_ == nullptr) return -1;
  const auto& list = owner_->components_;
  const auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_) {
    if (SameText(c->name_, name)) return c;
  }
  return nullptr;
}

void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  if (!name.empty() && !IsValidIdent(name)) {
    throw EComponentError("\"" + name + "\" is not a valid component name");
  }
  if (owner_ != nullptr && !name.empty()) {
    TComponent* other = owner_->FindComponent(name);
    if (other != nullptr && other != this) {
      throw EComponentError("A component named " + name + " already exists");
    }
  }
  name_ = name;
}

void TComponent::InsertComponent(TComponent* component) {
  if (component == nullptr) return;
  if (component->owner_ != nullptr) component->owner_->RemoveFromList(component);
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (component == nullptr || component->owner_ != this) return;
  // Announced while the component is still listed, so it hears of its own removal too.
  Notification(component, opRemove);
  RemoveFromList(component);
}

void TComponent::RemoveFromList(TComponent* component) {
  const auto it = std::find(components_.begin(), components_.end(), component);
  if (it != components_.end()) components_.erase(it);
  component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* instance = components_.back();
    // Last in, first out. Only a component marked with csFreeNotification needs the opRemove round
    // among its siblings; the others leave the list quietly.
    if (instance->state_.Contains(csFreeNotification)) {
      RemoveComponent(instance);
    } else {
      RemoveFromList(instance);
    }
    instance->Free();
  }
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component != nullptr) RemoveFreeNotification(component);
  // Every owned component hears of it too; the list may shrink while they handle it.
  std::size_t i = components_.size();
  while (i > 0) {
    --i;
    components_[i]->Notification(component, operation);
    // With five components, if handling index 4 leaves two, i drops from 4 to 2 and the walk goes
    // on at index 1.
    if (i > components_.size()) i = components_.size();
  }
}

void TComponent::FreeNotification(TComponent* component) {
  if (component == nullptr || component == this) return;
  // Set before the early return below, because DestroyComponents goes by this flag.
  state_ += csFreeNotification;
  if (owner_ != nullptr && component->owner_ == owner_) return;  // the owner tells both
  if (std::find(free_notifies_.begin(), free_notifies_.end(), component) == free_notifies_.end()) {
    free_notifies_.push_back(component);
  }
  // The link is kept at both ends, so whichever goes first can strike itself from the other's
  // list.
  if (std::find(component->free_notifies_.begin(), component->free_notifies_.end(), this) ==
      component->free_notifies_.end()) {
    component->free_notifies_.push_back(this);
  }
  component->state_ += csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  std::erase(free_notifies_, component);
  std::erase(component->free_notifies_, this);
}

void TComponent::RemoveFreeNotifications() {
  while (!free_notifies_.empty()) {
    TComponent* other = free_notifies_.back();
    // Both ends are cut before the call, so a handler that unregisters again finds nothing to
    // remove.
    free_notifies_.pop_back();
    std::erase(other->free_notifies_, this);
    other->Notification(this, opRemove);
  }
}

void TComponent::Loaded() { state_ -= csLoading; }

void TComponent::ReadState(TBuildReader& reader) { reader.ApplyProperties(*this); }
