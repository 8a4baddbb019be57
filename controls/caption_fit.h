#pragma once
// Captions that must stand whole on one line: a text wider than its room (a longer translation)
// is drawn a little smaller until it fits, never cut while a size still easy to read fits.
#include <string>

class TCanvas;

// The least share of its size a caption's font is made (three quarters), and the least height in
// pixels.
inline constexpr int kLeastCaptionPercent = 75;
inline constexpr int kLeastCaptionPixels = 9;

// Makes the canvas's font smaller, a pixel at a time, until `text` on one line is no wider than
// `width` or the least size is reached; answers whether the font changed.
bool FitFontToWidth(TCanvas* canvas, const std::string& text, int width);
