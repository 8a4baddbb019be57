// The checks of each candidate the free-area scan finds: what the record's header and cell
// head say of it, whether it is a live row, a live record's copy or a record taken already,
// where its bytes end, and its overflow pages.
#include <algorithm>
#include <cstring>

#include "recovery/area_carver.h"
#include "recovery/btree_page.h"
#include "recovery/record_decoders.h"

namespace {

// A record joined with its overflow pages is cut here (blobs are capped below this anyway).
constexpr std::int64_t kMaxJoinedBytes = 32 * 1024 * 1024;

}  // namespace

void TAreaCarver::ProbeRecord(std::span<const std::uint8_t> area, std::int64_t start, bool from_freeblock,
                              TProbe& probe, std::span<std::int64_t> types) const {
  probe = {};
  const auto size = static_cast<std::int64_t>(area.size());
  TRecordHeaderInfo info;
  info.types = types;
  // The header-size varint ends just before the first serial type: two bytes, or one (the
  // byte before it may belong to something else, such as a freeblock header that overwrote
  // the start of the cell).
  if (start >= 1 && (area[static_cast<std::size_t>(start - 1)] & 0x80) == 0) {
    for (int varint_length = 2; varint_length >= 1 && !probe.header_known; --varint_length) {
      std::int64_t header_size = area[static_cast<std::size_t>(start - 1)];
      if (varint_length == 2) {
        if (start < 2 || (area[static_cast<std::size_t>(start - 2)] & 0x80) == 0) continue;
        header_size |= static_cast<std::int64_t>(area[static_cast<std::size_t>(start - 2)] & 0x7F) << 7;
      }
      const std::int64_t header_pos = start - varint_length;
      // A record of this table has no more columns than the table has now (the text of a
      // long column read as serial types would).
      if (header_size > varint_length && header_pos + header_size <= size &&
          ScanRecordHeader(area, start, header_pos + header_size, info) && info.serial_count <= table_.column_count) {
        probe.header_known = true;
        probe.header_in_area = true;
        probe.header_pos = header_pos;
        probe.header_end = header_pos + header_size;
        probe.serial_count = info.serial_count;
        probe.types_read = info.serial_count;
        probe.copy_key = RecordCopyKey(area, start, header_pos + header_size, info.content_size);
        probe.payload_size = header_size + info.content_size;
      }
    }
  }
  // Otherwise (a freeblock's header overwrote it) count the table's columns.
  std::int64_t header_end = 0;
  if (!probe.header_known && ScanSerialTypes(area, start, table_.column_count, header_end, info)) {
    const std::int64_t serial_bytes = header_end - start;
    const int varint_length = serial_bytes + 1 < 128 ? 1 : 2;
    probe.header_known = true;
    probe.header_pos = start - varint_length;
    probe.header_end = header_end;
    probe.types_read = info.serial_count;
    probe.copy_key = RecordCopyKey(area, start, header_end, info.content_size);
    probe.payload_size = varint_length + serial_bytes + info.content_size;
  }
  if (!probe.header_known) return;
  const std::int64_t local = TableLeafLocalSize(probe.payload_size, pages_.UsableSize());
  probe.local_end = probe.header_pos + local;
  if (local < probe.payload_size && probe.local_end > start && probe.local_end + kPageNumberSize <= size) {
    const std::uint32_t next = ReadBigEndian32(area, static_cast<std::size_t>(probe.local_end));
    if (pages_.ValidPageNumber(next) && (pages_.Kind(next - 1) & kFreelistLeaf) != 0 &&
        (pages_.Kind(next - 1) & (kLiveTree | kFreelistTrunk)) == 0)
      probe.overflow_page = next;
  }
  const std::int64_t record_end = std::min(probe.local_end, size);
  if (record_end > start)
    probe.fingerprint = FingerprintBytes(area.subspan(static_cast<std::size_t>(start),
                                                      static_cast<std::size_t>(record_end - start)));
  if (!probe.header_in_area || from_freeblock) return;
  // The row id: the varint that ends just before the header, confirmed by the payload-size
  // varint that must end just before it.
  const std::int64_t last = probe.header_pos - 1;
  if (last < 0 || (area[static_cast<std::size_t>(last)] & 0x80) != 0) return;
  std::int64_t first = last;
  while (first - 1 >= 0 && (area[static_cast<std::size_t>(first - 1)] & 0x80) != 0 && last - first < 8) --first;
  int length = 0;
  const std::int64_t row_id = DecodeVarint(area, first, length);
  if (length != last - first + 1 || row_id <= 0) return;
  std::uint8_t encoded[9];
  const int encoded_length = EncodeVarint(static_cast<std::uint64_t>(probe.payload_size), encoded);
  if (first - encoded_length < 0 ||
      std::memcmp(area.data() + first - encoded_length, encoded, static_cast<std::size_t>(encoded_length)) != 0)
    return;
  probe.row_id = row_id;
  probe.cell_start = first - encoded_length;
}

