#include "recovery/btree_page.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "recovery/record_decoders.h"

namespace {

// Record headers longer than this are not taken seriously (SQLite allows 2000 columns; each
// serial type takes at most 9 bytes).
constexpr std::int64_t kMaxRecordHeader = 20000;

// No value of a record is longer than this (SQLite's own limit is lower still).
constexpr std::int64_t kMaxValueBytes = std::int64_t{1} << 31;

bool AddSerialType(std::int64_t serial_type, TRecordHeaderInfo& info) {
  const std::int64_t size = SerialTypeContentSize(serial_type);
  if (size < 0 || size > kMaxValueBytes) return false;
  if (static_cast<std::size_t>(info.serial_count) < info.types.size())
    info.types[static_cast<std::size_t>(info.serial_count)] = serial_type;
  ++info.serial_count;
  info.content_size += size;
  return true;
}

// Reads the serial type at `pos` (before `end`, which lies within the bytes) into the header
// info and moves past it; false when its varint does not end before `end` or the type is
// not one a column can have. Most serial types take one byte and are read in place.
inline bool ReadSerialType(std::span<const std::uint8_t> bytes, std::int64_t& pos, std::int64_t end,
                           TRecordHeaderInfo& info) {
  const std::uint8_t first = bytes[static_cast<std::size_t>(pos)];
  if (first < 0x80) {
    ++pos;
    return AddSerialType(first, info);
  }
  int length = 0;
  const std::int64_t serial_type = DecodeLongVarint(bytes, pos, length);
  if (length == 0 || pos + length > end || !AddSerialType(serial_type, info)) return false;
  pos += length;
  return true;
}

}  // namespace

bool ReadBTreePageHeader(std::span<const std::uint8_t> page, std::size_t offset, TBTreePageHeader& header) {
  // Type (1 byte), first freeblock (2), cell count (2), cell content start (2), fragmented
  // bytes (1); an interior page's right-most child (4) after them.
  if (offset + kLeafHeaderSize > page.size()) return false;
  header.type = page[offset];
  header.first_freeblock = ReadBigEndian16(page, offset + 1);
  header.cell_count = ReadBigEndian16(page, offset + 3);
  header.content_start = ReadBigEndian16(page, offset + 5);
  if (header.content_start == 0) header.content_start = 65536;
  header.size = kLeafHeaderSize;
  header.right_child = 0;
  if (header.type == kTableInteriorPage || header.type == kIndexInteriorPage) {
    if (offset + kInteriorHeaderSize > page.size()) return false;
    header.right_child = ReadBigEndian32(page, offset + kRightChildField);
    header.size = kInteriorHeaderSize;
  }
  return true;
}

std::int64_t TableLeafLocalSize(std::int64_t payload_size, std::uint32_t usable_size) {
  const std::int64_t u = usable_size;
  // A table leaf keeps a payload of up to U - 35 bytes whole on its page.
  const std::int64_t max_local = u - 35;
  if (payload_size <= max_local) return payload_size;
  // A longer one keeps at least (U - 12) * 32 / 255 - 23 bytes, and as much more as fills its
  // last overflow page (U - 4 content bytes each) exactly, when that stays within U - 35.
  const std::int64_t min_local = ((u - 12) * 32 / 255) - 23;
  const std::int64_t local = min_local + (payload_size - min_local) % (u - kPageNumberSize);
  return local <= max_local ? local : min_local;
}

bool ScanRecordHeader(std::span<const std::uint8_t> bytes, std::int64_t first_serial, std::int64_t header_end,
                      TRecordHeaderInfo& info) {
  info.serial_count = 0;
  info.content_size = 0;
  if (first_serial < 0 || header_end < first_serial || header_end > static_cast<std::int64_t>(bytes.size()) ||
      header_end - first_serial > kMaxRecordHeader)
    return false;
  std::int64_t pos = first_serial;
  while (pos < header_end)
    if (!ReadSerialType(bytes, pos, header_end, info)) return false;
  return true;
}

bool ScanSerialTypes(std::span<const std::uint8_t> bytes, std::int64_t first_serial, std::int64_t count,
                     std::int64_t& header_end, TRecordHeaderInfo& info, std::int64_t max_record_bytes) {
  info.serial_count = 0;
  info.content_size = 0;
  if (first_serial < 0 || count <= 0) return false;
  const auto size = static_cast<std::int64_t>(bytes.size());
  std::int64_t pos = first_serial;
  for (std::int64_t i = 0; i < count; ++i) {
    if (pos >= size || !ReadSerialType(bytes, pos, size, info)) return false;
    if (max_record_bytes >= 0 && pos - first_serial + info.content_size > max_record_bytes) return false;
  }
  header_end = pos;
  return true;
}

bool DecodeTableLeafCell(std::span<const std::uint8_t> page, std::int64_t offset, std::int64_t limit,
                         std::uint32_t usable_size, TTableLeafCell& cell) {
  cell = {};
  if (limit > static_cast<std::int64_t>(page.size())) limit = static_cast<std::int64_t>(page.size());
  const auto bounded = page.first(static_cast<std::size_t>(limit < 0 ? 0 : limit));
  int length = 0;
  cell.payload_size = DecodeVarint(bounded, offset, length);
  if (length == 0 || cell.payload_size <= 0) return false;
  std::int64_t pos = offset + length;
  cell.row_id = DecodeVarint(bounded, pos, length);
  if (length == 0) return false;
  pos += length;
  cell.header_pos = pos;
  const std::int64_t header_size = DecodeVarint(bounded, pos, length);
  if (length == 0 || length > 2 || header_size <= length || header_size > cell.payload_size) return false;
  cell.header_varint_length = length;
  cell.local_size = TableLeafLocalSize(cell.payload_size, usable_size);
  cell.overflows = cell.local_size < cell.payload_size;
  cell.local_end = cell.header_pos + cell.local_size;
  cell.cell_end = cell.local_end + (cell.overflows ? kPageNumberSize : 0);
  if (cell.cell_end > limit || header_size > cell.local_size) return false;
  TRecordHeaderInfo info;
  if (!ScanRecordHeader(bounded, pos + length, cell.header_pos + header_size, info)) return false;
  return header_size + info.content_size == cell.payload_size;
}

std::uint64_t FingerprintBytes(std::span<const std::uint8_t> bytes) {
  // Eight bytes at a time through a multiply-and-rotate mix; only run on candidates.
  constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
  constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
  std::uint64_t hash = 0x27D4EB2F165667C5ULL ^ (bytes.size() * kPrime1);
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    hash = std::rotl(hash ^ (word * kPrime2), 31) * kPrime1;
  }
  std::uint64_t tail = 0;
  for (std::size_t shift = 0; i < bytes.size(); ++i, shift += 8) tail |= static_cast<std::uint64_t>(bytes[i]) << shift;
  hash = std::rotl(hash ^ (tail * kPrime2), 31) * kPrime1;
  hash ^= hash >> 29;
  hash *= kPrime2;
  hash ^= hash >> 32;
  return hash == 0 ? 1 : hash;
}

std::uint64_t RecordCopyKey(std::span<const std::uint8_t> bytes, std::int64_t first_serial, std::int64_t header_end,
                            std::int64_t content_size) {
  constexpr std::int64_t kCopyBodyBytes = 64;
  const std::int64_t end = header_end + std::min(content_size, kCopyBodyBytes);
  if (first_serial < 0 || end < first_serial || end > static_cast<std::int64_t>(bytes.size())) return 0;
  return FingerprintBytes(
      bytes.subspan(static_cast<std::size_t>(first_serial), static_cast<std::size_t>(end - first_serial)));
}
