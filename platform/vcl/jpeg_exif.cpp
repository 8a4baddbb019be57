/*
 * Finds the small JPEG that Exif data may carry and returns it as a view into the caller's bytes,
 * so the result lasts only as long as they do. The outer walk steps from marker to marker and
 * hands each Exif body on as a TIFF block. There the first directory is passed over to reach the
 * second, where the thumbnail's offset and length stand. Data that fails a check gives an empty
 * span, not an exception.
 */
#include "platform/vcl/jpeg_exif.h"

#include <cstring>
#include <optional>

namespace {

// Segments looked at before the first scan: a picture has a handful; more is a crafted file.
constexpr int kMaxSegments = 256;
// Entries of an image file directory read at most.
constexpr std::uint32_t kMaxDirectoryEntries = 512;

constexpr std::uint16_t kTagThumbnailOffset = 0x0201;  // JPEGInterchangeFormat
constexpr std::uint16_t kTagThumbnailLength = 0x0202;  // JPEGInterchangeFormatLength

// The TIFF structure of an Exif block, read in its byte order, every read checked.
class TTiff {
 public:
  explicit TTiff(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // Has to succeed before other values are used, since it settles the byte order that U16 and U32
  // follow. A failed read of the 42 compares unequal and so fails too.
  bool Open() {
    if (bytes_.size() < 8) return false;
    if (bytes_[0] == 'I' && bytes_[1] == 'I') {
      little_ = true;
    } else if (bytes_[0] == 'M' && bytes_[1] == 'M') {
      little_ = false;
    } else {
      return false;
    }
    return U16(2) == std::optional<std::uint16_t>(42);
  }
  std::optional<std::uint16_t> U16(std::size_t at) const {
    if (at > bytes_.size() || bytes_.size() - at < 2) return std::nullopt;
    const std::uint8_t a = bytes_[at], b = bytes_[at + 1];
    return static_cast<std::uint16_t>(little_ ? a | b << 8 : a << 8 | b);
  }
  std::optional<std::uint32_t> U32(std::size_t at) const {
    const auto low = U16(little_ ? at : at + 2);
    const auto high = U16(little_ ? at + 2 : at);
    if (!low || !high) return std::nullopt;
    return static_cast<std::uint32_t>(*high) << 16 | *low;
  }
  std::span<const std::uint8_t> Bytes() const { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
  bool little_ = true;
};

// The offset of the directory that follows the one at `at` (0: none).
std::optional<std::uint32_t> NextDirectory(const TTiff& tiff, std::uint32_t at) {
  const auto count = tiff.U16(at);
  if (!count || *count > kMaxDirectoryEntries) return std::nullopt;
  // Two bytes of count, then 12 bytes an entry, then the link: a directory at 8 with 3 entries has
  // its link at 8 + 2 + 36 = 46.
  return tiff.U32(static_cast<std::size_t>(at) + 2 + std::size_t{12} * *count);
}

std::span<const std::uint8_t> ThumbnailOfTiff(std::span<const std::uint8_t> bytes) {
  TTiff tiff(bytes);
  if (!tiff.Open()) return {};
  const auto first = tiff.U32(4);
  if (!first || *first == 0) return {};
  const auto second = NextDirectory(tiff, *first);
  if (!second || *second == 0 || *second == *first) return {};
  const auto count = tiff.U16(*second);
  if (!count || *count > kMaxDirectoryEntries) return {};
  std::optional<std::uint32_t> offset, length;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::size_t entry = static_cast<std::size_t>(*second) + 2 + std::size_t{12} * i;
    const auto tag = tiff.U16(entry);
    if (!tag) return {};
    if (*tag == kTagThumbnailOffset) offset = tiff.U32(entry + 8);
    if (*tag == kTagThumbnailLength) length = tiff.U32(entry + 8);
  }
  if (!offset || !length || *length < 4) return {};
  // Offsets count from the start of the TIFF block, not of the file. Comparing the offset first
  // keeps the subtraction from wrapping.
  if (*offset > bytes.size() || bytes.size() - *offset < *length) return {};
  const std::span<const std::uint8_t> thumbnail = bytes.subspan(*offset, *length);
  if (thumbnail[0] != 0xFF || thumbnail[1] != 0xD8) return {};
  return thumbnail;
}

}  // namespace

std::span<const std::uint8_t> JpegExifThumbnail(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return {};
  std::size_t at = 2;
  // `at` never passes the end, so the subtraction cannot wrap. Fill bytes use up turns of this
  // loop as well.
  for (int segment = 0; segment < kMaxSegments && bytes.size() - at >= 4; ++segment) {
    if (bytes[at] != 0xFF) return {};
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // a fill byte before the marker
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return {};  // the scans begin: no Exif block came
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {  // markers without a length
      at += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker: 00 10 means 16, so the body has 14
    // bytes and the next marker is 18 bytes on.
    const std::size_t length = static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length < 2 || bytes.size() - at - 2 < length) return {};
    const std::span<const std::uint8_t> body = bytes.subspan(at + 4, length - 2);
    if (marker == 0xE1 && body.size() > 6 && std::memcmp(body.data(), "Exif\0\0", 6) == 0) {
      const std::span<const std::uint8_t> thumbnail = ThumbnailOfTiff(body.subspan(6));
      // An Exif block without a usable thumbnail does not end the search; a later one may have it.
      if (!thumbnail.empty()) return thumbnail;
    }
    at += 2 + length;
  }
  return {};
}
