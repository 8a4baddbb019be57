#pragma once
// Text and gradient routines of the list view's painters: a font's height, a rectangle centred in
// another, text drawn aligned in a rectangle with the list view's margins, and two- and
// three-colour gradient fills.
#include <string_view>

#include "platform/vcl/controls.h"

// The font's tmHeight.
int GetFontHeight(TFont* font);
// `r` gets the size of `inner`, centred in `outer` (halves rounded toward zero).
void CenterRect(const TRect& outer, const TRect& inner, TRect& r);
// Draws the first `count` characters (-1: all) of the text in `rect`, 5 pixels in from the right
// (and from the left when centred; the rectangle is narrowed so even without a canvas),
// vertically centred. `wrap_mode` 0 one line, 1 word breaks with word ellipsis, 2 word breaks;
// `clip_mode` 0 ends with an ellipsis, 1 does not clip. `rect` becomes the text's extent. Answers
// the text height (0 without a canvas); with `calc_only` nothing is drawn.
int DrawTextAligned(TCanvas* canvas, std::string_view text, int count, TRect& rect, TAlignment alignment,
                    bool transparent, bool calc_only, int wrap_mode, int clip_mode);
// From the start to the end colour, top to bottom (left to right when horizontal).
void GradientFill(TCanvas* canvas, const TRect& rect, TColor start_color, TColor end_color, bool horizontal);
// Start to middle over the first `percent` of the rectangle, middle to end over the rest; a
// middle or end colour clNone makes it a two-colour fill.
void GradientFill3(TCanvas* canvas, const TRect& rect, TColor start_color, TColor mid_color, TColor end_color,
                   bool horizontal, int percent);
