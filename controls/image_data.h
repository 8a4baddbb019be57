#pragma once
// Direct access to the pixel rows of a bitmap for the image filters: TScanLineImage describes
// rows of pixels in memory (its own or a bitmap's), and the helpers bind it to a bitmap, make,
// flip, copy and free images and move 32-bit images to and from premultiplied alpha.
//
// Pixels are 32 bits in memory order blue, green, red, alpha. Row y starts at Scan0 + y x Stride;
// a negative Stride walks the rows upwards in memory. Our bitmaps hold their pixels top row first,
// so an image bound to a bitmap has row 0 at the top and a positive Stride.
#include <cstdint>
#include <memory>

#include "platform/vcl/bitmap.h"

// Codes of the pixel formats: bits per pixel x 256 plus a variant in the low byte.
constexpr std::uint32_t kPixelFormatCode1 = 0x100;
constexpr std::uint32_t kPixelFormatCode4 = 0x400;
constexpr std::uint32_t kPixelFormatCode8 = 0x800;
constexpr std::uint32_t kPixelFormatCode15 = 0x1005;
constexpr std::uint32_t kPixelFormatCode16 = 0x1000;
constexpr std::uint32_t kPixelFormatCode24 = 0x1800;
constexpr std::uint32_t kPixelFormatCode32 = 0x2000;

struct TScanLineImage {
  int Width = 0;
  int Height = 0;
  int Stride = 0;
  std::uint32_t PixelFormat = 0;
  std::uint8_t* Scan0 = nullptr;
  bool OwnsMemory = false;
  bool HasAlpha = false;
  // The memory Scan0 lies in while OwnsMemory.
  std::unique_ptr<std::uint8_t[]> Memory;

  int BitsPerPixel() const { return static_cast<int>((PixelFormat >> 8) & 0xFF); }
  std::uint8_t* Row(int y) const { return Scan0 + static_cast<std::ptrdiff_t>(y) * Stride; }
};

// The code of a class-library pixel format; "Does not support the pixel format images."
// (EInvalidGraphic) for pfDevice and pfCustom.
std::uint32_t PixelFormatCode(TPixelFormat format);

// Fills the record; a Stride of 0 is computed (rows padded to 32 bits). OwnsMemory is cleared.
void InitScanLineImage(int width, int height, int stride, TScanLineImage& image, bool has_alpha,
                       TPixelFormat format, std::uint8_t* scan0);
// An image with memory of its own, zero-filled; HasAlpha for pf32bit. "Scan line image memory
// allocation failed." (EOutOfMemory) when the memory cannot be had or the size is not sane.
void NewScanLineImage(int width, int height, TPixelFormat format, TScanLineImage& image);
// Binds the record to the bitmap's own pixels, row 0 the top row. HasAlpha when the bitmap was
// pf32bit; with force32 the bitmap becomes pf32bit, and one that was not gets alpha 255 in every
// pixel. The record always describes the 32-bit pixels our bitmaps keep. An empty bitmap gives
// an image of no rows (Scan0 null).
void BitmapScanLineImage(TBitmap& bitmap, bool force32, TScanLineImage& image);
// Row 0 and row Height - 1 change places: Scan0 moves to the last row and Stride changes sign.
void FlipScanLineImage(TScanLineImage& image);
// Frees memory the record owns (flipping it back first when Stride is negative); clears
// OwnsMemory and HasAlpha. Records over a bitmap's pixels are left as they are.
void FreeScanLineImage(TScanLineImage& image);
// Copies the 32-bit pixels the two images share (the smaller width and height).
void CopyScanLineImage(TScanLineImage& dest, const TScanLineImage& source);
// Every channel c, alpha included, becomes c x a / 255 (a the pixel's alpha), rounded to the
// nearest value (halves to even); the alpha byte is then put back. 32-bit images only.
void PremultiplyImage(TScanLineImage& image);
// Every colour channel becomes c x 255 / a, rounded to the nearest value (halves to even) and
// saturated to 0 .. 255; pixels with alpha 0 get colour 0. The alpha bytes stay.
void UnpremultiplyImage(TScanLineImage& image);
