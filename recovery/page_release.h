#pragma once
// Hands the memory of a mapped database file back to the system while it is carved: a block
// of the file goes back once every page in it that the carve reads has been carved. The
// bytes stay readable (read from the file again when touched), so a page carved twice, or
// read after the carve, still reads as it was. Pages are counted before each part of the
// carve (a block whose memory went back may be counted again: it goes back once more, taking
// the pages read from the file since); they may be carved on several threads at once, each
// page by one thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/mapped_file.h"

class TPageRelease {
 public:
  TPageRelease(const TMappedFile& file, std::uint32_t page_size, std::uint32_t page_count);

  // Counts a page (0-based) the carve will read; a page counted twice counts once.
  void Expect(std::uint32_t page);
  // Hands back the blocks in which no page is expected (once the pages were counted).
  void ReleaseIdle();
  // The page was carved, or will not be: its block goes back when no other page of it is
  // expected any more. Nothing for a page that was not counted or was done already.
  void Done(std::uint32_t page);

  std::size_t BlockBytes() const { return static_cast<std::size_t>(pages_per_block_) * page_size_; }

 private:
  void ReleaseBlock(std::size_t block) const;

  static constexpr std::size_t kBlockBytes = std::size_t{2} << 20;  // a large page
  const TMappedFile& file_;
  std::uint32_t page_size_;
  std::uint32_t page_count_;
  std::uint32_t pages_per_block_;
  std::vector<std::uint8_t> expected_;                     // by page: counted and not done yet
  std::unique_ptr<std::atomic<std::uint32_t>[]> pending_;  // by block: pages expected
  std::size_t block_count_ = 0;
};
