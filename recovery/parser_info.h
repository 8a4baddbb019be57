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

#include "foundation/flags.h"
#include "platform/base/mapped_file.h"
#include "platform/base/tobject.h"
#include "recovery/area_carver.h"
#include "recovery/carve_merge.h"
#include "recovery/carve_types.h"
#include "recovery/database_damage.h"
#include "recovery/key_table.h"
#include "recovery/page_cells.h"
#include "recovery/page_map.h"
#include "recovery/page_release.h"
#include "recovery/row_id_set.h"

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
  const TCarveStats& Stats() const { return carver_.Stats(); }
  const TCarveCandidate& CurrentCandidate() const { return carver_.Candidate(); }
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
  void CarveUnits(const std::vector<TCarveUnit>& units, const TCarveWorkers& workers,
                  std::vector<std::unique_ptr<TParserInfo>>& engines, std::vector<std::uint32_t>& extra);

  std::int32_t CountTableColumns();

  // Reads the header and finds the table's schema entry (again, with the damaged file's
  // fallbacks, once the file is known to be damaged); false when the pages cannot be told apart.
  bool PrepareSchema();
  // Finds the table, its pages and its live rows once; false when there is nothing to carve.
  bool PrepareTable();
  void WalkSchema(const std::string& name);
  // A schema entry of the table on any table leaf (page 1 cannot be walked).
  void FindSchemaEntryAnywhere(const std::string& name);
  std::int64_t ParseMasterRecord(std::uint32_t page, std::int64_t cell, const std::string& name,
                                 std::string* sql = nullptr);
  void CollectFreelistPages();
  // The freelist of a file whose header is gone, found by the trunks' shape.
  void FindFreelistTrunks();
  // Walks the table's b-tree from its root and registers its live leaves, their rows read on
  // up to `threads` threads.
  void CollectLiveTree(std::uint32_t root, int threads);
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
  // The payload of a live cell with its overflow pages (any page not of the tree); false when
  // the cell cannot be read.
  bool ReadLivePayload(std::uint32_t page, std::int64_t cell, std::int64_t& row_id, std::int64_t& first_serial,
                       std::int64_t& header_end);
  bool Aborted() const { return carve_table_.Aborted(); }

  TMappedFile mapped_;
  std::vector<std::uint8_t> owned_;
  TPageMap pages_;
  // What the table parser set, as the carve reads it.
  const TCarveTable carve_table_{StartFinder, RecordParser, StartBackOffset, ColumnCount, RecordColumnCounts,
                                 ScanAbortFlag};
  TAreaCarver carver_{pages_, carve_table_};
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
  std::size_t expected_carved_ = 0;  // ExpectedCarvedRecords, of CarvedPageCount pages
  std::size_t expected_pages_ = 0;
  // Scratch of the tree walks, kept across pages.
  TPageCells cells_;
  std::vector<std::uint8_t> live_payload_;
  TChainVisits chain_;
};
