#include "recovery/parser_info.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "foundation/flags.h"
#include "foundation/log.h"
#include "foundation/memory_block.h"
#include "platform/base/files.h"
#include "platform/base/thread.h"
#include "platform/base/utf.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/btree_page.h"
#include "recovery/record_decoders.h"
#include "recovery/scan_database.h"
#include "recovery/schema_sql.h"

namespace {

// A record joined with its overflow pages is cut here (blobs are capped below this anyway).
constexpr std::int64_t kMaxJoinedBytes = 32 * 1024 * 1024;

template <typename TOp>
void EachCount(TCarveStats& a, const TCarveStats& b, TOp op) {
  op(a.pages_carved, b.pages_carved);
  op(a.bytes_scanned, b.bytes_scanned);
  op(a.candidates, b.candidates);
  op(a.accepted, b.accepted);
  for (std::size_t i = 0; i < a.accepted_by_area.size(); ++i) op(a.accepted_by_area[i], b.accepted_by_area[i]);
  op(a.dropped_live_row_id, b.dropped_live_row_id);
  op(a.dropped_live_copy, b.dropped_live_copy);
  op(a.dropped_duplicate, b.dropped_duplicate);
  op(a.overflow_joined, b.overflow_joined);
  op(a.cut_by_cell, b.cut_by_cell);
  op(a.overflow_lost, b.overflow_lost);
  op(a.orphan_leaves, b.orphan_leaves);
}

}  // namespace

TCarveStats& TCarveStats::operator+=(const TCarveStats& other) {
  EachCount(*this, other, [](std::int64_t& a, std::int64_t b) { a += b; });
  return *this;
}

TCarveStats& TCarveStats::operator-=(const TCarveStats& other) {
  EachCount(*this, other, [](std::int64_t& a, std::int64_t b) { a -= b; });
  return *this;
}

// What a worker did for each page of a run of pages, for the merge.
struct TParserInfo::TWorkerRun {
  struct TUnitRun {
    std::size_t lookups_end = 0;
    std::size_t records_end = 0;
    std::size_t extra_end = 0;
    TCarveStats stats;
  };
  std::size_t first_unit = 0;
  std::size_t end_unit = 0;
  std::vector<TUnitRun> units;  // the pages carved whole, in order
  std::size_t records_begin = 0;
  std::vector<TAcceptedLookup> lookups;
  std::vector<std::uint32_t> extra;
  std::exception_ptr error;
};

// What the engine learns of a candidate's record before offering it.
struct TParserInfo::TProbe {
  bool header_known = false;
  bool header_in_area = false;   // the header-size varint lies in the area (row id readable)
  std::int64_t header_pos = 0;   // may lie before the area when only the serial types are there
  std::int64_t header_end = 0;   // where the serial types end
  std::int64_t serial_count = 0;  // when the header-size varint lies in the area
  std::int64_t types_read = 0;    // serial types read (by the header size or by count)
  std::int64_t payload_size = 0;
  std::int64_t local_end = 0;    // end of the payload bytes on this page
  std::int64_t row_id = 0;       // 0 when unsure
  std::int64_t cell_start = -1;  // where the cell begins (its payload size), when the row id is sure
  std::uint64_t copy_key = 0;    // of the serial types and first body bytes (0: not there)
  std::uint32_t overflow_page = 0;
  std::uint64_t fingerprint = 0;
};

TParserInfo::TParserInfo(const std::string& file_path, const std::string& table_name)
    : FilePath(file_path), TableName(table_name) {
  if (!FileExists(file_path)) {
    WriteLog("Filepath not exist: " + file_path);
    return;
  }
  try {
    mapped_ = TMappedFile(file_path, true);
    pages_ = TPageMap(mapped_.Bytes());
  } catch (const EOSError& e) {
    WriteLog(e.Message());
  }
  std::int32_t count = 0;
  try {
    count = CountTableColumns();
  } catch (const ESQLiteException& e) {
    if (!IsDamagedDatabaseError(e)) throw;
    // SQLite refuses the file: its bytes are damaged. The columns are counted from the
    // table's CREATE statement where the schema can still be read.
    WriteLog("The database " + file_path + " is damaged: " + e.Message());
    damage_.Note(e.Message());
    count = static_cast<std::int32_t>(ParseCreateTable(TableSql()).names.size());
  }
  column_count_known_ = count > 0;
  ColumnCount = count > 0 ? count : 20;
}

