/*
 * Turns lists of LZW codes into GIF files whose declared sizes and code streams need not agree.
 * MakeHostileGifs gets its codes from ClearsThenPixels and hands them in frames to MakeCodedGif,
 * which packs them through PackGifCodes and wraps the bytes in blocks. The packer follows the
 * width a decoder would be reading at, without building a table.
 */
#include "tools/picturegen/gif_shapes.h"

#include <algorithm>

std::vector<std::uint8_t> PackGifCodes(int minimum, const std::vector<int>& codes) {
  const int clear = 1 << minimum;
  std::vector<std::uint8_t> out;
  std::uint32_t held = 0;
  int held_bits = 0;
  int width = minimum + 1;
  // The clear code and the end code, clear + 1, take the two values after the colours, so entries
  // start at clear + 2. For minimum 2 the codes 4, 0, 0, 0, 5 take 3, 3, 3, 3 and 4 bits, since
  // the third 0 brings next_entry to 8, and pack to 04 50.
  int next_entry = clear + 2;
  bool first = true;  // the first code after a clear code adds no entry
  for (const int code : codes) {
    held |= (static_cast<std::uint32_t>(code) & ((1u << width) - 1)) << held_bits;
    held_bits += width;
    while (held_bits >= 8) {
      out.push_back(static_cast<std::uint8_t>(held & 0xFF));
      held >>= 8;
      held_bits -= 8;
    }
    if (code == clear) {
      width = minimum + 1;
      next_entry = clear + 2;
      first = true;
      continue;
    }
    // A full table of 4096 entries stops growing, and codes stay 12 bits wide until the next clear
    // code.
    if (!first && next_entry < 4096) ++next_entry;
    first = false;
    if (next_entry >= (1 << width) && width < 12) ++width;
  }
  if (held_bits > 0) out.push_back(static_cast<std::uint8_t>(held & 0xFF));
  return out;
}

namespace {

void Put16(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

std::vector<std::uint8_t> MakeCodedGif(int screen_width, int screen_height,
                                       const std::vector<TGifCodedFrame>& frames) {
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(out, screen_width);
  Put16(out, screen_height);
  // A global table of two colours, no background, square pixels.
  out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});
  for (const TGifCodedFrame& frame : frames) {
    out.push_back(0x2C);
    Put16(out, frame.Left);
    Put16(out, frame.Top);
    Put16(out, frame.Width);
    Put16(out, frame.Height);
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(frame.Minimum));
    const std::vector<std::uint8_t> data = PackGifCodes(frame.Minimum, frame.Codes);
    for (std::size_t at = 0; at < data.size(); at += 255) {
      const std::size_t length = std::min<std::size_t>(255, data.size() - at);
      // The length goes in one byte, so 255 is the most a sub-block can hold; the zero byte after
      // the loop ends the frame's data.
      out.push_back(static_cast<std::uint8_t>(length));
      out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                 data.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    out.push_back(0);
  }
  out.push_back(0x3B);
  return out;
}

std::vector<int> ClearsThenPixels(int minimum, std::size_t clears, std::size_t pixels) {
  const int clear = 1 << minimum;
  std::vector<int> codes(clears, clear);
  // With clears at 0 the list still opens with one clear code.
  if (codes.empty()) codes.push_back(clear);
  codes.insert(codes.end(), pixels, 0);
  codes.push_back(clear + 1);
  return codes;
}

std::vector<THostileGif> MakeHostileGifs(std::size_t clear_bytes) {
  std::vector<THostileGif> shapes;
  const TGifCodedFrame pixel{0, 0, 1, 1, 2, ClearsThenPixels(2, 1, 1)};
  shapes.push_back({"big_screen_two_frames", MakeCodedGif(8192, 2048, {pixel, pixel})});
  shapes.push_back({"frame_4096_square_of_few_codes",
                    MakeCodedGif(4096, 4096, {{0, 0, 4096, 4096, 2, ClearsThenPixels(2, 1, 3)}})});
  shapes.push_back(
      {"no_screen_frame_8192_square", MakeCodedGif(0, 0, {{0, 0, 8192, 8192, 2, ClearsThenPixels(2, 1, 3)}})});
  // A clear code of minimum size 2 is 3 bits.
  shapes.push_back({"clear_codes_then_a_pixel",
                    MakeCodedGif(1, 1, {{0, 0, 1, 1, 2, ClearsThenPixels(2, clear_bytes * 8 / 3, 1)}})});
  return shapes;
}