std::int64_t TAreaCarver::FreedCellStart(std::int64_t area_begin, std::span<const std::uint8_t> area,
                                         const TProbe& probe) const {
  // A newer cell has the columns of one of the table's layouts.
  if (!probe.header_in_area || pages_.PageSize() == 0 || !table_.IsLayoutColumnCount(probe.serial_count)) return -1;
  const bool overflows = probe.local_end < probe.header_pos + probe.payload_size;
  const std::int64_t cell_end = probe.local_end + (overflows ? kPageNumberSize : 0);
  // Freeing a cell writes a freeblock header (next block, block size) over its first four
  // bytes: its payload size and row id; when those took more than four bytes, the rest of
  // the row id (the tail of a varint) still lies between that header and the record's.
  constexpr std::int64_t kMaxRowIdTail = 8;
  for (std::int64_t tail = 0; tail <= kMaxRowIdTail; ++tail) {
    const std::int64_t at = probe.header_pos - kFreeblockHeaderSize - tail;
    if (at < 0) return -1;
    // Only the row id's last byte has its high bit clear.
    if (tail > 0 && (area[static_cast<std::size_t>(at + kFreeblockHeaderSize)] & 0x80) == (tail == 1 ? 0x80 : 0)) return -1;
    const std::int64_t in_page = (area_begin + at) % pages_.PageSize();
    const std::int64_t next = ReadBigEndian16(area, static_cast<std::size_t>(at));
    const std::int64_t block = ReadBigEndian16(area, static_cast<std::size_t>(at) + 2);
    // The cell lies inside the usable bytes; the block lies there too, holds at least its own
    // header (the whole cell, more when free bytes around it joined it, or less when a later
    // cell took its tail), and names a next block further on, apart by more than a fragment.
    if (block >= kFreeblockHeaderSize && in_page + (cell_end - at) <= pages_.UsableSize() && in_page + block <= pages_.UsableSize() &&
        (next == 0 || (next >= in_page + block + kFreeblockHeaderSize && next + kFreeblockHeaderSize <= pages_.UsableSize())))
      return at;
  }
  return -1;
}

std::int64_t TAreaCarver::NextCellStart(std::int64_t area_begin, std::span<const std::uint8_t> area,
                                        std::int64_t after, std::int64_t before) {
  const auto size = static_cast<std::int64_t>(area.size());
  before = std::min(before, size);
  if (cells_area_begin_ != area_begin || cells_area_size_ != size) {
    cells_area_begin_ = area_begin;
    cells_area_size_ = size;
    cells_scanned_to_ = 0;
    cell_starts_.clear();
  }
  // The area is searched once, front to back, as far as the candidates ask: a cell of the
  // table whose payload size, row id and header agree (its head was never overwritten), or
  // one that was freed in turn, a freeblock's header in place of its head.
  if (cells_scanned_to_ < before && table_.finder) {
    TRecordStream stream(area);
    std::int64_t pos = cells_scanned_to_;
    TProbe probe;
    while (pos < before) {
      stream.Seek(pos);
      const std::int32_t found = table_.finder(stream);
      const std::int64_t next = std::max(stream.Position(), pos + 1);
      if (found >= 0) {
        const std::int64_t start = next - 2 - table_.start_back_offset;
        if (start >= 0 && start < size) {
          ProbeRecord(area, start, false, probe);
          if (probe.cell_start < 0) probe.cell_start = FreedCellStart(area_begin, area, probe);
          if (probe.cell_start >= 0 && (cell_starts_.empty() || probe.cell_start > cell_starts_.back()))
            cell_starts_.push_back(probe.cell_start);
        }
      }
      pos = next;
    }
    cells_scanned_to_ = pos;
  }
  const auto it = std::upper_bound(cell_starts_.begin(), cell_starts_.end(), after);
  return it != cell_starts_.end() && *it < before ? *it : -1;
}

bool TAreaCarver::JoinOverflow(std::span<const std::uint8_t> area, const TProbe& probe) {
  const std::int64_t on_page = probe.local_end - probe.header_pos;
  const std::int64_t wanted = std::min(probe.payload_size - on_page, kMaxJoinedBytes);
  if (wanted <= 0) return false;
  chain_.Begin(pages_.PageCount());
  joined_.assign(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(probe.local_end));
  std::int64_t added = 0;
  std::uint32_t next = probe.overflow_page;
  while (next != 0 && added < wanted && pages_.ValidPageNumber(next)) {
    const std::uint32_t index = next - 1;
    const std::uint8_t kind = pages_.Kind(index);
    // Only pages that went to the freelist with the deleted row, each once.
    if (chain_.Visited(index) || (kind & kFreelistLeaf) == 0 ||
        (kind & (kLiveTree | kFreelistTrunk)) != 0)
      break;
    chain_.Visit(index);
    const auto page = pages_.PageBytes(index);
    const std::int64_t content_end = std::min<std::int64_t>(pages_.UsableSize(), static_cast<std::int64_t>(page.size()));
    // An overflow page: the next one's page number, then its share of the payload.
    if (content_end <= kPageNumberSize) break;
    const std::int64_t take = std::min(wanted - added, content_end - kPageNumberSize);
    joined_.insert(joined_.end(), page.begin() + kPageNumberSize, page.begin() + kPageNumberSize + take);
    added += take;
    next = ReadBigEndian32(page, 0);
  }
  return added > 0;
}

