#pragma once
// A block of 32-bit pixels laid out like a top-down device-independent bitmap: rows from the top,
// each pixel 0xAARRGGBB (bytes B, G, R, A), colour premultiplied by alpha. Bitmaps, the back
// buffers of top-level windows and cairo's ARGB32 images all use this one layout.
//
// A surface may stand for a screen with a scale factor: Scale() device pixels across and down
// for each logical pixel. Width(), Height(), Bounds(), Row() and At() address the device pixels;
// drawing through a device context works in logical pixels (LogicalBounds()) and lands on the
// scale x scale block of device pixels of each, so text, curves and @2x pictures come out at
// the screen's resolution.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/gdi_types.h"

class TSurface {
 public:
  // Largest pixel count a surface may have (a guard against sizes read from outside data).
  static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

  // A zero-filled (transparent black) surface. Throws std::length_error for negative sizes or
  // more than kMaxPixels pixels; a side of 0 gives an empty surface.
  TSurface(int width, int height);
  // A surface of width x height logical pixels at `scale` (1 to kMaxScale) device pixels each
  // way; std::length_error for a bad scale too.
  TSurface(int width, int height, int scale);

  static constexpr int kMaxScale = 4;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return width_ * 4; }  // bytes per row
  TRect Bounds() const { return {0, 0, width_, height_}; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }
  int Scale() const { return scale_; }
  int LogicalWidth() const { return width_ / scale_; }
  int LogicalHeight() const { return height_ / scale_; }
  TRect LogicalBounds() const { return {0, 0, LogicalWidth(), LogicalHeight()}; }

  std::uint32_t* Bits() { return pixels_.data(); }
  const std::uint32_t* Bits() const { return pixels_.data(); }
  std::uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* Row(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * width_;
  }
  std::uint32_t& At(int x, int y) { return Row(y)[x]; }
  std::uint32_t At(int x, int y) const { return Row(y)[x]; }

  void Fill(std::uint32_t pixel);
  // New size in logical pixels (the scale stays); the overlapping top-left part keeps its
  // pixels, the rest becomes zero.
  void Resize(int width, int height);

 private:
  int width_ = 0;
  int height_ = 0;
  int scale_ = 1;
  std::vector<std::uint32_t> pixels_;
};

using TSurfacePtr = std::shared_ptr<TSurface>;

class TRegion;
// Makes `to` a surface of the size and scale of `from` (keeping what it can of its pixels) and
// copies the pixels of the area (logical pixels) into it: what a screen shows of a back buffer.
void CopySurfaceArea(const TSurface& from, TSurfacePtr& to, const TRegion& area);
