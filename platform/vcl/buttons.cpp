// Buttons, check boxes, radio buttons and the dialog role of push buttons.
#include <algorithm>

#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"

namespace {

constexpr int kBoxSize = 13;  // check box and radio button marks
constexpr int kBoxGap = 4;    // between the mark and the caption

// Visible and enabled, the control and every parent.
bool Usable(const TControl& control) {
  if (!control.Showing()) return false;
  for (const TControl* c = &control; c != nullptr; c = c->Parent()) {
    if (!c->Enabled()) return false;
  }
  return true;
}

// Where a check box or radio button draws its mark and its caption.
void SplitMark(const TRect& client, TAlignment alignment, TRect& mark, TRect& caption) {
  // Centres the mark vertically: in a height of 17 it starts 2 pixels down.
  const int top = client.Top + (client.Height() - kBoxSize) / 2;
  // The alignment is that of the caption, so taLeftJustify puts the mark on the right. In a width
  // of 97 the mark then starts at 84 and the caption ends at 80; otherwise the caption starts at
  // 17.
  if (alignment == taLeftJustify) {
    mark = Bounds(client.Right - kBoxSize, top, kBoxSize, kBoxSize);
    caption = {client.Left, client.Top, mark.Left - kBoxGap, client.Bottom};
  } else {
    mark = Bounds(client.Left, top, kBoxSize, kBoxSize);
    caption = {mark.Right + kBoxGap, client.Top, client.Right, client.Bottom};
  }
}

}  // namespace

// TDialogButtonRole

bool TDialogButtonRole::EnterIsFor(TControl& button) const {
  TCustomForm* form = GetParentForm(&button);
  TWinControl* focused = form != nullptr ? form->ActiveControl() : nullptr;
  if (dynamic_cast<TCustomButton*>(focused) != nullptr) return focused == &button;
  return default_;
}

// Answers Enter or Escape for a button and returns true when the key was used. A key with a
// modifier held is declined, as is any key while the button or one of its parents is disabled. The
// click is passed in because windowed and graphic buttons each have their own.
bool TDialogButtonRole::DialogKey(TControl& button, TMessage& m, const std::function<void()>& click) const {
  const WPARAM key = m.WParam;
  const bool for_it = (key == VK_RETURN && EnterIsFor(button)) || (key == VK_ESCAPE && cancel_);
  if (!for_it || !KeyDataToShiftState(m.LParam).Empty() || !Usable(button)) return false;
  click();
  m.Result = 1;
  return true;
}

void TDialogButtonRole::ClickResult(TControl& button) const {
  if (TCustomForm* form = GetParentForm(&button)) form->SetModalResult(modal_result_);
}

// TButtonControl

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {
  control_style_ = {csSetCaption, csDoubleClicks, csCaptureMouse};
  CreateCanvas();
  SetParentColor(false);
  SetColor(clBtnFace);
  SetTabStop(true);
}

void TButtonControl::SetWordWrap(bool on) {
  if (on == word_wrap_) return;
  word_wrap_ = on;
  Invalidate();
}

void TButtonControl::PaintWindow(HDC dc) {
  const TControlCanvasDC paint_dc(*ControlCanvas(), dc);
  Paint();
}

// The rectangle is taken by value, so the changes for word wrap do not reach PaintWithMark, which
// uses its own for the focus frame.
void TButtonControl::PaintCaption(TRect rect, bool centred) {
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  if (!Enabled()) canvas->Font()->SetColor(clGrayText);
  canvas->Brush()->SetStyle(bsClear);
  TTextFormat format{tfVerticalCenter};
  format += centred ? tfCenter : tfLeft;
  if (word_wrap_) {
    // Word-wrapped captions are centred as a block.
    format += tfWordBreak;
    TRect measured = rect;
    std::string text = Caption();
    // Measures without drawing. Vertical centring in the system's text drawing works for single
    // lines only, so a wrapped block is moved down by hand: 26 pixels of text in 40 start 7 lower.
    // Text that is too tall stays at the top.
    canvas->TextRect(measured, text, format + tfCalcRect);
    const int height = measured.Height();
    rect.Top += std::max(0, (rect.Height() - height) / 2);
    rect.Bottom = rect.Top + height;
  } else {
    format += tfSingleLine;
  }
  std::string text = Caption();
  canvas->TextRect(rect, text, format);
}

