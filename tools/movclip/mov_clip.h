#pragma once
// A minimal QuickTime movie: one video track of uncompressed 24-bit RGB frames ('raw '), the
// frames red, green and blue, at 25 frames a second. FFmpeg decodes it; small enough for seed
// inputs and generated backups.
#include <cstdint>
#include <string>

std::string MakeRawQuickTimeClip(std::uint16_t width, std::uint16_t height);
