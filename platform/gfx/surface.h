#pragma once
// A block of 32-bit pixels laid out like a top-down device-independent bitmap: rows from the top,
// each pixel 0xAARRGGBB (bytes B, G, R, A), colour premultiplied by alpha. Bitmaps, the back
// buffers of top-level windows and cairo's ARGB32 images all use this one layout.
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

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return width_ * 4; }  // bytes per row
  TRect Bounds() const { return {0, 0, width_, height_}; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }

  std::uint32_t* Bits() { return pixels_.data(); }
  const std::uint32_t* Bits() const { return pixels_.data(); }
  std::uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* Row(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * width_;
  }
  std::uint32_t& At(int x, int y) { return Row(y)[x]; }
  std::uint32_t At(int x, int y) const { return Row(y)[x]; }

  void Fill(std::uint32_t pixel);
  // New size; the overlapping top-left part keeps its pixels, the rest becomes zero.
  void Resize(int width, int height);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

using TSurfacePtr = std::shared_ptr<TSurface>;
