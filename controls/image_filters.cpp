#include "controls/image_filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One output pixel: the taps p(0) .. p(2R) of a window (4 channels each) weighed by the kernel,
// the pairs at the same distance added before they are weighed. The vector form does the same
// float operations in the same order per channel, so both give the same pixels.
#if defined(__SSE2__)
inline __m128 LoadPixel(const std::uint8_t* p) {
  std::int32_t word;
  std::memcpy(&word, p, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(word);
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

template <class Tap>
void WeighWindow(const TGaussKernel& kernel, int radius, Tap tap, std::uint8_t* out) {
  __m128 sum = _mm_setzero_ps();
  const float* w = kernel.Weights.data();
  for (int k = 0; k < radius; ++k) {
    const __m128 pair = _mm_add_ps(LoadPixel(tap(k)), LoadPixel(tap(2 * radius - k)));
    sum = _mm_add_ps(sum, _mm_mul_ps(pair, _mm_set1_ps(w[k])));
  }
  sum = _mm_add_ps(sum, _mm_mul_ps(LoadPixel(tap(radius)), _mm_set1_ps(w[radius])));
  // Rounded to nearest, halves to even (the default rounding), then saturated to 0 .. 255.
  const __m128i words = _mm_packs_epi32(_mm_cvtps_epi32(sum), _mm_setzero_si128());
  const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(words, _mm_setzero_si128()));
  std::memcpy(out, &packed, 4);
}
#else
std::uint8_t Saturated(float value) { return static_cast<std::uint8_t>(std::clamp(std::lrint(value), 0L, 255L)); }

template <class Tap>
void WeighWindow(const TGaussKernel& kernel, int radius, Tap tap, std::uint8_t* out) {
  float sum[4] = {0, 0, 0, 0};
  const float* w = kernel.Weights.data();
  for (int k = 0; k < radius; ++k) {
    const std::uint8_t* a = tap(k);
    const std::uint8_t* b = tap(2 * radius - k);
    for (int c = 0; c < 4; ++c) sum[c] += (static_cast<float>(a[c]) + static_cast<float>(b[c])) * w[k];
  }
  const std::uint8_t* centre = tap(radius);
  for (int c = 0; c < 4; ++c) sum[c] += static_cast<float>(centre[c]) * w[radius];
  for (int c = 0; c < 4; ++c) out[c] = Saturated(sum[c]);
}
#endif

// Blurs a bound 32-bit image in place with the kernel (premultiplied while it has alpha).
// Exceptions of the convolution itself are swallowed: the image keeps what was written.
void BlurImage(TScanLineImage& image, const TGaussKernel& kernel, int radius) {
  if (image.HasAlpha) PremultiplyImage(image);
  TScanLineImage expanded;
  ExpandImageBorder(image, radius, expanded);
  try {
    ConvolveGauss(image, expanded, kernel, radius);
  } catch (const std::exception&) {
    // What was written so far stays.
  }
  if (image.HasAlpha) UnpremultiplyImage(image);
  FreeScanLineImage(expanded);
}

}  // namespace