TParserInfo::TParserInfo(std::vector<std::uint8_t> image, const std::string& table_name, std::int32_t column_count)
    : TableName(table_name), owned_(std::move(image)) {
  pages_ = TPageMap(owned_);
  column_count_known_ = column_count > 0;
  ColumnCount = column_count > 0 ? column_count : 20;
}

TParserInfo::TParserInfo(const TParserInfo& main, TWorkerTag)
    : FilePath(main.FilePath),
      TableName(main.TableName),
      RowIdEndOffset(main.RowIdEndOffset),
      StartBackOffset(main.StartBackOffset),
      ScanFreelist(main.ScanFreelist),
      ColumnCount(main.ColumnCount),
      RecordColumnCounts(main.RecordColumnCounts),
      pages_(main.pages_),
      release_(main.release_),
      schema_state_(main.schema_state_),
      prepared_(true),
      has_table_(main.has_table_),
      column_count_known_(main.column_count_known_),
      tree_damaged_(main.tree_damaged_),
      damage_(main.damage_),
      live_root_(main.live_root_),
      live_ids_(main.live_ids_),
      live_copies_(main.live_copies_),
      log_lookups_(true) {}

TParserInfo::~TParserInfo() = default;

int CarveThreads(std::size_t file_bytes) {
  constexpr std::size_t kMaxThreads = 8;
  constexpr std::size_t kBytesPerThread = std::size_t{4} << 20;
  const auto cores = static_cast<std::size_t>(UsableProcessorCount());
  return static_cast<int>(std::max<std::size_t>(1, std::min({cores, kMaxThreads, file_bytes / kBytesPerThread})));
}

bool TParserInfo::Aborted() const { return ScanAbortFlag.load(std::memory_order_relaxed) != 0; }

std::int32_t TParserInfo::CountTableColumns() {
  // The backup's file is opened read-only and immutable in place; no working copy is needed.
  TSQLiteDatabase db(FilePath, ScanInterrupt());
  const auto table = db.GetTable("select * from " + QuoteSQLiteIdentifier(TableName));
  return table->ColCount();
}

void TParserInfo::ParseTable() { ParseTable(TCarveWorkers{}); }

void TParserInfo::ParseTable(const TCarveWorkers& workers) {
  if (Aborted()) return;
  if (workers.bind) prepare_threads_ = std::max(workers.threads, 1);
  if (!PrepareTable()) return;
  if (mapped_.Size() > 0 && pages_.PageSize() > 0) {
    // The memory of the file goes back as its pages are carved: first the table's pages
    // (pages a stale pointer names are read from the file again), then the freelist's (see
    // CarvePages). A block goes back as soon as its table pages are carved, whatever freelist
    // pages lie in it: those are scattered over the whole file, and the memory of every block
    // would stay until the freelist is carved last.
    page_release_ = std::make_unique<TPageRelease>(mapped_, pages_.PageSize(), pages_.PageCount());
    for (const std::uint32_t page : live_order_) page_release_->Expect(page);
    page_release_->ReleaseIdle();
    release_ = page_release_.get();
  }
  CarvePages(workers);
  release_ = nullptr;
  page_release_.reset();
  // What is left (all of it after an abort).
  mapped_.ReleaseRange(0, mapped_.Size());
  // The workers' lists and tables, freed here, stay with their threads' heaps otherwise.
  if (workers.threads > 1) ReturnFreeMemory();
}

void TParserInfo::CarvePages(const TCarveWorkers& workers) {
  WriteLog("Start ParserSQlFile....");
  std::vector<std::unique_ptr<TParserInfo>> engines;
  std::vector<std::uint32_t> extra;
  std::vector<TCarveUnit> units;
  units.reserve(live_order_.size());
  for (const std::uint32_t page : live_order_) units.push_back({TUnitKind::TablePage, page});
  CarveUnits(units, workers, engines, extra);
  if (Aborted()) return;
  for (const std::uint32_t root : stale_roots_) extra.push_back(root - 1);
  for (const std::uint32_t page : extra) CarveExtraSource(page);
  WriteLog("Start ReadFreePage_Content....");
  if (!ScanFreelist) return;
  const std::vector<TCarveUnit> freelist = FreelistUnits();
  // The freelist's pages are read from the file again where their blocks went back; those
  // go back once more when the freelist pages in them are carved.
  if (release_ != nullptr)
    for (const TCarveUnit& unit : freelist) release_->Expect(unit.page);
  CarveUnits(freelist, workers, engines, extra);
}

