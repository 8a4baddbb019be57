/*
 * Checks sizes, allocates and resizes the zero-filled pixel storage, and copies an area from one
 * surface to another. The constructors and Resize take their pixel counts through
 * CheckedPixelCount, and CopySurfaceArea makes the target match the source before it copies row
 * spans.
 */
#include "platform/gfx/surface.h"

#include <algorithm>
#include <stdexcept>

#include "platform/gfx/region.h"

namespace {

int CheckedScale(int scale) {
  if (scale < 1 || scale > TSurface::kMaxScale) throw std::length_error("bad surface scale");
  return scale;
}

std::size_t CheckedPixelCount(int width, int height) {
  if (width < 0 || height < 0) throw std::length_error("negative surface size");
  const std::int64_t count = std::int64_t{width} * height;
  if (count > TSurface::kMaxPixels) throw std::length_error("surface too large");
  return static_cast<std::size_t>(count);
}

}  // namespace

TSurface::TSurface(int width, int height)
    : width_(width), height_(height), pixels_(CheckedPixelCount(width, height), 0u) {}

TSurface::TSurface(int width, int height, int scale) : scale_(CheckedScale(scale)) {
  if (width < 0 || height < 0 || std::int64_t{width} * height > kMaxPixels) throw std::length_error("surface too large");
  width_ = width * scale_;
  height_ = height * scale_;
  // The count is checked again in device pixels: 16384 x 16384 fits at scale 1, but at scale 2 it
  // is four times too large and throws.
  pixels_.assign(CheckedPixelCount(width_, height_), 0u);
}

void CopySurfaceArea(const TSurface& from, TSurfacePtr& to, const TRegion& area) {
  // Resize keeps the scale, so a target of another scale is replaced by a new object and its old
  // pixels are not carried over.
  if (!to || to->Scale() != from.Scale()) {
    to = std::make_shared<TSurface>(from.LogicalWidth(), from.LogicalHeight(), from.Scale());
  } else if (to->Width() != from.Width() || to->Height() != from.Height()) {
    to->Resize(from.LogicalWidth(), from.LogicalHeight());
  }
  TRegion pixels = area;
  pixels.Intersect(from.LogicalBounds());
  pixels.Scale(from.Scale());
  for (const TRect& r : pixels.Rects()) {
    for (int y = r.Top; y < r.Bottom; ++y) std::copy(from.Row(y) + r.Left, from.Row(y) + r.Right, to->Row(y) + r.Left);
  }
}

void TSurface::Fill(std::uint32_t pixel) { std::fill(pixels_.begin(), pixels_.end(), pixel); }

void TSurface::Resize(int width, int height) {
  if (width < 0 || height < 0 || std::int64_t{width} * height > kMaxPixels) throw std::length_error("surface too large");
  width *= scale_;
  height *= scale_;
  if (width == width_ && height == height_) return;
  // The old size stays in place until the copy is done, because Row steps by width_; a throw here
  // also leaves the surface as it was.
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
