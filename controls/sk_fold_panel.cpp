/*
 * Turns a header click or a SetIsOpen call into a height change in two stages: the call flips
 * is_open_ and starts the timer, then the tick runs Open or Fold, which stop the timer once the
 * height has settled. Open moves the siblings beneath and keeps their offsets in below_; Fold uses
 * those offsets, with closed_height_ and open_height_, to move them back. Open panels higher up
 * have their offsets adjusted on the way, so that their own later folding allows for this panel's
 * new height.
 */
#include "controls/sk_fold_panel.h"

#include <cstdlib>

#include "platform/vcl/ext_ctrls.h"

namespace {

constexpr int kHeaderHeight = 25;
constexpr UINT kTickInterval = 5;

bool Designing(const TComponent& component) { return component.ComponentState().Contains(csDesigning); }

}  // namespace

TSkFoldPanel::TSkFoldPanel(TComponent* owner) : TSkImagePanel(owner) {
  control_style_ += csAcceptsControls;
  control_style_ -= csDoubleClicks;
  SetCaption("");
  SetDoubleBuffered(true);

  timer_ = MakeComponent<TTimer>(this);
  timer_->SetEnabled(false);
  timer_->SetInterval(kTickInterval);
  timer_->SetOnTimer([this](TObject*) { TimerTick(); });

  button_ = MakeComponent<TSkImageButton>(this);
  button_->SetName("Button");
  button_->SetSubComponent(true);
  button_->FreeNotification(this);
  // With double clicks off, the second of two quick presses arrives as an ordinary click.
  button_->SetControlStyle(button_->ControlStyle() - csDoubleClicks);
  button_->SetBounds(0, 0, Width(), kHeaderHeight);
  button_->SetCaption("ButtonCaption");
  button_->SetDisabledFontColor(clGrayText);
  button_->SetParent(this);
  button_->OnClick = [this](TObject*) { HeaderClick(); };
  button_->SetAlign(alTop);
  button_->BringToFront();

  // The height at creation serves as the open height until SetMaxHeight or a design-time resize
  // replaces it.
  max_height_ = Height();
  min_height_ = button_->Height();
}

void TSkFoldPanel::BeforeDestruction() {
  // No tick may reach a panel being destroyed, and the siblings must not keep it on their
  // notification lists.
  timer_->SetEnabled(false);
  ClearBelow();
  TSkImagePanel::BeforeDestruction();
}

void TSkFoldPanel::Notification(TComponent* component, TOperation operation) {
  TSkImagePanel::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == button_) button_ = nullptr;
  // Siblings are held by bare pointer, so one being freed has to leave here, or ClearBelow and
  // Fold would touch a dead control.
  std::erase_if(below_, [component](const TBelowEntry& entry) { return entry.first == component; });
}

void TSkFoldPanel::ClearBelow() {
  for (const TBelowEntry& entry : below_) entry.first->RemoveFreeNotification(this);
  below_.clear();
}

// Header properties: each passes the value on and repaints the panel.

void TSkFoldPanel::SetButtonCaptionFont(TFont* font) {
  button_->Font()->Assign(font);
  button_->Invalidate();
}

void TSkFoldPanel::SetButtonCaptionALignment(TAlignment alignment) {
  button_->SetButtonCaptionAlignment(alignment);
  Invalidate();
}

void TSkFoldPanel::SetButtonImageNormal(TPicture* picture) {
  button_->SetImageNormal(picture);
  Invalidate();
}

void TSkFoldPanel::SetButtonImageOver(TPicture* picture) {
  button_->SetImageOver(picture);
  Invalidate();
}

void TSkFoldPanel::SetButtonImageDown(TPicture* picture) {
  button_->SetImageDown(picture);
  Invalidate();
}

void TSkFoldPanel::SetButtonImageDisabled(TPicture* picture) {
  button_->SetImageDisabled(picture);
  Invalidate();
}

void TSkFoldPanel::SetButtonHeight(int height) {
  button_->SetHeight(height);
  Invalidate();
}

void TSkFoldPanel::SetButtonDisabledFontColor(TColor color) {
  button_->SetDisabledFontColor(color);
  Invalidate();
}

void TSkFoldPanel::SetShowCheckBox(bool on) {
  button_->SetShowCheckBox(on);
  Invalidate();
}

void TSkFoldPanel::SetChecked(bool checked) {
  button_->SetChecked(checked);
  Invalidate();
}

void TSkFoldPanel::SetCheckBoxNormalImage(TPicture* picture) {
  button_->SetCheckBoxNormalImage(picture);
  Invalidate();
}

void TSkFoldPanel::SetCheckBoxCheckedImage(TPicture* picture) {
  button_->SetCheckBoxCheckedImage(picture);
  Invalidate();
}

void TSkFoldPanel::SetCheckBoxOffset(int offset) {
  button_->SetCheckBoxOffset(offset);
  Invalidate();
}

