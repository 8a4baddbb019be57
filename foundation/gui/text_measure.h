#pragma once
// Measuring text on a canvas.
#include <string>

#include "platform/vcl/graphics.h"

// The width of the text in the font: the font becomes the canvas's font (and stays so), and the
// text is measured with the canvas's calculate-only TextRect from an empty rectangle.
int GetTextWidth(TCanvas* canvas, TFont* font, const std::string& text);