// Draws what check boxes and radio buttons share, and calls paint_mark in between for the mark
// itself. The background must be filled first, as it covers the whole client area.
void TButtonControl::PaintWithMark(TAlignment alignment,
                                   const std::function<void(TCanvas*, const TRect&)>& paint_mark) {
  TCanvas* canvas = Canvas();
  const TRect client = ClientRect();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(client);
  TRect mark, caption;
  SplitMark(client, alignment, mark, caption);
  paint_mark(canvas, mark);
  PaintCaption(caption, false);
  if (Focused()) {
    InflateRect(caption, 1, 0);
    canvas->DrawFocusRect(caption);
  }
}

// Ends a press by mouse or space bar without activating. Callers that do activate call this first,
// so the button is already released when the click runs.
void TButtonControl::CancelPress() {
  if (!space_down_ && !mouse_down_) return;
  space_down_ = false;
  mouse_down_ = false;
  Invalidate();
}

void TButtonControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_DIALOGCHAR:
      // The accelerator counts only if the control can take the focus, though FocusOnAccel decides
      // whether it really does. Result 1 marks the character as used.
      if (IsAccel(static_cast<UINT>(m.WParam), Caption()) && CanFocus()) {
        if (FocusOnAccel()) SetFocus();
        Activate();
        m.Result = 1;
        return;
      }
      TWinControl::Dispatch(m);
      return;
    case CM_TEXTCHANGED:
      Invalidate();
      TWinControl::Dispatch(m);
      return;
    default: TWinControl::Dispatch(m); return;
  }
}

// What the system's button does with its messages.
void TButtonControl::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (CanFocus() && !Focused()) SetFocus();
      mouse_down_ = true;
      mouse_inside_ = true;
      Invalidate();
      m.Result = 0;
      return;
    case WM_MOUSEMOVE:
      if (mouse_down_) {
        const bool inside = ClientRect().Contains(m.Pos());
        // Repaints only when the pointer crosses the edge, not on every move.
        if (inside != mouse_inside_) {
          mouse_inside_ = inside;
          Invalidate();
        }
      }
      break;
    case WM_LBUTTONUP:
      if (mouse_down_) {
        // The place of release decides: letting go outside the control drops the press.
        const bool act = ClientRect().Contains(m.Pos());
        CancelPress();
        if (act) Activate();
      }
      m.Result = 0;
      return;
    case WM_KEYDOWN:
      // A key held down repeats: only its first press counts.
      if (m.WParam == VK_SPACE && (static_cast<std::uint32_t>(m.LParam) & (1u << 30)) == 0 && !space_down_) {
        space_down_ = true;
        Invalidate();
      }
      break;
    case WM_KEYUP:
      // A space bar released here counts only if it was also pressed here, so a press begun in
      // another control does nothing.
      if (m.WParam == VK_SPACE && space_down_) {
        CancelPress();
        Activate();
        m.Result = 0;
        return;
      }
      break;
    case WM_KILLFOCUS:
      CancelPress();
      // Needed besides CancelPress, which does not repaint when nothing was pressed, because the
      // focus frame has to go.
      Invalidate();
      break;
    case WM_SETFOCUS: Invalidate(); break;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
      // Losing the capture ends a mouse press only; a held space bar goes on.
      if (mouse_down_) {
        mouse_down_ = false;
        Invalidate();
      }
      break;
    default: break;
  }
  TWinControl::DefaultHandler(m);
}

// TCustomButton

TCustomButton::TCustomButton(TComponent* owner) : TButtonControl(owner) { SetBounds(Left(), Top(), 75, 25); }

void TCustomButton::SetDefault(bool on) {
  if (on == role_.Default()) return;
  role_.SetDefault(on);
  Invalidate();
}

void TCustomButton::Click() {
  // Set before the inherited click, so code run by that click can still replace the modal result.
  role_.ClickResult(*this);
  TButtonControl::Click();
}

void TCustomButton::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_DIALOGKEY:
      if (role_.DialogKey(*this, m, [this] { Click(); })) return;
      break;
    case CM_FOCUSCHANGED: Invalidate(); break;  // the default frame may move
    default: break;
  }
  TButtonControl::Dispatch(m);
}

