// Windows bitmap files into TBitmap. Every offset and length is checked against the bytes that
// are there, and the size against the picture limit, before anything is allocated.
#include <array>
#include <cstring>

#include "platform/vcl/bitmap.h"

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

// Never returns, so the code after a failed check can rely on the check having held.
[[noreturn]] void Bad(const char* why) { throw EInvalidGraphic(std::string("Bitmap image is not valid: ") + why); }

class TReader {
 public:
  explicit TReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // Subtracts instead of adding, so a huge offset or length from the file cannot wrap round. With
  // 100 bytes, 20 at offset 90 fail because only 10 are left.
  bool Has(std::uint64_t at, std::uint64_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }
  std::uint32_t U16(std::uint64_t at) const {
    if (!Has(at, 2)) Bad("truncated");
    return bytes_[at] | (bytes_[at + 1] << 8);
  }
  std::uint32_t U32(std::uint64_t at) const { return U16(at) | (U16(at + 2) << 16); }
  std::int32_t S32(std::uint64_t at) const { return static_cast<std::int32_t>(U32(at)); }
  // Does no check of its own: the caller must have tested the range with Has.
  const std::uint8_t* At(std::uint64_t at) const { return bytes_.data() + at; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// A colour channel given by a bit mask, widened to 8 bits.
struct TChannel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // Finds the lowest set bit and the run of ones from there: 0x03E0 gives shift 5 and 5 bits. A
  // zero mask has to return early, since the search for a set bit would find none.
  explicit TChannel(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    while (((m >> shift) & 1) == 0) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1) != 0) ++bits;
  }
  // Scales the channel to 0..255 with rounding: in 5 bits, 16 becomes 4095 / 31 = 132 and 31
  // becomes 255. The fallback stands in for a channel the file does not have.
  std::uint32_t Get(std::uint32_t v, std::uint32_t fallback) const {
    if (bits == 0) return fallback;
    const std::uint32_t c = (v & mask) >> shift;
    // A shift by 32 is undefined, so a mask of all 32 bits gets its maximum directly.
    const std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(c) * 255 + max / 2) / max);
  }
};

}  // namespace

