// HEIC pictures: the brand check, the file's structure and its size limits (a size read is one we
// decode), then decoding of the picture and of the thumbnail a small size asks for, with every
// picture item (tiles and the canvases of tiled pictures included) below 2048 pixels a side, so
// each input stays quick.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/vcl/heif_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  int width = 0, height = 0;
  if (ReadHeifSize(bytes, width, height) && !PictureSizeAllowed(width, height)) __builtin_trap();
  try {
    THEIFImage heif(2047);
    heif.LoadFromBytes(bytes);
    heif.SetSizeWanted(16, 16);
    if (heif.GivesThumbnail()) heif.DIBNeeded();
    heif.SetSizeWanted(0, 0);
    heif.DIBNeeded();
  } catch (const Exception&) {
  }
  return 0;
}
