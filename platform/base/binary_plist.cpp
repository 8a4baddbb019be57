/*
 * Reads the structure of a binary property list straight from its bytes, without building objects.
 * Open comes first: it takes the sizes and positions from the trailer, and the other methods
 * measure against them. From an object number ObjectOffset finds the place through the offset
 * table, MarkerAndCount decodes the head found there, and Container gives the stretch of
 * references that Ref then reads one by one. Each reference is again an object number, so a caller
 * can walk the tree from Top.
 */
#include "platform/base/binary_plist.h"

#include <cstring>

namespace {

constexpr std::size_t kTrailerSize = 32;

}  // namespace

// The bytes 01 2C give 300. More than 8 bytes would push the highest ones out, so Open and
// MarkerAndCount refuse wider numbers.
std::uint64_t BigEndianNumber(const std::uint8_t* at, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value = (value << 8) | at[i];
  return value;
}

bool IsBinaryPlist(std::span<const std::uint8_t> bytes) {
  return bytes.size() > kBinaryPlistSignature.size() &&
         std::memcmp(bytes.data(), kBinaryPlistSignature.data(), kBinaryPlistSignature.size()) == 0;
}

std::string TBinaryPlist::Open() {
  if (bytes_.size() < kBinaryPlistSignature.size() + kTrailerSize) return "too short for a binary list";
  const std::uint8_t* trailer = bytes_.data() + bytes_.size() - kTrailerSize;
  offset_size_ = trailer[6];
  ref_size_ = trailer[7];
  objects_ = BigEndianNumber(trailer + 8, 8);
  top_ = BigEndianNumber(trailer + 16, 8);
  table_ = BigEndianNumber(trailer + 24, 8);
  end_ = bytes_.size() - kTrailerSize;
  // The fields are filled before they are checked, so they mean nothing once Open has returned a
  // message.
  if (offset_size_ < 1 || offset_size_ > 8 || ref_size_ < 1 || ref_size_ > 8) return "a damaged trailer";
  // Dividing the room by the entry size avoids a product that could overflow: with 8 bytes between
  // table and trailer and 2-byte entries, at most 4 objects pass. The test of `table_` against
  // `end_` must come first, or the subtraction would wrap.
  if (objects_ == 0 || top_ >= objects_ || table_ < kBinaryPlistSignature.size() || table_ > end_ ||
      objects_ > (end_ - table_) / offset_size_) {
    return "a damaged offset table";
  }
  return {};
}

bool TBinaryPlist::ObjectOffset(std::uint64_t object, std::uint64_t& offset) const {
  if (object >= objects_) return false;
  // Open made sure that the table holds `objects_` entries, so this read stays inside the bytes.
  offset = BigEndianNumber(bytes_.data() + table_ + object * offset_size_, offset_size_);
  return offset >= kBinaryPlistSignature.size() && offset < end_;
}

bool TBinaryPlist::MarkerAndCount(std::uint64_t offset, std::uint8_t& marker, std::uint64_t& count,
                                  std::uint64_t& content_at) const {
  if (offset >= end_) return false;
  marker = bytes_[offset];
  count = marker & 0x0F;
  std::uint64_t at = offset + 1;
  if (count == 0x0F) {  // the count follows as an integer object
    if (at >= end_ || (bytes_[at] >> 4) != 0x1) return false;
    // The integer's low nibble is the power of two of its width: AF 11 01 2C is an array with a
    // 2-byte count of 300, its content 4 bytes after the marker.
    const std::size_t width = std::size_t{1} << (bytes_[at] & 0x0F);
    if (width > 8 || end_ - at - 1 < width) return false;
    count = BigEndianNumber(bytes_.data() + at + 1, width);
    at += 1 + width;
  }
  content_at = at;
  return true;
}

bool TBinaryPlist::Container(std::uint64_t object, bool& container, std::uint64_t& refs_at, std::uint64_t& refs) const {
  container = false;
  std::uint64_t offset = 0;
  if (!ObjectOffset(object, offset)) return false;
  // An object of another type is a success with `container` false; `refs_at` and `refs` are then
  // left untouched.
  const int type = bytes_[offset] >> 4;
  // Arrays, ordered sets, sets and dictionaries hold references to other objects.
  if (type != 0xA && type != 0xB && type != 0xC && type != 0xD) return true;
  std::uint8_t marker = 0;
  std::uint64_t count = 0;
  std::uint64_t at = 0;
  if (!MarkerAndCount(offset, marker, count, at)) return false;
  if (type == 0xD) {
    if (count > UINT64_MAX / 2) return false;
    count *= 2;  // keys, then values
  }
  // MarkerAndCount never puts `at` past `end_`, so this cannot wrap. A dictionary of 3 pairs has 6
  // references and needs 12 bytes at 2 bytes each.
  if (count > (end_ - at) / ref_size_) return false;
  container = true;
  refs_at = at;
  refs = count;
  return true;
}

// Checks nothing itself: `index` must be below the `refs` that Container gave for this `refs_at`.
std::uint64_t TBinaryPlist::Ref(std::uint64_t refs_at, std::uint64_t index) const {
  return BigEndianNumber(bytes_.data() + refs_at + index * ref_size_, ref_size_);
}
