/*
 * Turns the cell pointers of one b-tree page into lists of offsets. ReadLive fills the live
 * offsets and the cell extents; ReadStale and PushChildren both work from those live offsets, so
 * ReadLive has to run first for the same page. Each read clears its own lists before filling them.
 */
#include "recovery/page_cells.h"

void TPageCells::ReadLive(const TPageMap& pages, std::span<const std::uint8_t> page, std::uint32_t first,
                          std::uint32_t count, std::int64_t limit, bool leaf) {
  live_.clear();
  cells_.clear();
  const std::int64_t ptr_end =
      ForEachCellPointer(page, first, count, limit, [this](std::int64_t cell) { live_.push_back(cell); });
  for (const std::int64_t cell : live_) {
    // Such a pointer gets no extent but stays in live_, so the two lists can differ in length.
    if (cell < ptr_end || cell >= limit) continue;
    // A leaf cell that fails to decode keeps this short extent.
    std::int64_t end = cell + kPageNumberSize;
    if (leaf) {
      TTableLeafCell decoded;
      if (DecodeTableLeafCell(page, cell, limit, pages.UsableSize(), decoded)) end = decoded.cell_end;
    } else {
      // An interior cell: the child's page number, then the row id.
      int length = 0;
      DecodeVarint(page.first(static_cast<std::size_t>(limit)), cell + kPageNumberSize, length);
      end = cell + kPageNumberSize + length;
    }
    cells_.push_back({cell, std::min(end, limit)});
  }
}

void TPageCells::ReadStale(const TPageMap& pages, std::span<const std::uint8_t> page, std::int64_t from,
                           std::int64_t limit) {
  stale_.clear();
  // Cells never lie below the pointer array, so the stale pointers end at the lowest cell.
  for (const std::int64_t cell : live_)
    if (cell >= from) limit = std::min(limit, cell);
  limit = std::min<std::int64_t>(limit, static_cast<std::int64_t>(page.size()));
  for (std::int64_t pos = from; pos + kCellPointerSize <= limit; pos += kCellPointerSize) {
    const std::int64_t cell = ReadBigEndian16(page, static_cast<std::size_t>(pos));
    // A zero or out-of-page value ends the scan, while one below `from` is only skipped.
    if (cell == 0 || cell >= pages.PageSize() || cell >= pages.UsableSize()) break;
    if (cell < from) continue;
    stale_.push_back(cell);
    // An accepted cell closes the scan at its own start: with `from` 108, a pointer to 112 leaves
    // room for just one more, at 110.
    limit = std::min(limit, cell);
  }
}

bool TPageCells::PushChildren(const TPageMap& pages, std::span<const std::uint8_t> page, std::uint32_t right_child,
                              std::int64_t usable_end, std::vector<std::uint32_t>& stack) const {
  // Pushed so that they come off the stack in order: the live children, then the right-most.
  bool all_valid = pages.ValidPageNumber(right_child);
  if (all_valid) stack.push_back(right_child - 1);
  for (auto it = live_.rbegin(); it != live_.rend(); ++it) {
    if (*it + kPageNumberSize > usable_end) {
      // A bad child turns the result false, but the remaining valid ones are still pushed.
      all_valid = false;
      continue;
    }
    const std::uint32_t child = ReadBigEndian32(page, static_cast<std::size_t>(*it));
    if (pages.ValidPageNumber(child)) {
      stack.push_back(child - 1);
    } else {
      all_valid = false;
    }
  }
  return all_valid;
}
