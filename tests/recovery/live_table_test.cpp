// Live rows read from a table's pages (as a damaged file's are): columns by their names in the
// schema's CREATE statement, the row id's alias, a column added after a row was written (its
// DEFAULT, as SQLite gives it), and the same reads as SQLite's by storage class.
#include "recovery/live_table.h"

#include <gtest/gtest.h>

#include "platform/base/temp_folder.h"
#include "recovery/parser_info.h"
#include "tools/fixturegen/fixture_db.h"

namespace {

struct TReadRow {
  std::int64_t id;
  std::string name;
  double score;
  std::int64_t added;
  bool added_null;
  std::string missing;
};

std::vector<TReadRow> Collect(const std::function<void(const std::function<void(const TLiveRow&)>&)>& read) {
  std::vector<TReadRow> rows;
  read([&](const TLiveRow& row) {
    rows.push_back({LiveInteger(row, 0, -1), LiveText(row, 1), LiveReal(row, 2, -1), LiveInteger(row, 3, -1),
                    row.FieldIsNull(3), LiveText(row, 4)});
  });
  return rows;
}

}  // namespace

TEST(LiveTable, PagesGiveWhatSQLiteGives) {
  const ScopedTempFolder dir;
  const std::string path = dir.Path() + "t.db";
  {
    TFixtureDb db(path);
    db.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, score REAL)");
    db.Insert("t", {std::monostate{}, std::string("first"), 1.5});
    db.Insert("t", {std::monostate{}, std::int64_t{42}, std::int64_t{3}});
    db.Exec("ALTER TABLE t ADD COLUMN added INTEGER DEFAULT 7");
    db.Exec("ALTER TABLE t ADD COLUMN other TEXT");
    db.Insert("t", {std::monostate{}, std::string("third"), std::monostate{}, std::int64_t{9}, std::string("o")});
    db.Insert("t", {std::monostate{}, std::string("fourth"), 2.0, std::monostate{}, std::monostate{}});
  }
  // "missing" is no column of the table: SQLite refuses it, so it is asked of the pages only.
  const TLiveColumn columns[] = {{"id", 0}, {"name", 1}, {"score", 2}, {"added", 3}};
  const TLiveColumn with_missing[] = {{"ID", 0}, {"NAME", 1}, {"score", 2}, {"added", 3}, {"missing", 9}};
  const std::vector<TReadRow> sqlite = Collect([&](const auto& row) { TLiveTableReader(path).Read("t", columns, row); });
  TParserInfo engine(path, "t");
  const std::vector<TReadRow> pages =
      Collect([&](const auto& row) { TLiveTableReader(path).ReadFromPages(engine, with_missing, row); });
  ASSERT_EQ(sqlite.size(), 4u);
  ASSERT_EQ(pages.size(), sqlite.size());
  for (std::size_t i = 0; i < sqlite.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pages[i].id, sqlite[i].id);
    EXPECT_EQ(pages[i].name, sqlite[i].name);
    EXPECT_EQ(pages[i].score, sqlite[i].score);
    EXPECT_EQ(pages[i].added, sqlite[i].added);
    EXPECT_EQ(pages[i].added_null, sqlite[i].added_null);
    EXPECT_EQ(pages[i].missing, "");
  }
  EXPECT_EQ(pages[1].name, "42");   // a number read as text as SQLite writes it
  EXPECT_EQ(pages[0].added, 7);     // written before the column was added: its DEFAULT
  EXPECT_TRUE(pages[3].added_null);
  EXPECT_FALSE(TLiveTableReader(path).Damage.Damaged);
}
