#pragma once
// A minimal QuickTime movie: one video track of uncompressed 24-bit RGB frames ('raw '), the
// frames red, green and blue, at 25 frames a second. FFmpeg decodes it; small enough for seed
// inputs and generated backups.
#include <cstdint>
#include <string>

std::string MakeRawQuickTimeClip(std::uint16_t width, std::uint16_t height);

// The same movie (three frames of pixels) whose sample tables claim `claimed_frames` frames in its
// one chunk: a movie whose tables lie, as a crafted or damaged file's do. With 3 it is the movie
// above.
std::string MakeLyingQuickTimeClip(std::uint16_t width, std::uint16_t height, std::uint32_t claimed_frames);