void TCustomButton::Paint() {
  TCanvas* canvas = Canvas();
  TRect r = ClientRect();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(r);
  // The extra frame takes one pixel on each side, and the bevel, caption and focus frame move
  // inwards with it.
  if (Active()) {
    canvas->Brush()->SetColor(clWindowFrame);
    canvas->FrameRect(r);
    InflateRect(r, -1, -1);
  }
  const bool pushed = Pushed();
  if (pushed) {
    Frame3D(canvas, r, clBtnShadow, clBtnShadow, 1);
  } else {
    Frame3D(canvas, r, clBtnHighlight, cl3DDkShadow, 1);
    Frame3D(canvas, r, Color(), clBtnShadow, 1);
  }
  TRect text = r;
  InflateRect(text, -2, -1);
  // The caption moves one pixel right and down with the pressed look.
  if (pushed) OffsetRect(text, 1, 1);
  PaintCaption(text, true);
  if (Focused()) {
    TRect focus = r;
    InflateRect(focus, -2, -2);
    canvas->DrawFocusRect(focus);
  }
}

// TCustomCheckBox

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner) { SetBounds(Left(), Top(), 97, 17); }

// A change made by code also counts as a click, unless clicks are disabled. The new state is
// stored first, so the click sees it.
void TCustomCheckBox::SetState(TCheckBoxState state) {
  if (state == state_) return;
  state_ = state;
  Invalidate();
  if (!ClicksDisabled()) Click();
}

void TCustomCheckBox::SetAlignment(TAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  Invalidate();
}

// With grayed allowed the order is unchecked, grayed, checked, unchecked. Without it, a box set to
// grayed by code still goes on to checked.
void TCustomCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked: SetState(allow_grayed_ ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TCustomCheckBox::Paint() {
  PaintWithMark(alignment_, [this](TCanvas* canvas, const TRect& mark) {
    canvas->Brush()->SetColor(Pushed() || !Enabled() ? clBtnFace : clWindow);
    canvas->FillRect(mark);
    canvas->Brush()->SetColor(clBtnShadow);
    canvas->FrameRect(mark);
    if (state_ == cbUnchecked) return;
    // A tick of two strokes; grayed boxes draw it grey.
    canvas->Pen()->SetColor(state_ == cbGrayed || !Enabled() ? clGrayText : clWindowText);
    canvas->Pen()->SetWidth(1);
    // The second stroke lies one pixel lower and makes the tick two pixels thick.
    for (int dy = 0; dy < 2; ++dy) {
      canvas->Polyline({{mark.Left + 3, mark.Top + 6 + dy},
                        {mark.Left + 5, mark.Top + 8 + dy},
                        {mark.Left + 10, mark.Top + 3 + dy}});
    }
  });
}

// TRadioButton

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
  SetBounds(Left(), Top(), 113, 17);
  SetTabStop(false);
}

// Checking one button unchecks the others with the same parent, which form its group. The inner
// calls pass false and return before they reach the siblings, so the recursion ends there and only
// the newly checked button clicks.
void TRadioButton::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  // Only the checked button is a tab stop, so Tab enters the group there.
  SetTabStop(checked);
  Invalidate();
  if (!checked) return;
  if (TWinControl* parent = Parent()) {
    // Goes over a copy, so the loop does not depend on the parent's list staying unchanged.
    for (TControl* sibling : std::vector<TControl*>(parent->ControlList())) {
      auto* radio = dynamic_cast<TRadioButton*>(sibling);
      if (radio != nullptr && radio != this) radio->SetChecked(false);
    }
  }
  // Comes last, so the click finds the other buttons already unchecked.
  if (!ClicksDisabled()) Click();
}

void TRadioButton::SetAlignment(TAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  Invalidate();
}

void TRadioButton::Paint() {
  PaintWithMark(alignment_, [this](TCanvas* canvas, const TRect& mark) {
    canvas->Pen()->SetColor(clBtnShadow);
    canvas->Brush()->SetColor(Pushed() || !Enabled() ? clBtnFace : clWindow);
    canvas->Ellipse(mark);
    if (!checked_) return;
    TRect dot = mark;
    // Leaves a dot 5 pixels wide inside the mark of 13.
    InflateRect(dot, -4, -4);
    canvas->Pen()->SetColor(Enabled() ? clWindowText : clGrayText);
    canvas->Brush()->SetColor(Enabled() ? clWindowText : clGrayText);
    canvas->Ellipse(dot);
  });
}

// TGraphicButton

void TGraphicButton::Click() {
  role_.ClickResult(*this);
  TGraphicControl::Click();
}

void TGraphicButton::Dispatch(TMessage& m) {
  // This button is not a TCustomButton, so it gets Enter only as the default, and only while no
  // push button has the focus.
  if (m.Msg == CM_DIALOGKEY && role_.DialogKey(*this, m, [this] { Click(); })) return;
  TGraphicControl::Dispatch(m);
}
