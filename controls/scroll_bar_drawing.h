#pragma once
// Plain drawing of the scroll bars where a skin picture is missing, and two colour routines
// (the skinned list view uses ChangeColorBrightness too).
#include "platform/vcl/controls.h"

// The colour (system colours resolved) with `delta` added to each of red, green and blue, each
// kept within 0 .. 255; a plain RGB colour.
TColor ChangeColorBrightness(TColor color, int delta);
// Each channel (alpha * a + (255 - alpha) * b) div 256, both colours resolved first. An alpha
// outside 0 .. 255 is a programming error: EInvalidOperation.
TColor BlendColors(TColor a, TColor b, int alpha);
// A one-pixel line along the left and top edges inside `rect` in `top_left` and along the right and
// bottom edges in `bottom_right`; with `shrink` the rectangle then shrinks by one pixel a side.
void DrawBevel(TCanvas* canvas, TRect& rect, TColor top_left, TColor bottom_right, bool shrink);
// A raised (or pressed) box: a frame in `frame`, a bevel, the face, and with `grips` four ridges
// across its middle (two when the box's inside is 10 pixels long or less), running across the
// bar's direction.
void DrawFallbackBox(TCanvas* canvas, TRect rect, TColor face, bool pressed, bool grips, bool horizontal,
                     TColor frame);
// Fills the canvas's clip rectangle with the control's colour; clBackground and clDefault stand
// for the parent's colour.
void FillWithControlColor(TCanvas* canvas, TControl* control);