std::int64_t TAreaCarver::OfferCandidate(std::uint32_t p, std::int64_t area_begin, std::int64_t area_end,
                                         std::int64_t start, TCarveArea area, bool from_freeblock) {
  ++stats_.candidates;
  const auto bytes =
      pages_.Image().subspan(static_cast<std::size_t>(area_begin), static_cast<std::size_t>(area_end - area_begin));
  const std::int64_t relative = start - area_begin;
  TProbe probe;
  if (probe_types_.size() != static_cast<std::size_t>(std::max(table_.column_count, 1)))
    probe_types_.assign(static_cast<std::size_t>(std::max(table_.column_count, 1)), 0);
  ProbeRecord(bytes, relative, from_freeblock, probe, probe_types_);
  // A candidate of a live row id is that row again, or (where the table parser asks for them)
  // an older version of it when it differs from every live record.
  if (probe.row_id != 0 && live_ids_->Contains(static_cast<std::uint64_t>(probe.row_id)) &&
      (!table_.offer_live_row_ids || probe.copy_key == 0 || live_copies_->Contains(probe.copy_key))) {
    ++stats_.dropped_live_row_id;
    return -1;
  }
  if (probe.row_id == 0 && probe.copy_key != 0 && live_copies_->Contains(probe.copy_key)) {
    ++stats_.dropped_live_copy;
    return -1;
  }
  std::size_t lookup = 0;
  if (probe.fingerprint != 0) {
    const std::int64_t* seen = accepted_before_ != nullptr ? accepted_before_->Find(probe.fingerprint) : nullptr;
    if (seen == nullptr) seen = accepted_.Find(probe.fingerprint);
    const bool duplicate = seen != nullptr && (*seen == probe.row_id || *seen == 0 || probe.row_id == 0);
    if (log_lookups_) {
      lookup = lookups_.size();
      lookups_.push_back({probe.fingerprint, probe.row_id, duplicate, false});
    }
    if (duplicate) {
      ++stats_.dropped_duplicate;
      return -1;
    }
  }
  candidate_ = TCarveCandidate{};
  candidate_.area = area;
  candidate_.page = p;
  candidate_.file_offset = start;
  if (probe.header_known && probe.types_read <= static_cast<std::int64_t>(probe_types_.size())) {
    candidate_.serial_types = std::span<const std::int64_t>(probe_types_).first(static_cast<std::size_t>(probe.types_read));
    candidate_.serial_types_begin = relative;
    candidate_.serial_types_end = probe.header_end;
  }
  // The candidate's bytes: the area, cut where a later cell begins inside the record (that
  // cell overwrote its tail) and, when the cell head tells the record's length, where the
  // record ends on this page. The record's own bytes on the page are its local payload and,
  // when it continues on overflow pages, the first one's number: a cell that begins after
  // them bounds the area but took nothing of the record.
  const bool sure = probe.row_id > 0;
  const auto size = static_cast<std::int64_t>(bytes.size());
  const bool overflows = probe.header_known && probe.local_end < probe.header_pos + probe.payload_size;
  const std::int64_t own_end = probe.header_known ? probe.local_end + (overflows ? kPageNumberSize : 0) : size;
  auto limit = size;
  if (sure) limit = std::min(limit, std::max(probe.local_end, relative + 1));
  const std::int64_t next_cell =
      NextCellStart(area_begin, bytes, relative, sure ? std::min(size, std::max(own_end, relative + 1)) : size);
  if (next_cell > relative) {
    limit = std::min(limit, next_cell);
    if (next_cell < own_end) {
      candidate_.cut_by_cell = true;
      ++stats_.cut_by_cell;
    }
  }
  const bool joined = probe.overflow_page != 0 && !candidate_.cut_by_cell && JoinOverflow(bytes, probe);
  if (sure && overflows && !joined) {
    candidate_.overflow_lost = true;
    ++stats_.overflow_lost;
  }
  TRecordStream stream(joined ? std::span<const std::uint8_t>(joined_) : bytes.first(static_cast<std::size_t>(limit)),
                       relative);
  if (joined) {
    candidate_.joined_overflow = true;
    ++stats_.overflow_joined;
  }
  std::int32_t result = table_.parser(stream, probe.row_id, from_freeblock);
  if (result != 0) {
    stream.Seek(relative);
    result = table_.parser(stream, -1, from_freeblock);
  }
  if (result != 0) return -1;
  std::int64_t end = stream.Position();
  if (joined && end > probe.local_end) end = probe.local_end + kPageNumberSize;
  end = std::clamp<std::int64_t>(end, relative + 1, static_cast<std::int64_t>(bytes.size()));
  if (probe.fingerprint != 0) {
    if (accepted_before_ == nullptr || !accepted_before_->Contains(probe.fingerprint))
      accepted_.Insert(probe.fingerprint, probe.row_id);
    if (log_lookups_) lookups_[lookup].inserted = true;
  }
  ++stats_.accepted;
  ++stats_.accepted_by_area[static_cast<std::size_t>(area)];
  return area_begin + end;
}
