#pragma once
// Reading the skin files back for the tests: through the PNG picture class, as straight RGBA.
#include <cstdint>
#include <string>
#include <vector>

#include "controls/png_image.h"
#include "tools/skingen/skin_manifest.h"

struct TPixel {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const TPixel&) const = default;
};

// The picture's pixels, top row first; empty when the file cannot be read.
struct TPixelImage {
  int width = 0;
  int height = 0;
  std::vector<TPixel> pixels;
  const TPixel& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
TPixelImage PixelsOf(TPngImage& png);
TPixelImage ReadSkinFile(const std::string& path);

// A pixel over an opaque background (straight alpha).
TSkinColour Over(const TPixel& p, TSkinColour background);
// A class library colour value (0x00BBGGRR) as a colour.
TSkinColour FromTColor(unsigned value);
