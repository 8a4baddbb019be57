#pragma once
// Scrolling pixels: moving what a context (or a window's part of a back buffer) shows by an
// offset, so that only the strip it uncovers needs painting.
#include "platform/gfx/dc.h"

// Moves the pixels of `source` (the surface's logical pixels) by (dx, dy), keeping only those that land in
// `limit` and on the surface; every landing pixel takes the value its source had before the call,
// whatever the overlap. Answers where pixels landed. (For the window system's scrolling.)
TRegion ScrollSurfacePixels(TSurface& surface, const TRegion& source, int dx, int dy, const TRegion& limit);

// Scrolls the part `scroll` (logical; null: all the context can draw) of what the context shows
// by (dx, dy); pixels land only inside `clip` (logical; null: anywhere) and inside what the
// context can draw. The area that held pixels of `scroll` (within `clip`) and received none is
// the area to paint again: it goes to `update` (device coordinates, when given) and its bounds to
// `update_rect` (logical, when given). False for an unknown context.
bool ScrollDC(HDC dc, int dx, int dy, const TRect* scroll, const TRect* clip, HRGN update, TRect* update_rect);
