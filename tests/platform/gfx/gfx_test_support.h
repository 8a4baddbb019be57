/*
 * Tests draw through dc() and read pixels back with At(); both reach the same bitmap's surface.
 */
#pragma once
// A memory DC with its own bitmap, for drawing tests.
#include <cstdint>

#include "platform/gfx/dc.h"
#include "platform/gfx/gdi_objects.h"

class TTestCanvas {
 public:
  TTestCanvas(int width, int height, std::uint32_t fill = 0xFFFFFFFFu)
      : bitmap_(CreateBitmap32(width, height)), dc_(CreateCompatibleDC(nullptr)) {
    SelectObject(dc_.get(), bitmap_.get());
    Surface().Fill(fill);
  }
  HDC dc() const { return dc_.get(); }
  HBITMAP bitmap() const { return bitmap_.get(); }
  TSurface& Surface() const { return *GetBitmapSurface(bitmap_.get()); }
  std::uint32_t At(int x, int y) const { return Surface().At(x, y); }

 private:
  // Declared before dc_, so dc_ is destroyed first, while the bitmap selected into it still
  // exists.
  TGdiHandle<HBITMAP> bitmap_;
  TDCHandle dc_;
};
