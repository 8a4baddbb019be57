#pragma once
// The recovery engine: carves the deleted rows of one table of one SQLite database file out
// of its raw pages. It understands pages, cells and record headers, never a table's rows:
// each table parser plugs in a start finder that recognises the first bytes of its record
// header and a record parser that decodes one record into the parser's own list.
//
// Places looked at, in this order:
//  1. the table's b-tree (found through the live schema): on every page the gap between the
//     cell-pointer array and the cell content, the whole extent of every freeblock, and
//     stale cell pointers left behind the live array; then, as extra sources, pages that
//     only stale child pointers or stale schema entries still name;
//  2. the freelist: the unused tail of each trunk page, and each leaf page (the cells of a
//     former table leaf through its pointers, then the page byte by byte).
//
// A live row is never offered as a deleted one: nothing inside a live cell is scanned, a
// candidate whose row id is a live row id is dropped, and so is a candidate of unknown row id
// whose serial types equal a live record's and whose first body bytes agree with it (a copy
// that b-tree balancing left behind, its tail perhaps overwritten, or an older version of
// the row). A record
// whose payload continues on overflow pages that are on the freelist is handed to the parser
// joined with them.
//
// A record parser sees only the bytes that belong to its candidate: the stream it gets ends
// where the free area ends (the freeblock's end, the next live cell, the page's end), where
// the record itself ends when its cell header tells its length (its overflow page number and
// what follows are not its bytes), and where another record's cell begins inside it (a cell
// written later over its tail, whole or freed since, a freeblock header on its head); a cell
// that begins after the record's page part and overflow page number takes nothing of it.
// Columns past the end of the stream are unknown to the parser.
//
// A damaged file is carved too. Where SQLite refused the file, or the table's b-tree turns out
// broken (a child that is no page of the table, a page reached twice, records with more
// columns than the table has), the engine still finds what it can: the page size from the
// pages themselves when the header is gone, the table's schema entry on any page when page 1
// cannot be walked, and table leaves that no readable tree reaches but whose records are the
// table's (its start finder recognises them); those count as the table's live pages. The live
// records of the table's readable pages can be read without SQLite (ReadLiveRecords).
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/mapped_file.h"
#include "platform/base/tobject.h"
#include "recovery/database_damage.h"
#include "recovery/key_table.h"
#include "recovery/page_map.h"
#include "recovery/page_release.h"
#include "recovery/record_stream.h"
#include "recovery/row_id_set.h"

// Called with the stream at the scan position; returns -1 when the signature was not seen in
// its look-ahead (the stream then stands after the bytes it read), or a value of 0 or more
// when it was, the stream then standing so that the signature's first byte (the anchor) lies
// two bytes before it.
using TStartFinderEvent = std::function<std::int32_t(TRecordStream& stream)>;

// Called with the stream at the candidate's first serial type; `row_id` is the carved row id,
// 0 when it cannot be known; -1 on the one retry after a refusal. `from_freeblock` is set when
// the bytes just before the candidate belong to a freeblock's header. Returns 0 when the
// record was taken (the stream then stands after it), anything else when it was refused.
// Each parser is bound to its table parser object, which owns the list it adds to.
using TRecordParserEvent =
    std::function<std::int32_t(TRecordStream& stream, std::int64_t row_id, bool from_freeblock)>;

// Where a candidate was found.
enum class TCarveArea {
  PageGap,         // between the cell-pointer array and the cell content of a table page
  Freeblock,       // inside a freeblock of a table page
  StaleCell,       // at a stale cell pointer of a table page
  FreelistTrunk,   // in the unused tail of a freelist trunk page
  FreelistCell,    // at a cell pointer of a former table leaf on the freelist
  FreelistPage,    // elsewhere on a freelist leaf page
};
constexpr int kCarveAreaCount = 6;

// The candidate being offered to the record parser, for parsers and tests that want to know
// where a record came from.
struct TCarveCandidate {
  TCarveArea area = TCarveArea::PageGap;
  std::uint32_t page = 0;        // 0-based page index
  std::int64_t file_offset = 0;  // of the first serial type
  bool joined_overflow = false;  // the stream holds the record joined with its overflow pages
  bool cut_by_cell = false;      // the stream ends where a later cell begins inside the record
  bool overflow_lost = false;    // the record continues on overflow pages that are not free
  // The record's serial types as the engine read them, so that its parser need not decode
  // them again (empty when the engine could not read them): they begin at stream position
  // `serial_types_begin` and end at `serial_types_end` of the stream the parser gets.
  std::span<const std::int64_t> serial_types;
  std::int64_t serial_types_begin = 0;
  std::int64_t serial_types_end = 0;
};

