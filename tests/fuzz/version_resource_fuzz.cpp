/*
 * Runs the version-resource parser over arbitrary bytes, ignoring its result.
 */
#include <cstddef>
#include <cstdint>

#include "platform/base/version_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ParseVersionResource({data, size});
  return 0;
}
