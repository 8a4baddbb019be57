#pragma once
// Raw memory for many small objects or texts kept together. A block of a huge page or more
// starts on a huge-page boundary and asks the system for huge pages, so filling it takes few
// page faults; the memory is not cleared.
#include <cstddef>
#include <memory>

struct TMemoryBlockRelease {
  std::size_t bytes = 0;
  void operator()(std::byte* memory) const;
};
using TMemoryBlock = std::unique_ptr<std::byte[], TMemoryBlockRelease>;

// A block of `bytes` bytes (at least one), aligned for any object; throws std::bad_alloc.
TMemoryBlock NewMemoryBlock(std::size_t bytes);

// Asks for huge pages for the whole huge pages inside this range of memory not yet touched
// (such as a large vector's reserved room); only a hint.
void AdviseHugePages(void* memory, std::size_t bytes);

// Hands the free memory of every thread's heap back to the system. Memory that a worker thread
// allocated and another thread freed stays with the worker's heap, where no other thread can
// use it again; after work on several threads the process would keep it to its end.
void ReturnFreeMemory();
