// GIF pictures: the first frame through giflib, with the size limits and the bounds of what a
// file's bytes bear (a screen or frame they cannot paint, clear codes by the thousand).
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/vcl/gif_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    TGIFImage gif;
    gif.LoadFromBytes(std::span<const std::uint8_t>(data, size));
  } catch (const Exception&) {
  }
  return 0;
}
