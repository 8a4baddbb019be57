#pragma once
// Painting what lies behind a control (its parent's background and the earlier sibling
// controls it overlaps), so that the control can draw itself transparently.
#include "platform/vcl/controls.h"

// Paints into the canvas's context what lies behind `control`, the canvas origin standing for
// the control's client point (x, y). Later siblings and buttons are never painted.
void PaintParentBackground(TControl* control, TCanvas* canvas, int x, int y);
