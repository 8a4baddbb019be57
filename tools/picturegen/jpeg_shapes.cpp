#include "tools/picturegen/jpeg_shapes.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tools/fixturegen/fixture_media.h"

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
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // A band of one colour every 64 rows, its colour turned by the seed and the band's number.
    const unsigned band = static_cast<unsigned>(y) / 64 + seed * 13;
    std::uint8_t* row = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      row[static_cast<std::size_t>(x) * 3] = static_cast<std::uint8_t>(band * 53 + (x < width / 2 ? 0 : 90));
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<std::uint8_t>(band * 97);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<std::uint8_t>(seed * 31 + 40);
    }
  }
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(width, height, rgb, 80, progressive);
  return std::string(jpeg.begin(), jpeg.end());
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
