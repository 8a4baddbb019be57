// Windows bitmap files.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/vcl/bitmap.h"

// Refusing a picture with an Exception is a normal outcome; anything thrown outside that type ends
// the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    TBitmap bitmap;
    ReadBmpImage(std::span<const std::uint8_t>(data, size), bitmap);
  } catch (const Exception&) {
  }
  return 0;
}
