#pragma once
// Where a hint window goes and how large it is, as plain geometry (screen coordinates).
//
// The control rectangle is the hovered control's (X, Y, W, H). Position kinds: 1 = the control
// lies in the left upper quarter of the reference area, 2 = right upper, 3 = left lower,
// 4 = right lower. In vertical mode kinds 1 and 2 put the hint below the control and 3 and 4
// above it; in horizontal mode kinds 1 and 3 put it right of the control and 2 and 4 left of it.
// A centred hint is centred on the control across that direction. Halving truncates toward 0.
//
// Keeping on screen uses two areas: `bounds` (the form's rectangle for hints kept inside their
// form, else the screen area) and `screen` (the work area of the control's monitor), which a
// second pass always applies.
#include "platform/gfx/gdi_types.h"

struct THintAnchor {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The kind for a control against the centre of its reference area (its form or monitor).
int HintPositionKind(const THintAnchor& control, TPoint centre);
// ArrowAutoUp turns kinds 1 and 2 into 3 and 4 (above the control); ArrowAutoDown 3 and 4
// into 1 and 2.
int ApplyArrowAuto(int kind, bool auto_up, bool auto_down);

// A plain hint of `size` beside the control.
TRect PlacePlainHint(const THintAnchor& control, int kind, bool centred, TSize size, const TRect& bounds,
                     const TRect& screen);

// What a skinned hint is made of.
struct TSkinnedHintLayout {
  TSize text;               // the measured text (title and body)
  int text_x = 16;          // text margins left and right
  int text_y = 16;          // text margins top and bottom
  int max_width = 250;      // the window's largest size
  int max_height = 600;
  int hint_max_width = 250; // the hint's MaxWidth (limits the arrow's offset at the screen edges)
  int arrow_width = 32;
  int arrow_height = 32;
  bool show_arrow = true;
  bool horizontal = false;  // the arrow on the left or right side
  bool has_near_picture = true;  // the up (left) arrow picture
  bool has_far_picture = true;   // the down (right) arrow picture
  int border_left = 16;
  int border_top = 16;
  int border_right = 16;
  int border_bottom = 16;
};

struct TSkinnedHintPlacement {
  TRect window;             // screen
  TRect arrow;              // window coordinates; empty without an arrow
  bool arrow_shown = false;
  bool arrow_near = false;  // on the side towards the top (vertical) or left (horizontal)
  bool mirror = false;      // the arrow picture drawn mirrored
  int text_height = 0;      // the text's height as it fits the window
};

// A skinned hint with its arrow band and arrow pointing at the control. In horizontal mode the
// hint is never moved to stay on screen.
TSkinnedHintPlacement PlaceSkinnedHint(const TSkinnedHintLayout& layout, const THintAnchor& control, int kind,
                                       bool centred, const TRect& bounds, const TRect& screen);
