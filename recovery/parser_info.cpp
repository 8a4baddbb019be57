#include "recovery/parser_info.h"

#include <algorithm>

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

TParserInfo::TParserInfo(const std::string& file_path, const std::string& table_name)
    : FilePath(file_path),
      TableName(table_name),
      own_tree_(std::make_unique<TTableTree>(pages_, carve_table_, FilePath, TableName)),
      tree_(own_tree_.get()) {
  carver_.SetLiveTables(tree_->LiveRowIds(), tree_->LiveCopyKeys());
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
    tree_->NoteDamage(e.Message());
    count = static_cast<std::int32_t>(ParseCreateTable(TableSql()).names.size());
  }
  column_count_known_ = count > 0;
  ColumnCount = count > 0 ? count : 20;
}

TParserInfo::TParserInfo(std::vector<std::uint8_t> image, const std::string& table_name, std::int32_t column_count)
    : TableName(table_name),
      owned_(std::move(image)),
      own_tree_(std::make_unique<TTableTree>(pages_, carve_table_, FilePath, TableName)),
      tree_(own_tree_.get()) {
  pages_ = TPageMap(owned_);
  carver_.SetLiveTables(tree_->LiveRowIds(), tree_->LiveCopyKeys());
  column_count_known_ = column_count > 0;
  ColumnCount = column_count > 0 ? column_count : 20;
}

TParserInfo::TParserInfo(const TParserInfo& main, TWorkerTag)
    : FilePath(main.FilePath),
      TableName(main.TableName),
      RowIdEndOffset(main.RowIdEndOffset),
      StartBackOffset(main.StartBackOffset),
      ScanFreelist(main.ScanFreelist),
      OfferLiveRowIds(main.OfferLiveRowIds),
      ColumnCount(main.ColumnCount),
      RecordColumnCounts(main.RecordColumnCounts),
      pages_(main.pages_),
      column_count_known_(main.column_count_known_),
      tree_(main.tree_),
      release_(main.release_) {
  carver_.SetLiveTables(tree_->LiveRowIds(), tree_->LiveCopyKeys());
  carver_.SetPageRelease(release_);
  carver_.LogLookups();
}

TParserInfo::~TParserInfo() = default;

int CarveThreads(std::size_t file_bytes) {
  constexpr std::size_t kMaxThreads = 8;
  constexpr std::size_t kBytesPerThread = std::size_t{4} << 20;
  const auto cores = static_cast<std::size_t>(UsableProcessorCount());
  return static_cast<int>(std::max<std::size_t>(1, std::min({cores, kMaxThreads, file_bytes / kBytesPerThread})));
}

std::int32_t TParserInfo::CountTableColumns() {
  // The backup's file is opened read-only and immutable in place; no working copy is needed.
  // The statement's columns are counted without reading a row (a first row may hold megabytes).
  TSQLiteDatabase db(FilePath, ScanInterrupt());
  const auto table = db.GetTable("select * from " + QuoteSQLiteIdentifier(TableName) + " limit 0");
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
    for (const std::uint32_t page : tree_->LiveOrder()) page_release_->Expect(page);
    page_release_->ReleaseIdle();
    release_ = page_release_.get();
    carver_.SetPageRelease(release_);
  }
  CarvePages(workers);
  carver_.SetPageRelease(nullptr);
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
  units.reserve(tree_->LiveOrder().size());
  for (const std::uint32_t page : tree_->LiveOrder()) units.push_back({TUnitKind::TablePage, page});
  CarveUnits(units, workers, engines, extra);
  if (Aborted()) return;
  for (const std::uint32_t root : tree_->StaleRoots()) extra.push_back(root - 1);
  for (const std::uint32_t page : extra) carver_.CarveExtraSource(page);
  WriteLog("Start ReadFreePage_Content....");
  if (!ScanFreelist) return;
  const std::vector<TCarveUnit> freelist = carver_.FreelistUnits(tree_->FreelistTrunks(), tree_->FreelistLeaves());
  // The freelist's pages are read from the file again where their blocks went back; those
  // go back once more when the freelist pages in them are carved.
  if (release_ != nullptr)
    for (const TCarveUnit& unit : freelist) release_->Expect(unit.page);
  CarveUnits(freelist, workers, engines, extra);
}

void TParserInfo::CarveUnits(const std::vector<TCarveUnit>& units, const TCarveWorkers& workers,
                             std::vector<std::unique_ptr<TParserInfo>>& engines, std::vector<std::uint32_t>& extra) {
  const std::size_t threads = CarveWorkerCount(workers, units.size());
  if (threads <= 1 || !StartFinder || !RecordParser) {
    for (const TCarveUnit& unit : units) {
      if (Aborted()) return;
      carver_.CarveUnit(unit, extra);
    }
    return;
  }
  while (engines.size() < threads) {
    engines.push_back(std::make_unique<TParserInfo>(*this, TWorkerTag{}));
    workers.bind(static_cast<int>(engines.size() - 1), *engines.back());
  }
  std::vector<TAreaCarver*> carvers;
  for (std::size_t w = 0; w < threads; ++w) carvers.push_back(&engines[w]->carver_);
  CarveInRuns(carver_, carvers, units, workers, tree_->Expectation(), extra);
}

bool TParserInfo::PrepareTable() {
  const bool was_prepared = tree_->Prepared();
  const bool has_table = tree_->Prepare(prepare_threads_);
  if (!was_prepared && tree_->Prepared()) {
    // Room for the records the carve expects (nothing is known when the table is not there).
    if (tree_->Expectation().records > 0) carver_.ReserveAccepted(tree_->Expectation().records);
    TCarveStats orphans;
    orphans.orphan_leaves = tree_->OrphanLeaves();
    carver_.AddStats(orphans);
  }
  return has_table;
}

std::uint32_t TParserInfo::FindTableRootPage(const std::string& name) { return tree_->FindTableRootPage(name); }

void TParserInfo::SetDamaged(const std::string& reason) { tree_->NoteDamage(reason); }

const std::string& TParserInfo::TableSql() { return tree_->TableSql(); }

void TParserInfo::ReadLiveRecords(const TLiveRecordEvent& row) {
  if (!PrepareTable()) return;
  // The memory of the pages read goes back to the system every so many rows and at the end, as
  // in a carve (they stay readable): a table's pages are never all held at once.
  constexpr std::size_t kRowsBetweenReleases = 256;
  std::size_t rows = 0;
  tree_->ReadLiveRecords([&](std::int64_t row_id, const TCarvedRecord& record) {
    row(row_id, record);
    if (++rows % kRowsBetweenReleases == 0) mapped_.ReleaseRange(0, mapped_.Size());
  });
  mapped_.ReleaseRange(0, mapped_.Size());
}