struct TCarveStats {
  std::int64_t pages_carved = 0;
  std::int64_t bytes_scanned = 0;
  std::int64_t candidates = 0;
  std::int64_t accepted = 0;
  std::array<std::int64_t, kCarveAreaCount> accepted_by_area{};
  std::int64_t dropped_live_row_id = 0;
  std::int64_t dropped_live_copy = 0;
  std::int64_t dropped_duplicate = 0;
  std::int64_t overflow_joined = 0;
  std::int64_t cut_by_cell = 0;     // candidates whose tail a later cell overwrote
  std::int64_t overflow_lost = 0;   // candidates whose overflow pages are not free any more
  std::int64_t orphan_leaves = 0;   // leaves of a damaged tree taken as the table's

  TCarveStats& operator+=(const TCarveStats& other);
  TCarveStats& operator-=(const TCarveStats& other);
  bool operator==(const TCarveStats& other) const = default;
};

class TParserInfo;
struct TBTreePageHeader;
// Carving on several threads. Each worker carves its share of the pages with an engine of its
// own over the same file and live tables, to which the table parser binds a carver of its own
// (its start finder, its record parser, its own list). The workers' records come back in the
// order one thread finds them, and the result is the same: a page whose candidates would have
// met another page's records as duplicates is carved again, in order, by the table parser's
// own carver.
//
// The pages are carved in runs. The records a worker's carver adds while it carves a run are
// closed as one batch when the run is through; the calling thread takes the batches over in
// order while the workers go on, and drops each once taken, so that no worker holds the
// records of more than the run it carves.
struct TCarveWorkers {
  int threads = 1;  // 1: the calling thread alone, no worker
  // Binds a new carver of the table parser's to the engine of worker `worker` (0, 1, ...).
  std::function<void(int worker, TParserInfo& engine)> bind;
  // Before the workers start on a part of the carve: room for `batches` batches (numbered from
  // 0; those of an earlier part are gone), and about `records` records expected from them
  // (a hint, for the table parser's lists).
  std::function<void(std::size_t batches, std::size_t records)> open;
  // How many records the carver of worker `worker` added since its last batch was closed.
  std::function<std::size_t(int worker)> count;
  // On worker `worker`'s thread: what its carver added since the last close becomes batch
  // `batch` (each number is closed once), and its count starts again from 0.
  std::function<void(int worker, std::size_t batch)> close;
  // Appends the records [begin, end) of batch `batch` to the table parser's list.
  std::function<void(std::size_t batch, std::size_t begin, std::size_t end)> take;
  // Batch `batch` was taken over: its memory may go.
  std::function<void(std::size_t batch)> drop;
};

// How many threads carving a file of this many bytes gains from: one a core, at most eight,
// each with a few megabytes of pages of its own; 1 for a small file.
int CarveThreads(std::size_t file_bytes);

class TCarvedRecord;
// Called with each live record of the table: its row id and the record (its serial types and
// values; a value whose bytes could not be read is not complete in it).
using TLiveRecordEvent = std::function<void(std::int64_t row_id, const TCarvedRecord& record)>;

class TParserInfo : public TObject {
 public:
  // Maps the file and counts the table's live columns with SQLite (read-only). A missing
  // file is logged and carves nothing. Where SQLite refuses the file as damaged the engine
  // notes it (Damage()) and counts the columns of the table's CREATE statement instead (when
  // the schema can still be read: ColumnCountKnown()); other SQLite errors reach the caller.
  TParserInfo(const std::string& file_path, const std::string& table_name);
  // Carves a database image held in memory (no file, no SQLite): the column count is given.
  TParserInfo(std::vector<std::uint8_t> image, const std::string& table_name, std::int32_t column_count);
  ~TParserInfo() override;
  TParserInfo(const TParserInfo&) = delete;
  TParserInfo& operator=(const TParserInfo&) = delete;

  void SetStartFinder(TStartFinderEvent finder) { StartFinder = std::move(finder); }
  void SetRecordParser(TRecordParserEvent parser) { RecordParser = std::move(parser); }

