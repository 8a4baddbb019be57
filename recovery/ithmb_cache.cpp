/*
 * Walks a thumbnail cache file as records of fixed stride and wraps a record's pixels in a BMP
 * header. The file's name gives the geometry, whose slot size sets the stride for
 * ForEachIthmbRecord; IsIthmbSlotEmpty tells blank slots from those worth passing to BuildBmp.
 * Nothing here keeps state, and a record's Slot points into the caller's file bytes, which must
 * outlive it.
 */
#include "recovery/ithmb_cache.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Each slot holds at least Width × Height × 2 bytes, as BuildBmp demands: 22 × 22 × 2 is 968 of
// 1056, and 160 × 157 × 2 is exactly 50240.
constexpr std::array<TIthmbGeometry, 6> kGeometries = {{
    {"3303.ithmb", 22, 22, 1056},
    {"3305.ithmb", 32, 32, 2048},
    {"3309.ithmb", 64, 64, 8192},
    {"3315.ithmb", 128, 128, 32768},
    {"3319.ithmb", 160, 157, 50240},
    {"4031.ithmb", 90, 120, 28800},
}};

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

void PutLE(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::span<const TIthmbGeometry> IthmbGeometries() { return kGeometries; }

const TIthmbGeometry* FindIthmbGeometry(std::string_view file_name) {
  for (const TIthmbGeometry& geometry : kGeometries)
    if (EqualsIgnoringAsciiCase(file_name, geometry.Name)) return &geometry;
  return nullptr;
}

std::size_t CountIthmbRecords(std::size_t file_size, std::size_t slot) {
  // The test against slot also keeps the unsigned subtraction below from wrapping.
  if (slot == 0 || file_size < kIthmbMinFileSize || file_size < slot) return 0;
  // Record k starts at k × (slot + 28) and is read when its slot ends within the file.
  return (file_size - slot) / (slot + kIthmbTrailerSize) + 1;
}

std::size_t ForEachIthmbRecord(std::span<const std::uint8_t> file, std::size_t slot,
                               const std::function<bool(const TIthmbRecord&)>& visit) {
  const std::size_t count = CountIthmbRecords(file.size(), slot);
  for (std::size_t k = 0; k < count; ++k) {
    TIthmbRecord record;
    record.Offset = k * (slot + kIthmbTrailerSize);
    record.Index = static_cast<int>(k);
    record.Slot = file.subspan(static_cast<std::size_t>(record.Offset), slot);
    // The record that stops the walk is counted too.
    if (!visit(record)) return k + 1;
  }
  return count;
}

bool IsIthmbSlotEmpty(std::span<const std::uint8_t> slot) {
  if (slot.size() < 2) return true;
  // The slot's first pixel, repeated over a word: word-wise over the bulk, then the tail byte by
  // byte.
  const std::uint64_t pixel = slot[0] | static_cast<std::uint64_t>(slot[1]) << 8;
  // The product repeats the pixel in all four 16-bit parts: 0x1234 gives 0x1234123412341234. With
  // slot[0] as the low byte, this matches a word loaded by memcpy on a little-endian host.
  const std::uint64_t fill = pixel * 0x0001000100010001ull;
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= slot.size(); i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, slot.data() + i, sizeof word);
    if (word != fill) return false;
  }
  for (; i < slot.size(); ++i)
    if (slot[i] != slot[i % 2]) return false;
  return true;
}

bool BuildBmp(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& target, int width, int height,
              int slot) {
  if (source.empty() || width <= 0 || height <= 0 || slot <= 0) return false;
  // Widened before the multiplication, since the product of two large ints could overflow.
  const std::int64_t pixels = std::int64_t{width} * height;
  // The limit on slot, 4 × 1048576 bytes, bounds the allocation and keeps the size fields within
  // 32 bits.
  if (pixels > kMaxThumbPixels || pixels * 2 > slot || slot > kMaxThumbPixels * 4) return false;
  const auto slot_size = static_cast<std::size_t>(slot);
  std::vector<std::uint8_t> bmp(kThumbBmpHeaderSize + slot_size, 0);
  std::uint8_t* h = bmp.data();
  h[0] = 'B';
  h[1] = 'M';
  PutLE(h + 2, static_cast<std::uint32_t>(slot_size + kThumbBmpHeaderSize), 4);
  PutLE(h + 10, kThumbBmpHeaderSize, 4);
  PutLE(h + 14, 40, 4);
  PutLE(h + 18, static_cast<std::uint32_t>(width), 4);
  PutLE(h + 22, static_cast<std::uint32_t>(-height), 4);  // negative: rows from the top
  PutLE(h + 26, 1, 2);
  PutLE(h + 28, 16, 2);
  // With no compression, BMP readers take 16-bit pixels as 5 bits each of red, green and blue.
  PutLE(h + 30, 0, 4);
  PutLE(h + 34, static_cast<std::uint32_t>(slot_size), 4);
  std::copy_n(source.begin(), std::min(source.size(), slot_size), bmp.begin() + kThumbBmpHeaderSize);
  target = std::move(bmp);
  return true;
}
