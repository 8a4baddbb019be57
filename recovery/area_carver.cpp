#include "recovery/area_carver.h"

#include <algorithm>

#include "recovery/btree_page.h"
#include "recovery/page_release.h"
#include "recovery/record_decoders.h"

bool TCarveTable::IsLayoutColumnCount(std::int64_t count) const {
  return count == column_count || std::find(layouts.begin(), layouts.end(), count) != layouts.end();
}

void TAreaCarver::SetAside(TKeyTable& before, std::size_t expected) {
  if (accepted_.Count() == 0) return;
  std::swap(before, accepted_);
  accepted_.Reserve(expected);
  accepted_before_ = &before;
}

void TAreaCarver::JoinSetAside(TKeyTable& before) {
  if (accepted_before_ == nullptr) return;
  before.InsertAll(accepted_);
  std::swap(before, accepted_);
  accepted_before_ = nullptr;
}

void TAreaCarver::BeginRun(const TKeyTable* before, std::size_t expected) {
  accepted_before_ = before;
  accepted_.Clear();
  accepted_.Reserve(expected);
  lookups_.clear();
}

void TAreaCarver::CarveUnit(const TCarveUnit& unit, std::vector<std::uint32_t>& extra) {
  switch (unit.kind) {
    case TUnitKind::TablePage: CarveTablePage(unit.page, nullptr, &extra); break;
    case TUnitKind::FreelistTrunk: CarveFreelistTrunk(unit.page); break;
    case TUnitKind::FreelistLeaf: CarveFreelistLeaf(unit.page); break;
  }
  if (release_ != nullptr) release_->Done(unit.page);
}

bool TAreaCarver::ReplayLookups(std::span<const TAcceptedLookup> lookups) {
  // The fingerprints the page adds, kept aside until every look-up agreed.
  pending_accepted_.clear();
  for (const TAcceptedLookup& lookup : lookups) {
    const std::int64_t* seen = accepted_before_ != nullptr ? accepted_before_->Find(lookup.fingerprint) : nullptr;
    if (seen == nullptr) seen = accepted_.Find(lookup.fingerprint);
    if (seen == nullptr)
      for (const auto& [fingerprint, row_id] : pending_accepted_)
        if (fingerprint == lookup.fingerprint) {
          seen = &row_id;
          break;
        }
    const bool dropped = seen != nullptr && (*seen == lookup.row_id || *seen == 0 || lookup.row_id == 0);
    if (dropped != lookup.dropped) return false;
    if (lookup.inserted) pending_accepted_.emplace_back(lookup.fingerprint, lookup.row_id);
  }
  for (const auto& [fingerprint, row_id] : pending_accepted_)
    if (accepted_before_ == nullptr || !accepted_before_->Contains(fingerprint)) accepted_.Insert(fingerprint, row_id);
  return true;
}

void TAreaCarver::CarveExtraSource(std::uint32_t root) {
  std::vector<std::uint32_t> stack{root};
  while (!stack.empty() && !Aborted()) {
    const std::uint32_t p = stack.back();
    stack.pop_back();
    if (p >= pages_.PageCount() || pages_.Kind(p) != kUnknown) continue;
    CarveTablePage(p, &stack, &stack);
  }
}

