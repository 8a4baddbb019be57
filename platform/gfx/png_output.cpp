/*
 * Copies the part of a surface that lies in the given area into a temporary cairo image at device
 * resolution and saves that as a PNG, returning false when nothing overlaps or cairo fails.
 */
#include "platform/gfx/png_output.h"

#include <cairo.h>

bool WriteSurfaceToPng(const TSurface& surface, const TRect& area, const std::string& path, bool keep_alpha) {
  TRect part;
  if (!IntersectRect(part, area, surface.LogicalBounds())) return false;
  part = ScaledRect(part, surface.Scale());  // a scaled surface is written at its full resolution
  cairo_surface_t* out =
      cairo_image_surface_create(keep_alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, part.Width(), part.Height());
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return false;
  }
  cairo_surface_flush(out);
  unsigned char* data = cairo_image_surface_get_data(out);
  const int stride = cairo_image_surface_get_stride(out);
  for (int y = 0; y < part.Height(); ++y) {
    // The stride is in bytes, so it is added before the cast to 32-bit pixels.
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    const std::uint32_t* source = surface.Row(part.Top + y) + part.Left;
    // Both sides hold premultiplied 0xAARRGGBB words, so keeping alpha needs no conversion.
    for (int x = 0; x < part.Width(); ++x) row[x] = keep_alpha ? source[x] : (source[x] | 0xFF000000u);
  }
  cairo_surface_mark_dirty(out);
  const bool ok = cairo_surface_write_to_png(out, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(out);
  return ok;
}
