/*
 * Builds a BMP file in one zeroed buffer. BmpImageSize vets the dimensions, NewBmpImage allocates
 * that many bytes and writes both headers, and BmpRow locates rows for the caller to fill. BmpRow
 * must get the same width and height the image was made with.
 */
#include "thumblib/bmp_image.h"

#include <limits>

namespace {

void PutU16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::uint8_t* at, std::uint32_t value) {
  // Low byte first, so the result is little-endian on any host and needs no alignment.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::uint32_t kBitsPerPixel = 32;
constexpr std::uint32_t kBytesPerPixel = kBitsPerPixel / 8;

}  // namespace

std::size_t BmpImageSize(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  const std::uint64_t size = kBmpHeadersSize + pixels * kBytesPerPixel;
  // The header's sides are signed, hence the 2^31 - 1 limit; it also keeps the 64-bit byte count
  // from wrapping unnoticed.
  if (width == 0 || height == 0 || width > std::numeric_limits<std::int32_t>::max() ||
      height > std::numeric_limits<std::int32_t>::max() || pixels > std::numeric_limits<std::uint32_t>::max() ||
      size > std::numeric_limits<std::uint32_t>::max()) {
    return 0;
  }
  return static_cast<std::size_t>(size);
}

TBmpImage NewBmpImage(std::uint32_t width, std::uint32_t height) {
  TBmpImage image;
  const std::size_t size = BmpImageSize(width, height);
  if (size == 0) return image;
  image.Data.reset(static_cast<std::uint8_t*>(std::calloc(size, 1)));
  if (!image.Data) return image;
  // Set only after the allocation succeeds, so an empty image keeps Size 0.
  image.Size = size;

  std::uint8_t* file_header = image.Data.get();
  file_header[0] = 'B';
  file_header[1] = 'M';
  PutU32(file_header + 2, static_cast<std::uint32_t>(size));  // file size; reserved words stay 0
  PutU32(file_header + 10, kBmpHeadersSize);                  // offset of the pixel rows

  std::uint8_t* info = file_header + 14;
  PutU32(info + 0, 40);      // header size
  PutU32(info + 4, width);   // width
  PutU32(info + 8, height);  // height; positive: rows bottom-up
  PutU16(info + 12, 1);      // planes
  PutU16(info + 14, kBitsPerPixel);
  PutU32(info + 16, 0);  // BI_RGB, no compression
  PutU32(info + 20, static_cast<std::uint32_t>(size - kBmpHeadersSize));
  // Resolution and palette counts stay 0.
  return image;
}

std::uint8_t* BmpRow(TBmpImage& image, std::uint32_t width, std::uint32_t height, std::uint32_t y) {
  // Four-byte pixels need no row padding.
  const std::size_t row_bytes = std::size_t{width} * kBytesPerPixel;
  // For 2 x 3, row 0 starts at 54 + 2 * 8 = 70; y must be below height, or the subtraction wraps.
  return image.Data.get() + kBmpHeadersSize + std::size_t{height - 1 - y} * row_bytes;
}
