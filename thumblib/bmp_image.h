#pragma once
// A Windows BMP file image of a 32-bit picture, in one buffer the caller can store as a file:
// the 14-byte file header, a 40-byte BITMAPINFOHEADER without colour table, then the rows
// bottom-up, 4 bytes a pixel in B, G, R, A order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

inline constexpr std::size_t kBmpHeadersSize = 14 + 40;

struct TFreeDeleter {
  void operator()(void* block) const { std::free(block); }
};
// A block from malloc/calloc: handed to the caller as is, returned with free.
using TMallocBlock = std::unique_ptr<std::uint8_t, TFreeDeleter>;

struct TBmpImage {
  TMallocBlock Data;
  std::size_t Size = 0;
};

// The size of the image for width x height (both at least 1); 0 when the file size would
// not fit the header's 32-bit field.
std::size_t BmpImageSize(std::uint32_t width, std::uint32_t height);

// A zero-filled image with both headers written; the caller fills the rows (BmpRow).
// Empty (Data null) when the size does not fit or memory runs out.
TBmpImage NewBmpImage(std::uint32_t width, std::uint32_t height);

// The start of picture row `y` (0 = top) inside an image of that width and height.
std::uint8_t* BmpRow(TBmpImage& image, std::uint32_t width, std::uint32_t height, std::uint32_t y);
