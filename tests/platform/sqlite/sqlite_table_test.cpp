/*
 * Checks the read-only SQLite wrapper against small database files written with TFixtureDb into a
 * temporary folder. The usual path is that the fixture writes a file and goes out of scope,
 * TSQLiteDatabase opens it, GetTable returns a cursor already standing on its first row, and Next
 * moves it on until Eof. Refusals and SQL errors arrive as ESQLiteException, be it from the
 * constructor, from GetTable or from a later step. Beyond reading values, the tests hold the
 * wrapper to leaving files byte for byte as they were, to stopping endless statements and to
 * refusing paths that are no regular file.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/sqlite/sqlite_table.h"
#include "tools/fixturegen/fixture_db.h"

namespace {

// The path is handed back so that the call can sit inside a TSQLiteDatabase constructor; the
// writer is destroyed on return, before the reader opens the file.
std::string MakeDatabase(const std::string& path) {
  TFixtureDb db(path);
  db.Exec("CREATE TABLE t(a INTEGER, b REAL, c TEXT, d BLOB, e)");
  // One storage class per column, NULL last. 5000000000 does not fit in 32 bits, and the zero
  // inside the blob would end it after one byte if it were read as a C string.
  db.Insert("t", {std::int64_t{5000000000LL}, 2.5, std::string("text"), TFixtureBlob{1, 0, 2}, std::monostate{}});
  db.Insert("t", {std::int64_t{-1}, 0.0, std::string("12abc"), TFixtureBlob{}, std::string("x")});
  return path;
}

}  // namespace

TEST(SQLiteTable, ColumnsByIndexAndNameTypedByStorageClass) {
  const ScopedTempFolder dir;
  TSQLiteDatabase db(MakeDatabase(dir.Path() + "t.db"));
  // The checks below go row by row, so the order is fixed by rowid instead of being left to
  // SQLite.
  const auto table = db.GetTable("select a, b, c, d, e from t order by rowid");
  ASSERT_EQ(table->ColCount(), 5);
  EXPECT_EQ(table->Columns(2), "c");
  // An index past the last column gives an empty name, while an unknown name given to FieldIndex
  // throws.
  EXPECT_EQ(table->Columns(9), "");
  EXPECT_EQ(table->FieldIndex("C"), 2);
  EXPECT_THROW(table->FieldIndex("nope"), ESQLiteException);
  ASSERT_FALSE(table->Eof());
  EXPECT_EQ(table->FieldType(0), TSQLiteFieldType::Integer);
  EXPECT_EQ(table->FieldAsInteger(0), 5000000000LL);  // 64 bits, not cut to 32
  EXPECT_EQ(table->FieldType("b"), TSQLiteFieldType::Float);
  EXPECT_DOUBLE_EQ(table->FieldAsDouble("b"), 2.5);
  EXPECT_EQ(table->FieldAsString(2), "text");
  EXPECT_EQ(table->FieldType(3), TSQLiteFieldType::Blob);
  EXPECT_EQ(table->FieldAsBlob(3), (std::vector<std::uint8_t>{1, 0, 2}));
  // The bytes as stored, a text's as much as a blob's, read in place.
  const auto blob = table->FieldAsBytes(3);
  EXPECT_EQ(std::vector<std::uint8_t>(blob.begin(), blob.end()), (std::vector<std::uint8_t>{1, 0, 2}));
  const auto text = table->FieldAsBytes(2);
  EXPECT_EQ(std::string(text.begin(), text.end()), "text");
  EXPECT_TRUE(table->FieldAsBytes(4).empty());
  EXPECT_TRUE(table->FieldIsNull(4));
  // A NULL yields the default the caller passes, -1 here and 7.5 below, or an empty string where
  // none is passed.
  EXPECT_EQ(table->FieldAsInteger(4, -1), -1);
  EXPECT_EQ(table->FieldAsDouble(4, 7.5), 7.5);
  EXPECT_EQ(table->FieldAsString(4), "");
  table->Next();
  ASSERT_FALSE(table->Eof());
  // Text converts by its leading digits: "12abc" gives 12, and "x", which has none, gives 0. The
  // default of -1 is kept for NULL.
  EXPECT_EQ(table->FieldAsInteger("c"), 12);
  EXPECT_EQ(table->FieldAsInteger(4, -1), 0);  // "x" is no NULL
  table->Next();
  EXPECT_TRUE(table->Eof());
  EXPECT_TRUE(table->FieldIsNull(0));  // no current row
  EXPECT_TRUE(db.TableExists("T"));
  EXPECT_FALSE(db.TableExists("u"));
  // The error comes out of GetTable itself; no step is needed to see it.
  EXPECT_THROW(db.GetTable("select * from missing"), ESQLiteException);
}

TEST(SQLiteTable, BackupFilesStayUntouched) {
  const ScopedTempFolder dir;
  // A folder name with characters that a URI must escape.
  const std::string path = MakeDatabase(dir.Path() + "a b?#%\xC3\xBC;.db");
  const std::string before = ReadFileToString(path);
  {
    // The inner scope closes the database before the file is compared, so a write made on closing
    // would show as well.
    TSQLiteDatabase db(path);
    EXPECT_EQ(db.GetTable("select count(*) from t")->FieldAsInteger(0), 2);
    // The macro wraps both calls, so the refusal may come from GetTable, which runs the first
    // step, or from Next.
    EXPECT_THROW(db.GetTable("delete from t")->Next(), ESQLiteException);
    EXPECT_THROW(db.GetTable("create table u(x)"), ESQLiteException);
  }
  EXPECT_EQ(ReadFileToString(path), before);
  EXPECT_FALSE(PathExists(path + "-journal"));
  EXPECT_FALSE(PathExists(path + "-wal"));
  // A path without a file must throw and not create an empty database.
  EXPECT_THROW(TSQLiteDatabase(dir.Path() + "missing.db"), ESQLiteException);
}

TEST(SQLiteTable, QuotedIdentifiers) {
  struct Case {
    const char* name;
    const char* quoted;
  };
  // A quote inside a name is doubled, so t" where 0 -- stays one identifier and cannot end early
  // and turn into SQL.
  const Case cases[] = {{"message", "\"message\""}, {"we\"ird", "\"we\"\"ird\""}, {"", "\"\""},
                        {"t\" where 0 --", "\"t\"\" where 0 --\""}};
  for (const Case& c : cases) EXPECT_EQ(QuoteSQLiteIdentifier(c.name), c.quoted);
  // Unescaped, ? would start the URI's query and # its fragment, cutting the path short; % is
  // escaped as it introduces escapes itself. Slashes stay.
  EXPECT_EQ(SQLiteReadOnlyUri("/tmp/a b?#%.db"), "file:/tmp/a%20b%3F%23%25.db?mode=ro&immutable=1");
}

TEST(SQLiteTable, PrivateCopyIsReadWithItsWal) {
  const ScopedTempFolder dir;
  const std::string source = dir.Path() + "source.db";
  const std::string copy = dir.Path() + "copy #1.db";
  {
    TFixtureDb db(source);
    db.Exec("CREATE TABLE t(a)");
    db.Insert("t", {std::int64_t{1}});
    // The mode changes after the first insert, so row 1 is in the main file. With automatic
    // checkpoints off, row 2 stays in the -wal, and the two open modes below can be told apart by
    // their counts, 2 and 1.
    db.Exec("PRAGMA journal_mode=WAL");
    db.Exec("PRAGMA wal_autocheckpoint=0");
    db.Insert("t", {std::int64_t{2}});  // committed, but only in the -wal file
    // Copied while the writer is open, so the -wal keeps its frames (closing would fold them in).
    WriteStringToFile(copy, ReadFileToString(source));
    // SQLite finds the log by the database's name plus "-wal", so the copy has to be named to
    // match.
    WriteStringToFile(copy + "-wal", ReadFileToString(source + "-wal"));
  }
  const std::string db_bytes = ReadFileToString(copy);
  const std::string wal_bytes = ReadFileToString(copy + "-wal");
  {
    TSQLiteDatabase db(copy, TSQLiteOpenMode::ReadOnlyWithWal);
    EXPECT_EQ(db.GetTable("select count(*) from t")->FieldAsInteger(0), 2);
    EXPECT_THROW(db.GetTable("insert into t values(3)")->Next(), ESQLiteException);
  }
  {
    TSQLiteDatabase db(copy);  // immutable: the -wal is not looked at
    EXPECT_EQ(db.GetTable("select count(*) from t")->FieldAsInteger(0), 1);
  }
  // Compared once both connections are closed: reading through the log must neither fold it into
  // the database nor remove it.
  EXPECT_EQ(ReadFileToString(copy), db_bytes);
  EXPECT_EQ(ReadFileToString(copy + "-wal"), wal_bytes);
}

TEST(SQLiteTable, BoundIntegersSelectRowsWithoutBecomingSql) {
  const ScopedTempFolder dir;
  TSQLiteDatabase db(MakeDatabase(dir.Path() + "t.db"));
  // The values bind in order, ?1 to 5000000000 and ?2 to 1. The second row has -1 in a, so one row
  // matches, and a value cut to 32 bits would match none.
  auto table = db.GetTable("select c from t where a=?1 and rowid>=?2", {5000000000LL, 1});
  ASSERT_FALSE(table->Eof());
  EXPECT_EQ(table->FieldAsString(0), "text");
  table->Next();
  EXPECT_TRUE(table->Eof());
  EXPECT_TRUE(db.GetTable("select c from t where a=?", {7})->Eof());
  // The count must match the statement's parameters.
  EXPECT_THROW(db.GetTable("select c from t where a=?1", {}), ESQLiteException);
  // SQLite itself reads an unbound parameter as NULL, which would quietly select nothing; a wrong
  // count has to throw instead.
  EXPECT_THROW(db.GetTable("select c from t where a=?1", {1, 2}), ESQLiteException);
}

TEST(SQLiteTable, ASchemaCannotSteerAReadIntoEndlessWork) {
  const ScopedTempFolder dir;
  const std::string path = dir.Path() + "crafted.db";
  {
    TFixtureDb db(path);
    db.Exec("CREATE TABLE t(a)");
    db.Insert("t", {std::int64_t{1}});
    // A name the parsers read, made a view that never ends.
    db.Exec("CREATE VIEW message AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT x AS text FROM r");
    db.Exec("CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END");
  }
  TSQLiteDatabase db(path);
  EXPECT_FALSE(db.TableExists("message")) << "a view is no table";
  EXPECT_TRUE(db.TableExists("t"));
  // Both statements need every row of the view before they can give their first one, so without a
  // refusal GetTable would not return.
  EXPECT_THROW(db.GetTable("select count(*) from message"), ESQLiteException);
  EXPECT_THROW(db.GetTable("select * from message order by text"), ESQLiteException);
  EXPECT_EQ(db.GetTable("select count(*) from t")->FieldAsInteger(0), 1);
}

TEST(SQLiteTable, LongStatementsStopOnRequestAndAfterTheirTime) {
  const ScopedTempFolder dir;
  const std::string path = MakeDatabase(dir.Path() + "t.db");
  // The count over an endless recursion has no first row to give, so GetTable itself is where the
  // statement must be stopped.
  const std::string endless = "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT count(*) FROM r";
  {
    int asked = 0;
    // The callback answers false three times and true on the fourth call. The counter is declared
    // before the database that holds a reference to it, and so outlives it.
    TSQLiteDatabase db(path, TSQLiteInterrupt{[&asked] { return ++asked > 3; }});
    try {
      db.GetTable(endless);
      ADD_FAILURE() << "not stopped";
    } catch (const ESQLiteException& e) {
      EXPECT_EQ(e.Code(), 9 /* SQLITE_INTERRUPT */);
    }
    EXPECT_GT(asked, 3);
  }
  {
    TSQLiteInterrupt interrupt;
    interrupt.TimeLimit = std::chrono::milliseconds(100);
    TSQLiteDatabase db(path, TSQLiteOpenMode::Immutable, interrupt);
    try {
      db.GetTable(endless);
      ADD_FAILURE() << "not stopped";
    } catch (const ESQLiteException& e) {
      EXPECT_NE(e.Message().find("ran longer than 100 ms"), std::string::npos) << e.Message();
    }
    // The caller's own work between the steps does not count against a statement.
    interrupt.TimeLimit = std::chrono::milliseconds(1000);
    TSQLiteDatabase slow_reader(path, TSQLiteOpenMode::Immutable, interrupt);
    auto rows = slow_reader.GetTable("select a from t");
    // Sleeping 1200 ms exceeds the 1000 ms limit on purpose: a clock running since GetTable would
    // make the next step throw.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    rows->Next();
    EXPECT_FALSE(rows->Eof());
    rows->Next();
    EXPECT_TRUE(rows->Eof());
  }
}

