#pragma once
// Small pictures written by the libraries themselves, for seed inputs and tests.
#include <cstdint>
#include <vector>

// A frame of a GIF: where it lies on the logical screen, its size, whether its rows are stored
// interlaced, and its colour indexes row by row from the top (Width x Height of them).
struct TGifFrame {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool Interlaced = false;
  std::vector<std::uint8_t> Pixels;
};

// A GIF written by giflib: a logical screen of screen_width x screen_height, a global colour
// table of 2^colour_bits colours (index i is (i, 3i, 7i) but for the four first: red, green,
// blue, white), and the frames in order, each after a graphic control block that names
// `transparent` (-1: none).
std::vector<std::uint8_t> MakeGif(int screen_width, int screen_height, int colour_bits,
                                  const std::vector<TGifFrame>& frames, int transparent = -1);

// A GIF written by giflib: a 4 x 3 frame at (1, 1) on the logical screen (6 x 5 unless given),
// colours red, green, blue and white with white (index 3) transparent; rows
// {0, 1, 2, 3}, {1, 1, 1, 1}, {2, 3, 0, 2}.
std::vector<std::uint8_t> MakeSampleGif(bool interlaced, int screen_width = 6, int screen_height = 5);
