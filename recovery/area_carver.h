#pragma once
// The free-area scan of the carve and its checks of each candidate. A carver goes through the
// pages it is given one by one: on a page of the table's b-tree the gap between the
// cell-pointer array and the cell content, every freeblock and every stale cell pointer; on a
// freelist trunk its unused tail; on a freelist leaf the cells of a former table leaf, then
// the page byte by byte. Wherever the table parser's start finder sees the head of a record,
// the candidate is checked before its record parser sees it: a live row id, a copy of a live
// record or a record accepted already drop it; its bytes end where its free area, its own
// cell or a later cell written over it ends; and a record whose overflow pages are free is
// joined with them.
//
// Each carve thread has a carver of its own; the page map and the live tables it reads are
// filled before the carve and shared.
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "recovery/carve_types.h"
#include "recovery/key_table.h"
#include "recovery/page_cells.h"
#include "recovery/page_map.h"
#include "recovery/row_id_set.h"

class TPageRelease;

// What the table parser tells the carve of its table. It may set these after the engine was
// made, so the carve reads them where the engine keeps them.
struct TCarveTable {
  const TStartFinderEvent& finder;
  const TRecordParserEvent& parser;
  const std::int32_t& start_back_offset;  // the record starts this far before the finder's anchor
  const std::int32_t& column_count;
  const std::vector<std::int32_t>& layouts;  // the column counts its records can have, besides column_count
  const bool& column_count_known;            // column_count was counted, not assumed
  const bool& offer_live_row_ids;            // candidates of live row ids are offered, not dropped
  const std::atomic<std::uint8_t>& abort;    // any value but 0 stops the carve

  bool Aborted() const { return abort.load(std::memory_order_relaxed) != 0; }
  // Whether a record of that many columns has the table's present layout or one it had.
  bool IsLayoutColumnCount(std::int64_t count) const;
  bool CanCarve() const { return finder && parser; }
};

// One page of the carve.
enum class TUnitKind : std::uint8_t { TablePage, FreelistTrunk, FreelistLeaf };
struct TCarveUnit {
  TUnitKind kind;
  std::uint32_t page;
};

// A look-up in the table of accepted records, as a worker's carver made it.
struct TAcceptedLookup {
  std::uint64_t fingerprint;
  std::int64_t row_id;
  bool dropped;   // the candidate was dropped as a duplicate
  bool inserted;  // the candidate was accepted and its fingerprint added
};

class TAreaCarver {
 public:
  TAreaCarver(TPageMap& pages, const TCarveTable& table) : pages_(pages), table_(table) {}
  TAreaCarver(const TAreaCarver&) = delete;
  TAreaCarver& operator=(const TAreaCarver&) = delete;

  // The live rows' ids and the copy keys of the live records that candidates are checked
  // against; they stay the caller's.
  void SetLiveTables(const TRowIdSet& ids, const TKeyTable& copies) {
    live_ids_ = &ids;
    live_copies_ = &copies;
  }
  // Where the carved pages are reported, so that their memory can go back (none: nowhere).
  void SetPageRelease(TPageRelease* release) { release_ = release; }
  void ReserveAccepted(std::size_t records) { accepted_.Reserve(records); }

  // Carves one page; the children that only a table page's stale cells name go to `extra`.
  void CarveUnit(const TCarveUnit& unit, std::vector<std::uint32_t>& extra);
  // Carves a page that only stale pointers name, and the pages below it, each that is not
  // known as anything else.
  void CarveExtraSource(std::uint32_t root);
  // The freelist's pages as units: its trunks, then the leaves not carved already.
  std::vector<TCarveUnit> FreelistUnits(std::span<const std::uint32_t> trunks, std::span<const std::uint32_t> leaves);

  bool Aborted() const { return table_.Aborted(); }
  const TCarveStats& Stats() const { return stats_; }
  void AddStats(const TCarveStats& stats) { stats_ += stats; }
  // The candidate being offered to the record parser.
  const TCarveCandidate& Candidate() const { return candidate_; }

  // For the merge of a carve on several threads. The merging carver sets what it accepted
  // so far aside in `before`, read by the workers while they run, and joins it again after.
  void SetAside(TKeyTable& before, std::size_t expected);
  void JoinSetAside(TKeyTable& before);
  const TKeyTable* AcceptedBefore() const { return accepted_before_; }
  // A worker's carver notes every look-up in its accepted records.
  void LogLookups() { log_lookups_ = true; }
  // A worker begins a run of pages: its accepted records are those of the run alone.
  void BeginRun(const TKeyTable* before, std::size_t expected);
  std::size_t LookupCount() const { return lookups_.size(); }
  void TakeLookups(std::vector<TAcceptedLookup>& lookups) { lookups.swap(lookups_); }
  // Whether the look-ups a worker made for one page come out the same against the accepted
  // records of everything before it; when they do they are added.
  bool ReplayLookups(std::span<const TAcceptedLookup> lookups);
  void MarkCarved(std::uint32_t page) { pages_.Mark(page, kCarved); }

