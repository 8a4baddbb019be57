#pragma once
// Settling the memory a batch of work has just given back, so that it is not all left for a later
// allocation to sort out at once.

// The C library keeps small freed blocks apart, unmerged, until an allocation of a large block
// merges them all in one go: after many thousands of small objects were freed, that allocation
// (whoever makes it, e.g. a paint's first bitmap) pays for all of them. Called after each batch of
// such frees, this merges what the batch freed there and then, so the cost stays with the batch.
void SettleFreedMemory();

// Settles the freed memory when it goes out of scope: at the end of a batch, however it ends.
class TSettleFreedMemory {
 public:
  TSettleFreedMemory() = default;
  ~TSettleFreedMemory() { SettleFreedMemory(); }
  TSettleFreedMemory(const TSettleFreedMemory&) = delete;
  TSettleFreedMemory& operator=(const TSettleFreedMemory&) = delete;
};
