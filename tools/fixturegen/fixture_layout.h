#pragma once
// Tables described column by column, for schemas whose tables changed between system
// versions: the CREATE TABLE of a layout, a row's values in a layout's column order, and the
// two ways a table moves to a newer layout (columns added at the end, or the table rebuilt).
#include <map>
#include <string>
#include <vector>

#include "tools/fixturegen/fixture_db.h"

struct TFixtureColumn {
  std::string name;
  std::string declaration;  // what follows the name in CREATE TABLE ("INTEGER PRIMARY KEY", "TEXT")
};
using TFixtureLayout = std::vector<TFixtureColumn>;

// A number as SQLite stores it in a column of numeric or real affinity: a whole number as an
// integer, anything else as a double.
TFixtureValue StoredNumber(double value);

std::string CreateTableSql(const std::string& table, const TFixtureLayout& layout);
std::vector<std::string> ColumnNames(const TFixtureLayout& layout);
// The values in the layout's column order; a column without a value is NULL.
std::vector<TFixtureValue> ValuesInLayout(const TFixtureLayout& layout,
                                          const std::map<std::string, TFixtureValue>& named);
// ALTER TABLE ... ADD COLUMN for each column of `to` after the first `from.size()` (which
// must be `from` itself).
std::vector<std::string> AddColumnsSql(const std::string& table, const TFixtureLayout& from, const TFixtureLayout& to);
// A rebuild as schema upgrades do it: a new table in the new layout, the rows copied by
// column name (a column may be converted with an SQL expression over the old row), the old
// table dropped and the new one renamed. The old table's pages go to the freelist.
std::vector<std::string> RebuildTableSql(const std::string& table, const TFixtureLayout& from, const TFixtureLayout& to,
                                         const std::map<std::string, std::string>& conversions = {});
