#include "thumblib/frame_orientation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

int Sign(std::int64_t value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

constexpr std::uint32_t kBytesPerPixel = 4;
// Pixels are moved in square tiles, so that a quarter turn (which reads rows and writes columns)
// stays within a few cache lines on both sides.
constexpr std::uint32_t kTile = 64;

}  // namespace

TFrameOrientation OrientationFromDisplayMatrix(const std::int32_t matrix[9]) {
  const std::int64_t a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
  TFrameOrientation orientation;
  if (a == 0 && b == 0 && c == 0 && d == 0) return orientation;
  if (std::llabs(a) + std::llabs(d) >= std::llabs(b) + std::llabs(c)) {
    // Within 45 degrees of upright or of a half turn.
    orientation.Xx = a != 0 ? Sign(a) : 1;
    orientation.Yy = d != 0 ? Sign(d) : 1;
    orientation.Xy = orientation.Yx = 0;
  } else {
    // Within 45 degrees of a quarter turn either way.
    orientation.Xx = orientation.Yy = 0;
    orientation.Xy = c != 0 ? Sign(c) : 1;
    orientation.Yx = b != 0 ? Sign(b) : 1;
  }
  return orientation;
}

void PlaceShownPicture(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width, std::uint32_t height,
                       TFrameOrientation orientation, TBmpImage& image) {
  const std::uint32_t shown_width = orientation.SwapsSides() ? height : width;
  const std::uint32_t shown_height = orientation.SwapsSides() ? width : height;
  if (orientation.Upright()) {
    for (std::uint32_t y = 0; y < height; ++y)
      std::memcpy(BmpRow(image, width, height, y), pixels + std::size_t(y) * stride, std::size_t(width) * kBytesPerPixel);
    return;
  }
  const TFrameOrientation& o = orientation;
  // A coefficient of -1 counts from the far side of its axis.
  const std::int64_t x_base = (o.Xx < 0 ? std::int64_t(width) - 1 : 0) + (o.Xy < 0 ? std::int64_t(height) - 1 : 0);
  const std::int64_t y_base = (o.Yx < 0 ? std::int64_t(width) - 1 : 0) + (o.Yy < 0 ? std::int64_t(height) - 1 : 0);
  for (std::uint32_t top = 0; top < height; top += kTile) {
    const std::uint32_t bottom = std::min(height, top + kTile);
    for (std::uint32_t left = 0; left < width; left += kTile) {
      const std::uint32_t right = std::min(width, left + kTile);
      for (std::uint32_t y = top; y < bottom; ++y) {
        const std::uint8_t* source = pixels + std::size_t(y) * stride;
        for (std::uint32_t x = left; x < right; ++x) {
          const auto shown_x = static_cast<std::uint32_t>(x_base + std::int64_t(o.Xx) * x + std::int64_t(o.Xy) * y);
          const auto shown_y = static_cast<std::uint32_t>(y_base + std::int64_t(o.Yx) * x + std::int64_t(o.Yy) * y);
          std::memcpy(BmpRow(image, shown_width, shown_height, shown_y) + std::size_t(shown_x) * kBytesPerPixel,
                      source + std::size_t(x) * kBytesPerPixel, kBytesPerPixel);
        }
      }
    }
  }
}
