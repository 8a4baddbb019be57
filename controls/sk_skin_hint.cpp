/*
 * Holds the look and limits of a skinned hint and decides which controls get it. RegisterControl
 * collects controls; once loading is done, Loaded marks those that still have this object as their
 * CustomHint and drops the rest, and PaintHint marks a control that comes later. DoBeforeCalcHint
 * and DoCalcPosHint then adjust arrow, size and position for a hint window and let the events
 * change the result. The control list holds plain pointers, kept valid by free notifications that
 * end in Notification.
 */
#include "controls/sk_skin_hint.h"

#include <algorithm>

#include "controls/hint_anchor.h"
#include "controls/sk_hint_hooks.h"
#include "controls/sk_skin_hint_window.h"
#include "controls/use_skin_hint.h"
#include "platform/vcl/std_ctrls.h"

// Only the first ## splits: "Title##Text##more" gives the title "Title" and the text "Text##more".
// Without a ## the title is empty and everything is text.
THintTexts SplitHintText(const std::string& text) {
  const std::size_t split = text.find("##");
  if (split == std::string::npos) return {std::string(), text};
  return {text.substr(0, split), text.substr(split + 2)};
}

TSkSkinHint::TSkSkinHint(TComponent* owner) : TCustomHint(owner) {
  if (!ComponentState().Contains(csDesigning)) InstallSkinHintHooks();
  font_.Assign(Screen().HintFont());
  font_title_.Assign(Screen().HintFont());
  SetDelay(500);
  // The white is set for the whole application before hint_color_ is read back below, so the order
  // decides which colour this object starts with.
  Application().SetHintColor(clWhite);
  hint_hide_pause_ = Application().HintHidePause();
  hint_short_pause_ = Application().HintShortPause();
  hint_color_ = Application().HintColor();
}

// Covers a destruction in which BeforeDestruction has not run yet. If it has, the control list is
// already empty and the loop has nothing to do.
TSkSkinHint::~TSkSkinHint() { TSkSkinHint::BeforeDestruction(); }

void TSkSkinHint::BeforeDestruction() {
  // Walks a copy, so the loop stays valid even if a call changes controls_.
  for (TControl* control : std::vector<TControl*>(controls_)) control->RemoveFreeNotification(this);
  controls_.clear();
  if (CommonSkinHint() == this) SetCommonSkinHint(nullptr);
  TCustomHint::BeforeDestruction();
}

// Null and repeated controls are ignored. The free notification makes a dying control report to
// Notification, which takes it off the list.
void TSkSkinHint::RegisterControl(TControl* control) {
  if (control == nullptr || std::find(controls_.begin(), controls_.end(), control) != controls_.end()) return;
  controls_.push_back(control);
  control->FreeNotification(this);
}

void TSkSkinHint::Loaded() {
  TCustomHint::Loaded();
  // Borders and pictures can be loaded in any order, so whether they fit together is checked again
  // once all of them are there.
  if (background_image_.Graphic() != nullptr && !background_image_.Graphic()->Empty()) AdjustBorders();
  if (button_.Graphic() != nullptr && !button_.Graphic()->Empty()) AdjustButtonMargins();
  if (ComponentState().Contains(csDesigning)) return;
  for (TControl* control : std::vector<TControl*>(controls_)) {
    if (control->CustomHint() == this) {
      MarkForSkinHint(control, this);
    } else {
      // Erasing from controls_ is possible here because the loop runs over a copy.
      std::erase(controls_, control);
      control->RemoveFreeNotification(this);
    }
  }
}

void TSkSkinHint::Notification(TComponent* component, TOperation operation) {
  TCustomHint::Notification(component, operation);
  if (operation != opRemove) return;
  if (auto* mark = dynamic_cast<TUseSkinHint*>(component); mark != nullptr && mark->Hint() == this) {
    mark->SetHint(nullptr);
  }
  // Only pointers are compared, so a component that was never registered simply matches nothing.
  std::erase(controls_, component);
}

void TSkSkinHint::PaintHint(THintWindow* hint_window) {
  // A control still carrying this hint as its CustomHint is marked, so that its next hint is the
  // skinned one; this window paints as the class library's.
  TControl* control = Application().HintControl();
  if (control != nullptr && control->CustomHint() == this) MarkForSkinHint(control, this);
  TCustomHint::PaintHint(hint_window);
}

void TSkSkinHint::SetHintSize(THintWindow*) {
  // The skinned window sizes and places itself when it is activated.
}

void TSkSkinHint::DoBeforeCalcHint(TControl* control, TSkSkinHintWindow* window, int& max_width, int& max_height,
                                   std::string& hint_str) {
  // The event runs first, so arrow pictures or options that its handler changes still count in the
  // measuring below.
  if (OnBeforeCalcHint) OnBeforeCalcHint(this, control, window, max_width, max_height, hint_str);
  const bool horizontal = arrow_option_.ArrowHorzMode();
  const TGraphic* near = (horizontal ? arrow_left_ : arrow_up_).Graphic();
  const TGraphic* far = (horizontal ? arrow_right_ : arrow_down_).Graphic();
  const bool has_near = near != nullptr && !near->Empty();
  const bool has_far = far != nullptr && !far->Empty();
  if (window != nullptr) window->SetArrowPictures(has_near, has_far);
  // The arrow is as large as its pictures (the near one's, else the far one's).
  if (const TGraphic* sized = has_near ? near : (has_far ? far : nullptr)) {
    arrow_option_.SetArrowWidth(sized->Width());
    arrow_option_.SetArrowHeight(sized->Height());
  }
}