// Reads the headers, then masks and palette, then decodes each row into a local bitmap. The target
// changes only in the final Assign, so a file rejected on the way leaves it as it was.
void ReadBmpImage(std::span<const std::uint8_t> bytes, TBitmap& bitmap) {
  const TReader r(bytes);
  // 26 bytes are the file header and the smallest info header, enough for every field of the core
  // header read below.
  if (!r.Has(0, 14 + 12) || bytes[0] != 'B' || bytes[1] != 'M') Bad("no bitmap file header");
  const std::uint32_t pixel_offset = r.U32(10);
  const std::uint32_t header_size = r.U32(14);
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t bit_count = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t colors_used = 0;
  std::uint32_t palette_entry = 4;
  if (header_size == 12) {  // the old core header
    width = r.U16(18);
    height = static_cast<std::int16_t>(r.U16(20));
    bit_count = r.U16(24);
    palette_entry = 3;
  } else if (header_size >= 40 && r.Has(14, header_size)) {
    width = r.S32(18);
    height = r.S32(22);
    bit_count = r.U16(28);
    compression = r.U32(30);
    colors_used = r.U32(46);
  } else {
    Bad("unknown header");
  }
  const bool top_down = height < 0;
  // A negative height marks rows stored from the top. The 64-bit type lets even the lowest 32-bit
  // value be negated.
  if (top_down) height = -height;
  if (!PictureSizeAllowed(width, height)) Bad("size out of range");

  std::uint32_t rmask = 0x00FF0000, gmask = 0x0000FF00, bmask = 0x000000FF, amask = 0;
  // Without masks of its own, a 16-bit file has 5 bits for each colour.
  if (bit_count == 16) {
    rmask = 0x7C00;
    gmask = 0x03E0;
    bmask = 0x001F;
  }
  if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
    if (bit_count != 16 && bit_count != 32) Bad("bit fields need 16 or 32 bits");
    // Headers of 52 bytes or more contain the masks; shorter ones are followed by them. For a
    // 40-byte header both rules give offset 54.
    const std::uint64_t masks = header_size >= 52 ? 14 + 40 : 14 + header_size;
    rmask = r.U32(masks);
    gmask = r.U32(masks + 4);
    bmask = r.U32(masks + 8);
    if (compression == kBiAlphaBitfields || header_size >= 56) amask = r.U32(masks + 12);
  } else if (compression != kBiRgb) {
    Bad("compressed bitmaps are not supported");
  }
  if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32) {
    Bad("unsupported bit count");
  }

  std::array<std::uint32_t, 256> palette{};
  if (bit_count <= 8) {
    const std::uint32_t max_colors = 1u << bit_count;
    // A count of 0 means the full palette, and a larger count than the bit depth can address is
    // cut to it, so the 256 entries are enough.
    const std::uint32_t count = colors_used == 0 || colors_used > max_colors ? max_colors : colors_used;
    const std::uint64_t at = 14 + static_cast<std::uint64_t>(header_size);
    if (!r.Has(at, static_cast<std::uint64_t>(count) * palette_entry)) Bad("truncated palette");
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* e = r.At(at + static_cast<std::uint64_t>(i) * palette_entry);
      palette[i] = 0xFF000000u | (static_cast<std::uint32_t>(e[2]) << 16) | (static_cast<std::uint32_t>(e[1]) << 8) | e[0];
    }
  }

  // Rows are padded to 32 bits: 10 pixels of 24 bits are 240 bits, which take 8 words or 32 bytes.
  const std::uint64_t row_size = ((static_cast<std::uint64_t>(width) * bit_count + 31) / 32) * 4;
  // One check covers the whole pixel block, so the loops below can read rows through At without
  // further tests.
  if (!r.Has(pixel_offset, row_size * static_cast<std::uint64_t>(height))) Bad("truncated pixels");

  const bool has_alpha_channel = bit_count == 32 && (amask != 0 || compression == kBiRgb);
  TBitmap result;
  result.SetPixelFormat(bit_count == 32 ? pf32bit : (bit_count == 24 ? pf24bit : pfDevice));
  result.SetSize(static_cast<int>(width), static_cast<int>(height));
  const TChannel red(rmask), green(gmask), blue(bmask), alpha(amask);
  bool any_alpha = false;
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* src = r.At(pixel_offset + row_size * static_cast<std::uint64_t>(y));
    std::uint32_t* out = result.ScanLine(static_cast<int>(top_down ? y : height - 1 - y));
    for (std::int64_t x = 0; x < width; ++x) {
      std::uint32_t pixel = 0;
      switch (bit_count) {
        // The leftmost pixel is in the highest bit: x = 10 is read from byte 1, shifted right by
        // 5.
        case 1: pixel = palette[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
        // The even pixel is in the high half of the byte.
        case 4: pixel = palette[(src[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0xF]; break;
        case 8: pixel = palette[src[x]]; break;
        case 16: {
          const std::uint32_t v = src[x * 2] | (src[x * 2 + 1] << 8);
          pixel = 0xFF000000u | (red.Get(v, 0) << 16) | (green.Get(v, 0) << 8) | blue.Get(v, 0);
          break;
        }
        case 24: pixel = 0xFF000000u | (src[x * 3 + 2] << 16) | (src[x * 3 + 1] << 8) | src[x * 3]; break;
        default: {
          const std::uint32_t v = src[x * 4] | (src[x * 4 + 1] << 8) | (src[x * 4 + 2] << 16) |
                                  (static_cast<std::uint32_t>(src[x * 4 + 3]) << 24);
          const std::uint32_t a = compression == kBiRgb ? (v >> 24) : alpha.Get(v, 255);
          if (a != 0) any_alpha = true;
          pixel = (a << 24) | (red.Get(v, 0) << 16) | (green.Get(v, 0) << 8) | blue.Get(v, 0);
          break;
        }
      }
      out[x] = pixel;
    }
  }
  if (bit_count == 32 && (!has_alpha_channel || !any_alpha)) {
    // A 32-bit file whose alpha bytes are all zero means no alpha at all.
    for (int y = 0; y < result.Height(); ++y) {
      std::uint32_t* row = result.ScanLine(y);
      for (int x = 0; x < result.Width(); ++x) row[x] |= 0xFF000000u;
    }
  }
  // Assign also copies the alpha format, which is still afIgnored in the local bitmap. The alpha
  // bytes are kept, but blending with them needs SetAlphaFormat on the target afterwards.
  bitmap.Assign(&result);
}
