#pragma once
// GIF files of the shapes a decoder must bear, written byte by byte (giflib's writer makes only
// honest ones): screens and frames declared far larger than their few bytes of codes can paint,
// and codes that are nearly all clear codes, each of which makes a decoder start its table
// afresh.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One frame of a GIF written byte by byte: where it lies, its size, and its codes (each packed at
// the width the decoder reads it with, starting at minimum + 1 bits).
struct TGifCodedFrame {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int Minimum = 2;  // the minimum code size
  std::vector<int> Codes;
};

// The codes packed into bytes, least significant bit first: each at the width the table has
// grown to (an entry is added for every code but the first after a clear code; the width grows
// by one bit when the next entry needs it, up to 12), the width starting afresh after a clear code.
std::vector<std::uint8_t> PackGifCodes(int minimum, const std::vector<int>& codes);

// A GIF89a file: a logical screen of screen_width x screen_height with a global table of two
// colours (black, white), and the frames in order, their codes in sub-blocks of 255 bytes.
std::vector<std::uint8_t> MakeCodedGif(int screen_width, int screen_height, const std::vector<TGifCodedFrame>& frames);

// The codes of a frame: `clears` clear codes, then a pixel of colour 0 `pixels` times, then
// the end code.
std::vector<int> ClearsThenPixels(int minimum, std::size_t clears, std::size_t pixels);

// The hostile shapes, each small (the one of clear codes holds `clear_bytes` of them):
//   big_screen_two_frames     50 bytes: a screen of 8192 x 2048 (within what a thumbnail's
//                             budget lets a picture's screen take), two frames of one pixel;
//   frame_4096_square_of_few_codes  a frame of 4096 x 4096 on a screen as large, its codes
//                             three pixels;
//   no_screen_frame_8192_square  a screen of 0 x 0 (a decoder takes the frame's size), a frame of
//                             8192 x 8192, its codes three pixels;
//   clear_codes_then_a_pixel  a frame of one pixel whose codes are clear codes, then the pixel.
struct THostileGif {
  std::string Name;
  std::vector<std::uint8_t> Bytes;
};
std::vector<THostileGif> MakeHostileGifs(std::size_t clear_bytes = std::size_t{60} << 10);
