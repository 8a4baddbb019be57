/*
 * Wraps a drawn scroll bar, bar_, in a control with a window of its own. The values, skin and
 * event handlers live in bar_, and the methods here forward to it, so there is no second copy to
 * keep in step. This control adds what the window needs: it keeps the bar at its full size, paints
 * the background behind it, turns the wheel into scroll steps and passes visibility on.
 */
#include "controls/sk_scroll_bar.h"

#include <algorithm>

#include "controls/flag_scope.h"
#include "controls/parent_background.h"
#include "controls/scroll_bar_drawing.h"
#include "platform/vcl/forms.h"
#include "platform/win/paint.h"

TSkScrollBar::TSkScrollBar(TComponent* owner) : TCustomControl(owner) {
  SetParentDoubleBuffered(false);
  SetDoubleBuffered(true);
  bar_ = MakeComponent<TSkScrollBarEx>(this);
  bar_->SetParent(this);
  bar_->SetColor(clNone);
  // The style is read, extended and written back so that flags the bar already has are kept.
  TComponentStyle style = bar_->ComponentStyle();
  style += TComponentStyle{csSubComponent, csTransient};
  bar_->SetComponentStyle(style);
  bar_->SetBounds(0, 0, Width(), Height());
}

void TSkScrollBar::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  // The bar can be freed before this control. From then on the getters return a default (0, false,
  // null, sbVertical or an empty handler) and the setters do nothing.
  if (operation == opRemove && component == bar_) bar_ = nullptr;
}

// Forwarding to the drawn bar

TScrollBarKind TSkScrollBar::Kind() const { return bar_ != nullptr ? bar_->Kind() : sbVertical; }
void TSkScrollBar::SetKind(TScrollBarKind kind) {
  if (bar_ != nullptr) bar_->SetKind(kind);
}
int TSkScrollBar::Min() const { return bar_ != nullptr ? bar_->Min() : 0; }
void TSkScrollBar::SetMin(int value) {
  if (bar_ != nullptr) bar_->SetMin(value);
}
int TSkScrollBar::Max() const { return bar_ != nullptr ? bar_->Max() : 0; }
void TSkScrollBar::SetMax(int value) {
  if (bar_ != nullptr) bar_->SetMax(value);
}
int TSkScrollBar::PageSize() const { return bar_ != nullptr ? bar_->PageSize() : 0; }
void TSkScrollBar::SetPageSize(int value) {
  if (bar_ != nullptr) bar_->SetPageSize(value);
}
int TSkScrollBar::Position() const { return bar_ != nullptr ? bar_->Position() : 0; }
void TSkScrollBar::SetPosition(int value) {
  if (bar_ != nullptr) bar_->SetPosition(value);
}
int TSkScrollBar::SmallChange() const { return bar_ != nullptr ? bar_->SmallChange() : 0; }
void TSkScrollBar::SetSmallChange(int value) {
  if (bar_ != nullptr) bar_->SetSmallChange(value);
}
int TSkScrollBar::LargeChange() const { return bar_ != nullptr ? bar_->LargeChange() : 0; }
void TSkScrollBar::SetLargeChange(int value) {
  if (bar_ != nullptr) bar_->SetLargeChange(value);
}
bool TSkScrollBar::GetOption(int index) const { return bar_ != nullptr && bar_->GetOption(index); }
void TSkScrollBar::SetOption(int index, bool value) {
  if (bar_ != nullptr) bar_->SetOption(index, value);
}
TSkScrollBarImages* TSkScrollBar::AllSkinImage() const { return bar_ != nullptr ? bar_->AllSkinImage() : nullptr; }
void TSkScrollBar::SetAllSkinImage(TSkScrollBarImages* skin) {
  if (bar_ != nullptr) bar_->SetAllSkinImage(skin);
}

void TSkScrollBar::ScrollBy(TScrollMode mode, bool start_change, int delta, TIScrollCode code) {
  if (bar_ != nullptr) bar_->ScrollBy(mode, start_change, delta, code);
}
void TSkScrollBar::SetParams(int min, int max, int position, int page_size, bool no_update, bool repaint_now) {
  if (bar_ != nullptr) bar_->SetParams(min, max, position, page_size, no_update, repaint_now);
}
void TSkScrollBar::UpdatePosition(int value, bool redraw) {
  if (bar_ != nullptr) bar_->UpdatePosition(value, redraw);
}
bool TSkScrollBar::SetParamsFromWindow(HWND wnd, int bar, bool no_update, bool repaint_now) {
  // False also when there is no bar, so a caller cannot tell that from a failed read.
  return bar_ != nullptr && bar_->SetParamsFromWindow(wnd, bar, no_update, repaint_now);
}

