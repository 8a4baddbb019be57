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
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/mapped_file.h"
#include "platform/base/tobject.h"
#include "recovery/key_table.h"
#include "recovery/record_stream.h"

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
};

class TParserInfo : public TObject {
 public:
  // Maps the file and counts the table's live columns with SQLite (read-only). A missing
  // file is logged and carves nothing. SQLite errors while counting reach the caller.
  TParserInfo(const std::string& file_path, const std::string& table_name);
  // Carves a database image held in memory (no file, no SQLite): the column count is given.
  TParserInfo(std::vector<std::uint8_t> image, const std::string& table_name, std::int32_t column_count);
  ~TParserInfo() override;
  TParserInfo(const TParserInfo&) = delete;
  TParserInfo& operator=(const TParserInfo&) = delete;

  void SetStartFinder(TStartFinderEvent finder) { StartFinder = std::move(finder); }
  void SetRecordParser(TRecordParserEvent parser) { RecordParser = std::move(parser); }

  // Runs the whole carve once; the records are in the table parser's list. Returns early,
  // keeping what was found, when ScanAbortFlag is set.
  void ParseTable();

  // The table's root page (a file page number) in the live schema, 0 when the table is not
  // there. Reads the header first when ParseTable has not.
  std::uint32_t FindTableRootPage(const std::string& name);

  // After ParseTable: whether a row id belongs to a live row of the table.
  bool IsLiveRowId(std::int64_t row_id) const { return live_row_ids_.Contains(static_cast<std::uint64_t>(row_id)); }
  std::size_t LiveRowCount() const { return live_row_ids_.Count(); }
  const TCarveStats& Stats() const { return stats_; }
  const TCarveCandidate& CurrentCandidate() const { return candidate_; }
  std::span<const std::uint8_t> Image() const { return image_; }

  std::string FilePath;
  std::string TableName;
  std::array<std::uint8_t, 100> Header{};
  std::uint32_t PageSize = 0;           // bytes 16-17; the value 1 means 65536
  std::uint32_t FirstFreelistTrunk = 0;  // bytes 32-35, a file page number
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

 private:
  enum TPageKind : std::uint8_t { kUnknown = 0, kLiveTree = 1, kFreelistTrunk = 2, kFreelistLeaf = 4, kCarved = 8 };
  struct TCellSpan {
    std::int64_t start;
    std::int64_t end;
  };
  struct TProbe;

  std::int32_t CountTableColumns();
  bool ReadSqliteHeader();
  std::span<const std::uint8_t> PageBytes(std::uint32_t page) const;
  std::int64_t PageOffset(std::uint32_t page) const { return static_cast<std::int64_t>(page) * PageSize; }
  std::uint32_t HeaderOffset(std::uint32_t page) const { return page == 0 ? 100 : 0; }
  bool ValidPageNumber(std::uint32_t file_page) const { return file_page >= 1 && file_page <= page_count_; }

  void WalkSchema(const std::string& name);
  // Pushes an interior page's children (its live pointers' and the right-most) on a stack.
  void PushChildren(std::span<const std::uint8_t> page, std::uint32_t right_child, std::int64_t usable_end,
                    std::vector<std::uint32_t>& stack) const;
  std::int64_t ParseMasterRecord(std::span<const std::uint8_t> page, std::int64_t cell, const std::string& name) const;
  void CollectFreelistPages();
  void CollectLiveTree(std::uint32_t root);
  void CarveExtraSource(std::uint32_t root);
  void CarveTablePage(std::uint32_t page, std::vector<std::uint32_t>* children,
                      std::vector<std::uint32_t>* stale_children);
  void ReadLivePointers(std::span<const std::uint8_t> page, std::uint32_t first, std::uint32_t count,
                        std::int64_t limit, bool leaf);
  void ReadStalePointers(std::span<const std::uint8_t> page, std::int64_t from, std::int64_t limit);
  void CarveFreeblocks(std::uint32_t page, std::uint32_t first, std::int64_t usable_end);
  bool OfferCellAt(std::uint32_t page, std::int64_t cell, std::int64_t area_end, TCarveArea area);
  void ScanFreelistPages();
  void ScanArea(std::uint32_t page, std::int64_t begin, std::int64_t end, TCarveArea area, bool from_freeblock);
  std::int64_t OfferCandidate(std::uint32_t page, std::int64_t area_begin, std::int64_t area_end, std::int64_t start,
                              TCarveArea area, bool from_freeblock);
  void ProbeRecord(std::span<const std::uint8_t> area, std::int64_t start, bool from_freeblock, TProbe& probe) const;
  bool JoinOverflow(std::span<const std::uint8_t> area, const TProbe& probe);
  bool Aborted() const;

  TMappedFile mapped_;
  std::vector<std::uint8_t> owned_;
  std::span<const std::uint8_t> image_;
  std::uint32_t usable_size_ = 0;
  std::uint32_t page_count_ = 0;
  bool header_ok_ = false;
  std::uint32_t live_root_ = 0;
  std::vector<std::uint32_t> stale_roots_;
  std::vector<std::uint8_t> page_kind_;
  std::vector<std::uint32_t> live_order_;
  TKeyTable live_row_ids_;
  TKeyTable live_copy_keys_;  // fingerprints of live records' serial types and first body bytes
  TKeyTable accepted_;
  // Scratch kept across candidates so that the scan loop does not allocate.
  std::vector<std::int64_t> live_pointers_;
  std::vector<TCellSpan> live_cells_;
  std::vector<std::int64_t> stale_pointers_;
  std::vector<TCellSpan> freeblocks_;
  std::vector<std::uint8_t> joined_;
  std::vector<std::uint32_t> chain_stamp_;
  std::uint32_t chain_generation_ = 0;
  TCarveCandidate candidate_;
  TCarveStats stats_;
};
