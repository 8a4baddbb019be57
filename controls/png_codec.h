#pragma once
// The PNG image-data codec under TPngImage: inflating the IDAT run, undoing the row filters and
// Adam7, and laying the samples out like a bottom-up device-independent bitmap (1, 4 or 8 bits
// per pixel with a colour table, or 24 bits in B, G, R order), with a separate alpha plane and the
// low bytes of 16-bit samples beside the rows; and the way back (filtering and deflating).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The fields of an IHDR chunk that shape the pixels.
struct TPngFormat {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 0;
  std::uint8_t color_type = 0;
  std::uint8_t interlace = 0;
};

// Whether the colour type and bit depth are a combination that PNG allows.
bool PngColorDepthValid(int color_type, int bit_depth);
// Samples per pixel of a colour type (1 grey, 3 RGB, 1 palette, 2 grey + alpha, 4 RGBA).
int PngChannels(int color_type);
// Bits per pixel of the bitmap rows: 1, 4 (also 2-bit samples), 8 (also 16-bit samples) with a
// colour table; 24 for RGB and RGB with alpha.
int PngDibBitCount(int color_type, int bit_depth);
// Bytes per bitmap row, ((bit count x width + 31) div 32) x 4; nullopt when it overflows.
std::optional<std::size_t> PngDibRowSize(int bit_count, std::uint32_t width);
// Whether the picture has an alpha plane (colour types 4 and 6).
inline bool PngHasAlphaPlane(int color_type) { return color_type == 4 || color_type == 6; }

// Where decoded pixels go (and where the encoder reads them).
struct TPngPixels {
  std::uint8_t* rows = nullptr;   // bottom row first, row_size bytes each
  std::size_t row_size = 0;
  std::uint8_t* alpha = nullptr;  // width x height, top row first (colour types 4 and 6)
  std::uint8_t* extra = nullptr;  // low bytes of 16-bit samples, laid out like rows
  const std::uint8_t* gamma = nullptr;  // 256 entries; applied to RGB samples (null: identity)
};

enum class TPngDecodeResult { Ok, BadCrc, ZlibError, BadFilter, MissingIdat, Truncated };

// Decodes the kept IDAT run: the first chunk's data (first_length bytes) and CRC, then for every
// further IDAT chunk its length, name, data and CRC. Rows decoded before a failure stay; the rest
// stays as it was (zero). zlib_message receives zlib's text for ZlibError.
TPngDecodeResult DecodePngImageData(const TPngFormat& format, std::span<const std::uint8_t> kept,
                                    std::uint32_t first_length, const TPngPixels& out,
                                    std::string* zlib_message = nullptr);

// PNG filter types and the set of them the encoder may choose.
enum TPngFilter : std::uint8_t { pfNone = 0, pfSub = 1, pfUp = 2, pfAverage = 3, pfPaeth = 4 };
inline constexpr std::uint8_t PngFilterBit(TPngFilter f) { return static_cast<std::uint8_t>(1u << f); }

// Filters and deflates the pixels as a non-interlaced image of `format` (bit depth as it is to
// be written: 2-bit pictures, whose rows hold 4-bit samples, are packed back to 2 bits). Samples
// go back through `in.gamma` (here the inverse gamma table); 16-bit samples get a low byte of 0.
// Answers the zlib stream.
std::vector<std::uint8_t> EncodePngImageData(const TPngFormat& format, const TPngPixels& in,
                                             std::uint8_t filter_set, int level);
