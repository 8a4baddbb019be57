#pragma once
// The photo library's thumbnail cache files (".ithmb"): each is a row of records, and each
// record is one fixed-size slot of 16-bit pixels followed by 28 bytes that are not read. A slot
// usually survives when its photo is deleted. The routines here work on the bytes of a cache
// file as they stand (outside data): every read is bounded by the span.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

// One kind of cache file: its name, the picture's size in pixels and the slot's size in bytes.
struct TIthmbGeometry {
  const char* Name;
  int Width;
  int Height;
  int Slot;
};

// The bytes behind each slot.
constexpr std::size_t kIthmbTrailerSize = 28;
// A cache file shorter than this holds no records.
constexpr std::size_t kIthmbMinFileSize = 4096;
// The header of the BMP pictures made from slots.
constexpr std::size_t kThumbBmpHeaderSize = 54;
// The largest picture a slot may declare (pixels); far above every geometry, so a wrong size can
// never make a large allocation.
constexpr std::int64_t kMaxThumbPixels = 1 << 20;

// The six cache files, in the order they are read.
std::span<const TIthmbGeometry> IthmbGeometries();
// The geometry of a cache file by its name ("3319.ithmb", ASCII case ignored); nullptr for any
// other name.
const TIthmbGeometry* FindIthmbGeometry(std::string_view file_name);

// One record of a cache file.
struct TIthmbRecord {
  std::uint64_t Offset = 0;            // of the record in the file
  int Index = 0;                       // the slot's number in its file, from 0
  std::span<const std::uint8_t> Slot;  // the slot's bytes (the picture)
};

// The number of records of a file of this size: a record is read while its offset plus the slot
// does not pass the end (a record cut inside its 28 trailing bytes still counts). 0 for a file
// shorter than kIthmbMinFileSize or a slot of 0.
std::size_t CountIthmbRecords(std::size_t file_size, std::size_t slot);

// Calls `visit` for each record of the file, in order, until it answers false. The number of
// records visited.
std::size_t ForEachIthmbRecord(std::span<const std::uint8_t> file, std::size_t slot,
                               const std::function<bool(const TIthmbRecord&)>& visit);

// True when the slot holds no picture: every byte zero, or every 16-bit pixel the same (a slot
// filled with one colour).
bool IsIthmbSlotEmpty(std::span<const std::uint8_t> slot);

// Makes a 16-bit BMP picture of a slot: the 54-byte header (rows from the top, no compression)
// followed by `slot` bytes of the source (zeros where the source is shorter). False, and the
// target untouched, for an empty source, or when width and height are not positive, declare more
// than kMaxThumbPixels or more pixels than the slot holds.
bool BuildBmp(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& target, int width, int height,
              int slot);
