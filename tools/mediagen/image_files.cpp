/*
 * Draws one seeded RGB pattern and returns it as the bytes of a JPEG, PNG, GIF or HEIC file. Every
 * maker starts from PatternRgb, so equal sizes and seeds give the same source pixels whatever the
 * format. JPEG and HEIC go through encoders declared elsewhere, while the PNG is assembled here
 * chunk by chunk and the GIF is streamed out by giflib. No state is kept between calls.
 */
#include "tools/mediagen/image_files.h"

#include <gif_lib.h>
#include <zlib.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "tools/fixturegen/fixture_media.h"
#include "tools/picturegen/heic_writer.h"
#include "tools/picturegen/heif_shapes.h"

namespace {

// RGB rows: a gradient whose hue the seed turns, and a diagonal band.
std::vector<std::uint8_t> PatternRgb(int width, int height, std::uint32_t seed) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // Bands are 8 wide and come round every 32 along x + y: with seed 0, sums 0 to 7 are in a
      // band and 8 to 31 are not.
      const bool band = ((x + y + static_cast<int>(seed) * 7) / 8) % 4 == 0;
      // Dividing by the last column makes x span 0 to 255; a width of 1 divides by 1 instead of
      // zero. The XOR then shifts the ramp's values by seed, and the cast keeps the low byte.
      p[0] = static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1) ^ (seed * 53));
      p[1] = static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1) ^ (seed * 97));
      p[2] = band ? 255 : static_cast<std::uint8_t>(seed * 31);
    }
  }
  return rgb;
}

void PutU32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift);
}

void PngChunk(std::string& out, const char* type, const std::string& data) {
  // PNG's length field counts the data alone, while the checksum covers type and data but not the
  // length.
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  PutU32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                               static_cast<uInt>(body.size()))));
}

}  // namespace

std::string MakePatternJpeg(int width, int height, std::uint32_t seed) {
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(width, height, PatternRgb(width, height, seed), 85);
  return std::string(jpeg.begin(), jpeg.end());
}

std::string MakePatternPng(int width, int height, std::uint32_t seed) {
  const std::vector<std::uint8_t> rgb = PatternRgb(width, height, seed);
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    raw.append(reinterpret_cast<const char*>(&rgb[static_cast<std::size_t>(y) * width * 3]),
               static_cast<std::size_t>(width) * 3);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  // packed_size goes in as the buffer's capacity and comes back as the length written, hence the
  // resize below; without it IDAT would carry unused bytes.
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 9) != Z_OK)
    throw std::runtime_error("PNG compression failed");
  packed.resize(packed_size);
  std::string header;
  PutU32(header, static_cast<std::uint32_t>(width));
  PutU32(header, static_cast<std::uint32_t>(height));
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  std::string out = "\x89PNG\r\n\x1a\n";
  PngChunk(out, "IHDR", header);
  PngChunk(out, "IDAT", packed);
  PngChunk(out, "IEND", "");
  return out;
}

std::string MakePatternGif(int width, int height, std::uint32_t seed) {
  // Eight colours of the seed's hue; each pixel takes the nearest of its pattern colour's red.
  const std::vector<std::uint8_t> rgb = PatternRgb(width, height, seed);
  GifColorType colours[8];
  // Red rises in steps of 36 to match the index red / 32 used below: a red of 200 gives index 6,
  // whose entry has red 216.
  for (int i = 0; i < 8; ++i)
    colours[i] = {static_cast<GifByteType>(i * 36), static_cast<GifByteType>(seed * 53),
                  static_cast<GifByteType>(255 - i * 36)};
  std::string out;
  int error = 0;
  // giflib takes a returned count other than length as a failed write. UserData is the address of
  // out given to EGifOpen.
  auto write = [](GifFileType* gif, const GifByteType* data, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    return length;
  };
  GifFileType* gif = EGifOpen(&out, write, &error);
  if (gif == nullptr) throw std::runtime_error("giflib cannot open a writer");
  ColorMapObject* map = GifMakeMapObject(8, colours);
  EGifPutScreenDesc(gif, width, height, 3, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) line[static_cast<std::size_t>(x)] = rgb[(static_cast<std::size_t>(y) * width + x) * 3] / 32;
    EGifPutLine(gif, line.data(), width);
  }
  // Closing writes the GIF's trailer, so out is complete only after this. The screen descriptor
  // made its own copy of the map, which leaves this one to free here.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

std::string MakePatternIos18Heic(int width, int height, std::uint32_t seed, int thumbnail) {
  const std::vector<std::uint8_t> heic = MakeIos18Heic(width, height, thumbnail, PatternRgb(width, height, seed));
  return std::string(heic.begin(), heic.end());
}

std::string MakePatternCutTurnedHeic(int width, int height, std::uint32_t seed, int crop) {
  const std::vector<std::uint8_t> heic =
      MakeGridHeic({width, height, 64, crop, 1, -1, false}, PatternRgb(width, height, seed));
  return std::string(heic.begin(), heic.end());
}

std::string MakePatternHeic(int width, int height, std::uint32_t seed, int thumbnail, bool stored_turned) {
  const std::vector<std::uint8_t> heic =
      EncodeHeic(width, height, PatternRgb(width, height, seed), THeicOptions{thumbnail, stored_turned});
  return std::string(heic.begin(), heic.end());
}
