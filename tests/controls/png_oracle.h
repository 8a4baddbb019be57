#pragma once
// libpng as the oracle of the PNG tests: writes pictures of every kind and reads ours back.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TOraclePicture {
  int width = 1;
  int height = 1;
  int color_type = 2;
  int bit_depth = 8;
  bool interlace = false;
  int filters = 0x08;  // PNG_FILTER_NONE .. PNG_FILTER_PAETH bits (0x08, 0x10, 0x20, 0x40, 0x80)
  bool small_idat = false;  // many IDAT chunks
  // samples[y][x * channels + c], each within the bit depth (palette indexes for type 3)
  std::vector<std::vector<std::uint16_t>> samples;
  std::vector<std::uint8_t> palette;        // R, G, B triples
  std::vector<std::uint8_t> trns_alpha;     // palette alpha values
  std::optional<std::uint16_t> trns_grey;
  std::optional<std::uint32_t> gamma;       // gamma x 100000
};

int OracleChannels(int color_type);
// Fills samples (and a palette for type 3) from a seed.
void FillRandom(TOraclePicture& p, std::uint32_t seed);
std::vector<std::uint8_t> LibpngWrite(const TOraclePicture& p);

struct TOracleRead {
  bool ok = false;
  std::string error;
  int width = 0, height = 0, color_type = 0, bit_depth = 0, interlace = 0;
  std::vector<std::vector<std::uint16_t>> samples;
  std::vector<std::uint8_t> palette;
};
// Reads the samples as stored (no transformations).
TOracleRead LibpngRead(const std::vector<std::uint8_t>& file);

// A PNG file of hand-made chunks (CRCs computed; a chunk's crc_delta spoils its CRC).
struct THandChunk {
  THandChunk(std::string chunk_name, std::vector<std::uint8_t> chunk_data = {}, std::uint32_t spoil_crc = 0,
             std::optional<std::uint32_t> length_field = std::nullopt)
      : name(std::move(chunk_name)), data(std::move(chunk_data)), crc_delta(spoil_crc), length(length_field) {}
  std::string name;
  std::vector<std::uint8_t> data;
  std::uint32_t crc_delta = 0;
  std::optional<std::uint32_t> length;  // a length field other than the data size
};
std::vector<std::uint8_t> HandPng(const std::vector<THandChunk>& chunks);
std::vector<std::uint8_t> IhdrData(std::uint32_t w, std::uint32_t h, int depth, int color_type, int interlace = 0,
                                   int compression = 0);
std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& raw);
