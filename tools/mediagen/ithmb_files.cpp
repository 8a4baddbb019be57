/*
 * Builds thumbnail cache files whose pictures carry their own slot number, and reads that number
 * back from pixels. Writer and reader share IthmbPatternPixel, so a change to the pattern reaches
 * both sides. Decoding compares exact 16-bit values, so pixels that were scaled or lossily
 * converted on the way are likely to be refused.
 */
#include "tools/mediagen/ithmb_files.h"

#include <stdexcept>

#include "recovery/ithmb_cache.h"

namespace {

constexpr std::uint16_t kBitSet = 0x7FFF;
constexpr std::uint16_t kBitClear = 0x0421;
constexpr std::uint16_t kRowZeroRest = 0x001F;
constexpr int kIndexBits = 16;

// Low byte first, as MakeIthmbSlot stores it. There is no bounds check: the caller must know that
// the span reaches this pixel.
std::uint16_t ReadPixel(std::span<const std::uint8_t> pixels, int width, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 2;
  return static_cast<std::uint16_t>(pixels[at] | (pixels[at + 1] << 8));
}

int Scale(int value, int range) { return range > 1 ? value * 31 / (range - 1) : 0; }

}  // namespace

std::uint16_t IthmbPatternPixel(int index, int width, int height, int x, int y) {
  if (y == 0) {
    // Bit x of the index sits in pixel x: index 5 makes pixels 0 and 2 kBitSet and the other
    // fourteen kBitClear. Bits above the sixteenth are lost.
    if (x < kIndexBits) return (index >> x) & 1 ? kBitSet : kBitClear;
    return kRowZeroRest;
  }
  const int red = Scale(x, width), green = Scale(y, height), blue = (index * 7) % 32;
  return static_cast<std::uint16_t>((red << 10) | (green << 5) | blue);
}

std::vector<std::uint8_t> MakeIthmbSlot(int index, int width, int height, int slot) {
  if (width < kIndexBits || height < 2 || width * height * 2 > slot) throw std::invalid_argument("slot too small");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(slot));
  std::size_t at = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint16_t pixel = IthmbPatternPixel(index, width, height, x, y);
      bytes[at++] = static_cast<std::uint8_t>(pixel);
      bytes[at++] = static_cast<std::uint8_t>(pixel >> 8);
    }
  }
  // The | 1 keeps each padding byte from being zero, unlike the bytes of an empty slot.
  for (; at < bytes.size(); ++at) bytes[at] = static_cast<std::uint8_t>((index + at) | 1);
  return bytes;
}

std::string MakeIthmbFile(const TIthmbFileLayout& layout) {
  std::string out;
  for (int k = 0; k < layout.Slots; ++k) {
    if (layout.Empty.count(k) != 0) {
      // An empty slot still takes its full size and gets a trailer, so later records keep their
      // offsets.
      out.append(static_cast<std::size_t>(layout.Slot), '\0');
    } else {
      const std::vector<std::uint8_t> slot = MakeIthmbSlot(k, layout.Width, layout.Height, layout.Slot);
      out.append(slot.begin(), slot.end());
    }
    std::string trailer = "THMB";
    for (int shift = 0; shift < 32; shift += 8) trailer += static_cast<char>(k >> shift);
    trailer.resize(kIthmbTrailerSize, '\x5A');
    out += trailer;
  }
  if (layout.Slots > 0 && layout.Cut == TIthmbFileLayout::TCut::InTrailer) out.resize(out.size() - kIthmbTrailerSize / 2);
  // This cut drops the whole last trailer and half of the last slot; the records before it stay
  // whole.
  if (layout.Slots > 0 && layout.Cut == TIthmbFileLayout::TCut::InSlot)
    out.resize(out.size() - kIthmbTrailerSize - static_cast<std::size_t>(layout.Slot) / 2);
  return out;
}

TIthmbFileLayout IthmbLayoutFor(const std::string& name, int slots) {
  const TIthmbGeometry* geometry = FindIthmbGeometry(name);
  if (geometry == nullptr) throw std::invalid_argument("no cache file " + name);
  TIthmbFileLayout layout;
  layout.Width = geometry->Width;
  layout.Height = geometry->Height;
  layout.Slot = geometry->Slot;
  layout.Slots = slots;
  return layout;
}

std::optional<int> DecodeIthmbPattern(std::span<const std::uint8_t> pixels, int width, int height) {
  if (width < kIndexBits || height < 2 || pixels.size() < static_cast<std::size_t>(width) * height * 2)
    return std::nullopt;
  int index = 0;
  for (int x = 0; x < kIndexBits; ++x) {
    // A zeroed slot is refused at its first pixel, since 0 is neither of the two marks.
    const std::uint16_t pixel = ReadPixel(pixels, width, x, 0);
    if (pixel == kBitSet) {
      index |= 1 << x;
    } else if (pixel != kBitClear) {
      return std::nullopt;
    }
  }
  // The corners tell left from right and top from bottom.
  for (const auto& [x, y] : {std::pair{0, 1}, std::pair{width - 1, 1}, std::pair{0, height - 1},
                            std::pair{width - 1, height - 1}}) {
    // The upper corners are taken from row 1 because row 0 holds the index bits, not the gradient.
    if (ReadPixel(pixels, width, x, y) != IthmbPatternPixel(index, width, height, x, y)) return std::nullopt;
  }
  return index;
}
