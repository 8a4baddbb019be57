#pragma once
// The cells of one b-tree page as the carve reads them: the pointers of the live array, where
// each live cell ends, the stale pointers left behind the array, and an interior page's
// children. One reader is kept per thread and reused page after page, so that reading a page
// does not allocate.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "recovery/page_map.h"
#include "recovery/record_decoders.h"

struct TCellSpan {
  std::int64_t start;
  std::int64_t end;
};

// Calls `cell` with each of a page's `count` cell pointers that begin at `first`, as many as
// lie before `limit`; returns where they end.
template <typename TCell>
std::int64_t ForEachCellPointer(std::span<const std::uint8_t> page, std::uint32_t first, std::uint32_t count,
                                std::int64_t limit, TCell&& cell) {
  if (first >= limit) return first;
  count = std::min<std::uint32_t>(count, static_cast<std::uint32_t>((limit - first) / kCellPointerSize));
  for (std::uint32_t i = 0; i < count; ++i)
    cell(static_cast<std::int64_t>(ReadBigEndian16(page, first + kCellPointerSize * i)));
  return first + std::int64_t{kCellPointerSize} * count;
}

class TPageCells {
 public:
  // Reads the `count` live pointers that begin at `first` (as many as lie before `limit`) and
  // the extent of each live cell: a table leaf's cell whole, an interior cell's child page
  // number and row id.
  void ReadLive(const TPageMap& pages, std::span<const std::uint8_t> page, std::uint32_t first, std::uint32_t count,
                std::int64_t limit, bool leaf);
  // Reads the stale pointers that follow the live array from `from`, up to `limit` and the
  // lowest cell: each must name a place in the page's usable bytes.
  void ReadStale(const TPageMap& pages, std::span<const std::uint8_t> page, std::int64_t from, std::int64_t limit);
  // Pushes an interior page's children (its live pointers' and the right-most) on a stack so
  // that they come off it in order; false when one of them names no page of the file.
  bool PushChildren(const TPageMap& pages, std::span<const std::uint8_t> page, std::uint32_t right_child,
                    std::int64_t usable_end, std::vector<std::uint32_t>& stack) const;

  std::vector<std::int64_t>& Live() { return live_; }
  const std::vector<std::int64_t>& Live() const { return live_; }
  // The live cells, in pointer order until SortCells.
  std::vector<TCellSpan>& Cells() { return cells_; }
  const std::vector<std::int64_t>& Stale() const { return stale_; }

 private:
  std::vector<std::int64_t> live_;
  std::vector<TCellSpan> cells_;
  std::vector<std::int64_t> stale_;
};

// The pages an overflow chain has passed, so that a chain that loops ends: each walk begins a
// new generation, and a page stamped with it was visited.
class TChainVisits {
 public:
  void Begin(std::uint32_t page_count) {
    if (stamps_.size() != page_count) stamps_.assign(page_count, 0);
    if (++generation_ == 0) {
      std::fill(stamps_.begin(), stamps_.end(), 0);
      generation_ = 1;
    }
  }
  bool Visited(std::uint32_t page) const { return stamps_[page] == generation_; }
  void Visit(std::uint32_t page) { stamps_[page] = generation_; }

 private:
  std::vector<std::uint32_t> stamps_;
  std::uint32_t generation_ = 0;
};
