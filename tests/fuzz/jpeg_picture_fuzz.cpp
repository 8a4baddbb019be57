// JPEG pictures: the header check and size limit, then decoding (pictures up to 4 megapixels,
// so each input stays quick).
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/vcl/jpeg_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(bytes);
    if (static_cast<std::int64_t>(jpeg.Width()) * jpeg.Height() <= (std::int64_t{1} << 22)) jpeg.DIBNeeded();
  } catch (const Exception&) {
  }
  return 0;
}
