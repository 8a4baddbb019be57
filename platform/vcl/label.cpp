/*
 * Draws a caption by alignment, layout, wrapping and ellipsis, and fits the control's bounds to
 * the text while auto-size is on. Measuring and painting share DoDrawText, told apart by
 * DT_CALCRECT, so both treat the font and accelerator prefix alike. The property setters return
 * early on an unchanged value. Text and font messages reach AdjustBounds through Dispatch, which
 * also turns an accelerator character into a focus change on the linked control.
 */
#include <cctype>

#include "platform/gfx/draw_text.h"
#include "platform/vcl/std_ctrls.h"

namespace {
UINT AlignmentFlags(TAlignment a) {
  switch (a) {
    case taRightJustify: return DT_RIGHT;
    case taCenter: return DT_CENTER;
    default: return DT_LEFT;
  }
}
}  // namespace

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  control_style_ += TControlStyle{csOpaque, csReplicatable};
  SetBounds(Left(), Top(), 65, 17);
  // The base class version is called directly, which skips the AdjustBounds call that this class's
  // own SetAutoSize makes.
  TControl::SetAutoSize(true);
}

void TCustomLabel::SetAlignment(TAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout layout) {
  if (layout == layout_) return;
  layout_ = layout;
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool on) {
  if (on == word_wrap_) return;
  word_wrap_ = on;
  // Wrapping changes the extent of the text, so an auto-sized label is fitted again.
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool on) {
  if (on == show_accel_char_) return;
  show_accel_char_ = on;
  Invalidate();
}

void TCustomLabel::SetTransparent(bool on) {
  if (on == Transparent()) return;
  // Transparency has no field here: it is stored as the absence of csOpaque.
  control_style_.Set(csOpaque, !on);
  Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* control) {
  if (control == focus_control_) return;
  // The label asks to be told when the linked control is freed, so that Notification can clear the
  // pointer before it dangles. The old link is released first.
  if (focus_control_ != nullptr) focus_control_->RemoveFreeNotification(this);
  focus_control_ = control;
  if (control != nullptr) control->FreeNotification(this);
}

void TCustomLabel::SetEllipsisPosition(TEllipsisPosition position) {
  if (position == ellipsis_position_) return;
  ellipsis_position_ = position;
  Invalidate();
}

void TCustomLabel::SetAutoSize(bool on) {
  if (on == AutoSize()) return;
  TControl::SetAutoSize(on);
  AdjustBounds();
}

void TCustomLabel::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation == opRemove && component == focus_control_) focus_control_ = nullptr;
}

void TCustomLabel::Loaded() {
  TGraphicControl::Loaded();
  // AdjustBounds does nothing while csReading or csLoading is set, so the fit put off during
  // loading is made here, after the base class has finished.
  AdjustBounds();
}

void TCustomLabel::DoDrawText(TRect& rect, UINT flags) {
  std::string text = GetLabelText();
  // A space stands in for text that would show nothing, so an empty label is measured one line
  // high instead of collapsing to zero.
  if ((flags & DT_CALCRECT) != 0 && (text.empty() || (show_accel_char_ && text == "&"))) text += ' ';
  if (!show_accel_char_) flags |= DT_NOPREFIX;
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  // An auto-sized label grows to its text and needs no ellipsis. DT_EXPANDTABS comes off because
  // Win32 does not allow it together with the ellipsis flags.
  if (ellipsis_position_ != epNone && !AutoSize()) {
    flags &= ~static_cast<UINT>(DT_EXPANDTABS);
    if (ellipsis_position_ == epPathEllipsis) flags |= DT_PATH_ELLIPSIS;
    if (ellipsis_position_ == epEndEllipsis) flags |= DT_END_ELLIPSIS;
    if (ellipsis_position_ == epWordEllipsis) flags |= DT_WORD_ELLIPSIS;
  }
  if (!Enabled() && (flags & DT_CALCRECT) == 0) {
    // Disabled text is embossed: a light copy one pixel down and right, the shadow over it.
    OffsetRect(rect, 1, 1);
    canvas->Font()->SetColor(clBtnHighlight);
    DrawLabelText(canvas->Handle(), text, rect, flags);
    OffsetRect(rect, -1, -1);
    canvas->Font()->SetColor(clBtnShadow);
    DrawLabelText(canvas->Handle(), text, rect, flags);
    return;
  }
  DrawLabelText(canvas->Handle(), text, rect, flags);
}

int TCustomLabel::DrawLabelText(HDC dc, std::string_view text, TRect& rect, UINT flags) {
  return DrawText(dc, text, &rect, flags);
}

void TCustomLabel::Paint() {
  TCanvas* canvas = Canvas();
  if (!Transparent()) {
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(ClientRect());
  }
  canvas->Brush()->SetStyle(bsClear);
  TRect rect = ClientRect();
  const UINT style = DT_EXPANDTABS | (word_wrap_ ? DT_WORDBREAK : 0) | AlignmentFlags(alignment_);
  // Other layouts need the text height first. With a height of 40 and text 16 high, the bottom
  // layout moves the rectangle down 24 and the centred one 12; text taller than the label gives a
  // negative offset.
  if (layout_ != tlTop) {
    TRect calc = rect;
    DoDrawText(calc, style | DT_CALCRECT);
    if (layout_ == tlBottom) {
      OffsetRect(rect, 0, Height() - calc.Bottom);
    } else {
      OffsetRect(rect, 0, (Height() - calc.Bottom) / 2);
    }
  }
  DoDrawText(rect, style);
}

void TCustomLabel::AdjustBounds() {
  if (ComponentState().Contains(csReading) || ComponentState().Contains(csLoading) || !AutoSize()) return;
  // Starting from the client rectangle gives DT_WORDBREAK the present width to wrap at.
  TRect rect = ClientRect();
  TDCHandle dc(CreateInfoDC());
  {
    const TControlCanvasDC measure_dc(*ControlCanvas(), dc.get());
    DoDrawText(rect, DT_EXPANDTABS | DT_CALCRECT | (word_wrap_ ? DT_WORDBREAK : 0));
  }
  int x = Left();
  // Right-aligned text keeps its right edge: at left 100 and width 65, text 40 wide moves the left
  // to 125, and the edge stays at 165.
  if (alignment_ == taRightJustify) x += Width() - rect.Right;
  SetBounds(x, Top(), rect.Right, rect.Bottom);
}

void TCustomLabel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED:
      Invalidate();
      AdjustBounds();
      return;
    case CM_FONTCHANGED:
      TGraphicControl::Dispatch(m);
      AdjustBounds();
      return;
    case CM_DIALOGCHAR:
      // The character is upper-cased before the match. Result becomes 1 only when the focus is
      // passed on; otherwise it is left as it was.
      if (focus_control_ != nullptr && Enabled() && show_accel_char_ &&
          IsAccel(static_cast<UINT>(std::toupper(static_cast<int>(m.WParam & 0xFF))), Caption()) &&
          focus_control_->CanFocus()) {
        focus_control_->SetFocus();
        m.Result = 1;
      }
      return;
    default: TGraphicControl::Dispatch(m); return;
  }
}