void TSkFoldPanel::SetCheckBoxOnClick(TNotifyEvent handler) {
  button_->CheckBoxOnClick = std::move(handler);
  Invalidate();
}

void TSkFoldPanel::SetExpandImage(TPicture* picture) {
  button_->SetExpandImage(picture);
  Invalidate();
}

void TSkFoldPanel::SetIconAlign(TAlignment alignment) {
  button_->SetIconAlign(alignment);
  Invalidate();
}

void TSkFoldPanel::SetIconVisible(bool on) {
  button_->SetIconVisible(on);
  Invalidate();
}

void TSkFoldPanel::SetIconOffset(int offset) {
  button_->SetIconOffset(offset);
  Invalidate();
}

void TSkFoldPanel::SetTextOffset(int offset) {
  button_->SetTextOffset(offset);
  Invalidate();
}

void TSkFoldPanel::SetIconUpNormal(TPicture* picture) {
  button_->SetUpNormalIcon(picture);
  Invalidate();
}

void TSkFoldPanel::SetIconUpHover(TPicture* picture) {
  button_->SetUpHoverIcon(picture);
  Invalidate();
}

void TSkFoldPanel::SetIconUpDown(TPicture* picture) {
  button_->SetUpDownIcon(picture);
  Invalidate();
}

void TSkFoldPanel::SetIconDnNormal(TPicture* picture) {
  button_->SetDnNormalIcon(picture);
  Invalidate();
}

void TSkFoldPanel::SetIconDnHover(TPicture* picture) {
  button_->SetDnHoverIcon(picture);
  Invalidate();
}

void TSkFoldPanel::SetIconDnDown(TPicture* picture) {
  button_->SetDnDownIcon(picture);
  Invalidate();
}

// Heights

void TSkFoldPanel::SetMaxHeight(int height) {
  max_height_ = height;
  // The parent lays its controls out again.
  if (Parent() != nullptr && Parent()->HandleAllocated()) Parent()->Realign();
}

void TSkFoldPanel::SetMinHeight(int height) {
  // Nothing is resized here; the new floor counts from the next WM_SIZE or Fold.
  min_height_ = height;
  Invalidate();
}

void TSkFoldPanel::Invalidate() {
  if (!HandleAllocated()) return;
  TSkImagePanel::Invalidate();
  // The inner call passes go_deeper as false, which ends the recursion after one nested level.
  // Each level walks a copy of the control list, so a change to the original cannot upset the
  // loop.
  auto invalidate_children = [](TWinControl& container, bool go_deeper, const auto& self) -> void {
    for (TControl* child : std::vector<TControl*>(container.ControlList())) {
      auto* window = dynamic_cast<TWinControl*>(child);
      if (window == nullptr) {
        child->Invalidate();
        continue;
      }
      if (!window->HandleAllocated()) continue;
      window->Invalidate();
      if (go_deeper && window->ControlStyle().Contains(csAcceptsControls)) self(*window, false, self);
    }
  };
  invalidate_children(*this, true, invalidate_children);
}

void TSkFoldPanel::Dispatch(TMessage& m) {
  if (m.Msg != WM_SIZE) {
    TSkImagePanel::Dispatch(m);
    return;
  }
  TSkImagePanel::Dispatch(m);
  // Resizing an open panel in the designer sets a new open height. requested_ keeps out sizes that
  // arrive while a change made through SetIsOpen is pending.
  if (Designing(*this) && is_open_ && !requested_) max_height_ = Height();
  if (button_ != nullptr) button_->SetWidth(Width());
  // Fold relies on this floor: it asks for the header's height even when min_height_ is larger.
  if (Height() < min_height_) SetHeight(min_height_);
}

// Folding and opening

std::vector<TWinControl*> TSkFoldPanel::SiblingsBelow(int top, const TControl* except) const {
  std::vector<TWinControl*> below;
  if (Parent() == nullptr) return below;
  for (TControl* control : Parent()->ControlList()) {
    auto* window = dynamic_cast<TWinControl*>(control);
    if (window == nullptr || control == except || !window->HandleAllocated()) continue;
    if (control->Top() > top) below.push_back(window);
  }
  return below;
}

bool TSkFoldPanel::StillSibling(const TControl* control) const {
  if (Parent() == nullptr) return false;
  for (const TControl* child : Parent()->ControlList()) {
    if (child == control) return true;
  }
  return false;
}

// Adjusts the offsets this open panel holds for siblings under `changed`. Both formulas need the
// open height of `changed`, so a header fold calls this before shrinking and Open calls it after
// growing. With heights of 200 open and 25 closed, an offset of -300 becomes 200 - 300 - 25 = -125
// on folding, and 25 - 125 - 200 = -300 again on opening.
void TSkFoldPanel::UpdateBelowFor(TSkFoldPanel& changed, bool folding) {
  if (!is_open_) return;
  for (TWinControl* sibling : changed.SiblingsBelow(changed.Top(), &changed)) {
    for (TBelowEntry& entry : below_) {
      if (entry.first != sibling) continue;
      const int distance = std::abs(entry.second);
      entry.second = folding ? changed.Height() - distance - changed.closed_height_
                             : changed.closed_height_ - distance - changed.Height();
    }
  }
}