void TParserInfo::CarveUnit(const TCarveUnit& unit, std::vector<std::uint32_t>& extra) {
  switch (unit.kind) {
    case TUnitKind::TablePage: CarveTablePage(unit.page, nullptr, &extra); break;
    case TUnitKind::FreelistTrunk: CarveFreelistTrunk(unit.page); break;
    case TUnitKind::FreelistLeaf: CarveFreelistLeaf(unit.page); break;
  }
  if (release_ != nullptr) release_->Done(unit.page);
}

void TParserInfo::CarveUnits(const std::vector<TCarveUnit>& units, const TCarveWorkers& workers,
                             std::vector<std::unique_ptr<TParserInfo>>& engines, std::vector<std::uint32_t>& extra) {
  const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(std::max(workers.threads, 1)), units.size());
  if (threads <= 1 || !workers.bind || !workers.count || !workers.close || !workers.take || !StartFinder ||
      !RecordParser) {
    for (const TCarveUnit& unit : units) {
      if (Aborted()) return;
      CarveUnit(unit, extra);
    }
    return;
  }
  while (engines.size() < threads) {
    engines.push_back(std::make_unique<TParserInfo>(*this, TWorkerTag{}));
    workers.bind(static_cast<int>(engines.size() - 1), *engines.back());
  }
  // The pages are cut into runs, several per worker, that the workers take in order, each as
  // it is through with its last: a worker that the machine slows down holds up the others by
  // one run at most. A run is carved in order with a table of accepted records of its own; its
  // look-ups in it are checked against the pages before the run when the runs are merged.
  constexpr std::size_t kRunsPerWorker = 8;
  std::vector<TWorkerRun> runs(std::min(units.size(), threads * kRunsPerWorker));
  for (std::size_t r = 0; r < runs.size(); ++r) {
    runs[r].first_unit = units.size() * r / runs.size();
    runs[r].end_unit = units.size() * (r + 1) / runs.size();
  }
  const std::size_t expected =
      std::min(expected_carved_, expected_carved_ * units.size() / std::max<std::size_t>(expected_pages_, 1));
  if (workers.open) workers.open(runs.size(), expected);
  // What the pages before these runs accepted stays as it is while the workers read it; what
  // the merge accepts meanwhile goes to a table of its own, joined with it at the end.
  TKeyTable before;
  if (accepted_.Count() > 0) {
    std::swap(before, accepted_);
    accepted_.Reserve(expected);
    accepted_before_ = &before;
  }
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::uint8_t> finished(runs.size(), 0);
  std::size_t running = threads;
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> next_run{0};
  std::exception_ptr error;
  {
    std::vector<std::jthread> pool;
    for (std::size_t w = 0; w < threads; ++w) {
      pool.emplace_back([&, w] {
        TParserInfo& engine = *engines[w];
        engine.accepted_before_ = accepted_before_;
        for (std::size_t r = next_run++; r < runs.size() && !Aborted() && !stop; r = next_run++) {
          TWorkerRun& run = runs[r];
          try {
            // Room for the records expected from the run's share of the pages.
            engine.accepted_.Clear();
            engine.accepted_.Reserve(expected_carved_ * (run.end_unit - run.first_unit) /
                                     std::max<std::size_t>(expected_pages_, 1));
            engine.lookups_.clear();
            run.records_begin = workers.count(static_cast<int>(w));
            for (std::size_t u = run.first_unit; u < run.end_unit; ++u) {
              const TCarveStats before_unit = engine.stats_;
              engine.CarveUnit(units[u], run.extra);
              if (Aborted()) break;
              TWorkerRun::TUnitRun done{engine.lookups_.size(), workers.count(static_cast<int>(w)), run.extra.size(),
                                        engine.stats_};
              done.stats -= before_unit;
              run.units.push_back(done);
            }
            run.lookups.swap(engine.lookups_);
            workers.close(static_cast<int>(w), r);
          } catch (...) {
            run.error = std::current_exception();
          }
          {
            const std::lock_guard<std::mutex> hold(lock);
            finished[r] = 1;
          }
          changed.notify_all();
          if (run.error) break;
        }
        {
          const std::lock_guard<std::mutex> hold(lock);
          --running;
        }
        changed.notify_all();
      });
    }
    // The merge, run by run as the workers finish them, page by page in order: a page whose
    // look-ups come out as they did is taken as the worker carved it; any other is carved
    // again here.
    try {
      for (std::size_t r = 0; r < runs.size(); ++r) {
        {
          std::unique_lock<std::mutex> hold(lock);
          changed.wait(hold, [&] { return finished[r] != 0 || running == 0; });
          if (finished[r] == 0) break;  // stopped before any worker took it
        }
        TWorkerRun& run = runs[r];
        if (run.error) {
          error = run.error;
          break;
        }
        std::size_t lookups = 0, records = run.records_begin, extras = 0;
        for (std::size_t i = 0; i < run.units.size(); ++i) {
          const TWorkerRun::TUnitRun& done = run.units[i];
          const TCarveUnit& unit = units[run.first_unit + i];
          if (ReplayLookups(std::span(run.lookups).subspan(lookups, done.lookups_end - lookups))) {
            workers.take(r, records, done.records_end);
            stats_ += done.stats;
            extra.insert(extra.end(), run.extra.begin() + static_cast<std::ptrdiff_t>(extras),
                         run.extra.begin() + static_cast<std::ptrdiff_t>(done.extra_end));
            if (unit.kind == TUnitKind::TablePage && done.stats.pages_carved > 0) pages_.Mark(unit.page, kCarved);
          } else {
            CarveUnit(unit, extra);
          }
          lookups = done.lookups_end;
          records = done.records_end;
          extras = done.extra_end;
        }
        const bool whole = run.first_unit + run.units.size() == run.end_unit;
        run = TWorkerRun{};
        if (workers.drop) workers.drop(r);
        if (!whole) break;  // aborted
      }
    } catch (...) {
      error = std::current_exception();
    }
    stop = true;
  }
  // The workers are through: what the merge accepted joins what was accepted before.
  if (accepted_before_ != nullptr) {
    before.InsertAll(accepted_);
    std::swap(before, accepted_);
    accepted_before_ = nullptr;
  }
  if (error) std::rethrow_exception(error);
}

