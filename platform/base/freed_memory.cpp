#include "platform/base/freed_memory.h"

#include <cstdlib>

namespace {
// Above the largest block the C library keeps per thread (those are handed out without merging)
// and in the sizes whose allocation first merges the small freed blocks.
constexpr std::size_t kLargeBlock = 4096;
}  // namespace

void SettleFreedMemory() {
  void* block = std::malloc(kLargeBlock);
  // The block must really be asked for: the compiler may drop a malloc whose block is unused.
  asm volatile("" : : "r"(block) : "memory");
  std::free(block);
}