  // Runs the whole carve once; the records are in the table parser's list. Returns early,
  // keeping what was found, when ScanAbortFlag is set. The memory of the file's pages goes
  // back to the system as they are carved; they stay readable (from the file again).
  void ParseTable();
  // The same on several threads, with the same records in the same order.
  void ParseTable(const TCarveWorkers& workers);

  // The table's root page (a file page number) in the live schema, 0 when the table is not
  // there. Reads the header first when ParseTable has not.
  std::uint32_t FindTableRootPage(const std::string& name);

  // Reads the live records of the table from its pages, without SQLite, in row-id order: the
  // cells of its b-tree's readable leaves (and, in a damaged file, of the leaves taken as the
  // table's), each row id once, with their overflow pages. Bounded like the carve; may run
  // before or after ParseTable, once or more.
  void ReadLiveRecords(const TLiveRecordEvent& row);

  // The file is damaged: SQLite refused it, or the table's b-tree is broken. A table parser
  // that learns it from SQLite says so before ParseTable, so that the engine looks for the
  // leaves a damaged tree no longer reaches.
  const TDatabaseDamage& Damage() const { return damage_; }
  void SetDamaged(const std::string& reason);
  // Whether ColumnCount was counted (by SQLite or from the schema); else it is the default and
  // the table parser sets the count of its layout.
  bool ColumnCountKnown() const { return column_count_known_; }
  // The table's CREATE statement as the schema holds it ("" when not found).
  const std::string& TableSql();

  // After ParseTable: whether a row id belongs to a live row of the table.
  bool IsLiveRowId(std::int64_t row_id) const { return live_ids_->Contains(static_cast<std::uint64_t>(row_id)); }
  std::size_t LiveRowCount() const { return live_ids_->Count(); }
  const TCarveStats& Stats() const { return stats_; }
  const TCarveCandidate& CurrentCandidate() const { return candidate_; }
  std::span<const std::uint8_t> Image() const { return pages_.Image(); }
  // What the database header says (once it was read): the page size (its value 1 read as
  // 65536), the bytes of each page that cells may use, and the first freelist trunk page.
  const std::array<std::uint8_t, kDatabaseHeaderSize>& Header() const { return pages_.Header(); }
  std::uint32_t PageSize() const { return pages_.PageSize(); }
  std::uint32_t UsableSize() const { return pages_.UsableSize(); }
  std::uint32_t FirstFreelistTrunk() const { return pages_.FirstFreelistTrunk(); }

  std::string FilePath;
  std::string TableName;
  TRecordParserEvent RecordParser;
  TStartFinderEvent StartFinder;
  // Tuning offsets of the table parser: the record start is the anchor − StartBackOffset.
  // Row ids are read backwards from the header-size varint just before the record start, so
  // RowIdEndOffset is kept for the table parsers but not needed by the engine.
  std::int32_t RowIdEndOffset = 0;
  std::int32_t StartBackOffset = 0;
  std::vector<std::uint32_t> FreelistLeafPages;   // 0-based, leaves of the last trunk first
  std::vector<std::uint32_t> FreelistTrunkPages;  // 0-based, in chain order
  bool ScanFreelist = true;
  std::int32_t ColumnCount = 20;
  // The numbers of columns the table's records can have (its layouts over the system
  // versions, besides ColumnCount); empty: any number up to ColumnCount. Tells the table's
  // leaves that a damaged b-tree lost from those of tables whose records begin alike.
  std::vector<std::int32_t> RecordColumnCounts;

 private:
  struct TCellSpan {
    std::int64_t start;
    std::int64_t end;
  };
  struct TProbe;
  // One page of the carve: the pages are carved one after another, each on its own.
  enum class TUnitKind : std::uint8_t { TablePage, FreelistTrunk, FreelistLeaf };
  struct TCarveUnit {
    TUnitKind kind;
    std::uint32_t page;
  };
  // A look-up in the table of accepted records, as a worker made it.
  struct TAcceptedLookup {
    std::uint64_t fingerprint;
    std::int64_t row_id;
    bool dropped;   // the candidate was dropped as a duplicate
    bool inserted;  // the candidate was accepted and its fingerprint added
  };
  struct TWorkerRun;
  // A worker's engine: the main engine's settings and view of the file; the live tables are
  // the main engine's.
  struct TWorkerTag {
    explicit TWorkerTag() = default;
  };

 public:
  TParserInfo(const TParserInfo& main, TWorkerTag);

 private:

