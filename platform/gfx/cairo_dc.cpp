/*
 * Lends a device context's cairo context to one object at a time: the constructor saves cairo's
 * state, clips in surface pixels and then maps logical coordinates onto them, and the destructor
 * undoes this.
 */
#include "platform/gfx/cairo_dc.h"

#include <cairo.h>

#include "platform/gfx/device_context.h"

TCairoDC::TCairoDC(HDC dc, bool antialias) {
  const auto context = LookupDC(dc);
  if (!context) return;
  const auto paint = context->Paint();
  if (!paint) return;
  surface_ = context->Surface();
  cairo_ = context->Cairo();
  if (cairo_ == nullptr) return;
  cairo_save(cairo_);
  // The clip rectangles are surface pixels, so the old clip and matrix must go before they are
  // added.
  cairo_reset_clip(cairo_);
  cairo_identity_matrix(cairo_);
  for (const TRect& r : paint->PixelClip().Rects()) cairo_rectangle(cairo_, r.Left, r.Top, r.Width(), r.Height());
  cairo_clip(cairo_);
  // Logical coordinates in, the surface's pixels out: on a scaled surface curves and text are
  // drawn at its resolution.
  const TPoint shift = context->ToDevice(0, 0);
  const int scale = paint->scale;
  cairo_translate(cairo_, (shift.X + paint->dx) * scale, (shift.Y + paint->dy) * scale);
  cairo_scale(cairo_, scale, scale);
  cairo_set_antialias(cairo_, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

TCairoDC::~TCairoDC() {
  if (cairo_ == nullptr) return;
  // A path is not part of what cairo_save keeps, so a leftover one would otherwise reach the next
  // user.
  cairo_new_path(cairo_);
  cairo_restore(cairo_);
  cairo_surface_flush(cairo_get_target(cairo_));
}

void TCairoDC::SetColor(COLORREF color, int alpha) const {
  if (cairo_ == nullptr) return;
  cairo_set_source_rgba(cairo_, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0,
                        alpha / 255.0);
}