TEST(SQLiteTable, ADatabaseThatIsNoRegularFileIsRefusedUnopened) {
  const ScopedTempFolder dir;
  const std::string real = MakeDatabase(dir.Path() + "outside.db");
  // The link leads to a valid database, so its refusal can come only from its being a link.
  // Opening a fifo to read waits for a writer, so that one has to be refused without such a wait.
  ASSERT_EQ(symlink(real.c_str(), (dir.Path() + "link.db").c_str()), 0);
  ASSERT_EQ(mkfifo((dir.Path() + "fifo.db").c_str(), 0600), 0);
  for (const char* name : {"link.db", "fifo.db"}) {
    try {
      TSQLiteDatabase db(dir.Path() + name);
      ADD_FAILURE() << name << " opened";
    } catch (const ESQLiteException& e) {
      EXPECT_NE(e.Message().find("it is not read"), std::string::npos) << e.Message();
    }
    // A private copy is reopened without following a link either.
    EXPECT_THROW(TSQLiteDatabase(dir.Path() + name, TSQLiteOpenMode::ReadOnlyWithWal), ESQLiteException) << name;
  }
  // What was checked is what SQLite reads: the name swapped for a link to another database
  // after the open changes nothing.
  const std::string checked = MakeDatabase(dir.Path() + "checked.db");
  {
    TFixtureDb other(dir.Path() + "other.db");
    other.Exec("CREATE TABLE t(a)");
  }
  TSQLiteDatabase db(checked);
  // Unlinking takes away the name, but an open file stays readable. A count of 2 comes from the
  // file that was checked; the table t in other.db is empty and would give 0.
  ASSERT_EQ(unlink(checked.c_str()), 0);
  ASSERT_EQ(symlink((dir.Path() + "other.db").c_str(), checked.c_str()), 0);
  EXPECT_EQ(db.GetTable("select count(*) from t")->FieldAsInteger(0), 2);
}
