#pragma once
// Writing pixels to a PNG file through cairo, for looking at what was drawn (headless windows,
// test failures). Not a picture format of the system's own.
#include <string>

#include "platform/gfx/surface.h"

// Writes the part `area` (logical pixels) of the surface (clipped to it), with all its device
// pixels on a scaled surface. With `keep_alpha` false the pixels are
// written opaque (alpha ignored), as a window without per-pixel alpha shows them.
bool WriteSurfaceToPng(const TSurface& surface, const TRect& area, const std::string& path, bool keep_alpha);
