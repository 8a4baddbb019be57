#pragma once
// Cairo over a device context: anti-aliased lines, shapes, gradients and text drawn straight
// into the context's pixels, in its logical coordinates and inside its clip. This is what the
// system's anti-aliased drawing (the GDI+ uses of the skinned controls) runs on.
//
//   TCairoDC cairo(dc);
//   if (cairo) { cairo_arc(cairo.get(), ...); cairo_fill(cairo.get()); }
//
// The pixels are shared while the object lives; drawing through the device context at the same
// time is not allowed. An information context or an empty clip gives a null object. The cairo
// context is the device context's own (one per device context): its state is saved here and
// restored when the object goes, so objects on one device context must nest.
#include "platform/gfx/dc.h"

typedef struct _cairo cairo_t;

class TCairoDC {
 public:
  explicit TCairoDC(HDC dc, bool antialias = true);
  TCairoDC(const TCairoDC&) = delete;
  TCairoDC& operator=(const TCairoDC&) = delete;
  ~TCairoDC();

  cairo_t* get() const { return cairo_; }
  explicit operator bool() const { return cairo_ != nullptr; }

  // Sets the source colour (alpha 0..255).
  void SetColor(COLORREF color, int alpha = 255) const;

 private:
  TSurfacePtr surface_;
  cairo_t* cairo_ = nullptr;
};
