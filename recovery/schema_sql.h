#pragma once
// The columns of a table as its CREATE TABLE statement in the schema declares them: read when
// SQLite cannot be asked (a damaged file), so that the rows read from the table's pages can be
// taken apart by column name. Columns added later by ALTER TABLE are part of the statement
// (SQLite writes them into it), at its end, as they are in the records.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A column's DEFAULT as far as it is a plain value: what SQLite gives for the column in a
// record written before the column was added.
struct TColumnDefault {
  enum class TKind { Null, Integer, Real, Text } kind = TKind::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;
};

struct TTableColumns {
  std::vector<std::string> names;  // in column order, unquoted
  std::vector<TColumnDefault> defaults;  // one per column
  int row_id_alias = -1;           // the INTEGER PRIMARY KEY column (stored as NULL), or -1
  bool without_row_id = false;

  // The column's index (names compared without regard to ASCII case), or -1.
  int IndexOf(std::string_view name) const;
};

// Reads the column list of a "CREATE TABLE name (...)" statement. Empty names for anything
// that is no such statement (a view, "CREATE TABLE ... AS SELECT", a broken text). The text is
// read once, with no recursion; statements longer than 1 MiB are not read.
TTableColumns ParseCreateTable(std::string_view sql);
