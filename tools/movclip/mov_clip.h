#pragma once
// Minimal QuickTime movies: one video track of uncompressed 24-bit RGB frames ('raw ') at 25
// frames a second, written box by box. FFmpeg decodes them; small enough for seed inputs and
// generated backups. Beside the plain clips: movies whose track is shown turned or mirrored (as a
// phone's portrait video is), and small hostile movies whose tables claim far more than the
// file holds.
#include <cstdint>
#include <string>

// Three frames, red, green and blue.
std::string MakeRawQuickTimeClip(std::uint16_t width, std::uint16_t height);

// The same movie (three frames of pixels) whose sample tables claim `claimed_frames` frames in its
// one chunk: a movie whose tables lie, as a crafted or damaged file's do. With 3 it is the movie
// above.
std::string MakeLyingQuickTimeClip(std::uint16_t width, std::uint16_t height, std::uint32_t claimed_frames);

// How a player shows a track's stored frames: its display matrix turns them clockwise by
// TurnDegrees (0, 90, 180 or 270), then mirrors them left to right when Mirrored is set.
struct TClipDisplay {
  int TurnDegrees = 0;
  bool Mirrored = false;
};

// The colours of the four quarters of a picture as it is shown (upright, not mirrored), in
// R, G, B: the corners tell how a picture was turned or mirrored.
struct TClipRgb {
  std::uint8_t R, G, B;
};
inline constexpr TClipRgb kClipTopLeft{255, 0, 0};        // red
inline constexpr TClipRgb kClipTopRight{0, 255, 0};       // green
inline constexpr TClipRgb kClipBottomLeft{0, 0, 255};     // blue
inline constexpr TClipRgb kClipBottomRight{255, 255, 0};  // yellow

// A movie that shows `width` x `height` pictures of the four quarters above (three frames, all
// alike), its frames stored turned and mirrored the other way and its track's display matrix
// saying `display`: a player that applies the matrix shows the quarters upright. Width and height
// at least 2.
std::string MakeDisplayedQuickTimeClip(std::uint16_t width, std::uint16_t height, TClipDisplay display);

// The 3x3 display matrix of a track header for `display` over stored frames of `width` x
// `height` (a, b, u, c, d, v, x, y, w; 16.16 fixed point but u, v and w, which are 2.30).
void ClipDisplayMatrix(TClipDisplay display, std::uint16_t width, std::uint16_t height, std::int32_t matrix[9]);

// Small movies whose tables make a reader build an index of `claimed` entries out of a few
// bytes (each file under a kilobyte):
enum class TClaimingShape {
  SampleTable,       // the 718-byte movie: 4x4 frames, an mdat of 135 bytes of ff 00 00 runs and
                     // sample tables that claim `claimed` frames
  FragmentRun,       // a fragmented movie whose one track run claims `claimed` samples of a default
                     // size and duration, none of them written out
  AudioChunks,       // a sound track of 16-bit samples whose twenty chunks claim `claimed` samples
                     // each (read a piece of 1,024 samples at a time)
  EditList,          // a movie of 16,384 frames of one byte, its edit list repeating the whole
                     // track `claimed` times (at most 50)
  CompressedHeader,  // the SampleTable movie with its header compressed ('cmov'), so that the
                     // tables are seen only after inflating it
};
std::string MakeClaimingQuickTimeClip(TClaimingShape shape, std::uint32_t claimed);
