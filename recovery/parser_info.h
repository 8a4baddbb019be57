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
// candidate whose row id is a live row id is dropped (unless the table parser asks for those, to
// tell older versions of live rows apart itself: OfferLiveRowIds), and so is a candidate of
// unknown row id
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
#include <cstdint>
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
#include "recovery/page_map.h"
#include "recovery/page_release.h"
#include "recovery/table_tree.h"

// How many threads carving a file of this many bytes gains from: one a core, at most eight,
// each with a few megabytes of pages of its own; 1 for a small file.
int CarveThreads(std::size_t file_bytes);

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
  // before or after ParseTable, once or more. The memory of the pages read goes back to the
  // system as the rows are read (they stay readable).
  void ReadLiveRecords(const TLiveRecordEvent& row);

  // The file is damaged: SQLite refused it, or the table's b-tree is broken. A table parser
  // that learns it from SQLite says so before ParseTable, so that the engine looks for the
  // leaves a damaged tree no longer reaches.
  const TDatabaseDamage& Damage() const { return tree_->Damage(); }
  void SetDamaged(const std::string& reason);
  // Whether ColumnCount was counted (by SQLite or from the schema); else it is the default and
  // the table parser sets the count of its layout.
  bool ColumnCountKnown() const { return column_count_known_; }
  // The table's CREATE statement as the schema holds it ("" when not found).
  const std::string& TableSql();

  // After ParseTable: whether a row id belongs to a live row of the table.
  bool IsLiveRowId(std::int64_t row_id) const {
    return tree_->LiveRowIds().Contains(static_cast<std::uint64_t>(row_id));
  }
  std::size_t LiveRowCount() const { return tree_->LiveRowIds().Count(); }
  // After ParseTable: the live rows' row ids, ascending.
  std::vector<std::int64_t> LiveRowIdList() const { return tree_->LiveRowIds().Ids(); }
  // After ParseTable: the table's live leaves, the lowest row id of each and its page (0-based),
  // in the tree's order.
  const std::vector<std::pair<std::int64_t, std::uint32_t>>& LiveLeaves() const { return tree_->LiveLeaves(); }
  const TCarveStats& Stats() const { return carver_.Stats(); }
  const TCarveCandidate& CurrentCandidate() const { return carver_.Candidate(); }
  std::span<const std::uint8_t> Image() const { return pages_.Image(); }
  // What the database header says (once it was read): the page size (its value 1 read as
  // 65536), the bytes of each page that cells may use (the whole page when the size was
  // inferred from the pages of a damaged file), and the first freelist trunk page.
  std::uint32_t PageSize() const { return pages_.PageSize(); }
  std::uint32_t UsableSize() const { return pages_.UsableSize(); }
  std::uint32_t FirstFreelistTrunk() const { return pages_.FirstFreelistTrunk(); }
  // The freelist's pages (0-based) once the table is prepared: the leaves of the last trunk
  // first, the trunks in chain order.
  const std::vector<std::uint32_t>& FreelistLeafPages() const { return tree_->FreelistLeaves(); }
  const std::vector<std::uint32_t>& FreelistTrunkPages() const { return tree_->FreelistTrunks(); }

  std::string FilePath;
  std::string TableName;
  TRecordParserEvent RecordParser;
  TStartFinderEvent StartFinder;
  // Tuning offsets of the table parser: the record start is the anchor − StartBackOffset.
  // Row ids are read backwards from the header-size varint just before the record start, so
  // RowIdEndOffset is kept for the table parsers but not needed by the engine.
  std::int32_t RowIdEndOffset = 0;
  std::int32_t StartBackOffset = 0;
  bool ScanFreelist = true;
  // Candidates whose row id is a live row's and that differ from every live record are offered
  // as well (with that row id): older versions of live rows whose cells kept their heads, for a
  // table parser that lists what they hold that the live row no longer has. Set before
  // ParseTable.
  bool OfferLiveRowIds = false;
  std::int32_t ColumnCount = 20;
  // The numbers of columns the table's records can have (its layouts over the system
  // versions, besides ColumnCount); empty: any number up to ColumnCount. Tells the table's
  // leaves that a damaged b-tree lost from those of tables whose records begin alike.
  std::vector<std::int32_t> RecordColumnCounts;

 private:
  // A worker's engine: the main engine's settings and view of the file; the table (its live
  // tables) is the main engine's.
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
  // Finds the table, its pages and its live rows once; false when there is nothing to carve.
  bool PrepareTable();
  bool Aborted() const { return carve_table_.Aborted(); }

  TMappedFile mapped_;
  std::vector<std::uint8_t> owned_;
  TPageMap pages_;
  bool column_count_known_ = false;
  int prepare_threads_ = 1;  // the threads that may read the table's leaves
  // What the table parser set, as the carve reads it.
  const TCarveTable carve_table_{StartFinder,        RecordParser,        StartBackOffset, ColumnCount,
                                 RecordColumnCounts, column_count_known_, OfferLiveRowIds, ScanAbortFlag};
  std::unique_ptr<TTableTree> own_tree_;  // none in a worker
  TTableTree* tree_ = nullptr;
  TAreaCarver carver_{pages_, carve_table_};
  // While the carve runs: the memory of the file's pages goes back as they are carved (the
  // main engine's, used by the workers too; none for an image held in memory).
  std::unique_ptr<TPageRelease> page_release_;
  TPageRelease* release_ = nullptr;
};
