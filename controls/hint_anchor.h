#pragma once
// What a hint points at: the hovered control's screen rectangle as the hint machinery recorded
// it (cut to what the control's parent shows), the centre of the area it is judged against (its
// form, else its monitor), and the screen area a hint is kept in.
#include "controls/hint_placement.h"

class TControl;
class TCustomForm;
class TCustomLabel;

struct THintReference {
  THintAnchor control;
  TPoint centre;
  TCustomForm* form = nullptr;  // the control's form, or null
  TRect form_rect;              // its screen rectangle
};

// `cursor_rect` is the control's rectangle in screen coordinates (the application's hint cursor
// rectangle).
THintReference HintReferenceOf(TControl* control, const TRect& cursor_rect);
// The work area of the monitor nearest to the control's middle.
TRect HintScreenArea(const THintAnchor& control);
// The rectangle of a label's text in the label's client coordinates (the whole client area for
// an empty text). Not cut to the label.
TRect GetLabelTextRect(TCustomLabel* label);