void TSkSkinHint::DoCalcPosHint(TControl* control, TSkSkinHintWindow* window, int& pos_type, int& control_x,
                                int& control_y, int& control_width, int& control_height, std::string& hint_str) {
  // A centred hint is passed on as the negated position type; the sign is the only mark of it.
  if (hint_position_ == HP_Center) pos_type = -pos_type;
  if (auto* label = dynamic_cast<TCustomLabel*>(control)) {
    // The hint points at the label's text, not at the whole label.
    TRect text;
    IntersectRect(text, GetLabelTextRect(label), TRect{0, 0, label->Width(), label->Height()});
    control_x += text.Left;
    control_y += text.Top;
    // Shrinks the target to the text: for a label 200 wide with text from 20 to 80, control_x
    // grows by 20 and a control_width of 200 becomes 60.
    control_width += text.Width() - label->Width();
    control_height += text.Height() - label->Height();
  }
  if (OnCalcPosHint) {
    OnCalcPosHint(this, control, window, pos_type, control_x, control_y, control_width, control_height, hint_str);
  }
}

void TSkSkinHint::SetAlphaBlendAnimationTimes(BYTE times) {
  // Zero is ignored and the earlier value stays.
  if (times != 0) alpha_blend_animation_times_ = times;
}

void TSkSkinHint::SetBackgroundOption(TBackgroundOption* option) {
  if (option != &background_option_) background_option_.Assign(option);
}

void TSkSkinHint::SetButtonOption(TSkSkinHintButtonOption* option) {
  if (option != &button_option_) button_option_.Assign(option);
}

void TSkSkinHint::SetArrowOption(TArrowOption* option) {
  if (option != &arrow_option_) arrow_option_.Assign(option);
}

void TSkSkinHint::SetButton(TPicture* picture) {
  button_.Assign(picture);
  AdjustButtonMargins();
}

// The margins are measured against the normal button picture, so a hot or pressed picture of
// another size doesn't change them.
void TSkSkinHint::SetButtonHot(TPicture* picture) {
  button_hot_.Assign(picture);
  AdjustButtonMargins();
}

void TSkSkinHint::SetButtonPress(TPicture* picture) {
  button_press_.Assign(picture);
  AdjustButtonMargins();
}

void TSkSkinHint::SetBackgroundImage(TPicture* picture) {
  background_image_.Assign(picture);
  AdjustBorders();
}

// The picture assigned last sets the arrow size, whichever direction it is for; DoBeforeCalcHint
// sets it again from the pair in use.
void TSkSkinHint::SetArrowPicture(TPicture& own, TPicture* picture) {
  own.Assign(picture);
  arrow_option_.SetArrowWidth(own.Width());
  arrow_option_.SetArrowHeight(own.Height());
}

void TSkSkinHint::AdjustBorders() {
  const int w = background_image_.Width();
  const int h = background_image_.Height();
  if (w <= 0 || h <= 0) return;
  TBackgroundOption& b = background_option_;
  // Borders that fit are left alone, and each axis is judged separately. An image 20 high with
  // borders of 15 and 15 gets 6 and 6, which leaves 8 for the middle.
  if (h < b.BorderWidthTop() + b.BorderWidthBottom()) {
    b.SetBorderWidthTop(h / 3);
    b.SetBorderWidthBottom(b.BorderWidthTop());
  }
  if (w < b.BorderWidthLeft() + b.BorderWidthRight()) {
    b.SetBorderWidthLeft(w / 3);
    b.SetBorderWidthRight(b.BorderWidthLeft());
  }
}

// Same rule as AdjustBorders: a button 10 high with margins of 4 and 8 gets 3 and 3.
void TSkSkinHint::AdjustButtonMargins() {
  const int w = button_.Width();
  const int h = button_.Height();
  if (w <= 0 || h <= 0) return;
  TSkSkinHintButtonOption& m = button_option_;
  if (h < m.Top() + m.Bottom()) {
    m.SetTop(h / 3);
    m.SetBottom(m.Top());
  }
  if (w < m.Left() + m.Right()) {
    m.SetLeft(w / 3);
    m.SetRight(m.Left());
  }
}

// A width that doesn't fit is dropped without notice and the old limit stays. It must lie within
// the screen and hold twice the left border and twice text_x_, so a text_x_ of 10 rules out widths
// below 20.
void TSkSkinHint::SetMaxWidth(int width) {
  if (width <= Screen().Width() && width >= 2 * background_option_.BorderWidthLeft() && width >= 2 * text_x_) {
    max_width_ = width;
  }
}

void TSkSkinHint::SetMaxHeight(int height) {
  const int borders = background_option_.BorderWidthTop() + background_option_.BorderWidthBottom();
  if (height <= Screen().Height() && height >= borders && height >= 2 * text_y_) max_height_ = height;
}

// The counterpart of the check in SetMaxWidth: with a limit of 100, an x of 50 is taken and 51 is
// ignored. To raise both, raise the maximum first.
void TSkSkinHint::SetTextX(int x) {
  if (2 * x <= max_width_) text_x_ = x;
}

void TSkSkinHint::SetTextY(int y) {
  if (2 * y <= max_height_) text_y_ = y;
}

// At run time the colour applies to the hints of the whole application; at design time it is only
// stored.
void TSkSkinHint::SetHintColor(TColor color) {
  hint_color_ = color;
  if (!ComponentState().Contains(csDesigning)) Application().SetHintColor(color);
}
