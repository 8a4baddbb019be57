#pragma once
// The live rows of a table, read through SQLite, or, where SQLite refuses the file as damaged
// ("database disk image is malformed", at once or part-way through the rows), read from the
// table's pages that can still be read: the rows SQLite gave stay, the others are added from
// the pages, each row once. The readers of every category take their rows through here, so a
// damaged database still shows what it holds.
//
// Columns are named as in SQL. Read from the pages, a column is found by its name in the
// table's CREATE statement in the schema; where the schema cannot be read either, by the
// index the table's layout gives it. A row written before a column was added gives the
// column's DEFAULT, as SQLite does.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlite/sqlite_table.h"
#include "recovery/database_damage.h"
#include "recovery/live_fields.h"

class TParserInfo;
class TCarvedRecord;
class TBudgetAccount;

// A column to read: its name, and its index in the table's layout for when the schema is lost
// (kRowIdColumn for the row id). A column the table lacks reads as unknown (TLiveRow::FieldKnown)
// and is noted as a part not read, unless `may_lack` says that some layouts have no such column.
struct TLiveColumn {
  static constexpr int kRowIdColumn = -1;
  std::string_view name;
  int layout_index = kRowIdColumn;
  bool may_lack = false;
};

// Sets up the engine that reads a damaged table's pages: a table parser binds its start
// finder (so that leaves a damaged tree no longer reaches are recognised) and gives the
// column count of its layout when the engine could not count the columns.
using TLivePagesSetup = std::function<void(TParserInfo& engine)>;

class TLiveTableReader {
 public:
  // Reads from the database file (opened read-only and immutable). With `budget`, a damaged
  // file whose pages are read in for a table is charged for them (what the file takes on disk)
  // while they are read: EScanBudgetSpent when they do not fit.
  explicit TLiveTableReader(std::string path, TBudgetAccount* budget = nullptr);
  // Reads through a database the caller opened (its file serves the pages).
  explicit TLiveTableReader(TSQLiteDatabase& db, TBudgetAccount* budget = nullptr);
  ~TLiveTableReader();

  // Hands every row of the table to `row`, in row-id order, until the end or an abort; the
  // row's columns are those asked for, in that order. The statement names only the columns the
  // table has (its schema is asked first); the others read as unknown. A table the database
  // lacks gives no rows. Both are noted in Damage as parts not read, and so is damage; other
  // SQLite errors (a statement SQLite refuses) reach the caller, with the rows read so far
  // handed on.
  // The pages of a damaged file are read by an engine made for them (set up by `setup`), or
  // by `pages`, a carver's engine of the same table that has carved already.
  void Read(std::string_view table, std::span<const TLiveColumn> columns,
            const std::function<void(const TLiveRow&)>& row, const TLivePagesSetup& setup = {},
            TParserInfo* pages = nullptr);
  // Whether the schema has a table of that name (case ignored). In a damaged file whose
  // schema SQLite cannot read this is taken to be so (its pages are then searched for it).
  bool HasTable(std::string_view table);
  // The names of the table's columns as its schema gives them; none when the database has no
  // such table. Raises ESQLiteException where SQLite cannot read the schema.
  std::optional<std::vector<std::string>> TableColumns(std::string_view table);
  // Whether the table has the column (case ignored); false without the table. In a damaged
  // file whose schema SQLite cannot read this is taken to be so.
  bool HasColumn(std::string_view table, std::string_view column);
  // The same with the engine of the caller (already set up) for the pages.
  void ReadFromPages(TParserInfo& engine, std::span<const TLiveColumn> columns,
                     const std::function<void(const TLiveRow&)>& row, const std::vector<std::int64_t>& skip = {});

  TDatabaseDamage Damage;
  // Set by a caller whose carve found the table's b-tree damaged (a page that contradicts what
  // the file says of it): the rows are read from the pages as they show themselves, never by
  // SQLite, which trusts the damaged page.
  bool TreeDamaged = false;

 private:
  TSQLiteDatabase& Database();

  std::string path_;
  TBudgetAccount* budget_ = nullptr;
  TSQLiteDatabase* db_ = nullptr;
  std::unique_ptr<TSQLiteDatabase> own_db_;
};