int MakeGaussKernel(TGaussKernel& kernel, int radius, double sigma) {
  long double s = std::fabs(static_cast<long double>(sigma));
  s = std::clamp(s, 0.1L, 250.0L);
  const long double d = 2 * s * s;
  if (radius < 1) {
    // The smallest distance whose weight, over the whole kernel, rounds to 0 in 8 bits.
    long i = std::lrint(s + 1);
    long double sum = 0;
    for (long j = 1; j <= i; ++j) sum += std::exp(-static_cast<long double>(j * j) / d);
    for (;;) {
      const long double t = 255 * std::exp(-static_cast<long double>(i * i) / d) / (2 * sum + 1);
      if (std::nearbyint(t) == 0) break;
      ++i;
      sum += std::exp(-static_cast<long double>(i * i) / d);
    }
    radius = std::max(static_cast<int>(i - 1), 1);
  }
  if (radius > kMaxGaussRadius) return 0;
  try {
    kernel.Weights.assign(static_cast<std::size_t>(radius) + 1, 0.0f);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::vector<long double> w(static_cast<std::size_t>(radius) + 1);
  long double total = 1;
  for (int j = radius; j >= 1; --j) {
    w[static_cast<std::size_t>(radius - j)] = std::exp(-static_cast<long double>(j) * j / d);
    total += 2 * w[static_cast<std::size_t>(radius - j)];
  }
  w[static_cast<std::size_t>(radius)] = 1;
  for (int k = 0; k <= radius; ++k) kernel.Weights[static_cast<std::size_t>(k)] = static_cast<float>(w[k] / total);
  return radius;
}

void ExpandImageBorder(const TScanLineImage& image, int radius, TScanLineImage& expanded) {
  const std::int64_t width = std::int64_t{image.Width} + 2 * std::int64_t{radius};
  const std::int64_t height = std::int64_t{image.Height} + 2 * std::int64_t{radius};
  if (radius < 0 || width > INT32_MAX || height > INT32_MAX) {
    throw EOutOfMemory("Scan line image memory allocation failed.");
  }
  NewScanLineImage(static_cast<int>(width), static_cast<int>(height), pf32bit, expanded);
  expanded.HasAlpha = image.HasAlpha;
  if (image.Scan0 == nullptr || image.Width <= 0 || image.Height <= 0) return;
  const auto row_bytes = static_cast<std::size_t>(image.Width) * 4;
  for (int y = 0; y < image.Height; ++y) {
    const std::uint8_t* source = image.Row(y);
    std::uint8_t* dest = expanded.Row(radius + y);
    for (int x = 0; x < radius; ++x) std::memcpy(dest + 4 * x, source, 4);
    std::memcpy(dest + 4 * radius, source, row_bytes);
    const std::uint8_t* last = source + row_bytes - 4;
    for (int x = 0; x < radius; ++x) std::memcpy(dest + row_bytes + 4 * (radius + x), last, 4);
  }
  const auto expanded_bytes = static_cast<std::size_t>(expanded.Width) * 4;
  for (int i = 0; i < radius; ++i) {
    std::memcpy(expanded.Row(radius + image.Height + i), expanded.Row(radius + image.Height - 1), expanded_bytes);
    std::memcpy(expanded.Row(i), expanded.Row(radius), expanded_bytes);
  }
}

void ConvolveGauss(TScanLineImage& image, TScanLineImage& expanded, const TGaussKernel& kernel, int radius) {
  if (image.Scan0 == nullptr || expanded.Scan0 == nullptr || image.Width <= 0 || image.Height <= 0) return;
  if (radius < 1 || kernel.Weights.size() != static_cast<std::size_t>(radius) + 1 ||
      expanded.Width != image.Width + 2 * radius || expanded.Height != image.Height + 2 * radius) {
    return;
  }
  // Vertical: row y takes the window of rows y .. y + 2R; no later window needs row y again.
  for (int y = 0; y < image.Height; ++y) {
    for (int x = 0; x < expanded.Width; ++x) {
      WeighWindow(kernel, radius, [&](int k) { return expanded.Row(y + k) + 4 * x; }, expanded.Row(y) + 4 * x);
    }
  }
  // Horizontal: from columns x .. x + 2R of row y into the image.
  for (int y = 0; y < image.Height; ++y) {
    const std::uint8_t* row = expanded.Row(y);
    std::uint8_t* out = image.Row(y);
    for (int x = 0; x < image.Width; ++x) {
      WeighWindow(kernel, radius, [&](int k) { return row + 4 * (x + k); }, out + 4 * x);
    }
  }
}

void SharpenCombine(TScanLineImage& blurred, const TScanLineImage& saved, int amount512, int threshold) {
  if (blurred.Scan0 == nullptr || saved.Scan0 == nullptr) return;
  const int width = std::min(blurred.Width, saved.Width);
  const int height = std::min(blurred.Height, saved.Height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* b = blurred.Row(y);
    const std::uint8_t* o = saved.Row(y);
    for (int x = 0; x < width; ++x, b += 4, o += 4) {
      for (int c = 0; c < 3; ++c) {
        // The high half of the signed product of the scaled difference and the amount.
        const std::int32_t product = std::int32_t{static_cast<std::int16_t>((o[c] - b[c]) * 128)} * amount512;
        const int d = product >> 16;
        const int up = std::clamp(d - threshold, 0, 255);
        const int down = std::clamp(-d - threshold, 0, 255);
        b[c] = static_cast<std::uint8_t>(std::max(std::min(o[c] + up, 255) - down, 0));
      }
      b[3] = o[3];
    }
  }
}

void GaussianBlurBitmap(TBitmap& bitmap, int radius) {
  TGaussKernel kernel;
  const std::int64_t wanted = 2 * std::int64_t{radius};
  const int r = MakeGaussKernel(kernel, static_cast<int>(std::clamp<std::int64_t>(wanted, -1, kMaxGaussRadius + 1)),
                                static_cast<double>(radius));
  if (r == 0) return;
  TScanLineImage image;
  BitmapScanLineImage(bitmap, true, image);
  if (image.Scan0 == nullptr) return;
  BlurImage(image, kernel, r);
}

void UnsharpMaskBitmap(TBitmap& bitmap, int amount, int threshold) {
  if (amount < 1 || amount > 500 || static_cast<unsigned>(threshold) > 255) return;
  TScanLineImage image;
  BitmapScanLineImage(bitmap, true, image);
  if (image.Scan0 == nullptr) return;
  TScanLineImage saved;
  NewScanLineImage(image.Width, image.Height, pf32bit, saved);
  // Both images hold their rows in the same order here (top row first), so the copy and the
  // sharpen step pair the same pixels.
  const bool flipped = image.Stride < 0;
  if (flipped) FlipScanLineImage(image);
  CopyScanLineImage(saved, image);
  TGaussKernel kernel;
  const int r = MakeGaussKernel(kernel, 2, 1.0);
  if (r != 0) {
    BlurImage(image, kernel, r);
    SharpenCombine(image, saved, amount * 512 / 100, threshold);
  }
  if (flipped) FlipScanLineImage(image);
  FreeScanLineImage(saved);
}