void TSkFoldPanel::UpdatePanelsAbove(bool folding) {
  if (Parent() == nullptr) return;
  for (TControl* control : std::vector<TControl*>(Parent()->ControlList())) {
    auto* panel = dynamic_cast<TSkFoldPanel*>(control);
    if (panel != nullptr && panel != this && panel->Top() < Top()) panel->UpdateBelowFor(*this, folding);
  }
}

void TSkFoldPanel::HeaderClick() {
  if (Designing(*this)) return;
  if (!can_expand_) {
    if (OnTopButtonClick) OnTopButtonClick(this);
    return;
  }
  if (is_open_) {
    old_height_ = max_height_;
    is_open_ = false;
    UpdatePanelsAbove(true);
    button_->SetExpand(false);
  } else {
    is_open_ = true;
    // Read before the tick grows the panel, because the later sums measure the gain from it.
    closed_height_ = Height();
    button_->SetExpand(true);
    // The parent grows at the tick, once, by what the panel gains.
  }
  // A height left from an earlier attempt could pass for a stuck one and end the retries at once.
  last_tick_height_ = -1;
  timer_->SetEnabled(true);
  if (OnTopButtonClick) OnTopButtonClick(this);
}

void TSkFoldPanel::SetIsOpen(bool open) {
  if (open == is_open_) return;
  if (!open && max_height_ < old_height_) old_height_ = max_height_;
  is_open_ = open;
  button_->SetExpand(open);
  requested_ = true;
  last_tick_height_ = -1;
  timer_->SetEnabled(true);
}

void TSkFoldPanel::TimerTick() {
  if (is_open_) {
    Open();
  } else {
    Fold();
  }
}

void TSkFoldPanel::Open() {
  button_->SetExpand(true);
  SetHeight(max_height_);
  // The class library refused the height: try again at the next tick, as long as the height
  // still moves (a height that stays where it is completes the change).
  if (Height() < max_height_ && max_height_ != min_height_ && Height() != last_tick_height_) {
    last_tick_height_ = Height();
    return;
  }
  last_tick_height_ = -1;
  timer_->SetEnabled(false);
  if (OnOpened) OnOpened(this);
  UpdatePanelsAbove(false);
  if (dynamic_cast<TPanel*>(Parent()) != nullptr && !Designing(*this)) {
    TWinControl* parent = Parent();
    ClearBelow();
    parent_height_ = parent->Height();
    // Growing from 25 to 200 takes a parent of 500 to 500 + 200 - 25 = 675.
    parent->SetHeight(parent->Height() + Height() - closed_height_);
    open_height_ = Height();
    for (TWinControl* sibling : SiblingsBelow(Top(), this)) {
      const int offset = Top() - sibling->Top();
      below_.emplace_back(sibling, offset);
      sibling->FreeNotification(this);
      // With the panel's top at 10, a sibling at 60 has offset -50 and goes to 10 + 200 + 50 - 25
      // = 235, down by the 175 gained. Aligned siblings are recorded too, but their place is left
      // to the parent's layout.
      if (sibling->Align() == alNone) sibling->SetTop(Top() + Height() - offset - closed_height_);
    }
  }
  requested_ = false;
  button_->SetExpand(true);
  Realign();
}

void TSkFoldPanel::Fold() {
  SetHeight(button_->Height());
  if (min_height_ < Height() && min_height_ != max_height_ && Height() != last_tick_height_) {
    last_tick_height_ = Height();
    return;
  }
  last_tick_height_ = -1;
  timer_->SetEnabled(false);
  if (OnClosed) OnClosed(this);
  if (TWinControl* parent = Parent(); dynamic_cast<TPanel*>(parent) != nullptr) {
    // Zero means no opening has enlarged a parent, so there is nothing to take back. Otherwise the
    // open height noted by Open is used, as Height() is already the folded one: 675 + 25 - 200 =
    // 500.
    if (parent_height_ != 0) parent->SetHeight(parent->Height() + closed_height_ - open_height_);
    for (const TBelowEntry& entry : below_) {
      // A control that has left the parent since is no longer ours to move.
      if (!StillSibling(entry.first) || entry.first->Align() != alNone) continue;
      // The same sum as in Open, now with the folded height: 10 + 25 + 50 - 25 = 60, where the
      // sibling stood before.
      entry.first->SetTop(Top() + Height() - entry.second - closed_height_);
    }
  }
  requested_ = false;
  button_->SetExpand(false);
  button_->BringToFront();
}
