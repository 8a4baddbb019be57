/*
 * Works out the rectangles that a hint's placement starts from. HintReferenceOf takes the cursor
 * rectangle, limits its width by the control's parent and finds the form, or failing that the
 * monitor, whose centre the control is compared with. HintScreenArea takes such an anchor and
 * looks up a work area. GetLabelTextRect stands apart and has the label measure its own text.
 */
#include "controls/hint_anchor.h"

#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"

THintReference HintReferenceOf(TControl* control, const TRect& cursor_rect) {
  THintReference ref;
  THintAnchor& a = ref.control;
  a = {cursor_rect.Left, cursor_rect.Top, cursor_rect.Width(), cursor_rect.Height()};
  if (control == nullptr) return ref;
  if (TWinControl* parent = control->Parent()) {
    // Cut to the parent's width, then back to the screen.
    const TPoint p = parent->ScreenToClient({a.x, a.y});
    const int parent_width = parent->ClientWidth();
    // With the left edge at 80, a width of 50 and a parent 100 wide, 20 remain.
    if (parent_width < p.X + a.width) a.width = parent_width - p.X;
    if (p.X < 0) a.width += p.X;
    const TPoint screen = parent->ClientToScreen(p);
    a.x = screen.X;
    a.y = screen.Y;
  }
  ref.form = GetParentForm(control);
  if (ref.form != nullptr) {
    const TRect f = ref.form->BoundsRect();
    // The bounds of a form placed inside another control are relative to that parent, so the
    // corner has to be converted to the screen.
    const TPoint origin = ref.form->Parent() != nullptr ? ref.form->Parent()->ClientToScreen(f.TopLeft())
                                                        : f.TopLeft();
    ref.form_rect = Bounds(origin.X, origin.Y, f.Width(), f.Height());
    ref.centre = {origin.X + f.Width() / 2, origin.Y + f.Height() / 2};
  } else {
    const TRect m = Screen().MonitorFromPoint({a.x, a.y}).BoundsRect();
    ref.centre = {m.Left + m.Width() / 2, m.Top + m.Height() / 2};
  }
  return ref;
}

TRect HintScreenArea(const THintAnchor& control) {
  return Screen().MonitorFromPoint({control.x + control.width / 2, control.y + control.height / 2}).WorkareaRect();
}

TRect GetLabelTextRect(TCustomLabel* label) {
  TRect r = label->ClientRect();
  if (label->GetLabelText().empty()) return r;
  UINT flags = DT_EXPANDTABS;
  if (label->WordWrap()) flags |= DT_WORDBREAK;
  if (label->Alignment() == taRightJustify) flags |= DT_RIGHT;
  if (label->Alignment() == taCenter) flags |= DT_CENTER;
  if (label->Layout() != tlTop) {
    // DT_CALCRECT overwrites the rectangle it is given, so a copy is measured and r keeps the full
    // width for the alignment.
    TRect measured = r;
    label->DoDrawText(measured, flags | DT_CALCRECT);
    const int shift = label->Height() - measured.Bottom;
    OffsetRect(r, 0, label->Layout() == tlBottom ? shift : shift / 2);
  }
  TRect measured = r;
  label->DoDrawText(measured, flags | DT_CALCRECT);
  switch (label->Alignment()) {
    case taLeftJustify: r = measured; break;
    case taRightJustify: r.Left = r.Right - measured.Width(); break;
    case taCenter:
      // A text 40 wide in a rectangle from 0 to 100 ends up from 30 to 70.
      r.Left += (r.Width() - measured.Width()) / 2;
      r.Right = r.Left + measured.Width();
      break;
  }
  if (label->Layout() == tlTop) {
    r.Top = measured.Top;
    r.Bottom = measured.Bottom;
  }
  return r;
}
