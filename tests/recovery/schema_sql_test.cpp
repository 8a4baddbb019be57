// The columns of CREATE TABLE statements as damaged files' schemas hold them: names (quoted
// in every way SQLite allows), the row id's alias, plain DEFAULT values, table constraints,
// and texts that are no such statement.
#include "recovery/schema_sql.h"

#include <gtest/gtest.h>

TEST(SchemaSql, ColumnsOfCreateStatements) {
  struct Case {
    const char* sql;
    std::vector<std::string> names;
    // Index of the column that stands for the row id, or -1 when there is none.
    int alias;
  };
  // Commas inside parentheses, quotes or comments do not split columns. An alias needs an INTEGER
  // primary key, inline or as a table constraint: PRIMARY KEY (b) gives 1. DESC in the column
  // definition and WITHOUT ROWID both rule it out. An unclosed column list gives no columns at
  // all.
  const Case cases[] = {
      {"CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, text TEXT)",
       {"ROWID", "guid", "text"}, 0},
      {"create table \"my table\" ([a b] integer, `c`, 'd' TEXT DEFAULT 'x,y', e VARCHAR(10, 2))",
       {"a b", "c", "d", "e"}, -1},
      {"CREATE TABLE t (a TEXT, b INTEGER, PRIMARY KEY (b))", {"a", "b"}, 1},
      {"CREATE TABLE t (a INTEGER, b, UNIQUE(a, b), CHECK (a > 0), FOREIGN KEY (b) REFERENCES u(x))", {"a", "b"}, -1},
      {"CREATE TABLE t (id INTEGER PRIMARY KEY DESC, v)", {"id", "v"}, -1},
      {"CREATE TABLE t (id INTEGER PRIMARY KEY, v) WITHOUT ROWID", {"id", "v"}, -1},
      {"CREATE TEMP TABLE IF NOT EXISTS main.t (x /* a comment, with a comma */ INT, -- and this\n y)", {"x", "y"}, -1},
      {"CREATE TABLE \"q\"\"t\" (\"a\"\"b\" INTEGER)", {"a\"b"}, -1},
      {"CREATE TABLE t AS SELECT * FROM u", {}, -1},
      {"CREATE VIEW v AS SELECT 1", {}, -1},
      {"CREATE TABLE t (a, b", {}, -1},
      {"", {}, -1},
  };
  for (const Case& c : cases) {
    const TTableColumns columns = ParseCreateTable(c.sql);
    EXPECT_EQ(columns.names, c.names) << c.sql;
    EXPECT_EQ(columns.row_id_alias, c.alias) << c.sql;
    // Defaults run parallel to the names, so one index serves both, even for columns without a
    // default.
    EXPECT_EQ(columns.defaults.size(), columns.names.size()) << c.sql;
  }
  // Column lookup ignores case: "b" finds B at index 1.
  EXPECT_EQ(ParseCreateTable("CREATE TABLE t (a TEXT, B INT)").IndexOf("b"), 1);
  EXPECT_EQ(ParseCreateTable("CREATE TABLE t (a TEXT)").IndexOf("z"), -1);
  EXPECT_TRUE(ParseCreateTable("CREATE TABLE t (a) WITHOUT ROWID").without_row_id);
}

TEST(SchemaSql, PlainDefaultsAreKept) {
  const TTableColumns columns = ParseCreateTable(
      "CREATE TABLE t (a INTEGER DEFAULT 0, b INTEGER DEFAULT -12, c REAL DEFAULT 1.5, d TEXT DEFAULT 'it''s', "
      "e TEXT DEFAULT NULL, f INTEGER DEFAULT (1 + 1), g TIMESTAMP DEFAULT CURRENT_TIMESTAMP, h NOT NULL)");
  ASSERT_EQ(columns.defaults.size(), 8u);
  using K = TColumnDefault::TKind;
  EXPECT_EQ(columns.defaults[0].kind, K::Integer);
  EXPECT_EQ(columns.defaults[0].integer, 0);
  EXPECT_EQ(columns.defaults[1].integer, -12);
  EXPECT_EQ(columns.defaults[2].kind, K::Real);
  EXPECT_DOUBLE_EQ(columns.defaults[2].real, 1.5);
  EXPECT_EQ(columns.defaults[3].kind, K::Text);
  EXPECT_EQ(columns.defaults[3].text, "it's");
  // An explicit NULL, an expression, CURRENT_TIMESTAMP and a missing default all end up as Null,
  // since none is a plain value to keep.
  for (const std::size_t i : {4u, 5u, 6u, 7u}) EXPECT_EQ(columns.defaults[i].kind, K::Null) << i;
}

TEST(SchemaSql, LongTextsAreNotRead) {
  // The loop grows the text past 1 MiB (1048576 bytes) by at least 10. Each name carries the
  // length so far, so no two are equal.
  std::string sql = "CREATE TABLE t (";
  while (sql.size() < (1u << 20) + 10) sql += "c" + std::to_string(sql.size()) + " TEXT, ";
  // Closes the list, leaving a well-formed statement, so the empty result comes from its length
  // and not from broken syntax.
  sql += "z)";
  EXPECT_TRUE(ParseCreateTable(sql).names.empty());
}
