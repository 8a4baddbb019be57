#pragma once
// Small pictures written by the libraries themselves, for seed inputs and tests.
#include <cstdint>
#include <vector>

// A GIF written by giflib: a 4 x 3 frame at (1, 1) on the logical screen (6 x 5 unless given),
// colours red, green, blue and white with white (index 3) transparent; rows
// {0, 1, 2, 3}, {1, 1, 1, 1}, {2, 3, 0, 2}.
std::vector<std::uint8_t> MakeSampleGif(bool interlaced, int screen_width = 6, int screen_height = 5);
