#pragma once
// How a video's frames are shown: a track's display matrix turns and mirrors the stored frames
// (a phone's portrait video is stored on its side with a matrix that turns it upright), and every
// player applies it. Only turns by quarters and mirroring are kept: a matrix that turns by another
// angle is taken at the nearest quarter.
#include <cstddef>
#include <cstdint>

#include "thumblib/bmp_image.h"

// Where a stored pixel goes: shown (x', y') = (Xx x + Xy y, Yx x + Yy y) moved back onto the
// picture, each coefficient -1, 0 or 1 (one non-zero in each row and column).
struct TFrameOrientation {
  int Xx = 1, Xy = 0, Yx = 0, Yy = 1;

  bool Upright() const { return Xx == 1 && Xy == 0 && Yx == 0 && Yy == 1; }
  // A quarter turn shows a width x height frame as height x width.
  bool SwapsSides() const { return Xx == 0; }
};

// The orientation a display matrix says (FFmpeg's layout: a, b, u, c, d, v, x, y, w, with a, b,
// c and d in 16.16 fixed point; a stored point (p, q) is shown at (a p + c q, b p + d q)).
// Upright for a matrix that says nothing usable (all four zero).
TFrameOrientation OrientationFromDisplayMatrix(const std::int32_t matrix[9]);

// Places a width x height picture of 32-bit pixels (rows top-down, `stride` bytes apart) into
// `image` as it is shown: the image must have the shown size (sides swapped for a quarter turn).
void PlaceShownPicture(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width, std::uint32_t height,
                       TFrameOrientation orientation, TBmpImage& image);