 private:
  // What the carve learns of a candidate's record before offering it.
  struct TProbe {
    bool header_known = false;
    bool header_in_area = false;    // the header-size varint lies in the area (row id readable)
    std::int64_t header_pos = 0;    // may lie before the area when only the serial types are there
    std::int64_t header_end = 0;    // where the serial types end
    std::int64_t serial_count = 0;  // when the header-size varint lies in the area
    std::int64_t types_read = 0;    // serial types read (by the header size or by count)
    std::int64_t payload_size = 0;
    std::int64_t local_end = 0;     // end of the payload bytes on this page
    std::int64_t row_id = 0;        // 0 when unsure
    std::int64_t cell_start = -1;   // where the cell begins (its payload size), when the row id is sure
    std::uint64_t copy_key = 0;     // of the serial types and first body bytes (0: not there)
    std::uint32_t overflow_page = 0;
    std::uint64_t fingerprint = 0;
  };

  void CarveTablePage(std::uint32_t page, std::vector<std::uint32_t>* children,
                      std::vector<std::uint32_t>* stale_children);
  void CarveFreelistTrunk(std::uint32_t trunk);
  void CarveFreelistLeaf(std::uint32_t leaf);
  void CarveFreeblocks(std::uint32_t page, std::uint32_t first, std::int64_t usable_end);
  bool OfferCellAt(std::uint32_t page, std::int64_t cell, std::int64_t area_end, TCarveArea area);
  // Offers every start the finder sees in the area; `first_offered`: the area's first byte
  // was offered already and is not offered again.
  void ScanArea(std::uint32_t page, std::int64_t begin, std::int64_t end, TCarveArea area, bool from_freeblock,
                bool first_offered = false);
  // Offers the bytes after every freeblock header in the area that still names a block of the
  // page, as a freeblock of its own: a cell freed before the free space (or a block freed
  // after it, or the page's going to the freelist) took its block in.
  void OfferFreedCells(std::uint32_t page, std::int64_t begin, std::int64_t end, TCarveArea area);
  // Checks a candidate and offers it to the record parser; returns the file offset where the
  // accepted record ends, -1 when it was dropped or refused.
  std::int64_t OfferCandidate(std::uint32_t page, std::int64_t area_begin, std::int64_t area_end, std::int64_t start,
                              TCarveArea area, bool from_freeblock);
  // Reads what the carve learns of the record at `start`; its serial types go to `types` (as
  // many as fit).
  void ProbeRecord(std::span<const std::uint8_t> area, std::int64_t start, bool from_freeblock, TProbe& probe,
                   std::span<std::int64_t> types = {}) const;
  // Where the cell of a probed record whose row id is unsure begins when a freeblock's header
  // took the place of its head (the cell was freed after it was written); -1 when the bytes
  // before its record header cannot be one. The area begins at file offset `area_begin`.
  std::int64_t FreedCellStart(std::int64_t area_begin, std::span<const std::uint8_t> area, const TProbe& probe) const;
  // The first cell of the table that begins after `after` and before `before` in the area,
  // -1 when none: one whose head is whole (payload size, row id and header agree), or one
  // whose head a freeblock's header took, its record header whole.
  std::int64_t NextCellStart(std::int64_t area_begin, std::span<const std::uint8_t> area, std::int64_t after,
                             std::int64_t before);
  // Joins the record with its overflow pages that went to the freelist with it.
  bool JoinOverflow(std::span<const std::uint8_t> area, const TProbe& probe);

  TPageMap& pages_;
  const TCarveTable& table_;
  TPageRelease* release_ = nullptr;
  // The live tables: the main engine's, also in a worker.
  const TRowIdSet* live_ids_ = nullptr;
  const TKeyTable* live_copies_ = nullptr;
  TKeyTable accepted_;
  // While pages are carved on several threads: what the pages before that part of the carve
  // accepted (accepted_ then holds what was accepted since).
  const TKeyTable* accepted_before_ = nullptr;
  bool log_lookups_ = false;
  std::vector<TAcceptedLookup> lookups_;
  std::vector<std::pair<std::uint64_t, std::int64_t>> pending_accepted_;  // ReplayLookups
  // Scratch kept across candidates so that the scan loop does not allocate.
  TPageCells cells_;
  std::vector<TCellSpan> freeblocks_;
  std::vector<std::uint8_t> joined_;
  std::vector<std::int64_t> probe_types_;  // the serial types of the candidate being offered
  TChainVisits chain_;
  // The whole cell heads found so far in the area being carved (NextCellStart).
  std::int64_t cells_area_begin_ = -1;
  std::int64_t cells_area_size_ = -1;
  std::int64_t cells_scanned_to_ = 0;
  std::vector<std::int64_t> cell_starts_;
  TCarveCandidate candidate_;
  TCarveStats stats_;
};
