// HEIC pictures: the brand check, the file's structure and its size limits (a size read is one we
// decode), then decoding of the picture and of the thumbnail a small size asks for, with every
// picture item (tiles and the canvases of tiled pictures included) below 2048 pixels a side, so
// each input stays quick; and the decode within a memory budget, told by the sizes the items are
// really coded at (their parameter sets, read from the file's boxes), held in an allowance shared
// with other decodes and to a time, given up after a few tiles;
// a tiled picture decoded tile by tile into the picture made smaller (at its own size and at an
// eighth, within a budget far below its canvas's).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/base/byte_allowance.h"
#include "platform/vcl/heif_image.h"
#include "platform/vcl/heif_item_properties.h"
#include "platform/vcl/hevc_coded_size.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  int width = 0, height = 0;
  if (ReadHeifSize(bytes, width, height) && !PictureSizeAllowed(width, height)) __builtin_trap();
  THvcCOfItems items;
  if (ReadHvcCOfItems(bytes, items)) {
    for (const auto& [id, configurations] : items) {
      for (const std::span<const std::uint8_t> configuration : configurations) {
        THevcCodedSize coded;
        int length_bytes = 0;
        if (ReadHvcCCodedSize(configuration, coded, length_bytes) && coded.Width < 0) __builtin_trap();
      }
    }
  }
  try {
    THEIFImage heif(2047);
    heif.LoadFromBytes(bytes);
    heif.SetSizeWanted(16, 16);
    if (heif.GivesThumbnail()) heif.DIBNeeded();
    heif.SetSizeWanted(0, 0);
    heif.DIBNeeded();
  } catch (const Exception&) {
  }
  try {
    int asked = 0;
    TByteAllowance allowance(std::uint64_t{32} << 20);
    THeifDecodeLimits limits;
    limits.MaxSide = 2047;
    limits.MaxMemoryBytes = std::uint64_t{64} << 20;
    limits.Allowance = &allowance;
    limits.LeastTime = std::chrono::milliseconds(100);
    limits.TimePerMegapixel = std::chrono::milliseconds(100);
    limits.Cancelled = [&asked] { return ++asked > 8; };
    TBitmap out;
    DecodeHeif(bytes, 0, out, limits, 2);
  } catch (const Exception&) {
  }
  for (const int reduction : {1, 8}) {
    try {
      THeifDecodeLimits limits;
      limits.MaxSide = 2047;
      limits.MaxMemoryBytes = std::uint64_t{4} << 20;
      TBitmap out;
      DecodeHeif(bytes, 0, out, limits, reduction);
      if (out.Width() < 1 || out.Height() < 1) __builtin_trap();
    } catch (const Exception&) {
    }
  }
  return 0;
}
