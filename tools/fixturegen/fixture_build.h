#pragma once
// The shared core of every fixture schema: inserts a table's rows with markers, plans which
// rows to delete so that their cells land in each free area of the file, and deletes them.
//
// Every row carries a marker text: "L<tag>#nnnnnn" for a row that stays, "D<tag>#nnnnnn"
// for a row that is deleted. Both have the same length, so the file is first built with
// every row live, its page layout read (dbstat), the deletions planned from it, and then
// built again with the final markers and the planned rows deleted.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fixturegen/fixture_db.h"

// Where a deletion is meant to leave the row's bytes.
// Early: deleted before a later row was inserted (and before the schema changed there).
// Conversation: a whole conversation went at once.
// ForeignCell: a later cell, freed since, begins inside the deleted record's text.
// ShortFreeblock: a short row of a small row id, freed alone amid live rows: the freeblock's
// header takes its cell's head and with it the record's first serial type.
// TailTaken: freed amid live rows, then a later cell took the end of its freed block (SQLite places
// a new cell at the end of the first freed block that holds it): the record stays up to there.
enum class TPlannedArea {
  None,
  Gap,
  Freeblock,
  Freelist,
  Overflow,
  Scatter,
  Early,
  Conversation,
  ForeignCell,
  ShortFreeblock,
  TailTaken
};
const char* PlannedAreaName(TPlannedArea area);

struct TDeletionPlan {
  int gap_pages = 0;           // leaves whose last two rows go (their cells join the gap)
  int freeblock_pages = 0;     // leaves that lose two rows from the middle (freeblocks)
  int freelist_pages = 0;      // consecutive leaves emptied whole (freed: trunk and leaf pages)
  bool overflow_rows = false;  // every other row of overflow size goes (overflow pages freed)
  int scatter_percent = 0;     // this share of the other rows goes, in random runs
  int every = 0;               // of the other rows, every this-many-th goes (2: every second)
  // The short rows (TFixtureRecipe::is_short) of row ids below 128 go one by one, each amid
  // live rows and none the last of its leaf (the start of the cell content), so that each
  // cell becomes a freeblock of its own.
  bool short_freeblocks = false;
};

struct TFixtureRow;

struct TFixtureRecipe {
  std::string table;                   // the table whose rows carry markers
  std::string tag;                     // marker tag
  std::vector<std::string> setup_sql;  // run first (CREATE TABLE ...)
  int row_count = 0;
  // The values of row n (0-based), in column order, carrying the marker.
  std::function<std::vector<TFixtureValue>(int n, const std::string& marker)> make_row;
  // Rows whose payload spills to overflow pages (the overflow area's candidates).
  std::function<bool(int n)> is_big;
  // Rows written short, their records under 128 bytes (see ShortenRows); may be empty.
  std::function<bool(int n)> is_short;
  // Run before row n is inserted (rows of other tables, schema changes); may be empty.
  std::function<void(TFixtureDb& db, int n)> before_row;
  // Run after the planned deletions, in their transaction (rows of other tables that go with
  // the deleted rows); may be empty.
  std::function<void(TFixtureDb& db, const std::vector<TFixtureRow>& rows)> after_deletions;
  // Run after row n was inserted with its row id (rows that refer to it); may be empty.
  std::function<void(TFixtureDb& db, int n, std::int64_t row_id)> after_row;
  // Rows deleted early: the number of the row before whose insertion (and before_row) row n
  // is deleted, or -1 to leave it to the plan. A table rebuilt at that point keeps such a
  // row's record in its old layout only, in the pages the old table leaves behind. May be empty.
  std::function<int(int n)> delete_before;
  // The column names of row n's values (the layout the row was written in); may be empty.
  std::function<std::vector<std::string>(int n)> column_names;
  TDeletionPlan plan;
  int page_size = 4096;
  std::uint64_t seed = 1;
};

struct TFixtureRow {
  int number = 0;
  std::int64_t row_id = 0;
  std::string marker;
  bool deleted = false;
  TPlannedArea planned = TPlannedArea::None;
  std::vector<TFixtureValue> values;
  // A deleted row's record (header and body, overflow joined) as SQLite wrote it, read from
  // the file just before the row was deleted.
  std::vector<std::uint8_t> record;
  // A live row whose text was changed: older versions of its record lie in free space.
  bool edited = false;
  // The values the row had before each change (oldest first); a record found in free space
  // may be any of these versions.
  std::vector<std::vector<TFixtureValue>> older_values;
};

struct TFixtureOracle;

struct TFixtureBuild {
  std::string path;
  std::vector<TFixtureRow> rows;
  std::set<std::uint32_t> overflow_pages;  // the table's overflow pages before the deletions
  // A build that damaged its file afterwards made its oracle before (SQLite cannot map a
  // damaged file's pages); ComputeOracle gives that one.
  std::shared_ptr<const TFixtureOracle> oracle;
};

std::string MakeMarker(bool live, std::string_view tag, int number);

// Writes the rows that `is_short` names short, as small messages, calls and contacts are: a
// text that holds the marker ends with it, the texts and blobs of other columns are NULL
// (those named in `keep` stay), numbers stay. The plan then deletes those of small row ids
// one by one (TDeletionPlan::short_freeblocks). The recipe needs its column names.
void ShortenRows(TFixtureRecipe& recipe, std::function<bool(int n)> is_short, std::vector<std::string> keep);

// Writes the database (replacing the file) and returns what it holds.
TFixtureBuild BuildFixture(const TFixtureRecipe& recipe, const std::string& path);

// Deletes rows of the table in one transaction, each row's record read from the file first
// (TFixtureRow::record); `after` runs in the same transaction.
void DeleteFixtureRows(TFixtureDb& db, const std::string& table, const std::vector<TFixtureRow*>& rows,
                       const std::function<void()>& after = {});
// The table's overflow pages now.
std::set<std::uint32_t> FixtureOverflowPages(TFixtureDb& db, const std::string& table);
