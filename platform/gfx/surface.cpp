#include "platform/gfx/surface.h"

#include <algorithm>
#include <stdexcept>

namespace {

std::size_t CheckedPixelCount(int width, int height) {
  if (width < 0 || height < 0) throw std::length_error("negative surface size");
  const std::int64_t count = std::int64_t{width} * height;
  if (count > TSurface::kMaxPixels) throw std::length_error("surface too large");
  return static_cast<std::size_t>(count);
}

}  // namespace

TSurface::TSurface(int width, int height)
    : width_(width), height_(height), pixels_(CheckedPixelCount(width, height), 0u) {}

void TSurface::Fill(std::uint32_t pixel) { std::fill(pixels_.begin(), pixels_.end(), pixel); }

void TSurface::Resize(int width, int height) {
  if (width == width_ && height == height_) return;
  std::vector<std::uint32_t> fresh(CheckedPixelCount(width, height), 0u);
  const int w = std::min(width, width_);
  const int h = std::min(height, height_);
  for (int y = 0; y < h; ++y) {
    std::copy_n(Row(y), w, fresh.data() + static_cast<std::size_t>(y) * width);
  }
  pixels_.swap(fresh);
  width_ = width;
  height_ = height;
}
