/*
 * Ties controls to the skinned hint they show through an owned mark component found by its fixed
 * name. MarkForSkinHint makes or reuses the mark, and ShownSkinHint looks at the mark first, then
 * at the control's CustomHint, then at one process-wide common hint. The mark does not own its
 * hint: it registers for a free notification and drops the pointer when told of the removal.
 */
#include "controls/use_skin_hint.h"

#include "controls/sk_skin_hint.h"
#include "platform/vcl/controls.h"

TUseSkinHint::TUseSkinHint(TComponent* owner) : TComponent(owner) {
  SetName(kUseSkinHintName);
  SetComponentStyle({csSubComponent, csTransient});
}

TUseSkinHint::~TUseSkinHint() { TUseSkinHint::BeforeDestruction(); }

void TUseSkinHint::BeforeDestruction() {
  SetHint(nullptr);
  TComponent::BeforeDestruction();
}

void TUseSkinHint::SetHint(TSkSkinHint* hint) {
  // Without this early return, setting the same hint again would needlessly unregister and
  // register.
  if (hint == hint_) return;
  if (hint_ != nullptr) hint_->RemoveFreeNotification(this);
  hint_ = hint;
  if (hint_ != nullptr) hint_->FreeNotification(this);
}

void TUseSkinHint::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == hint_) hint_ = nullptr;
}

TUseSkinHint* FindUseSkinHint(const TControl* control) {
  if (control == nullptr) return nullptr;
  return dynamic_cast<TUseSkinHint*>(control->FindComponent(kUseSkinHintName));
}

TSkSkinHint* MarkedSkinHint(const TControl* control) {
  const TUseSkinHint* mark = FindUseSkinHint(control);
  return mark != nullptr ? mark->Hint() : nullptr;
}

void MarkForSkinHint(TControl* control, TSkSkinHint* hint) {
  if (control == nullptr) return;
  TComponent* named = control->FindComponent(kUseSkinHintName);
  auto* mark = dynamic_cast<TUseSkinHint*>(named);
  // A foreign component under this name blocks the creation of a mark; then the hint is not
  // stored.
  if (named == nullptr) mark = MakeComponent<TUseSkinHint>(control);
  if (mark != nullptr) mark->SetHint(hint);
  control->SetCustomHint(nullptr);
}

namespace {

TSkSkinHint*& Common() {
  static TSkSkinHint* common = nullptr;
  return common;
}

}  // namespace

TSkSkinHint* CommonSkinHint() { return Common(); }

void SetCommonSkinHint(TSkSkinHint* hint) { Common() = hint; }

TSkSkinHint* ShownSkinHint(const TControl* control) {
  if (control == nullptr) return nullptr;
  if (TSkSkinHint* marked = MarkedSkinHint(control)) return marked;
  return control->CustomHint() == nullptr ? CommonSkinHint() : nullptr;
}
