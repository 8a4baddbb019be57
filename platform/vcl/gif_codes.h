#pragma once
// What decoding one GIF frame will cost, told from its bytes before giflib decodes anything.
// A frame's pixels are LZW codes whose width grows with the code table; giflib turns each code
// into the string of pixels its table holds (at most 4,096) and starts its whole table afresh on
// every clear code. So a few bytes may declare a frame of 67 megapixels that their codes cannot
// fill, and a megabyte of clear codes makes giflib reset its table millions of times for one pixel.
// The walk below reads the codes as giflib does (their widths, the clear and end codes, the
// lengths of the strings its table would hold) without making a pixel, and answers how many
// pixels they make and how many clear codes come before the frame's end.
#include <cstddef>
#include <cstdint>
#include <span>

// The widths of the codes of one frame, as the decoder follows them: `minimum` (the frame's
// minimum code size, 0 to 8) bits per pixel value, one bit more per code to start with, a bit
// more each time the table outgrows the width, up to 12 bits.
class TGifCodeWidths {
 public:
  explicit TGifCodeWidths(int minimum);
  // The width of the next code.
  int Width() const { return bits_; }
  // The table's next entry after one code was read.
  void Step();
  // A clear code was read: the table starts afresh.
  void Clear();
  int ClearCode() const { return 1 << minimum_; }
  // The entry of the table the code just read makes (past 4,095: none).
  int NextEntry() const { return running_code_ - 2; }
  int EndCode() const { return ClearCode() + 1; }

 private:
  int minimum_;
  int running_code_ = 0;
  int bits_ = 0;
  int max_code_ = 0;
};

struct TGifFrameCodes {
  // The frame's data (minimum code size, sub-blocks, terminator) lies whole in the bytes.
  bool Whole = false;
  // The minimum code size is one the decoder takes (0 to 8).
  bool SizeValid = false;
  // Where the frame's data ends: after its terminator, or the end of the bytes.
  std::size_t End = 0;
  // The pixels giflib makes of the codes before the end code, the data's end, a code it gives up
  // at, or the code that makes the pixels wanted (the lengths of its table's strings followed
  // without their pixels): fewer than wanted where its decode of the frame would fail.
  std::uint64_t Pixels = 0;
  // The clear codes giflib reads before that end (the walk stops at the first past `most_clears`).
  std::uint64_t Clears = 0;
};

// Walks the data of a frame starting at `at`, the byte of its minimum code size, as giflib reads
// it for a frame of `wanted` pixels; a walk past `most_clears` clear codes stops there.
TGifFrameCodes WalkGifFrameCodes(std::span<const std::uint8_t> bytes, std::size_t at,
                                 std::uint64_t wanted = UINT64_MAX, std::uint64_t most_clears = UINT64_MAX);

// The most pixels `data_bytes` bytes of codes can make in any frame (codes of the narrowest
// widths, no clear code, each code as long as it may be): what a file of that size may paint.
std::uint64_t GifMostPixelsOfBytes(std::uint64_t data_bytes);
