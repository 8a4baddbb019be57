// The carving engine over arbitrary file bytes, with a generic record parser: it must end,
// stay within its bounds and keep its memory bounded whatever the pages say (cycles in
// freeblock chains, trunk chains and child pointers included), and find the same records on
// several threads as on one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recovery/parser_info.h"
#include "tests/recovery/support/generic_carver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> image(data, data + size);
  CarveImage(image, "items", 8);
  // Once more with a page size that the engine accepts, so that random bytes reach the page
  // walks and not only the header check.
  if (image.size() >= 100) {
    const std::uint32_t page_size = 512u << (image[16] % 3);
    image[16] = static_cast<std::uint8_t>(page_size >> 8);
    image[17] = 0;
    image[20] = 0;
    const TCarveResult single = CarveImage(image, "items", 8);
    if (!SameCarve(single, CarveImage(std::move(image), "items", 8, 3))) __builtin_trap();
  }
  return 0;
}