  // The table's pages, the extra sources and the freelist, once the table is prepared.
  void CarvePages(const TCarveWorkers& workers);
  void CarveUnit(const TCarveUnit& unit, std::vector<std::uint32_t>& extra);
  void CarveUnits(const std::vector<TCarveUnit>& units, const TCarveWorkers& workers,
                  std::vector<std::unique_ptr<TParserInfo>>& engines, std::vector<std::uint32_t>& extra);
  std::vector<TCarveUnit> FreelistUnits();
  void CarveFreelistTrunk(std::uint32_t trunk);
  void CarveFreelistLeaf(std::uint32_t leaf);
  // Whether the look-ups a worker made for one page come out the same against the accepted
  // records of everything before it; when they do they are added.
  bool ReplayLookups(std::span<const TAcceptedLookup> lookups);

  std::int32_t CountTableColumns();

  // Reads the header and finds the table's schema entry (again, with the damaged file's
  // fallbacks, once the file is known to be damaged); false when the pages cannot be told apart.
  bool PrepareSchema();
  // Finds the table, its pages and its live rows once; false when there is nothing to carve.
  bool PrepareTable();
  void WalkSchema(const std::string& name);
  // A schema entry of the table on any table leaf (page 1 cannot be walked).
  void FindSchemaEntryAnywhere(const std::string& name);
  // Pushes an interior page's children (its live pointers' and the right-most) on a stack;
  // false when one of them names no page of the file.
  bool PushChildren(std::span<const std::uint8_t> page, std::uint32_t right_child, std::int64_t usable_end,
                    std::vector<std::uint32_t>& stack) const;
  std::int64_t ParseMasterRecord(std::uint32_t page, std::int64_t cell, const std::string& name,
                                 std::string* sql = nullptr);
  void CollectFreelistPages();
  // The freelist of a file whose header is gone, found by the trunks' shape.
  void FindFreelistTrunks();
  // Walks the table's b-tree from its root and registers its live leaves, their rows read on
  // up to `threads` threads.
  void CollectLiveTree(std::uint32_t root, int threads);
  // Reads the header of a page of the table's b-tree as its cells show it: a page whose type
  // byte contradicts its cells is read as the kind of page they are. False when the bytes are
  // not there.
  bool ReadTablePageHeader(std::uint32_t page, TBTreePageHeader& header) const;
  // Judges the type byte of a page of the table's tree by its cells: an interior page typed
  // a leaf (its cells child pointers with rising row ids) or a leaf typed interior is marked
  // kRetyped, and the damage returned ("" when the type fits).
  std::string CheckPageType(std::uint32_t page, const TBTreePageHeader& header);
  // Registers the live rows of a leaf (their row ids and copy keys); false when its records
  // have more columns than the table or row ids outside (lower, upper], the range its parent
  // gives it.
  bool RegisterLiveLeaf(std::uint32_t page, std::int64_t lower, std::int64_t upper);
  // What RegisterLiveLeaf registers, appended to `keys` (nothing when it fails), leaving the
  // engine as it is: several threads may read leaves at once.
  using TLiveKey = std::pair<std::uint64_t, std::uint64_t>;  // row id, copy key
  bool ReadLeafKeys(std::uint32_t page, std::int64_t lower, std::int64_t upper, std::vector<TLiveKey>& keys,
                    std::int64_t& first_row, std::int64_t& cell_bytes) const;
  void FinishLiveKeys();
  // How many records the carve may accept, from what is known before it: the free pages, the
  // live leaves and their records' sizes.
  std::size_t ExpectedCarvedRecords() const;
  // The pages the carve looks at: the freelist's and the table's leaves.
  std::size_t CarvedPageCount() const;
  void NoteTreeDamage(const std::string& reason);
  void MarkOtherTrees();
  void AdoptOrphanLeaves();
  bool CellMatchesTable(std::span<const std::uint8_t> page, std::int64_t cell);
  // Whether a record of that many columns has the table's present layout or one it had.
  bool IsLayoutColumnCount(std::int64_t count) const {
    return count == ColumnCount ||
           std::find(RecordColumnCounts.begin(), RecordColumnCounts.end(), count) != RecordColumnCounts.end();
  }
  // The payload of a live cell with its overflow pages (any page not of the tree); false when
  // the cell cannot be read.
  bool ReadLivePayload(std::uint32_t page, std::int64_t cell, std::int64_t& row_id, std::int64_t& first_serial,
                       std::int64_t& header_end);
  void CarveExtraSource(std::uint32_t root);
  void CarveTablePage(std::uint32_t page, std::vector<std::uint32_t>* children,
                      std::vector<std::uint32_t>* stale_children);
  void ReadLivePointers(std::span<const std::uint8_t> page, std::uint32_t first, std::uint32_t count,
                        std::int64_t limit, bool leaf);
  void ReadStalePointers(std::span<const std::uint8_t> page, std::int64_t from, std::int64_t limit);
  void CarveFreeblocks(std::uint32_t page, std::uint32_t first, std::int64_t usable_end);
  bool OfferCellAt(std::uint32_t page, std::int64_t cell, std::int64_t area_end, TCarveArea area);
  // Offers every start the finder sees in the area; `first_offered`: the area's first byte
  // was offered already and is not offered again.
  void ScanArea(std::uint32_t page, std::int64_t begin, std::int64_t end, TCarveArea area, bool from_freeblock,
                bool first_offered = false);
  std::int64_t OfferCandidate(std::uint32_t page, std::int64_t area_begin, std::int64_t area_end, std::int64_t start,
                              TCarveArea area, bool from_freeblock);
  // Reads what the engine learns of the record at `start`; its serial types go to `types` (as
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
  bool JoinOverflow(std::span<const std::uint8_t> area, const TProbe& probe);
  bool Aborted() const;

