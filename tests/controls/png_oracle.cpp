/*
 * Turns sample values into PNG bytes and back, so that other code can be checked against libpng.
 * The writer packs each row into PNG's bit layout and libpng appends the encoded file to a vector;
 * the reader takes the same path backwards, so packing and unpacking must stay exact mirrors.
 * Files libpng would not produce are assembled chunk by chunk instead, from header bytes and zlib
 * streams made by the last two helpers.
 */
#include "tests/controls/png_oracle.h"

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <random>

// Samples per pixel for a PNG colour type. Grey (0) and palette (3) both take the default, since a
// palette pixel is a single index.
int OracleChannels(int color_type) {
  switch (color_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// The standard fixes the output of mt19937, so a seed always gives the same picture. The palette
// is drawn before the samples; swapping the two would change every type 3 picture.
void FillRandom(TOraclePicture& p, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const int channels = OracleChannels(p.color_type);
  const std::uint32_t max = p.color_type == 3 ? (1u << p.bit_depth) - 1 : (1u << p.bit_depth) - 1;
  if (p.color_type == 3) {
    // Three bytes for each possible index: depth 2 gives 3 << 2 = 12 bytes, four colours, so no
    // random sample can point past the palette.
    p.palette.resize(3u << p.bit_depth);
    for (auto& v : p.palette) v = static_cast<std::uint8_t>(rng());
  }
  p.samples.assign(static_cast<std::size_t>(p.height), std::vector<std::uint16_t>(static_cast<std::size_t>(p.width * channels)));
  for (auto& row : p.samples) {
    // The remainder keeps a sample within its depth: at depth 2, max is 3 and the values are 0 to
    // 3.
    for (auto& v : row) v = static_cast<std::uint16_t>(rng() % (max + 1));
  }
}

namespace {

void WriteData(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Must be given although it does nothing: with a null flush function libpng falls back to its own,
// which treats the io pointer as a FILE*.
void Flush(png_structp) {}

struct TReader {
  const std::vector<std::uint8_t>* file;
  std::size_t pos = 0;
};
void ReadData(png_structp png, png_bytep data, png_size_t length) {
  auto* r = static_cast<TReader*>(png_get_io_ptr(png));
  // png_error does not return but jumps to the setjmp in LibpngRead, so a truncated file never
  // reaches the memcpy.
  if (r->pos + length > r->file->size()) png_error(png, "read past end");
  std::memcpy(data, r->file->data() + r->pos, length);
  r->pos += length;
}

std::vector<std::uint8_t> PackRow(const std::vector<std::uint16_t>& samples, int depth) {
  std::vector<std::uint8_t> out;
  if (depth == 16) {
    for (auto v : samples) {
      out.push_back(static_cast<std::uint8_t>(v >> 8));
      out.push_back(static_cast<std::uint8_t>(v));
    }
  } else if (depth == 8) {
    for (auto v : samples) out.push_back(static_cast<std::uint8_t>(v));
  } else {
    // Rounds up to whole bytes: five 2-bit samples are 10 bits and take 2 bytes. The zero fill is
    // needed because samples are ORed in, and it leaves the padding bits clear.
    out.assign((samples.size() * depth + 7) / 8, 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const std::size_t bit = i * depth;
      // The leftmost sample goes into the highest bits. At depth 2, sample 1 starts at bit 2 and
      // is shifted by 8 - 2 - 2 = 4. A sample wider than the depth would spill into its neighbour.
      out[bit / 8] |= static_cast<std::uint8_t>(samples[i] << (8 - depth - bit % 8));
    }
  }
  return out;
}

// The count is in samples, not pixels, and it is what keeps the padding bits at the end of a row
// from being read as samples.
std::vector<std::uint16_t> UnpackRow(const std::uint8_t* row, std::size_t count, int depth) {
  std::vector<std::uint16_t> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (depth == 16) {
      out[i] = static_cast<std::uint16_t>((row[2 * i] << 8) | row[2 * i + 1]);
    } else if (depth == 8) {
      out[i] = row[i];
    } else {
      const std::size_t bit = i * depth;
      out[i] = static_cast<std::uint16_t>((row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1));
    }
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> LibpngWrite(const TOraclePicture& p) {
  std::vector<std::uint8_t> out;
  std::vector<std::vector<std::uint8_t>> rows;
  for (const auto& r : p.samples) rows.push_back(PackRow(r, p.bit_depth));
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  std::vector<png_color> palette(p.palette.size() / 3);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = {p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2]};
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Any later libpng error resumes here with a nonzero value, and the caller gets an empty vector
  // rather than a partial file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, WriteData, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), p.bit_depth,
               p.color_type, p.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (p.color_type == 3) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (p.gamma) png_set_gAMA_fixed(png, info, static_cast<png_fixed_point>(*p.gamma));
  png_color_16 trans{};
  if (!p.trns_alpha.empty() || p.trns_grey) {
    if (p.trns_grey) {
      trans.gray = *p.trns_grey;
      // One value serves both kinds: grey pictures use the gray field, RGB ones the other three,
      // so there it marks the colour with equal channels.
      trans.red = trans.green = trans.blue = *p.trns_grey;
    }
    png_set_tRNS(png, info, p.trns_alpha.empty() ? nullptr : const_cast<png_bytep>(p.trns_alpha.data()),
                 static_cast<int>(p.trns_alpha.size()), &trans);
  }
  png_set_filter(png, 0, p.filters);
  // libpng emits an IDAT chunk each time this buffer fills, so 64 bytes splits all but tiny
  // pictures into many chunks.
  if (p.small_idat) png_set_compression_buffer_size(png, 64);
  png_write_info(png, info);
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

TOracleRead LibpngRead(const std::vector<std::uint8_t>& file) {
  TOracleRead result;
  TReader reader{&file};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Declared ahead of setjmp so that an error jump does not skip the destructors of filled
  // vectors.
  std::vector<std::vector<std::uint8_t>> rows;
  std::vector<png_bytep> pointers;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    result.ok = false;
    result.error = "libpng failed";
    return result;
  }
  png_set_read_fn(png, &reader, ReadData);
  png_read_info(png, info);
  png_uint_32 w, h;
  int depth, ct, interlace;
  png_get_IHDR(png, info, &w, &h, &depth, &ct, &interlace, nullptr, nullptr);
  result.width = static_cast<int>(w);
  result.height = static_cast<int>(h);
  result.bit_depth = depth;
  result.color_type = ct;
  result.interlace = interlace;
  png_colorp plte = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &plte, &count) != 0) {
    // The entries belong to libpng and go with the info struct, so they are copied out here.
    for (int i = 0; i < count; ++i) result.palette.insert(result.palette.end(), {plte[i].red, plte[i].green, plte[i].blue});
  }
  // Has to come before png_read_update_info; png_read_image then runs all Adam7 passes and leaves
  // full rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t rowbytes = png_get_rowbytes(png, info);
  rows.assign(h, std::vector<std::uint8_t>(rowbytes));
  for (auto& r : rows) pointers.push_back(r.data());
  png_read_image(png, pointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  for (auto& r : rows) result.samples.push_back(UnpackRow(r.data(), w * OracleChannels(ct), depth));
  result.ok = true;
  return result;
}

std::vector<std::uint8_t> HandPng(const std::vector<THandChunk>& chunks) {
  std::vector<std::uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};
  auto put32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  };
  for (const auto& c : chunks) {
    // A given length replaces only this field. The data is still written whole, and the length
    // takes no part in the CRC calculation.
    put32(c.length.value_or(static_cast<std::uint32_t>(c.data.size())));
    out.insert(out.end(), c.name.begin(), c.name.end());
    out.insert(out.end(), c.data.begin(), c.data.end());
    // Reads exactly four bytes, so a chunk name must have at least four characters.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(c.name.data()), 4);
    crc = crc32(crc, c.data.data(), static_cast<uInt>(c.data.size()));
    put32(static_cast<std::uint32_t>(crc) + c.crc_delta);
  }
  return out;
}

std::vector<std::uint8_t> IhdrData(std::uint32_t w, std::uint32_t h, int depth, int color_type, int interlace,
                                   int compression) {
  std::vector<std::uint8_t> d;
  for (std::uint32_t v : {w, h}) {
    for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<std::uint8_t>(v >> s));
  }
  // The byte order differs from the parameter order: compression comes before interlace, with the
  // filter method fixed at 0 between them. Values are not checked, so invalid headers can be made
  // too.
  d.insert(d.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(color_type),
                     static_cast<std::uint8_t>(compression), 0, static_cast<std::uint8_t>(interlace)});
  return d;
}

std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& raw) {
  // compressBound gives the worst case, so the output cannot run out of room; compress then sets
  // size to the real length for the resize.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> out(size);
  compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}
