#include "tools/picturegen/jpeg_shapes.h"

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

void PutU16(std::string& out, std::uint32_t value, bool big_endian) {
  if (big_endian) {
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
  } else {
    out += static_cast<char>(value);
    out += static_cast<char>(value >> 8);
  }
}

void PutU32LE(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>(value >> shift);
}

}  // namespace

std::string MakeShapedJpeg(int width, int height, std::uint32_t seed, bool progressive) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("MakeShapedJpeg: no size");
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 80, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    const unsigned y = info.next_scanline;
    // A band of one colour every 64 rows, its colour turned by the seed and the band's number.
    const unsigned band = y / 64 + seed * 13;
    for (int x = 0; x < width; ++x) {
      row[static_cast<std::size_t>(x) * 3] = static_cast<std::uint8_t>(band * 53 + (x < width / 2 ? 0 : 90));
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<std::uint8_t>(band * 97);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<std::uint8_t>(seed * 31 + 40);
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  std::string jpeg(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return jpeg;
}

std::string MakeManyScanJpeg(int width, int height, int extra_scans, std::uint32_t seed) {
  std::string jpeg = MakeShapedJpeg(width, height, seed, true);
  if (jpeg.size() < 4 || jpeg.compare(jpeg.size() - 2, 2, "\xFF\xD9") != 0)
    throw std::runtime_error("MakeManyScanJpeg: no end marker");
  // SOS of one component (the luma, id 1, AC table 0 which the last real scan defined), the AC
  // coefficients 1 to 63 for the first time, and no data: the next marker follows at once.
  const std::string empty_scan("\xFF\xDA\x00\x08\x01\x01\x00\x01\x3F\x00", 10);
  std::string scans;
  scans.reserve(empty_scan.size() * static_cast<std::size_t>(std::max(extra_scans, 0)));
  for (int i = 0; i < extra_scans; ++i) scans += empty_scan;
  jpeg.insert(jpeg.size() - 2, scans);
  return jpeg;
}

std::string CutJpeg(const std::string& jpeg, std::size_t keep) { return jpeg.substr(0, std::min(keep, jpeg.size())); }

std::string WithExifThumbnail(const std::string& jpeg, const std::string& thumbnail) {
  if (jpeg.size() < 2 || thumbnail.size() > 64000) throw std::invalid_argument("WithExifThumbnail: bad input");
  // A TIFF structure in little-endian order: its header, an empty first directory, then the
  // second directory naming the small picture, which follows it.
  std::string tiff = "II";
  PutU16(tiff, 42, false);
  PutU32LE(tiff, 8);   // the first directory
  PutU16(tiff, 0, false);  // no entries
  PutU32LE(tiff, 14);  // the second directory
  PutU16(tiff, 2, false);
  const std::uint32_t picture_at = 14 + 2 + 2 * 12 + 4;
  for (const auto& [tag, value] : {std::pair<std::uint16_t, std::uint32_t>{0x0201, picture_at},
                                   {0x0202, static_cast<std::uint32_t>(thumbnail.size())}}) {
    PutU16(tiff, tag, false);
    PutU16(tiff, 4, false);  // LONG
    PutU32LE(tiff, 1);
    PutU32LE(tiff, value);
  }
  PutU32LE(tiff, 0);  // no further directory
  tiff += thumbnail;
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  std::string segment = "\xFF\xE1";
  PutU16(segment, static_cast<std::uint32_t>(body.size() + 2), true);
  segment += body;
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}
