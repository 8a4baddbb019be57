// HEIC pictures: the brand check, the file's structure and its size limits, then decoding of the
// picture (up to 4 megapixels, so each input stays quick) and of the thumbnail a small size asks
// for.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/vcl/heif_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    THEIFImage heif;
    heif.LoadFromBytes(bytes);
    heif.SetSizeWanted(16, 16);
    if (heif.GivesThumbnail()) heif.DIBNeeded();
    heif.SetSizeWanted(0, 0);
    if (static_cast<std::int64_t>(heif.Width()) * heif.Height() <= (std::int64_t{1} << 22)) heif.DIBNeeded();
  } catch (const Exception&) {
  }
  return 0;
}
