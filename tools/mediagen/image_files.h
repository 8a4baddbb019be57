#pragma once
// Small pictures for generated backups: a colour pattern that differs by seed, as JPEG (through
// libjpeg), PNG (stored through zlib), GIF (through giflib) or HEIC (through libheif, as a phone's
// camera writes it), so the program's picture loading has real files to read.
#include <cstdint>
#include <string>

std::string MakePatternJpeg(int width, int height, std::uint32_t seed);
std::string MakePatternPng(int width, int height, std::uint32_t seed);
std::string MakePatternGif(int width, int height, std::uint32_t seed);
// `thumbnail`: the longer side of the file's own thumbnail (0: none); `stored_turned`: kept a
// quarter turn round with the file saying how to show it (a photo taken upright).
std::string MakePatternHeic(int width, int height, std::uint32_t seed, int thumbnail, bool stored_turned = false);
// The same pattern in a HEIC photo of the shape an iPhone on iOS 18 writes (MakeIos18Heic).
std::string MakePatternIos18Heic(int width, int height, std::uint32_t seed, int thumbnail);
// The same pattern on a grid of tiles of 64, cut by `crop` pixels off its left and top edges (and
// twice that off the right and bottom ones), then turned a quarter anticlockwise: a photo
// edited in place (MakeGridHeic).
std::string MakePatternCutTurnedHeic(int width, int height, std::uint32_t seed, int crop);
