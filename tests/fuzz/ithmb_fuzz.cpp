// Thumbnail cache files over arbitrary bytes, read with each of the six geometries: records lie
// inside the file, empty slots are told, and every non-empty slot becomes a BMP picture of the
// declared size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recovery/ithmb_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  std::vector<std::uint8_t> bmp;
  for (const TIthmbGeometry& geometry : IthmbGeometries()) {
    const auto slot = static_cast<std::size_t>(geometry.Slot);
    std::size_t seen = 0;
    const std::size_t count = ForEachIthmbRecord(file, slot, [&](const TIthmbRecord& record) {
      if (record.Offset + slot > size || record.Slot.size() != slot) __builtin_trap();
      ++seen;
      if (IsIthmbSlotEmpty(record.Slot)) return true;
      if (!BuildBmp(record.Slot, bmp, geometry.Width, geometry.Height, geometry.Slot)) __builtin_trap();
      if (bmp.size() != slot + kThumbBmpHeaderSize) __builtin_trap();
      return true;
    });
    if (count != seen || count != CountIthmbRecords(size, slot)) __builtin_trap();
  }
  return 0;
}
