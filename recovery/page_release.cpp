/*
 * Counts the pages still expected in each block of a mapped file and releases a block when its
 * count falls to zero. The flags in expected_ keep a page from being counted or finished twice.
 * Expect has to precede ReleaseIdle, which releases the blocks whose count is zero.
 */
#include "recovery/page_release.h"

#include <algorithm>

// A block holds at least one page; with 4096-byte pages it holds 512.
TPageRelease::TPageRelease(const TMappedFile& file, std::uint32_t page_size, std::uint32_t page_count)
    : file_(file),
      page_size_(std::max<std::uint32_t>(page_size, 1)),
      page_count_(page_count),
      pages_per_block_(static_cast<std::uint32_t>(std::max<std::size_t>(kBlockBytes / page_size_, 1))),
      expected_(page_count, 0),
      block_count_((static_cast<std::size_t>(page_count) + pages_per_block_ - 1) / pages_per_block_) {
  pending_ = std::make_unique<std::atomic<std::uint32_t>[]>(block_count_);
}

void TPageRelease::Expect(std::uint32_t page) {
  if (page >= page_count_ || expected_[page] != 0) return;
  expected_[page] = 1;
  pending_[page / pages_per_block_].fetch_add(1, std::memory_order_relaxed);
}

void TPageRelease::ReleaseIdle() {
  for (std::size_t block = 0; block < block_count_; ++block)
    if (pending_[block].load(std::memory_order_relaxed) == 0) ReleaseBlock(block);
}

void TPageRelease::Done(std::uint32_t page) {
  if (page >= page_count_ || expected_[page] == 0) return;
  expected_[page] = 0;
  const std::size_t block = page / pages_per_block_;
  // fetch_sub returns the old count, so just the thread that finishes the block's last page sees 1
  // and releases it.
  if (pending_[block].fetch_sub(1, std::memory_order_acq_rel) == 1) ReleaseBlock(block);
}

void TPageRelease::ReleaseBlock(std::size_t block) const {
  file_.ReleaseRange(block * BlockBytes(), BlockBytes());
}
