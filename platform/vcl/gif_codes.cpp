#include "platform/vcl/gif_codes.h"

#include <algorithm>

namespace {

constexpr int kMaxCodeBits = 12;
// The decoder's table holds codes up to 4,095; past it the table stays as it is.
constexpr int kTableEnd = 4097;
// The most pixels one code makes: the longest string the table can hold.
constexpr std::uint64_t kLongestString = 4096;

}  // namespace

TGifCodeWidths::TGifCodeWidths(int minimum) : minimum_(minimum) { Clear(); }

void TGifCodeWidths::Clear() {
  running_code_ = EndCode() + 1;
  bits_ = minimum_ + 1;
  max_code_ = 1 << bits_;
}

void TGifCodeWidths::Step() {
  if (running_code_ < kTableEnd && ++running_code_ > max_code_ && bits_ < kMaxCodeBits) {
    max_code_ <<= 1;
    ++bits_;
  }
}

TGifFrameCodes WalkGifFrameCodes(std::span<const std::uint8_t> bytes, std::size_t at) {
  TGifFrameCodes codes;
  codes.End = bytes.size();
  if (at >= bytes.size()) return codes;
  const int minimum = bytes[at];
  codes.SizeValid = minimum <= 8;
  if (!codes.SizeValid) return codes;
  TGifCodeWidths widths(minimum);
  const std::uint32_t clear = static_cast<std::uint32_t>(widths.ClearCode());
  const std::uint32_t end = static_cast<std::uint32_t>(widths.EndCode());
  std::uint32_t held = 0;  // bits not yet taken, the first in the lowest bit
  int held_bits = 0;
  std::uint64_t since_clear = 0;
  bool ended = false;  // the end code was read
  std::size_t block = at + 1;
  while (block < bytes.size()) {
    const std::size_t length = bytes[block];
    if (length == 0) {
      codes.Whole = true;
      codes.End = block + 1;
      return codes;
    }
    // A block the bytes do not hold whole is never decoded.
    if (length > bytes.size() - block - 1) return codes;
    for (std::size_t i = block + 1; i <= block + length && !ended; ++i) {
      held |= static_cast<std::uint32_t>(bytes[i]) << held_bits;
      held_bits += 8;
      while (held_bits >= widths.Width()) {
        const int width = widths.Width();
        const std::uint32_t code = held & ((1u << width) - 1);
        held >>= width;
        held_bits -= width;
        widths.Step();
        if (code == end) {
          ended = true;
          break;
        }
        if (code == clear) {
          ++codes.Clears;
          since_clear = 0;
          widths.Clear();
          continue;
        }
        ++since_clear;
        codes.MostPixels += std::min(since_clear, kLongestString);
      }
    }
    block += length + 1;
  }
  return codes;
}

std::uint64_t GifMostPixelsOfBytes(std::uint64_t data_bytes) {
  // The narrowest codes are those of the smallest minimum size; past the table's full width
  // every code is 12 bits and makes the longest string.
  std::uint64_t bits = data_bytes * 8;
  TGifCodeWidths widths(0);
  std::uint64_t pixels = 0;
  std::uint64_t codes = 0;
  while (bits >= static_cast<std::uint64_t>(widths.Width())) {
    if (codes >= kLongestString && widths.Width() == kMaxCodeBits)
      return pixels + bits / kMaxCodeBits * kLongestString;
    bits -= static_cast<std::uint64_t>(widths.Width());
    ++codes;
    pixels += std::min(codes, kLongestString);
    widths.Step();
  }
  return pixels;
}
