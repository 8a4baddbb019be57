/*
 * Turns column lists into SQL text and row values for fixture tables; nothing here opens a
 * database. A caller creates a table from one layout, fills rows by column name, and later runs
 * the returned statements to carry the table to another layout. Names and declarations go into the
 * SQL unquoted.
 */
#include "tools/fixturegen/fixture_layout.h"

#include <stdexcept>

// 3.0 becomes the integer 3, while 2.5 truncates to 2, compares unequal and stays a double.
TFixtureValue StoredNumber(double value) {
  const auto whole = static_cast<std::int64_t>(value);
  return static_cast<double>(whole) == value ? TFixtureValue{whole} : TFixtureValue{value};
}

std::string CreateTableSql(const std::string& table, const TFixtureLayout& layout) {
  std::string sql = "CREATE TABLE " + table + " (";
  for (std::size_t i = 0; i < layout.size(); ++i)
    sql += (i == 0 ? "" : ", ") + layout[i].name + " " + layout[i].declaration;
  return sql + ")";
}

std::vector<std::string> ColumnNames(const TFixtureLayout& layout) {
  std::vector<std::string> names;
  for (const TFixtureColumn& column : layout) names.push_back(column.name);
  return names;
}

// Names in the map that the layout lacks are dropped without an error.
std::vector<TFixtureValue> ValuesInLayout(const TFixtureLayout& layout,
                                          const std::map<std::string, TFixtureValue>& named) {
  std::vector<TFixtureValue> values;
  for (const TFixtureColumn& column : layout) {
    const auto it = named.find(column.name);
    values.push_back(it != named.end() ? it->second : TFixtureValue{});
  }
  return values;
}

std::vector<std::string> AddColumnsSql(const std::string& table, const TFixtureLayout& from, const TFixtureLayout& to) {
  if (to.size() < from.size()) throw std::invalid_argument("a layout that adds columns cannot be shorter");
  std::vector<std::string> sql;
  for (std::size_t i = 0; i < to.size(); ++i) {
    if (i < from.size()) {
      // Only names are compared; a changed declaration of an old column yields no statement.
      if (from[i].name != to[i].name) throw std::invalid_argument("added columns must come after the old ones");
      continue;
    }
    sql.push_back("ALTER TABLE " + table + " ADD COLUMN " + to[i].name + " " + to[i].declaration);
  }
  return sql;
}

std::vector<std::string> RebuildTableSql(const std::string& table, const TFixtureLayout& from, const TFixtureLayout& to,
                                         const std::map<std::string, std::string>& conversions) {
  const std::string rebuilt = table + "_rebuilt";
  std::string targets, sources;
  // A column new in `to` stays out of both lists, so copied rows get its default or NULL, and a
  // conversion given for it is ignored.
  for (const TFixtureColumn& column : to) {
    bool common = false;
    for (const TFixtureColumn& old : from) common = common || old.name == column.name;
    if (!common) continue;
    const auto conversion = conversions.find(column.name);
    targets += (targets.empty() ? "" : ", ") + column.name;
    sources += (sources.empty() ? "" : ", ") + (conversion != conversions.end() ? conversion->second : column.name);
  }
  // The rows must be copied before the old table is dropped, and its name is free for the rename
  // only after that.
  return {CreateTableSql(rebuilt, to),
          "INSERT INTO " + rebuilt + " (" + targets + ") SELECT " + sources + " FROM " + table, "DROP TABLE " + table,
          "ALTER TABLE " + rebuilt + " RENAME TO " + table};
}
