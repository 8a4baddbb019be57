#pragma once
// HEIC pictures written by libheif (HEVC through x265), as a phone's camera writes them: one
// picture, optionally with its own smaller thumbnail and stored turned (the file says how to turn
// it back for showing, as a phone does for a photo taken upright).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct THeicOptions {
  // The thumbnail's longer side (0: no thumbnail).
  int thumbnail = 0;
  // Stored a quarter turn clockwise, the file saying to turn it back for showing: shown, it
  // stands as given.
  bool stored_turned = false;
  int quality = 60;
};

// Encodes RGB rows (3 bytes a pixel, width x height); throws std::runtime_error when libheif
// cannot.
std::vector<std::uint8_t> EncodeHeic(int width, int height, std::span<const std::uint8_t> rgb,
                                     const THeicOptions& options = {});

// RGB rows of four flat quarters: red at the top left, green at the top right, blue at the
// bottom left and white at the bottom right, so a test can tell how a picture is turned.
std::vector<std::uint8_t> QuarterColoursRgb(int width, int height);

// The colour of each quarter (0xRRGGBB), in the order above.
inline constexpr std::uint32_t kQuarterColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
