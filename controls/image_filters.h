#pragma once
// Two filters on the pixels of a bitmap: a Gaussian blur and an unsharp mask, and the steps they
// are made of (the kernel, the edge-extended copy, the separable convolution, the sharpen step).
// Every output channel is computed in 32-bit floats and rounded to the nearest value, halves to
// even, then saturated to 0 .. 255. Both filters leave the bitmap in pf32bit.
#include <vector>

#include "controls/image_data.h"

// A Gaussian kernel of radius R: Weights[k] (k = 0 .. R - 1) is the weight at distance R - k,
// Weights[R] the centre's; together with the mirrored side they sum to 1.
struct TGaussKernel {
  std::vector<float> Weights;
};

// The largest kernel radius made; a larger one counts as memory that cannot be had.
constexpr int kMaxGaussRadius = 1 << 16;

// Builds the kernel and answers its radius, or 0 when it cannot be made. Sigma is taken as
// |sigma| within 0.1 .. 250; a radius below 1 is found from sigma (the smallest distance whose
// weight no longer shows in 8-bit channels).
int MakeGaussKernel(TGaussKernel& kernel, int radius, double sigma);
// A new 32-bit image (width + 2 x radius) x (height + 2 x radius): the image in the middle, its
// edge pixels repeated outwards (corners take the corner pixels). HasAlpha is the image's.
void ExpandImageBorder(const TScanLineImage& image, int radius, TScanLineImage& expanded);
// The separable convolution: a vertical pass in place in `expanded`, then a horizontal pass
// from `expanded` into `image`. Both must be 32-bit, `expanded` made by ExpandImageBorder.
void ConvolveGauss(TScanLineImage& image, TScanLineImage& expanded, const TGaussKernel& kernel, int radius);
// The unsharp-mask step, per pixel and for blue, green and red, with o the saved and b the
// blurred value: d = ((o - b) x 128 x amount512) >> 16 (rounded towards minus infinity); the
// channel becomes o raised by d - threshold and lowered by -d - threshold, each taken only when
// positive (and at most 255), the result within 0 .. 255. Alpha comes from `saved`. The result
// goes into `blurred`.
void SharpenCombine(TScanLineImage& blurred, const TScanLineImage& saved, int amount512, int threshold);

// Blurs in place with a kernel of radius 2 x radius and sigma radius; a radius of 0 or below
// finds the kernel's radius from sigma |radius|. A 32-bit bitmap is blurred premultiplied (fully
// transparent pixels come back with colour 0); any other comes back opaque in pf32bit. Without
// the kernel's memory nothing changes; EOutOfMemory when the images cannot be made.
void GaussianBlurBitmap(TBitmap& bitmap, int radius);
// Sharpens in place: amount 1 .. 500 (per cent) and threshold 0 .. 255, else nothing happens
// (the bitmap is not even converted). The blur is of radius 2 and sigma 1.
void UnsharpMaskBitmap(TBitmap& bitmap, int amount, int threshold);
