#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/named_pipe.h"

// Replies and requests read off a pipe come from another process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PipeBytesToText(std::span(data, size));
  return 0;
}