void TAreaCarver::CarveTablePage(std::uint32_t p, std::vector<std::uint32_t>* children,
                                 std::vector<std::uint32_t>* stale_children) {
  const auto page = pages_.PageBytes(p);
  const std::uint32_t header_offset = TPageMap::HeaderOffset(p);
  TBTreePageHeader header;
  if (!pages_.ReadTablePageHeader(p, header)) return;
  const bool leaf = header.type == kTableLeafPage;
  if (!leaf && header.type != kTableInteriorPage) return;
  pages_.Mark(p, kCarved);
  ++stats_.pages_carved;
  const std::int64_t usable_end = std::min<std::int64_t>(pages_.UsableSize(), static_cast<std::int64_t>(page.size()));
  const std::int64_t ptr_begin = header_offset + header.size;
  cells_.ReadLive(pages_, page, static_cast<std::uint32_t>(ptr_begin), header.cell_count, usable_end, leaf);
  if (children != nullptr && !leaf) cells_.PushChildren(pages_, page, header.right_child, usable_end, *children);
  const std::int64_t ptr_end = ptr_begin + 2 * static_cast<std::int64_t>(cells_.Live().size());
  const std::int64_t gap_end = std::max(ptr_end, std::min<std::int64_t>(header.content_start, usable_end));
  // The live cells are kept in a sorted copy: stale pointers into them are skipped, and a
  // stale cell's bytes end where the next live cell begins.
  std::vector<TCellSpan>& live_cells = cells_.Cells();
  std::sort(live_cells.begin(), live_cells.end(), [](const TCellSpan& a, const TCellSpan& b) { return a.start < b.start; });
  ScanArea(p, pages_.PageOffset(p) + ptr_end, pages_.PageOffset(p) + gap_end, TCarveArea::PageGap, false);
  if (header.first_freeblock != 0) CarveFreeblocks(p, header.first_freeblock, usable_end);
  cells_.ReadStale(pages_, page, ptr_end, gap_end);
  for (const std::int64_t cell : cells_.Stale()) {
    if (Aborted()) return;
    const auto next = std::upper_bound(live_cells.begin(), live_cells.end(), cell,
                                       [](std::int64_t value, const TCellSpan& span) { return value < span.start; });
    if (next != live_cells.begin() && cell < std::prev(next)->end) continue;  // inside (or at) a live cell
    const std::int64_t area_end = next == live_cells.end() ? usable_end : next->start;
    if (leaf) {
      OfferCellAt(p, cell, area_end, TCarveArea::StaleCell);
    } else if (!OfferCellAt(p, cell, area_end, TCarveArea::StaleCell) && stale_children != nullptr &&
               cell + kPageNumberSize <= usable_end) {
      // An interior cell that is no longer linked: its child is an extra source.
      const std::uint32_t child = ReadBigEndian32(page, static_cast<std::size_t>(cell));
      if (pages_.ValidPageNumber(child)) stale_children->push_back(child - 1);
    }
  }
}

bool TAreaCarver::OfferCellAt(std::uint32_t p, std::int64_t cell, std::int64_t area_end, TCarveArea area) {
  const auto page = pages_.PageBytes(p);
  const std::int64_t base = pages_.PageOffset(p);
  TTableLeafCell decoded;
  if (DecodeTableLeafCell(page, cell, area_end, pages_.UsableSize(), decoded)) {
    OfferCandidate(p, base + cell, base + area_end, base + decoded.header_pos + decoded.header_varint_length, area,
                   false);
    return true;
  }
  // A cell whose first bytes were overwritten: try where the record header usually begins.
  if (area != TCarveArea::StaleCell || pages_.PageBytes(p).empty()) return false;
  // The usual head: a payload size and a row id of two bytes each, and a one-byte header size.
  constexpr std::int64_t kUsualCellHead = 5;
  if (cell + kUsualCellHead < area_end)
    OfferCandidate(p, base + cell, base + area_end, base + cell + kUsualCellHead, area, false);
  return false;
}

void TAreaCarver::CarveFreeblocks(std::uint32_t p, std::uint32_t first, std::int64_t usable_end) {
  const auto page = pages_.PageBytes(p);
  std::vector<TCellSpan>& blocks = freeblocks_;  // start and size of each block
  blocks.clear();
  // Freeblocks are chained in ascending order; anything else ends the chain (and every cycle).
  std::int64_t offset = first;
  std::int64_t previous = 0;
  while (offset != 0 && offset > previous && offset + kFreeblockHeaderSize <= usable_end) {
    blocks.push_back({offset, ReadBigEndian16(page, static_cast<std::size_t>(offset) + 2)});
    previous = offset;
    offset = ReadBigEndian16(page, static_cast<std::size_t>(offset));
  }
  const std::int64_t base = pages_.PageOffset(p);
  // The last block of the chain first.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    if (Aborted()) return;
    if (it->end < 4) continue;
    const std::int64_t begin = it->start + kFreeblockHeaderSize;
    const std::int64_t end = std::min(it->start + it->end, usable_end);
    if (end <= begin) continue;
    // The block's first byte is offered whatever the start finder says of it: a freeblock's
    // header may have taken the record's header size and first serial types, and with them
    // the finder's signature. Every other start comes from the finder, each offered once (a
    // record whose header size survived just after the block's header has its first serial
    // type a byte later, where the finder sees it).
    OfferCandidate(p, base + begin, base + end, base + begin, TCarveArea::Freeblock, true);
    ScanArea(p, base + begin, base + end, TCarveArea::Freeblock, true, true);
  }
}

