#pragma once
// The glyphs of the skin: window buttons, check marks, arrows, the category icons and the other
// symbols the pictures carry. Each is drawn from lines and curves on a 24-unit grid scaled to the
// square it is drawn in, so it is as sharp at twice the size as at its own.
#include <cairo.h>

#include <string>
#include <vector>

#include "tools/skingen/skin_manifest.h"

// Draws the glyph into the square (x, y, size) in `colour`. `weight` scales its strokes (1: two
// grid units, at least one pixel). False for an unknown name (nothing drawn).
bool DrawGlyph(cairo_t* cr, const std::string& name, double x, double y, double size, TSkinColour colour,
               double weight = 1.0);
bool HasGlyph(const std::string& name);
std::vector<std::string> GlyphNames();
