#pragma once
// What the carve knows of one table before it looks at free space: where the table is in the
// schema, which pages are the freelist's and which the table's live b-tree, and its live rows.
// The schema is walked from page 1; where the file turns out damaged the table is still found
// (the schema entry on any page, the page size the pages show, the leaves that a broken tree
// no longer reaches but whose records are the table's), and the damage is noted. The live
// records can be read from the table's pages without SQLite.
//
// The tree is filled once, on the carve's thread (its leaves may be read on several); the
// carve's workers then only read its live tables.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "recovery/area_carver.h"
#include "recovery/btree_page.h"
#include "recovery/carve_merge.h"
#include "recovery/database_damage.h"
#include "recovery/key_table.h"
#include "recovery/page_cells.h"
#include "recovery/page_map.h"
#include "recovery/row_id_set.h"

class TCarvedRecord;
// Called with each live record of the table: its row id and the record (its serial types and
// values; a value whose bytes could not be read is not complete in it).
using TLiveRecordEvent = std::function<void(std::int64_t row_id, const TCarvedRecord& record)>;

class TTableTree {
 public:
  // The names are the engine's and read where they are kept (they are the table parser's to
  // set).
  TTableTree(TPageMap& pages, const TCarveTable& table, const std::string& file_path, const std::string& table_name)
      : pages_(pages), table_(table), file_path_(file_path), table_name_(table_name) {}
  TTableTree(const TTableTree&) = delete;
  TTableTree& operator=(const TTableTree&) = delete;

  const TDatabaseDamage& Damage() const { return damage_; }
  void NoteDamage(const std::string& reason) { damage_.Note(reason); }

  // Reads the header and finds the table's schema entry (again, with the damaged file's
  // fallbacks, once the file is known to be damaged); false when the pages cannot be told apart.
  bool PrepareSchema();
  // The table's CREATE statement as the schema holds it ("" when not found).
  const std::string& TableSql();
  // The root page (a file page number) of the table of that name in the live schema, 0 when it
  // is not there.
  std::uint32_t FindTableRootPage(const std::string& name);

  // Finds the table, its pages and its live rows once, the leaves read on up to `threads`
  // threads; false when there is nothing to carve.
  bool Prepare(int threads);
  bool Prepared() const { return prepared_; }

  // Once prepared: the table's pages in the order the carve goes through them, the roots that
  // stale schema entries name, and the freelist (0-based pages; the leaves of the last trunk
  // first, the trunks in chain order).
  const std::vector<std::uint32_t>& LiveOrder() const { return live_order_; }
  const std::vector<std::uint32_t>& StaleRoots() const { return stale_roots_; }
  const std::vector<std::uint32_t>& FreelistLeaves() const { return freelist_leaves_; }
  const std::vector<std::uint32_t>& FreelistTrunks() const { return freelist_trunks_; }
  // The live rows' ids, and the fingerprints of the live records' serial types and first body
  // bytes.
  const TRowIdSet& LiveRowIds() const { return live_row_ids_; }
  const TKeyTable& LiveCopyKeys() const { return live_copy_keys_; }
  // How many records the carve may accept, from how many pages.
  TCarveExpectation Expectation() const { return {expected_carved_, expected_pages_}; }
  // The live leaves: the lowest row id of each and its page (0-based), in the tree's order.
  const std::vector<std::pair<std::int64_t, std::uint32_t>>& LiveLeaves() const { return live_leaves_; }
  // The leaves taken as the table's outside its readable tree.
  std::int64_t OrphanLeaves() const { return orphan_leaves_; }

  // Reads the live records of the prepared table in row-id order: the cells of its readable
  // leaves, each row id once, with their overflow pages.
  void ReadLiveRecords(const TLiveRecordEvent& row);

 private:
  using TLiveKey = std::pair<std::uint64_t, std::uint64_t>;  // row id, copy key

  bool Aborted() const { return table_.Aborted(); }
  void NoteTreeDamage(const std::string& reason);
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
  // tree as it is: several threads may read leaves at once.
  bool ReadLeafKeys(std::uint32_t page, std::int64_t lower, std::int64_t upper, std::vector<TLiveKey>& keys,
                    std::int64_t& first_row, std::int64_t& cell_bytes) const;
  void FinishLiveKeys();
  // How many records the carve may accept, from what is known before it: the free pages, the
  // live leaves and their records' sizes.
  std::size_t ExpectedCarvedRecords() const;
  // The pages the carve looks at: the freelist's and the table's leaves.
  std::size_t CarvedPageCount() const;
  // The pages of the schema and of the other b-trees it names (damaged files).
  void MarkOtherTrees();
  // Takes pages off a walk's stack until one is still unclassified and starts with a b-tree page
  // header (its number in p, the header read); false when the stack runs out or the scan stops.
  bool PopUnclassifiedTreePage(std::vector<std::uint32_t>& stack, std::uint32_t& p, TBTreePageHeader& header);
  void AdoptOrphanLeaves();
  bool CellMatchesTable(std::span<const std::uint8_t> page, std::int64_t cell);
  // The payload of a live cell with its overflow pages (any page not of the tree); false when
  // the cell cannot be read.
  bool ReadLivePayload(std::uint32_t page, std::int64_t cell, std::int64_t& row_id, std::int64_t& first_serial,
                       std::int64_t& header_end);

  TPageMap& pages_;
  const TCarveTable& table_;
  const std::string& file_path_;
  const std::string& table_name_;
  int schema_state_ = 0;  // 1: read; 2: read knowing that the file is damaged
  bool prepared_ = false;
  bool has_table_ = false;
  bool tree_damaged_ = false;
  bool schema_walked_ = false;  // the table's entry was found by walking the schema from page 1
  TDatabaseDamage damage_;
  std::string table_sql_;
  std::uint32_t live_root_ = 0;
  std::vector<std::uint32_t> stale_roots_;
  std::vector<std::uint32_t> freelist_leaves_;
  std::vector<std::uint32_t> freelist_trunks_;
  std::vector<std::uint32_t> live_order_;
  std::vector<std::pair<std::int64_t, std::uint32_t>> live_leaves_;  // first row id and page, in row-id order
  std::vector<TLiveKey> live_keys_;
  std::int64_t live_cell_bytes_ = 0;  // bytes of the live cells on the table's leaves
  TRowIdSet live_row_ids_;
  TKeyTable live_copy_keys_;
  std::size_t expected_carved_ = 0;  // ExpectedCarvedRecords, of CarvedPageCount pages
  std::size_t expected_pages_ = 0;
  std::int64_t orphan_leaves_ = 0;
  // Scratch of the walks, kept across pages.
  TPageCells cells_;
  std::vector<std::uint8_t> live_payload_;
  TChainVisits chain_;
};