  TMappedFile mapped_;
  std::vector<std::uint8_t> owned_;
  TPageMap pages_;
  // While the carve runs: the memory of the file's pages goes back as they are carved (the
  // main engine's, used by the workers too; none for an image held in memory).
  std::unique_ptr<TPageRelease> page_release_;
  TPageRelease* release_ = nullptr;
  int schema_state_ = 0;  // 1: read; 2: read knowing that the file is damaged
  bool prepared_ = false;
  int prepare_threads_ = 1;  // the threads that may read the table's leaves
  bool has_table_ = false;
  bool column_count_known_ = false;
  bool tree_damaged_ = false;
  bool schema_walked_ = false;  // the table's entry was found by walking the schema from page 1
  TDatabaseDamage damage_;
  std::string table_sql_;
  std::uint32_t live_root_ = 0;
  std::vector<std::uint32_t> stale_roots_;
  std::vector<std::uint32_t> live_order_;
  std::vector<std::pair<std::int64_t, std::uint32_t>> live_leaves_;  // first row id and page, in row-id order
  std::vector<TLiveKey> live_keys_;
  std::int64_t live_cell_bytes_ = 0;  // bytes of the live cells on the table's leaves
  TRowIdSet live_row_ids_;
  TKeyTable live_copy_keys_;  // fingerprints of live records' serial types and first body bytes
  // The live tables the carve looks at: this engine's own, or the main engine's in a worker.
  const TRowIdSet* live_ids_ = &live_row_ids_;
  const TKeyTable* live_copies_ = &live_copy_keys_;
  TKeyTable accepted_;
  std::size_t expected_carved_ = 0;  // ExpectedCarvedRecords, of CarvedPageCount pages
  std::size_t expected_pages_ = 0;
  // While pages are carved on several threads: what the pages before that part of the carve
  // accepted (accepted_ then holds what was accepted since).
  const TKeyTable* accepted_before_ = nullptr;
  bool log_lookups_ = false;  // a worker notes every look-up in accepted_
  std::vector<TAcceptedLookup> lookups_;
  std::vector<std::pair<std::uint64_t, std::int64_t>> pending_accepted_;  // ReplayLookups
  // Scratch kept across candidates so that the scan loop does not allocate.
  std::vector<std::int64_t> live_pointers_;
  std::vector<TCellSpan> live_cells_;
  std::vector<std::int64_t> stale_pointers_;
  std::vector<TCellSpan> freeblocks_;
  std::vector<std::uint8_t> joined_;
  std::vector<std::uint8_t> live_payload_;
  std::vector<std::int64_t> probe_types_;  // the serial types of the candidate being offered
  std::vector<std::uint32_t> chain_stamp_;
  std::uint32_t chain_generation_ = 0;
  // The whole cell heads found so far in the area being carved (NextCellStart).
  std::int64_t cells_area_begin_ = -1;
  std::int64_t cells_area_size_ = -1;
  std::int64_t cells_scanned_to_ = 0;
  std::vector<std::int64_t> cell_starts_;
  TCarveCandidate candidate_;
  TCarveStats stats_;
};