std::vector<TCarveUnit> TAreaCarver::FreelistUnits(std::span<const std::uint32_t> trunks,
                                                   std::span<const std::uint32_t> leaves) {
  std::vector<TCarveUnit> units;
  for (const std::uint32_t trunk : trunks)
    if ((pages_.Kind(trunk) & kLiveTree) == 0) units.push_back({TUnitKind::FreelistTrunk, trunk});
  // A leaf listed twice, or carved already as a page of the table, is carved once.
  for (const std::uint32_t leaf : leaves) {
    if ((pages_.Kind(leaf) & (kLiveTree | kFreelistTrunk | kCarved)) != 0) continue;
    pages_.Mark(leaf, kCarved);
    units.push_back({TUnitKind::FreelistLeaf, leaf});
  }
  return units;
}

void TAreaCarver::CarveFreelistTrunk(std::uint32_t trunk) {
  const auto page = pages_.PageBytes(trunk);
  const std::int64_t usable_end = std::min<std::int64_t>(pages_.UsableSize(), static_cast<std::int64_t>(page.size()));
  const std::int64_t count = std::min<std::int64_t>(ReadBigEndian32(page, kTrunkCountField),
                                                    (usable_end - kTrunkLeavesField) / kPageNumberSize);
  ++stats_.pages_carved;
  ScanArea(trunk, pages_.PageOffset(trunk) + kTrunkLeavesField + kPageNumberSize * count,
           pages_.PageOffset(trunk) + usable_end, TCarveArea::FreelistTrunk, false);
}

void TAreaCarver::CarveFreelistLeaf(std::uint32_t leaf) {
  ++stats_.pages_carved;
  const auto page = pages_.PageBytes(leaf);
  const std::int64_t base = pages_.PageOffset(leaf);
  const std::int64_t usable_end = std::min<std::int64_t>(pages_.UsableSize(), static_cast<std::int64_t>(page.size()));
  TBTreePageHeader header;
  if (!ReadBTreePageHeader(page, 0, header) || header.type != kTableLeafPage) {
    ScanArea(leaf, base, base + usable_end, TCarveArea::FreelistPage, false);
    return;
  }
  // A former table leaf: every cell its pointers name, then its freeblocks, then the rest.
  cells_.ReadLive(pages_, page, kLeafHeaderSize, header.cell_count, usable_end, true);
  const std::int64_t ptr_end = kLeafHeaderSize + kCellPointerSize * static_cast<std::int64_t>(cells_.Live().size());
  cells_.ReadStale(pages_, page, ptr_end, usable_end);
  std::vector<std::int64_t>& cells = cells_.Live();
  cells.insert(cells.end(), cells_.Stale().begin(), cells_.Stale().end());
  for (const std::int64_t cell : cells)
    if (cell >= ptr_end && cell < usable_end) OfferCellAt(leaf, cell, usable_end, TCarveArea::FreelistCell);
  if (header.first_freeblock != 0) CarveFreeblocks(leaf, header.first_freeblock, usable_end);
  ScanArea(leaf, base + ptr_end, base + usable_end, TCarveArea::FreelistPage, false);
}

