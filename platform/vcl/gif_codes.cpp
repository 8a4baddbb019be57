#include "platform/vcl/gif_codes.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kMaxCodeBits = 12;
// The decoder's table holds codes up to 4,095; past it the table stays as it is.
constexpr int kTableEnd = 4097;
// The most pixels one code makes: giflib's stack holds strings of up to 4,095 pixels.
constexpr std::uint32_t kLongestString = 4095;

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

namespace {

// The decoder's table without its pixels: each entry's prefix (the code it extends by one pixel),
// and so the length of each string, as giflib follows them. An entry is made after each code but
// the first after a clear code, extending the code before; a code that names no entry yet (the
// one being made, or one never made) makes the string of the code before and one pixel more. An
// entry may extend a code that names no entry yet, whose string giflib then follows as it finds
// it when the entry is read: such an entry's length is traced each time, every other one is known
// when it is made.
class TStringLengths {
 public:
  explicit TStringLengths(std::uint32_t clear) : clear_(clear) {
    prefix_.fill(kNone);
    known_.fill(false);
  }

  // A clear code: the entries made since the last one are gone (entries are made in order, so
  // a flood of clear codes costs no more than its codes).
  void Clear() {
    for (std::uint32_t entry = clear_; entry < made_end_; ++entry) {
      prefix_[entry] = kNone;
      known_[entry] = false;
    }
    made_end_ = 0;
    last_ = kNone;
  }

  // The pixels `code` makes, the table's next entry being `next`; 0 where giflib gives up (a
  // code naming no string with none before it, a string longer than its stack, a chain that
  // leads to no string).
  std::uint32_t Read(std::uint32_t code, std::uint32_t next) {
    std::uint32_t length = 0;
    if (code < clear_) {
      length = 1;
    } else if (prefix_[code] != kNone) {
      length = known_[code] ? length_[code] : Trace(code, 0);
    } else if (last_ != kNone) {
      length = Trace(last_, 1);
    }
    if (length == 0 || length > kLongestString) return 0;
    if (last_ != kNone && next < prefix_.size() && prefix_[next] == kNone) {
      // Known where the code before names a string now (not the entry itself, nor none yet).
      const bool known = last_ < clear_ || (prefix_[last_] != kNone && known_[last_]);
      prefix_[next] = static_cast<std::uint16_t>(last_);
      made_end_ = std::max(made_end_, next + 1);
      known_[next] = known;
      length_[next] = static_cast<std::uint16_t>(known ? LengthOf(last_) + 1 : 0);
    }
    last_ = code;
    return length;
  }

 private:
  static constexpr std::uint16_t kNone = 0xFFFF;

  std::uint32_t LengthOf(std::uint32_t code) const { return code < clear_ ? 1 : length_[code]; }

  // The length of the string of `code` as giflib's stack takes it, `stacked` pixels on it already;
  // 0 where it gives up.
  std::uint32_t Trace(std::uint32_t code, std::uint32_t stacked) const {
    std::uint32_t at = code;
    while (stacked < kLongestString && at > clear_ && at < prefix_.size()) {
      ++stacked;
      at = prefix_[at];
    }
    if (stacked >= kLongestString || at >= prefix_.size()) return 0;
    return stacked + 1;
  }

  std::uint32_t clear_;
  std::array<std::uint16_t, 4096> prefix_{};
  std::array<std::uint16_t, 4096> length_{};
  std::array<bool, 4096> known_{};
  std::uint32_t made_end_ = 0;  // past the last entry made
  std::uint32_t last_ = kNone;
};

}  // namespace

TGifFrameCodes WalkGifFrameCodes(std::span<const std::uint8_t> bytes, std::size_t at, std::uint64_t wanted,
                                 std::uint64_t most_clears) {
  TGifFrameCodes codes;
  codes.End = bytes.size();
  if (at >= bytes.size()) return codes;
  const int minimum = bytes[at];
  codes.SizeValid = minimum <= 8;
  if (!codes.SizeValid) return codes;
  TGifCodeWidths widths(minimum);
  const auto clear = static_cast<std::uint32_t>(widths.ClearCode());
  const auto end = static_cast<std::uint32_t>(widths.EndCode());
  TStringLengths strings(clear);
  std::uint32_t held = 0;  // bits not yet taken, the first in the lowest bit
  int held_bits = 0;
  // The end code was read, a code giflib gives up at, the frame's pixels are all made (giflib
  // reads no code after them), or more clear codes than wanted were read.
  bool ended = false;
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
          if (++codes.Clears > most_clears) {
            ended = true;
            break;
          }
          strings.Clear();
          widths.Clear();
          continue;
        }
        const std::uint32_t made = strings.Read(code, static_cast<std::uint32_t>(widths.NextEntry()));
        codes.Pixels += made;
        if (made == 0 || codes.Pixels >= wanted) {
          ended = true;
          break;
        }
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
    pixels += std::min<std::uint64_t>(codes, kLongestString);
    widths.Step();
  }
  return pixels;
}
