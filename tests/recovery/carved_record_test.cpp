// The carved-record reader the table parsers share, the typed reads of live rows, the working
// copies of databases, and the dropping of carved records that add nothing.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/carved_duplicates.h"
#include "recovery/carved_record.h"
#include "recovery/database_copy.h"
#include "recovery/live_fields.h"
#include "tools/fixturegen/fixture_db.h"

namespace {

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  for (const int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

}  // namespace

TEST(CarvedRecord, ColumnsAreReadAtTheirOwnOffsetsWhateverTheirType) {
  // NULL, a text "ab", an integer 300 (2 bytes), a real 1.5, a blob of 2 bytes, integer 7.
  const auto bytes = Bytes({7, 0x00, 0x11, 0x02, 0x07, 0x10, 0x01, 'a', 'b', 0x01, 0x2C, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0,
                            0xAA, 0xBB, 0x07});
  const TRecordStream stream(bytes);
  TCarvedRecord record;
  ASSERT_TRUE(ReadTypesByHeaderSize(record, stream, 1, 10));
  ASSERT_EQ(record.Count(), 6);
  EXPECT_EQ(record.Text(1), "ab");
  // Read with the wrong reader, a column gives a neutral value and the next ones stay in place.
  EXPECT_EQ(record.Integer(1), 0);
  EXPECT_EQ(record.Text(2), "");
  EXPECT_EQ(record.Integer(2), 300);
  EXPECT_EQ(record.Real(2), 300.0);
  EXPECT_EQ(record.Real(3), 1.5);
  EXPECT_EQ(record.Integer(3), 1);  // a double read as an integer is truncated
  EXPECT_EQ(record.Blob(4), (std::vector<std::uint8_t>{0xAA, 0xBB}));
  EXPECT_EQ(record.Integer(5), 7);
  EXPECT_EQ(record.End(), static_cast<std::int64_t>(bytes.size()));
  EXPECT_FALSE(record.Truncated());
  EXPECT_TRUE(record.KindsMatch(std::vector<TColumnKind>{TColumnKind::Any, TColumnKind::Text, TColumnKind::Integer,
                                                         TColumnKind::Real, TColumnKind::Blob, TColumnKind::Integer}));
  EXPECT_FALSE(record.KindsMatch(std::vector<TColumnKind>{TColumnKind::Any, TColumnKind::Integer, TColumnKind::Integer,
                                                          TColumnKind::Real, TColumnKind::Blob, TColumnKind::Integer}));
  // Fewer kinds than columns: the record is longer than the layout.
  EXPECT_FALSE(record.KindsMatch(std::vector<TColumnKind>(5, TColumnKind::Any)));
}

TEST(CarvedRecord, AHeaderSizeMustEndExactlyAtTheLastSerialType) {
  // The header says 4 bytes, but the serial types 0x00 0x00 0x81 0x01 run to 5.
  const auto bytes = Bytes({4, 0x00, 0x00, 0x81, 0x01, 0x00});
  TCarvedRecord record;
  EXPECT_FALSE(ReadTypesByHeaderSize(record, TRecordStream(bytes), 1, 10));
  // More serial types than the layout can have.
  const auto many = Bytes({6, 0, 0, 0, 0, 0});
  EXPECT_FALSE(ReadTypesByHeaderSize(record, TRecordStream(many), 1, 4));
  EXPECT_TRUE(ReadTypesByHeaderSize(record, TRecordStream(many), 1, 5));
}

TEST(CarvedRecord, AOneByteHeaderSizeAfterAByteWithTheHighBitIsReadAsOneByte) {
  // 0x88 is the end of a freeblock header that overwrote the row id; 0x04 is the header size.
  const auto bytes = Bytes({0x00, 0x88, 0x04, 0x00, 0x13, 0x01, 'x', 'y', 'z', 5});
  TCarvedRecord record;
  ASSERT_TRUE(ReadTypesByHeaderSize(record, TRecordStream(bytes), 3, 10));
  EXPECT_EQ(record.Count(), 3);
  EXPECT_EQ(record.Text(1), "xyz");
  EXPECT_EQ(record.Integer(2), 5);
  // A two-byte varint never starts with 0x80: the byte before is no part of it.
  int length = 0;
  const auto zero_group = Bytes({0x80, 0x05, 0x00});
  EXPECT_EQ(HeaderSizeBefore(TRecordStream(zero_group), 2, length), 5);
  EXPECT_EQ(length, 1);
  const auto two = Bytes({0x81, 0x05, 0x00});
  EXPECT_EQ(HeaderSizeBefore(TRecordStream(two), 2, length), 133);
  EXPECT_EQ(length, 2);
}

TEST(CarvedRecord, CountedSerialTypesAllowAFewLongOnes) {
  struct TCase {
    std::vector<std::uint8_t> types;
    int count;
    bool read;
  };
  std::vector<std::uint8_t> long_types;
  for (int i = 0; i < 12; ++i) long_types.insert(long_types.end(), {0x81, 0x01});  // 12 two-byte types
  const std::vector<TCase> cases = {
      {{0, 1, 1, 1}, 4, true},
      {{0, 1, 1}, 4, false},                       // the bytes end first
      {{0, 0x81, 0x01, 0x81, 0x01, 1}, 4, true},   // two two-byte types
      {long_types, 12, false},                     // eleven extra bytes before the last type: too many
      {{0, 0x0A, 1, 1}, 4, false},                 // a reserved type
  };
  for (const TCase& c : cases) {
    const TRecordStream stream(c.types);
    TCarvedRecord record;
    record.Reset(stream, 0);
    EXPECT_EQ(record.ReadTypeCount(c.count), c.read) << c.types.size();
  }
  // A pushed type counts: the NULL a freeblock header overwrote.
  const auto bytes = Bytes({0x01, 0x15, 7, 'a', 'b', 'c', 'd'});
  const TRecordStream stream(bytes);
  TCarvedRecord record;
  record.Reset(stream, 0);
  record.PushType(0);
  ASSERT_TRUE(record.ReadTypeCount(3));
  EXPECT_EQ(record.Integer(1), 7);
  EXPECT_EQ(record.Text(2), "abcd");
}

TEST(CarvedRecord, ACutOffRecordGivesThePartOfItsTextThatIsThere) {
  // A text of 10 bytes of which 4 are there, then an integer that is not.
  const auto bytes = Bytes({4, 0x00, 0x21, 0x01, 'h', 'e', 'l', 'l'});
  TCarvedRecord record;
  ASSERT_TRUE(ReadTypesByHeaderSize(record, TRecordStream(bytes), 1, 10));
  EXPECT_TRUE(record.Truncated());
  EXPECT_EQ(record.Text(1), "hell");
  EXPECT_FALSE(record.Complete(1));
  EXPECT_EQ(record.Integer(2), 0);
  EXPECT_TRUE(record.ValidText(1));
  // A text cut inside a character is still text.
  const auto cut = Bytes({3, 0x00, 0x15, 'a', 0xC3});
  ASSERT_TRUE(ReadTypesByHeaderSize(record, TRecordStream(cut), 1, 10));
  EXPECT_TRUE(record.ValidText(1));
  // Bytes that are not UTF-8, or hold control characters, are no text.
  const auto garbage = Bytes({3, 0x00, 0x15, 0xFF, 0xFE, 'x', 'y'});
  ASSERT_TRUE(ReadTypesByHeaderSize(record, TRecordStream(garbage), 1, 10));
  EXPECT_FALSE(record.ValidText(1));
  const auto control = Bytes({3, 0x00, 0x15, 'a', '\t', 'b', 'c'});
  ASSERT_TRUE(ReadTypesByHeaderSize(record, TRecordStream(control), 1, 10));
  EXPECT_TRUE(record.ValidText(1));
  EXPECT_TRUE(record.HasControlCharacters(1));
}

TEST(CarvedRecord, WithoutItsOverflowPagesARecordEndsWithItsPartOnThePage) {
  // A record of 600 bytes on a page of 512 usable bytes keeps 489 bytes on the page (then
  // the overflow page number).
  std::vector<std::uint8_t> bytes{4, 0x00, 0x88, 0x5F};  // NULL and a text of (1119 - 13) / 2 = 553 bytes
  bytes.resize(1000, 'q');
  const TRecordStream stream(bytes);
  TCarvedRecord record;
  ASSERT_TRUE(ReadTypesByHeaderSize(record, stream, 1, 10));
  EXPECT_FALSE(record.Truncated());
  record.KeepToPage(512);
  EXPECT_TRUE(record.Truncated());
  // Payload 557 bytes: min local (500 * 32 / 255) - 23 = 39, 39 + (557 - 39) % 508 = 49.
  EXPECT_EQ(record.Text(1).size(), 49u - 4u);
}

TEST(CarvedRecord, RecordsWithoutAnyValueOfTheirOwnAreNoRecords) {
  const auto zeros = Bytes({0, 0, 0, 0, 0, 0});
  TCarvedRecord record;
  record.Reset(TRecordStream(zeros), 0);
  ASSERT_TRUE(record.ReadTypeCount(5));
  EXPECT_TRUE(record.AllNull());
  const auto small = Bytes({0, 8, 9, 13, 12, 0});
  record.Reset(TRecordStream(small), 0);
  ASSERT_TRUE(record.ReadTypeCount(5));
  EXPECT_TRUE(record.AllNull());
  const auto one = Bytes({0, 1, 5});
  record.Reset(TRecordStream(one), 0);
  ASSERT_TRUE(record.ReadTypeCount(2));
  EXPECT_FALSE(record.AllNull());
}

namespace {

struct TItem {
  std::int64_t RowId = 0;
  std::string Name;
  int Value = 0;
};

std::vector<std::string> Names(const std::vector<TItem>& items) {
  std::vector<std::string> names;
  for (const TItem& item : items) names.push_back(item.Name + "/" + std::to_string(item.Value));
  return names;
}

void Remove(std::vector<TItem>& items, std::size_t carved, const std::vector<bool>& truncated) {
  RemoveCoveredCarvedRecords(
      items, carved, truncated, [](const TItem& item) { return item.Name.substr(0, 1); },
      [](const TItem& full, const TItem& part, bool cut) {
        return TextCovers(full.Name, part.Name, cut) && ValueCovers(full.Value, part.Value, cut);
      },
      [](const TItem& existing, const TItem& item, bool cut) { return TextCovers(existing.Name, item.Name, cut); });
}

}  // namespace

namespace {

// A table cell as SQLite writes it (payload size, row id, record) whose head a freeblock's
// header then took: next block 0, then the block's size, the cell's size plus `block_extra`
// (free bytes it joined, or fewer where a later cell took its tail). The bytes after the
// header, as far as the block reaches, as the carver hands a freeblock over.
std::vector<std::uint8_t> FreedCell(std::int64_t row_id, const std::vector<TFixtureValue>& values, int block_extra) {
  const std::vector<std::uint8_t> record = EncodeSqliteRecord(values);
  std::vector<std::uint8_t> cell;
  AppendSqliteVarint(cell, record.size());
  AppendSqliteVarint(cell, static_cast<std::uint64_t>(row_id));
  cell.insert(cell.end(), record.begin(), record.end());
  const auto block = static_cast<std::int64_t>(cell.size()) + block_extra;
  cell.resize(std::max<std::size_t>(cell.size(), static_cast<std::size_t>(block)), 0x00);
  cell[0] = 0;
  cell[1] = 0;
  cell[2] = static_cast<std::uint8_t>(block >> 8);
  cell[3] = static_cast<std::uint8_t>(block & 0xFF);
  return {cell.begin() + 4, cell.begin() + block};
}

struct TFreedCellCase {
  const char* name;
  std::int64_t row_id;
  std::vector<TFixtureValue> values;
  int block_extra;
  bool found;
};

}  // namespace

TEST(CarvedRecord, ARecordWhoseHeadAFreeblockHeaderTookIsReadOnlyWhereItsShapeAllowsIt) {
  using K = TColumnKind;
  using I = std::int64_t;
  using S = std::string;
  const TFixtureValue null;
  // The table: an INTEGER PRIMARY KEY (stored as NULL), a text, an integer, a text.
  const std::vector<TColumnKind> kinds{K::Any, K::Text, K::Integer, K::Text};
  const S word = "ok";
  const std::vector<TFreedCellCase> cases = {
      // Payload size, row id and header size of one byte each: the header took the NULL too.
      {"short row, small row id", 5, {null, word, I{7}, S("SMS")}, 0, true},
      {"largest one-byte row id", 127, {null, word, I{7}, S("SMS")}, 0, true},
      {"a sign as its text", 3, {null, S("?"), I{0}, null}, 0, true},
      {"free bytes joined the block", 9, {null, word, I{300}, S("iMessage")}, 24, true},
      {"payload of 127 bytes", 9, {null, S(119, 'x'), I{2}, S("a")}, 0, true},
      // A two-byte row id or payload size: the NULL survives, the record reads as any other.
      {"row id of two bytes", 128, {null, word, I{7}, S("SMS")}, 0, false},
      {"payload of 128 bytes", 9, {null, S(120, 'x'), I{2}, S("a")}, 0, false},
      // Records it must not make up.
      {"a later cell took the block's tail", 5, {null, word, I{7}, S("SMS")}, -3, false},
      {"another table's row", 5, {null, I{4}, I{7}, S("SMS")}, 0, false},
      {"fewer columns than the table", 5, {null, word, I{7}}, 0, false},
      {"no value of its own", 5, {null, null, null, null}, 0, false},
  };
  for (const TFreedCellCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = FreedCell(c.row_id, c.values, c.block_extra);
    const TRecordStream stream(bytes);
    TCarvedRecord record;
    record.Reset(stream, 0);
    const bool found = StartsAfterFreedHead(stream, true) &&
                       record.ReadTypesAfterFreedHead(static_cast<int>(kinds.size())) && record.KindsMatch(kinds) &&
                       !record.AllNull() && record.End() <= static_cast<std::int64_t>(bytes.size());
    EXPECT_EQ(found, c.found);
    if (!found || !c.found) continue;
    EXPECT_EQ(record.Type(0), 0);
    EXPECT_EQ(record.Text(1), std::get<S>(c.values[1]));
    EXPECT_EQ(record.Integer(2), std::get<I>(c.values[2]));
    EXPECT_EQ(record.Text(3), std::holds_alternative<S>(c.values[3]) ? std::get<S>(c.values[3]) : "");
    EXPECT_FALSE(record.Truncated());
  }
  // Outside a freeblock's first byte the candidate is read as any other.
  const std::vector<std::uint8_t> bytes = FreedCell(5, {null, word, I{7}, S("SMS")}, 0);
  EXPECT_FALSE(StartsAfterFreedHead(TRecordStream(bytes), false));
  EXPECT_FALSE(StartsAfterFreedHead(TRecordStream(bytes, 1), true));
}

TEST(CarvedDuplicates, OnlyRecordsThatAddNothingAreDropped) {
  std::vector<TItem> items = {
      {0, "apple", 1},   // copy of an existing item, row id unknown: dropped
      {7, "apple", 1},   // the same values under a row id no existing row has: a deleted row, kept
      {0, "berry", 2},   // carved, complete
      {0, "berry", 2},   // the same again: dropped
      {0, "ber", 0},     // cut off, covered by the complete one: dropped
      {0, "ber", 3},     // cut off but with another value: kept
      {8, "cherry", 4},  // carved
      {9, "cherry", 4},  // another row with the same values: kept
      {0, "apple", 1},   // existing
  };
  Remove(items, 8, {false, false, false, false, true, true, false, false});
  EXPECT_EQ(Names(items), (std::vector<std::string>{"apple/1", "berry/2", "ber/3", "cherry/4", "cherry/4", "apple/1"}));
  EXPECT_EQ(items[0].RowId, 7);
}

TEST(CarvedDuplicates, ATextCutInsideACharacterStillCoversItsStart) {
  EXPECT_TRUE(TextCovers("caf\xC3\xA9 au lait", "caf\xEF\xBF\xBD", true));
  EXPECT_FALSE(TextCovers("caf\xC3\xA9 au lait", "caf\xEF\xBF\xBD", false));
  EXPECT_FALSE(TextCovers("cafe", "cafes", true));
  EXPECT_TRUE(ValueCovers(5, 0, true));
  EXPECT_FALSE(ValueCovers(5, 0, false));
}

TEST(LiveFields, ValuesAreReadByTheirStorageClass) {
  const ScopedTempFolder folder("tl_live_");
  const std::string path = folder.Path() + "live.db";
  {
    TFixtureDb db(path);
    db.Exec("CREATE TABLE t (v)");
    for (const TFixtureValue& value :
         std::vector<TFixtureValue>{std::int64_t{599000000123456789}, 12.75, std::string(" 42 "),
                                    std::string("3.5"), std::string("no number"), std::monostate{},
                                    TFixtureBlob{'+', '4', '9'}, TFixtureBlob{0xFF, 'a'}})
      db.Insert("t", {value});
  }
  TSQLiteDatabase db(path);
  auto table = db.GetTable("select v from t");
  struct TExpected {
    std::int64_t integer;
    double real;
    std::string text;
  };
  const std::vector<TExpected> expected = {
      {599000000123456789, 599000000123456789.0, "599000000123456789"},
      {12, 12.75, "12.75"},
      {42, 42.0, " 42 "},
      {3, 3.5, "3.5"},
      {-1, -1.0, "no number"},
      {-1, -1.0, ""},
      {-1, -1.0, "+49"},
      {-1, -1.0, "\xEF\xBF\xBD" "a"},
  };
  for (const TExpected& e : expected) {
    ASSERT_FALSE(table->Eof());
    EXPECT_EQ(LiveInteger(*table, 0, -1), e.integer) << e.text;
    EXPECT_EQ(LiveReal(*table, 0, -1), e.real) << e.text;
    EXPECT_EQ(LiveText(*table, 0), e.text);
    table->Next();
  }
}

TEST(DatabaseCopy, ACopyLivesInThePrivateFolderAndGoesWithItsObject) {
  const ScopedTempFolder folder("tl_copy_");
  const std::string source = folder.Path() + "Calendar.sqlitedb";
  WriteStringToFile(source, "not even a database, but bytes to copy");
  std::string path;
  {
    const TDatabaseCopy copy(source, "tl_cr_");
    ASSERT_TRUE(copy.Ok());
    path = copy.Path();
    EXPECT_TRUE(IsPathUnder(PrivateTempDir(), path));
    EXPECT_EQ(ExtractFileName(path).rfind("tl_cr_", 0), 0u);
    EXPECT_EQ(ReadFileToString(path), ReadFileToString(source));
  }
  EXPECT_FALSE(FileExists(path));
  const TDatabaseCopy missing(folder.Path() + "missing.db", "tl_cr_");
  EXPECT_FALSE(missing.Ok());
  EXPECT_EQ(missing.Path(), "");
}