void TAreaCarver::ScanArea(std::uint32_t p, std::int64_t begin, std::int64_t end, TCarveArea area,
                           bool from_freeblock, bool first_offered) {
  if (!table_.finder || !table_.parser || end <= begin) return;
  const std::int64_t length = end - begin;
  TRecordStream stream(pages_.Image().subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(length)));
  stats_.bytes_scanned += length;
  const std::int64_t skip_after_record = std::max<std::int32_t>(table_.column_count, 1);
  std::int64_t pos = 0;
  while (pos < length) {
    if (Aborted()) return;
    stream.Seek(pos);
    const std::int32_t found = table_.finder(stream);
    const std::int64_t after = std::max(stream.Position(), pos + 1);
    std::int64_t resume = after;
    if (found >= 0) {
      const std::int64_t start = after - 2 - table_.start_back_offset;
      if (start >= 0 && start < length && !(first_offered && start == 0)) {
        const std::int64_t record_end = OfferCandidate(p, begin, end, begin + start, area, from_freeblock);
        // After a record, look again inside it (an older record may overlap it), but never
        // go back behind the signature just found.
        if (record_end >= 0) resume = std::max(after, std::min(start + skip_after_record, record_end - begin));
      }
    }
    pos = resume;
  }
  OfferFreedCells(p, begin, end, area);
}

void TAreaCarver::OfferFreedCells(std::uint32_t p, std::int64_t begin, std::int64_t end, TCarveArea area) {
  // Freeing a cell writes a freeblock header over its head (the next block's offset, the
  // block's size); the chain may forget the block since while its bytes stay. What follows
  // such a header is offered as the chain's blocks are (from_freeblock, from its first byte,
  // bounded by the block's size); where a NULL stands there the header took less than the
  // record's header, and the start finder sees the record.
  const auto image = pages_.Image();
  const std::int64_t page_begin = pages_.PageOffset(p);
  const std::int64_t usable = pages_.UsableSize();
  constexpr std::int64_t kAbortCheckBytes = 4096;
  // Only a small record loses its row id's NULL so (payload size, row id and header size of
  // one byte each): the serial types of the table's shortest layout but that NULL, the header
  // size byte, the NULL's byte and the body they name add up to under 128 bytes, all inside
  // the block. Bytes that cannot be such a record are not offered.
  constexpr std::int64_t kLargestPayload = 127;
  std::int64_t columns = table_.column_count;
  for (const std::int32_t count : table_.layouts)
    if (count > 0) columns = std::min<std::int64_t>(columns, count);
  columns = std::max<std::int64_t>(columns, 2);
  // A header, then a byte at the least for each of those serial types (and one more byte).
  const std::int64_t smallest_block = kFreeblockHeaderSize + std::max<std::int64_t>(columns - 1, 2);
  // Both offsets of a header lie within the page's usable bytes, so their high bytes are at
  // most this: the bytes of texts, the bulk of free space, are above it, and the size's byte
  // is looked at first.
  const std::int64_t high_bound = usable >> 8;
  TRecordHeaderInfo info;
  const std::int64_t last = end - smallest_block;  // the last place a header can begin
  for (std::int64_t chunk = begin; chunk <= last; chunk += kAbortCheckBytes) {
    if (Aborted()) return;
    const std::int64_t chunk_last = std::min(last, chunk + kAbortCheckBytes - 1);
    for (std::int64_t at = chunk; at <= chunk_last; ++at) {
      const std::uint8_t* head = image.data() + at;
      if (head[2] > high_bound || head[0] > high_bound || head[kFreeblockHeaderSize] == 0) continue;
      const std::int64_t size = (static_cast<std::int64_t>(head[2]) << 8) | head[3];
      const std::int64_t in_page = at - page_begin;
      if (size < smallest_block || in_page + size > usable) continue;
      // The chain runs up the page: a next block lies after this one.
      const std::int64_t next = (static_cast<std::int64_t>(head[0]) << 8) | head[1];
      if (next != 0 && (next < in_page + size || next + kFreeblockHeaderSize > usable)) continue;
      const std::int64_t start = at + kFreeblockHeaderSize;
      const std::int64_t block_end = std::min(end, at + size);
      const auto block = image.subspan(static_cast<std::size_t>(start),
                                       static_cast<std::size_t>(std::min(block_end - start, kLargestPayload)));
      // The types and the body within the block, and within the payload with the header size
      // byte and the NULL's.
      const std::int64_t room = std::min(block_end - start, kLargestPayload - 2);
      std::int64_t types_end = 0;
      if (!ScanSerialTypes(block, 0, columns - 1, types_end, info, room)) continue;
      OfferCandidate(p, start, block_end, start, area, true);
    }
  }
}