// Returns a copy of the bar's handler; changing it has no effect until it is set again through
// SetOnScroll.
TScrollEvent TSkScrollBar::OnScroll() const { return bar_ != nullptr ? bar_->OnScroll : TScrollEvent(); }
void TSkScrollBar::SetOnScroll(TScrollEvent handler) {
  if (bar_ != nullptr) bar_->OnScroll = std::move(handler);
}
TNotifyEvent TSkScrollBar::OnChange() const { return bar_ != nullptr ? bar_->OnChange : TNotifyEvent(); }
void TSkScrollBar::SetOnChange(TNotifyEvent handler) {
  if (bar_ != nullptr) bar_->OnChange = std::move(handler);
}
TNotifyEvent TSkScrollBar::OnTrackEnd() const { return bar_ != nullptr ? bar_->OnTrackEnd : TNotifyEvent(); }
void TSkScrollBar::SetOnTrackEnd(TNotifyEvent handler) {
  if (bar_ != nullptr) bar_->OnTrackEnd = std::move(handler);
}

// Window

void TSkScrollBar::SetBounds(int left, int top, int width, int height) {
  // Taken before the base call, which changes the bounds, so that an unchanged size and place can
  // skip the redraw below.
  const TRect old = BoundsRect();
  TCustomControl::SetBounds(left, top, width, height);
  // Uses the resulting size instead of the arguments, as the base class may have adjusted them.
  if (bar_ != nullptr) bar_->SetBounds(0, 0, Width(), Height());
  if (ComponentState().Contains(csLoading) || !HandleAllocated() || BoundsRect() == old) return;
  // RDW_UPDATENOW paints this window and its children before the call returns instead of waiting
  // for the next WM_PAINT, so the bar keeps up while it is being resized.
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void TSkScrollBar::SetFocus() {
  if (!CanFocus()) return;
  try {
    TCustomForm* form = GetParentForm(this);
    // A minimised form, or one without a window yet, is left alone.
    if (form != nullptr && form->HandleAllocated() && !IsIconic(form->Handle())) TCustomControl::SetFocus();
  } catch (const std::exception&) {
    // Focus is a courtesy here: a form that cannot take it leaves the bar as it is.
  }
}

void TSkScrollBar::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND: m.Result = 1; return;  // Paint covers the whole bar
    case WM_PAINT:
      // Set again at each paint, since the property may have been switched off after construction.
      SetDoubleBuffered(true);
      TCustomControl::Dispatch(m);
      return;
    default: TCustomControl::Dispatch(m); return;
  }
}

void TSkScrollBar::Paint() {
  TCustomControl::Paint();
  if (Color() != clNone) {
    FillWithControlColor(Canvas(), this);
  } else if (Parent() == nullptr || Parent()->ControlStyle().Contains(csAcceptsControls)) {
    PaintParentBackground(this, Canvas(), 0, 0);
  } else {
    PaintParentBackground(Parent(), Canvas(), Left(), Top());
  }
}

bool TSkScrollBar::WheelStep(TScrollMode mode, TIScrollCode code) {
  if (bar_ == nullptr) return false;
  const int before = bar_->Position();
  // Two small changes per wheel notch, computed in 64 bits: a SmallChange of 2,000,000,000 would
  // double past the int range, so the step is capped at 2,147,483,647.
  bar_->ScrollBy(mode, false, static_cast<int>(std::min(2LL * bar_->SmallChange(), 0x7FFFFFFFLL)), code);
  // The bar is tested again because a scroll handler may have freed it. False when nothing moved,
  // as at the end of the range, leaves the wheel message unhandled.
  return bar_ != nullptr && bar_->Position() != before;
}

bool TSkScrollBar::DoMouseWheelDown(TShiftState shift, TPoint mouse_pos) {
  // The base class goes first; if it handles the wheel, the bar does not move as well.
  if (TCustomControl::DoMouseWheelDown(shift, mouse_pos)) return true;
  return WheelStep(smAdd, kScrollCodeWheelDown);
}

bool TSkScrollBar::DoMouseWheelUp(TShiftState shift, TPoint mouse_pos) {
  if (TCustomControl::DoMouseWheelUp(shift, mouse_pos)) return true;
  return WheelStep(smDec, kScrollCodeWheelUp);
}

void TSkScrollBar::VisibleChanging() {
  // The flag stops a nested call from setting the bar's visibility again.
  if (!visibility_sync_ && bar_ != nullptr) {
    TFlagScope sync(visibility_sync_);
    // This runs before Visible() changes, so its opposite is the coming state: when a visible
    // control is being hidden, the bar gets false.
    bar_->SetVisible(!Visible());
  }
  TCustomControl::VisibleChanging();
}
