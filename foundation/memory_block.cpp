/*
 * Allocates raw blocks and frees them through a deleter that carries the block's size, from which
 * both sides derive the same alignment.
 */
#include "foundation/memory_block.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

std::align_val_t BlockAlignment(std::size_t bytes) {
  return std::align_val_t{bytes >= kHugePageBytes ? kHugePageBytes : alignof(std::max_align_t)};
}

}  // namespace

void TMemoryBlockRelease::operator()(std::byte* memory) const {
  ::operator delete(static_cast<void*>(memory), BlockAlignment(bytes));
}

void AdviseHugePages(void* memory, std::size_t bytes) {
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  // Rounds the start up and the end down to 2 MiB: a range from 1 MiB to 5 MiB advises only 2 to 4
  // MiB, and one without a whole huge page leaves nothing to advise.
  const std::uintptr_t first = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t end = (start + bytes) & ~(kHugePageBytes - 1);
  // Without huge pages the memory is filled page by page.
  if (first < end) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

TMemoryBlock NewMemoryBlock(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  void* memory = ::operator new(bytes, BlockAlignment(bytes));
  AdviseHugePages(memory, bytes);
  return TMemoryBlock(static_cast<std::byte*>(memory), TMemoryBlockRelease{bytes});
}

void ReturnFreeMemory() { malloc_trim(0); }
