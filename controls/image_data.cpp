/*
 * Describes pixel rows in memory through one record, TScanLineImage, and does the alpha arithmetic
 * on them. InitScanLineImage fills the record for the two ways of getting pixels: a fresh block
 * the record owns, or a bitmap's own rows, which it merely points into. Copying and the alpha
 * conversions then reach pixels through Row, so they work with either sign of Stride. A record
 * over a bitmap holds a raw pointer and must not be used once the bitmap's pixels move or go away.
 */
#include "controls/image_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/gfx/surface.h"

namespace {

// The most bytes an image of our own may have: as many as the largest surface.
constexpr std::int64_t kMaxImageBytes = TSurface::kMaxPixels * 4;

// The clamp follows the rounding because a quotient can exceed a byte: colour 200 at alpha 100
// unpremultiplies to 510 and is stored as 255.
int RoundedChannel(float value) {
  return static_cast<int>(std::clamp(std::lrint(value), 0L, 255L));
}

// The gate of the copy and alpha steps: an image that is empty, freed or of another depth makes
// them do nothing.
bool Is32Bit(const TScanLineImage& image) {
  return image.BitsPerPixel() == 32 && image.Scan0 != nullptr && image.Width > 0 && image.Height > 0;
}

}  // namespace

// The second byte of the code is the storage size used for row lengths, so pf15bit counts as 16
// bits a pixel.
std::uint32_t PixelFormatCode(TPixelFormat format) {
  switch (format) {
    case pf1bit: return kPixelFormatCode1;
    case pf4bit: return kPixelFormatCode4;
    case pf8bit: return kPixelFormatCode8;
    case pf15bit: return kPixelFormatCode15;
    case pf16bit: return kPixelFormatCode16;
    case pf24bit: return kPixelFormatCode24;
    case pf32bit: return kPixelFormatCode32;
    default: throw EInvalidGraphic("Does not support the pixel format images.");
  }
}

void InitScanLineImage(int width, int height, int stride, TScanLineImage& image, bool has_alpha,
                       TPixelFormat format, std::uint8_t* scan0) {
  const std::uint32_t code = PixelFormatCode(format);
  image.Width = width;
  image.Height = height;
  image.PixelFormat = code;
  if (stride == 0) {
    // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, rounded up to 128,
    // a Stride of 16 bytes.
    const std::int64_t bits = std::int64_t{(code >> 8) & 0xFF} * width;
    stride = static_cast<int>(((bits + 31) & ~std::int64_t{31}) / 8);
  }
  image.Stride = stride;
  image.HasAlpha = has_alpha;
  image.Scan0 = scan0;
  image.OwnsMemory = false;
}

void NewScanLineImage(int width, int height, TPixelFormat format, TScanLineImage& image) {
  const std::int64_t row_bytes = ((std::int64_t{(PixelFormatCode(format) >> 8) & 0xFF} * width + 31) / 32) * 4;
  // The sign tests come first, so the product is formed just for sizes of 0 or more.
  if (width < 0 || height < 0 || row_bytes * height > kMaxImageBytes) {
    throw EOutOfMemory("Scan line image memory allocation failed.");
  }
  // Filled with a null Scan0 and OwnsMemory off before allocating, so after a failed allocation
  // FreeScanLineImage has nothing to do.
  InitScanLineImage(width, height, 0, image, format == pf32bit, format, nullptr);
  // At least one byte, so an image of no pixels still gets a Scan0 that is not null and is freed
  // like the others.
  const auto bytes = static_cast<std::size_t>(std::max<std::int64_t>(row_bytes * height, 1));
  try {
    image.Memory = std::make_unique<std::uint8_t[]>(bytes);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Scan line image memory allocation failed.");
  }
  image.Scan0 = image.Memory.get();
  image.OwnsMemory = true;
}

void BitmapScanLineImage(TBitmap& bitmap, bool force32, TScanLineImage& image) {
  // Read before the conversion, after which the bitmap would report pf32bit whatever it was
  // before.
  const TPixelFormat noted = bitmap.PixelFormat();
  if (force32) bitmap.SetPixelFormat(pf32bit);
  // All of a scaled bitmap's pixels.
  const bool empty = bitmap.PixelWidth() <= 0 || bitmap.PixelHeight() <= 0;
  auto* pixels = empty ? nullptr : reinterpret_cast<std::uint8_t*>(bitmap.ScanLine(0));
  InitScanLineImage(bitmap.PixelWidth(), bitmap.PixelHeight(), bitmap.Stride(), image, noted == pf32bit, pf32bit,
                    pixels);
  if (noted != pf32bit && force32 && !empty) {
    for (int y = 0; y < image.Height; ++y) {
      std::uint8_t* p = image.Row(y);
      for (int x = 0; x < image.Width; ++x) p[4 * x + 3] = 255;
    }
  }
}

void FlipScanLineImage(TScanLineImage& image) {
  if (image.Scan0 == nullptr || image.Height <= 0) {
    image.Stride = -image.Stride;
    return;
  }
  // Row still needs the old Stride here, so the sign changes afterwards. With 3 rows and Stride 8,
  // Scan0 moves 16 bytes on and Stride becomes -8; a second flip moves it 16 bytes back.
  image.Scan0 = image.Row(image.Height - 1);
  image.Stride = -image.Stride;
}

void FreeScanLineImage(TScanLineImage& image) {
  if (!image.OwnsMemory || image.Scan0 == nullptr) return;
  if (image.Stride < 0) FlipScanLineImage(image);
  // Width, Height and Stride keep their values; the null Scan0 set next is what marks the image as
  // gone.
  image.Memory.reset();
  image.Scan0 = nullptr;
  image.OwnsMemory = false;
  image.HasAlpha = false;
}

void CopyScanLineImage(TScanLineImage& dest, const TScanLineImage& source) {
  if (!Is32Bit(dest) || !Is32Bit(source)) return;
  const int width = std::min(dest.Width, source.Width);
  const int height = std::min(dest.Height, source.Height);
  // Copied row by row because the two Strides may differ in size or sign.
  for (int y = 0; y < height; ++y) std::memcpy(dest.Row(y), source.Row(y), static_cast<std::size_t>(width) * 4);
}

void PremultiplyImage(TScanLineImage& image) {
  if (!Is32Bit(image)) return;
  for (int y = 0; y < image.Height; ++y) {
    std::uint8_t* p = image.Row(y);
    for (int x = 0; x < image.Width; ++x, p += 4) {
      const float a = p[3];
      // Rounding to bytes loses detail: 200 at alpha 128 becomes 100, and UnpremultiplyImage turns
      // that into 199.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(RoundedChannel(p[c] * a / 255.0f));
    }
  }
}

void UnpremultiplyImage(TScanLineImage& image) {
  if (!Is32Bit(image)) return;
  for (int y = 0; y < image.Height; ++y) {
    std::uint8_t* p = image.Row(y);
    for (int x = 0; x < image.Width; ++x, p += 4) {
      const float a = p[3];
      for (int c = 0; c < 3; ++c) {
        p[c] = a == 0.0f ? 0 : static_cast<std::uint8_t>(RoundedChannel(p[c] * 255.0f / a));
      }
    }
  }
}
