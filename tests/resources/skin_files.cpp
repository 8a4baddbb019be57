/*
 * Turns PNG skin files into plain 8-bit RGBA pixels and does the colour arithmetic the tests
 * compare them with. ReadSkinFile loads a file and hands it to PixelsOf; a missing file, a load
 * that throws and a picture without a header all give the same empty image, so callers check
 * pixels before using At.
 */
#include "tests/resources/skin_files.h"

#include <cmath>

#include "platform/base/errors.h"
#include "platform/base/files.h"

TPixelImage PixelsOf(TPngImage& png) {
  TPixelImage image;
  TChunkIHDR* header = png.Header();
  if (header == nullptr) return image;
  image.width = png.Width();
  image.height = png.Height();
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  // One alpha byte per pixel, rows packed without padding; a null table makes the whole picture
  // opaque.
  const std::uint8_t* alpha = header->Alpha();
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const unsigned c = static_cast<unsigned>(png.PixelAt(x, y));
      TPixel& p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
      p.r = c & 0xFF;
      p.g = (c >> 8) & 0xFF;
      p.b = (c >> 16) & 0xFF;
      p.a = alpha ? alpha[static_cast<std::size_t>(y) * image.width + x] : 255;
    }
  }
  return image;
}

TPixelImage ReadSkinFile(const std::string& path) {
  if (!FileExists(path)) return {};
  TPngImage png;
  try {
    png.LoadFromFile(path);
  } catch (const Exception&) {
    return {};
  }
  return PixelsOf(png);
}

TSkinColour Over(const TPixel& p, TSkinColour background) {
  auto mix = [&](std::uint8_t c, std::uint8_t b) {
    // Colour 200 at alpha 128 over 100 gives (200 * 128 + 100 * 127) / 255 = 150.2, so 150.
    return static_cast<std::uint8_t>(std::lround((c * p.a + b * (255 - p.a)) / 255.0));
  };
  return {mix(p.r, background.r), mix(p.g, background.g), mix(p.b, background.b), 255};
}

TSkinColour FromTColor(unsigned value) {
  return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
          static_cast<std::uint8_t>((value >> 16) & 0xFF), 255};
}