bool TParserInfo::ReplayLookups(std::span<const TAcceptedLookup> lookups) {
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

void TParserInfo::CarveExtraSource(std::uint32_t root) {
  std::vector<std::uint32_t> stack{root};
  while (!stack.empty() && !Aborted()) {
    const std::uint32_t p = stack.back();
    stack.pop_back();
    if (p >= pages_.PageCount() || pages_.Kind(p) != kUnknown) continue;
    CarveTablePage(p, &stack, &stack);
  }
}

void TParserInfo::CarveTablePage(std::uint32_t p, std::vector<std::uint32_t>* children,
                                 std::vector<std::uint32_t>* stale_children) {
  const auto page = pages_.PageBytes(p);
  const std::uint32_t header_offset = TPageMap::HeaderOffset(p);
  TBTreePageHeader header;
  if (!ReadTablePageHeader(p, header)) return;
  const bool leaf = header.type == kTableLeafPage;
  if (!leaf && header.type != kTableInteriorPage) return;
  pages_.Mark(p, kCarved);
  ++stats_.pages_carved;
  const std::int64_t usable_end = std::min<std::int64_t>(pages_.UsableSize(), static_cast<std::int64_t>(page.size()));
  const std::int64_t ptr_begin = header_offset + header.size;
  ReadLivePointers(page, static_cast<std::uint32_t>(ptr_begin), header.cell_count, usable_end, leaf);
  if (children != nullptr && !leaf) PushChildren(page, header.right_child, usable_end, *children);
  const std::int64_t ptr_end = ptr_begin + 2 * static_cast<std::int64_t>(live_pointers_.size());
  const std::int64_t gap_end = std::max(ptr_end, std::min<std::int64_t>(header.content_start, usable_end));
  // The live cells are kept in a sorted copy: stale pointers into them are skipped, and a
  // stale cell's bytes end where the next live cell begins.
  std::vector<TCellSpan>& live_cells = live_cells_;
  std::sort(live_cells.begin(), live_cells.end(), [](const TCellSpan& a, const TCellSpan& b) { return a.start < b.start; });
  ScanArea(p, pages_.PageOffset(p) + ptr_end, pages_.PageOffset(p) + gap_end, TCarveArea::PageGap, false);
  if (header.first_freeblock != 0) CarveFreeblocks(p, header.first_freeblock, usable_end);
  ReadStalePointers(page, ptr_end, gap_end);
  for (const std::int64_t cell : stale_pointers_) {
    if (Aborted()) return;
    const auto next = std::upper_bound(live_cells.begin(), live_cells.end(), cell,
                                       [](std::int64_t value, const TCellSpan& span) { return value < span.start; });
    if (next != live_cells.begin() && cell < std::prev(next)->end) continue;  // inside (or at) a live cell
    const std::int64_t area_end = next == live_cells.end() ? usable_end : next->start;
    if (leaf) {
      OfferCellAt(p, cell, area_end, TCarveArea::StaleCell);
    } else if (!OfferCellAt(p, cell, area_end, TCarveArea::StaleCell) && stale_children != nullptr &&
               cell + 4 <= usable_end) {
      // An interior cell that is no longer linked: its child is an extra source.
      const std::uint32_t child = ReadBigEndian32(page, static_cast<std::size_t>(cell));
      if (pages_.ValidPageNumber(child)) stale_children->push_back(child - 1);
    }
  }
}

bool TParserInfo::OfferCellAt(std::uint32_t p, std::int64_t cell, std::int64_t area_end, TCarveArea area) {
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
  if (cell + 5 < area_end) OfferCandidate(p, base + cell, base + area_end, base + cell + 5, area, false);
  return false;
}

void TParserInfo::CarveFreeblocks(std::uint32_t p, std::uint32_t first, std::int64_t usable_end) {
  const auto page = pages_.PageBytes(p);
  std::vector<TCellSpan>& blocks = freeblocks_;  // start and size of each block
  blocks.clear();
  // Freeblocks are chained in ascending order; anything else ends the chain (and every cycle).
  std::int64_t offset = first;
  std::int64_t previous = 0;
  while (offset != 0 && offset > previous && offset + 4 <= usable_end) {
    blocks.push_back({offset, ReadBigEndian16(page, static_cast<std::size_t>(offset) + 2)});
    previous = offset;
    offset = ReadBigEndian16(page, static_cast<std::size_t>(offset));
  }
  const std::int64_t base = pages_.PageOffset(p);
  // The last block of the chain first.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    if (Aborted()) return;
    if (it->end < 4) continue;
    const std::int64_t begin = it->start + 4;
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

std::vector<TParserInfo::TCarveUnit> TParserInfo::FreelistUnits() {
  std::vector<TCarveUnit> units;
  for (const std::uint32_t trunk : FreelistTrunkPages)
    if ((pages_.Kind(trunk) & kLiveTree) == 0) units.push_back({TUnitKind::FreelistTrunk, trunk});
  // A leaf listed twice, or carved already as a page of the table, is carved once.
  for (const std::uint32_t leaf : FreelistLeafPages) {
    if ((pages_.Kind(leaf) & (kLiveTree | kFreelistTrunk | kCarved)) != 0) continue;
    pages_.Mark(leaf, kCarved);
    units.push_back({TUnitKind::FreelistLeaf, leaf});
  }
  return units;
}

void TParserInfo::CarveFreelistTrunk(std::uint32_t trunk) {
  const auto page = pages_.PageBytes(trunk);
  const std::int64_t usable_end = std::min<std::int64_t>(pages_.UsableSize(), static_cast<std::int64_t>(page.size()));
  const std::int64_t count = std::min<std::int64_t>(ReadBigEndian32(page, 4), (usable_end - 8) / 4);
  ++stats_.pages_carved;
  ScanArea(trunk, pages_.PageOffset(trunk) + 8 + 4 * count, pages_.PageOffset(trunk) + usable_end, TCarveArea::FreelistTrunk, false);
}

void TParserInfo::CarveFreelistLeaf(std::uint32_t leaf) {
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
  ReadLivePointers(page, 8, header.cell_count, usable_end, true);
  const std::int64_t ptr_end = 8 + 2 * static_cast<std::int64_t>(live_pointers_.size());
  ReadStalePointers(page, ptr_end, usable_end);
  std::vector<std::int64_t>& cells = live_pointers_;
  cells.insert(cells.end(), stale_pointers_.begin(), stale_pointers_.end());
  for (const std::int64_t cell : cells)
    if (cell >= ptr_end && cell < usable_end) OfferCellAt(leaf, cell, usable_end, TCarveArea::FreelistCell);
  if (header.first_freeblock != 0) CarveFreeblocks(leaf, header.first_freeblock, usable_end);
  ScanArea(leaf, base + ptr_end, base + usable_end, TCarveArea::FreelistPage, false);
}

void TParserInfo::ScanArea(std::uint32_t p, std::int64_t begin, std::int64_t end, TCarveArea area,
                           bool from_freeblock, bool first_offered) {
  if (!StartFinder || !RecordParser || end <= begin) return;
  const std::int64_t length = end - begin;
  TRecordStream stream(pages_.Image().subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(length)));
  stats_.bytes_scanned += length;
  const std::int64_t skip_after_record = std::max<std::int32_t>(ColumnCount, 1);
  std::int64_t pos = 0;
  while (pos < length) {
    if (Aborted()) return;
    stream.Seek(pos);
    const std::int32_t found = StartFinder(stream);
    const std::int64_t after = std::max(stream.Position(), pos + 1);
    std::int64_t resume = after;
    if (found >= 0) {
      const std::int64_t start = after - 2 - StartBackOffset;
      if (start >= 0 && start < length && !(first_offered && start == 0)) {
        const std::int64_t record_end = OfferCandidate(p, begin, end, begin + start, area, from_freeblock);
        // After a record, look again inside it (an older record may overlap it), but never
        // go back behind the signature just found.
        if (record_end >= 0) resume = std::max(after, std::min(start + skip_after_record, record_end - begin));
      }
    }
    pos = resume;
  }
}

void TParserInfo::ProbeRecord(std::span<const std::uint8_t> area, std::int64_t start, bool from_freeblock,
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
          ScanRecordHeader(area, start, header_pos + header_size, info) && info.serial_count <= ColumnCount) {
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
  if (!probe.header_known && ScanSerialTypes(area, start, ColumnCount, header_end, info)) {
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
  if (local < probe.payload_size && probe.local_end > start && probe.local_end + 4 <= size) {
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

std::int64_t TParserInfo::FreedCellStart(std::int64_t area_begin, std::span<const std::uint8_t> area,
                                         const TProbe& probe) const {
  // A newer cell has the columns of one of the table's layouts.
  if (!probe.header_in_area || pages_.PageSize() == 0 || !IsLayoutColumnCount(probe.serial_count)) return -1;
  const bool overflows = probe.local_end < probe.header_pos + probe.payload_size;
  const std::int64_t cell_end = probe.local_end + (overflows ? 4 : 0);
  // Freeing a cell writes a freeblock header (next block, block size) over its first four
  // bytes: its payload size and row id; when those took more than four bytes, the rest of
  // the row id (the tail of a varint) still lies between that header and the record's.
  constexpr std::int64_t kMaxRowIdTail = 8;
  for (std::int64_t tail = 0; tail <= kMaxRowIdTail; ++tail) {
    const std::int64_t at = probe.header_pos - 4 - tail;
    if (at < 0) return -1;
    // Only the row id's last byte has its high bit clear.
    if (tail > 0 && (area[static_cast<std::size_t>(at + 4)] & 0x80) == (tail == 1 ? 0x80 : 0)) return -1;
    const std::int64_t in_page = (area_begin + at) % pages_.PageSize();
    const std::int64_t next = ReadBigEndian16(area, static_cast<std::size_t>(at));
    const std::int64_t block = ReadBigEndian16(area, static_cast<std::size_t>(at) + 2);
    // The cell lies inside the usable bytes; the block lies there too, holds at least its own
    // header (the whole cell, more when free bytes around it joined it, or less when a later
    // cell took its tail), and names a next block further on, apart by more than a fragment.
    if (block >= 4 && in_page + (cell_end - at) <= pages_.UsableSize() && in_page + block <= pages_.UsableSize() &&
        (next == 0 || (next >= in_page + block + 4 && next + 4 <= pages_.UsableSize())))
      return at;
  }
  return -1;
}

std::int64_t TParserInfo::NextCellStart(std::int64_t area_begin, std::span<const std::uint8_t> area,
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
  if (cells_scanned_to_ < before && StartFinder) {
    TRecordStream stream(area);
    std::int64_t pos = cells_scanned_to_;
    TProbe probe;
    while (pos < before) {
      stream.Seek(pos);
      const std::int32_t found = StartFinder(stream);
      const std::int64_t next = std::max(stream.Position(), pos + 1);
      if (found >= 0) {
        const std::int64_t start = next - 2 - StartBackOffset;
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

bool TParserInfo::JoinOverflow(std::span<const std::uint8_t> area, const TProbe& probe) {
  const std::int64_t on_page = probe.local_end - probe.header_pos;
  const std::int64_t wanted = std::min(probe.payload_size - on_page, kMaxJoinedBytes);
  if (wanted <= 0) return false;
  if (chain_stamp_.size() != pages_.PageCount()) chain_stamp_.assign(pages_.PageCount(), 0);
  if (++chain_generation_ == 0) {
    std::fill(chain_stamp_.begin(), chain_stamp_.end(), 0);
    chain_generation_ = 1;
  }
  joined_.assign(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(probe.local_end));
  std::int64_t added = 0;
  std::uint32_t next = probe.overflow_page;
  while (next != 0 && added < wanted && pages_.ValidPageNumber(next)) {
    const std::uint32_t index = next - 1;
    const std::uint8_t kind = pages_.Kind(index);
    // Only pages that went to the freelist with the deleted row, each once.
    if (chain_stamp_[index] == chain_generation_ || (kind & kFreelistLeaf) == 0 ||
        (kind & (kLiveTree | kFreelistTrunk)) != 0)
      break;
    chain_stamp_[index] = chain_generation_;
    const auto page = pages_.PageBytes(index);
    const std::int64_t content_end = std::min<std::int64_t>(pages_.UsableSize(), static_cast<std::int64_t>(page.size()));
    if (content_end <= 4) break;
    const std::int64_t take = std::min(wanted - added, content_end - 4);
    joined_.insert(joined_.end(), page.begin() + 4, page.begin() + 4 + take);
    added += take;
    next = ReadBigEndian32(page, 0);
  }
  return added > 0;
}

std::int64_t TParserInfo::OfferCandidate(std::uint32_t p, std::int64_t area_begin, std::int64_t area_end,
                                         std::int64_t start, TCarveArea area, bool from_freeblock) {
  ++stats_.candidates;
  const auto bytes =
      pages_.Image().subspan(static_cast<std::size_t>(area_begin), static_cast<std::size_t>(area_end - area_begin));
  const std::int64_t relative = start - area_begin;
  TProbe probe;
  if (probe_types_.size() != static_cast<std::size_t>(std::max(ColumnCount, 1)))
    probe_types_.assign(static_cast<std::size_t>(std::max(ColumnCount, 1)), 0);
  ProbeRecord(bytes, relative, from_freeblock, probe, probe_types_);
  if (probe.row_id != 0 && live_ids_->Contains(static_cast<std::uint64_t>(probe.row_id))) {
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
  const std::int64_t own_end = probe.header_known ? probe.local_end + (overflows ? 4 : 0) : size;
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
  std::int32_t result = RecordParser(stream, probe.row_id, from_freeblock);
  if (result != 0) {
    stream.Seek(relative);
    result = RecordParser(stream, -1, from_freeblock);
  }
  if (result != 0) return -1;
  std::int64_t end = stream.Position();
  if (joined && end > probe.local_end) end = probe.local_end + 4;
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
