#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/flags.h"
#include "platform/base/temp_folder.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/btree_page.h"
#include "recovery/parser_info.h"
#include "recovery/record_decoders.h"
#include "recovery/start_finders.h"
#include "tests/recovery/support/generic_carver.h"
#include "tests/recovery/support/test_image.h"
#include "tools/fixturegen/fixture_db.h"

namespace {

constexpr int kItemColumns = 8;

std::string Marker(int n) { return "Ditems#" + std::to_string(100000 + n).substr(1); }

std::vector<std::string> Markers(const TCarveResult& result) {
  std::vector<std::string> markers;
  for (const TCarvedRow& row : result.rows) markers.push_back(row.Text(2));
  return markers;
}

// Page 1 names "items" with root page 2; page 2 is an empty table leaf.
TTestImage EmptyItemsTable(std::uint32_t page_size, std::uint32_t pages) {
  TTestImage image(page_size, pages);
  image.Schema({{"items", 2}});
  image.PageHeader(2, 13, 0, 0, page_size);
  return image;
}

}  // namespace

TEST(StartFinders, PairAcrossWindows) {
  std::vector<std::uint8_t> bytes(40, 0x11);
  bytes[19] = 0x00;
  bytes[20] = 0x55;
  TRecordStream stream(bytes);
  const TSerialTypePair pairs[] = {{0x00, 0x55}};
  EXPECT_EQ(FindSerialTypePair(stream, pairs, 20), -1);  // reads bytes 0..19
  EXPECT_EQ(stream.Position(), 20);
  EXPECT_EQ(FindSerialTypePair(stream, pairs, 20), 0);  // byte 19 pairs with byte 20
  EXPECT_EQ(stream.Position() - 2, 19);
  // At the end of the stream no byte counts twice.
  const std::vector<std::uint8_t> tail{0x00};
  TRecordStream end(tail, 0);
  const TSerialTypePair doubled[] = {{0x00, 0x00}};
  EXPECT_EQ(FindSerialTypePair(end, doubled, 20), -1);
}

TEST(ParserInfo, EmptyLeafIsScannedFromByte8) {
  TTestImage image = EmptyItemsTable(4096, 2);
  image.PutCell(2, 8, 42, ItemValues(Marker(42), 42));
  const TCarveResult result = CarveImage(image.bytes, "items", kItemColumns);
  ASSERT_EQ(result.rows.size(), 1u);
  EXPECT_EQ(result.rows[0].Text(2), Marker(42));
  EXPECT_EQ(result.rows[0].row_id, 42);
  EXPECT_EQ(result.rows[0].where.area, TCarveArea::PageGap);
}

TEST(ParserInfo, RowIdsAreFullVarintsCheckedAgainstThePayloadSize) {
  TTestImage image = EmptyItemsTable(4096, 2);
  const std::int64_t ids[] = {1, 127, 128, 300, 70000, std::int64_t{1} << 40};
  std::size_t offset = 20;
  int n = 0;
  for (const std::int64_t id : ids) {
    offset += image.PutCell(2, offset, id, ItemValues(Marker(n), n, 100 + n * 40));
    ++n;
  }
  const TCarveResult result = CarveImage(image.bytes, "items", kItemColumns);
  ASSERT_EQ(result.rows.size(), std::size(ids));
  for (std::size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(result.rows[i].row_id, ids[i]) << i;
  // A record whose payload-size varint does not match is given no row id.
  TTestImage broken = EmptyItemsTable(4096, 2);
  broken.PutCell(2, 100, 5, ItemValues(Marker(5), 5));
  broken.bytes[4096 + 101] ^= 0x01;  // the payload size's low byte damaged
  const TCarveResult unsure = CarveImage(broken.bytes, "items", kItemColumns);
  ASSERT_EQ(unsure.rows.size(), 1u);
  EXPECT_EQ(unsure.rows[0].row_id, 0);
}

TEST(ParserInfo, SignatureAcrossFinderWindowsIsFound) {
  TTestImage image = EmptyItemsTable(4096, 2);
  // The cell's first serial type (0x00) is the 20th byte scanned, its 0x55 the 21st.
  const auto values = ItemValues(Marker(7), 7, 10);
  image.PutCell(2, 8 + 19 - 3, 7, values);
  ASSERT_EQ(image.bytes[4096 + 27], 0x00);
  ASSERT_EQ(image.bytes[4096 + 28], 0x55);
  const TCarveResult result = CarveImage(image.bytes, "items", kItemColumns);
  ASSERT_EQ(result.rows.size(), 1u);
  EXPECT_EQ(result.rows[0].row_id, 7);
}

TEST(ParserInfo, LiveRowsAreNeverCarved) {
  TTestImage image(4096, 2);
  image.Schema({{"items", 2}});
  // Three live cells at the end of the page.
  std::size_t content = 4096;
  std::vector<std::uint32_t> live;
  for (int id = 1; id <= 3; ++id) {
    const auto values = ItemValues("Litems#00000" + std::to_string(id), id);
    content -= CellSize(id, values);
    image.PutCell(2, content, id, values);
    live.push_back(static_cast<std::uint32_t>(content));
  }
  // The gap holds an old copy of live row 2 and a deleted row 9.
  const std::size_t copy_at = 600;
  image.PutCell(2, copy_at, 2, ItemValues("Litems#000002", 2));
  image.PutCell(2, 1200, 9, ItemValues(Marker(9), 9));
  // A freeblock (below the content start) holds a copy of live row 3 whose row id is overwritten.
  const auto row3 = ItemValues("Litems#000003", 3);
  const std::size_t block = 2000;
  content = block;
  image.PutCell(2, block, 3, row3);
  image.MakeFreeblock(2, block, 0, static_cast<std::uint32_t>(CellSize(3, row3)));
  image.PageHeader(2, 13, static_cast<std::uint32_t>(block), 3, static_cast<std::uint32_t>(content));
  for (std::uint32_t i = 0; i < 3; ++i) image.CellPointer(2, i, live[i]);
  // Stale pointers behind the live array: one equal to a live pointer, one into a live cell.
  image.Put16(2, 8 + 6, live[1]);
  image.Put16(2, 8 + 8, live[0] + 10);
  image.Put16(2, 8 + 10, 1200);

  const TCarveResult result = CarveImage(image.bytes, "items", kItemColumns);
  EXPECT_EQ(Markers(result), std::vector<std::string>{Marker(9)});
  EXPECT_GE(result.stats.dropped_live_row_id, 1);
  EXPECT_GE(result.stats.dropped_live_copy, 1);
}

TEST(ParserInfo, FreeblockChainIsOfferedLastBlockFirstAndCyclesEnd) {
  for (const bool cycle : {false, true}) {
    TTestImage image(4096, 2);
    image.Schema({{"items", 2}});
    const std::size_t blocks[] = {1000, 2000, 3000};
    for (int i = 0; i < 3; ++i) {
      const auto values = ItemValues(Marker(i), i);
      image.PutCell(2, blocks[i], 200 + i, values);
      const std::uint32_t next = i < 2 ? static_cast<std::uint32_t>(blocks[i + 1]) : cycle ? 1000 : 0;
      image.MakeFreeblock(2, blocks[i], next, static_cast<std::uint32_t>(CellSize(200 + i, values)));
    }
    const auto live = ItemValues("Litems#000001", 1);
    const std::size_t live_at = 4096 - CellSize(1, live);
    image.PutCell(2, live_at, 1, live);
    image.PageHeader(2, 13, 1000, 1, 900);
    image.CellPointer(2, 0, static_cast<std::uint32_t>(live_at));
    const TCarveResult result = CarveImage(image.bytes, "items", kItemColumns);
    EXPECT_EQ(Markers(result), (std::vector<std::string>{Marker(2), Marker(1), Marker(0)})) << cycle;
    for (const TCarvedRow& row : result.rows) {
      EXPECT_EQ(row.where.area, TCarveArea::Freeblock);
      EXPECT_TRUE(row.from_freeblock);
      EXPECT_EQ(row.row_id, 0);  // overwritten by the freeblock's header
    }
  }
}

TEST(ParserInfo, TrunkWith300LeavesIsScannedAfterItsLeafNumbers) {
  TTestImage image = EmptyItemsTable(4096, 304);
  image.SetFreelist(3, 301);
  image.Put32(3, 0, 0);
  image.Put32(3, 4, 300);
  for (std::uint32_t i = 0; i < 300; ++i) image.Put32(3, 8 + 4 * i, 4 + i);
  image.PutCell(3, 8 + 1200 + 40, 77, ItemValues(Marker(77), 77));
  TParserInfo engine(image.bytes, "items", kItemColumns);
  TGenericCarver carver(engine, kItemColumns, {{0x00, 0x55}});
  engine.ParseTable();
  EXPECT_EQ(engine.FreelistTrunkPages(), std::vector<std::uint32_t>{2});
  EXPECT_EQ(engine.FreelistLeafPages().size(), 300u);
  ASSERT_EQ(carver.Rows.size(), 1u);
  EXPECT_EQ(carver.Rows[0].Text(2), Marker(77));
  EXPECT_EQ(carver.Rows[0].where.area, TCarveArea::FreelistTrunk);

  // A leaf count larger than the page can hold is cut to what it holds; a trunk chain that
  // comes back to itself ends.
  image.Put32(3, 4, 0xFFFFFFFF);
  image.Put32(3, 0, 3);
  TParserInfo wild(image.bytes, "items", kItemColumns);
  TGenericCarver wild_carver(wild, kItemColumns, {{0x00, 0x55}});
  wild.ParseTable();
  EXPECT_EQ(wild.FreelistTrunkPages().size(), 1u);
  EXPECT_LE(wild.FreelistLeafPages().size(), (4096u - 8) / 4);
}

TEST(ParserInfo, PageSizeField1Means65536) {
  TTestImage image = EmptyItemsTable(65536, 2);
  image.PutCell(2, 40000, 5, ItemValues(Marker(5), 5));
  TParserInfo engine(image.bytes, "items", kItemColumns);
  TGenericCarver carver(engine, kItemColumns, {{0x00, 0x55}});
  engine.ParseTable();
  EXPECT_EQ(engine.PageSize(), 65536u);
  ASSERT_EQ(carver.Rows.size(), 1u);
  EXPECT_EQ(carver.Rows[0].where.file_offset, 65536 + 40000 + 4);  // payload size, row id, header size
}

TEST(ParserInfo, LiveSchemaRootFirstAndStaleRootsAsExtraSources) {
  TTestImage image(4096, 3);
  image.Schema({{"items", 2}});
  // A stale schema entry (behind the live pointer array) names "items" with root page 3.
  const std::vector<TFixtureValue> stale{std::string("table"), std::string("items"), std::string("items"),
                                         std::int64_t{3}, std::string("CREATE TABLE items(x)")};
  image.PutCell(1, 1000, 300, stale);
  image.CellPointer(1, 1, 1000);
  const auto live = ItemValues("Litems#000001", 1);
  const std::size_t live_at = 4096 - CellSize(1, live);
  image.PutCell(2, live_at, 1, live);
  image.PageHeader(2, 13, 0, 1, static_cast<std::uint32_t>(live_at));
  image.CellPointer(2, 0, static_cast<std::uint32_t>(live_at));
  image.PageHeader(3, 13, 0, 0, 4096);
  image.PutCell(3, 500, 8, ItemValues(Marker(8), 8));
  image.PutCell(3, 1500, 1, live);  // an old copy of the live row on the stale root
  TParserInfo engine(image.bytes, "items", kItemColumns);
  EXPECT_EQ(engine.FindTableRootPage("items"), 2u);
  EXPECT_EQ(engine.FindTableRootPage("ITEMS"), 2u);
  EXPECT_EQ(engine.FindTableRootPage("other"), 0u);
  TGenericCarver carver(engine, kItemColumns, {{0x00, 0x55}});
  engine.ParseTable();
  ASSERT_EQ(carver.Rows.size(), 1u);
  EXPECT_EQ(carver.Rows[0].Text(2), Marker(8));
  EXPECT_EQ(carver.Rows[0].where.page, 2u);
}

TEST(ParserInfo, AbortFlagStopsTheCarve) {
  TTestImage image = EmptyItemsTable(4096, 2);
  image.PutCell(2, 8, 42, ItemValues(Marker(42), 42));
  ScanAbortFlag = 1;
  const TCarveResult result = CarveImage(image.bytes, "items", kItemColumns);
  ScanAbortFlag = 0;
  EXPECT_TRUE(result.rows.empty());
}

TEST(ParserInfo, MissingFileCarvesNothing) {
  const ScopedTempFolder dir;
  TParserInfo engine(dir.Path() + "missing.db", "items");
  EXPECT_EQ(engine.ColumnCount, 20);
  TGenericCarver carver(engine, kItemColumns, {{0x00, 0x55}});
  engine.ParseTable();
  EXPECT_TRUE(carver.Rows.empty());
}

TEST(ParserInfo, SchemaWith200EntriesAndQuotedTableNames) {
  const ScopedTempFolder dir;
  const std::string path = dir.Path() + "schema.db";
  {
    TFixtureDb db(path);
    db.Begin();
    for (int i = 0; i < 200; ++i) db.Exec("CREATE TABLE t" + std::to_string(i) + "(a, b)");
    db.Exec("CREATE TABLE \"we\"\"ird\"(a, b, c)");
    db.Exec(
        "CREATE TABLE items(id INTEGER PRIMARY KEY, guid TEXT, marker TEXT, kind INTEGER, amount REAL, body TEXT, "
        "data BLOB, tail TEXT)");
    for (int n = 1; n <= 30; ++n) db.Insert("items", ItemValues(n == 17 ? Marker(17) : "Litems#0000" + std::to_string(10 + n), n));
    db.Commit();
    db.DeleteRow("items", 17);
  }
  std::int64_t root = 0;
  {
    TSQLiteDatabase db(path);
    root = db.GetTable("select rootpage from sqlite_master where name='items'")->FieldAsInteger(0);
  }
  TParserInfo engine(path, "items");
  EXPECT_EQ(engine.ColumnCount, kItemColumns);
  EXPECT_EQ(engine.FindTableRootPage("items"), static_cast<std::uint32_t>(root));
  TGenericCarver carver(engine, kItemColumns, {{0x00, 0x55}});
  engine.ParseTable();
  ASSERT_EQ(carver.Rows.size(), 1u);
  EXPECT_EQ(carver.Rows[0].Text(2), Marker(17));
  EXPECT_EQ(engine.LiveRowCount(), 29u);

  EXPECT_EQ(TParserInfo(path, "we\"ird").ColumnCount, 3);
  // A table name is an identifier, never SQL.
  EXPECT_THROW(TParserInfo(path, "items\" where 0 union select 1 --"), ESQLiteException);
}

TEST(ParserInfo, HugeSerialTypesAreRefusedNotSummed) {
  TTestImage image = EmptyItemsTable(4096, 2);
  std::size_t at = 4096 + 100;
  for (const std::uint8_t b : {0x0A, 0x00, 0x55}) image.bytes[at++] = b;
  for (int column = 0; column < 6; ++column)
    for (int i = 0; i < 9; ++i) image.bytes[at++] = i == 8 ? 0x7F : 0xBF;  // about 2^62 bytes each
  const TCarveResult result = CarveImage(image.bytes, "items", kItemColumns);
  EXPECT_TRUE(result.rows.empty());
}

TEST(ParserInfo, ALaterCellInsideADeletedRecordEndsThatRecordsBytes) {
  // A deleted record (row 9) whose body a later cell (row 10, deleted too, so that both lie in
  // one freeblock) overwrote from byte 120 of the record on: row 9's values from there on are
  // not its own and are not read; row 10 is whole.
  TTestImage image(4096, 2);
  image.Schema({{"items", 2}});
  const auto old_values = ItemValues(Marker(9), 9, 300);
  const std::size_t block = 1000;
  const std::size_t old_size = CellSize(9, old_values);
  image.PutCell(2, block, 9, old_values);
  const std::size_t newer_at = block + 120;
  const std::size_t newer_size = image.PutCell(2, newer_at, 10, ItemValues(Marker(10), 10, 20));
  ASSERT_LT(newer_at + newer_size, block + old_size);
  image.MakeFreeblock(2, block, 0, static_cast<std::uint32_t>(old_size));
  const auto live = ItemValues("Litems#000001", 1);
  const std::size_t live_at = 4096 - CellSize(1, live);
  image.PutCell(2, live_at, 1, live);
  image.PageHeader(2, 13, static_cast<std::uint32_t>(block), 1, static_cast<std::uint32_t>(block));
  image.CellPointer(2, 0, static_cast<std::uint32_t>(live_at));

  const TCarveResult result = CarveImage(image.bytes, "items", kItemColumns);
  EXPECT_GE(result.stats.cut_by_cell, 1);
  const TCarvedRow* older = nullptr;
  const TCarvedRow* newer = nullptr;
  for (const TCarvedRow& row : result.rows) {
    if (row.Text(2) == Marker(9)) older = &row;
    if (row.Text(2) == Marker(10)) newer = &row;
  }
  ASSERT_NE(older, nullptr);
  ASSERT_NE(newer, nullptr);
  // The older record's guid, marker and numbers lie before the newer cell: they are read; its
  // body, blob and closing marker would be the newer cell's bytes: they are not.
  EXPECT_EQ(older->Integer(3), 63);
  EXPECT_EQ(older->fields[5].kind, TCarvedRow::TKind::Null);
  EXPECT_EQ(older->Text(7), "");
  EXPECT_EQ(newer->Text(7), Marker(10));
}

TEST(ParserInfo, ALaterCellFreedInTurnStillEndsTheOlderRecordsBytes) {
  // A deleted record (row 209) in the page's unused gap, whose body a later cell (row 210)
  // overwrote; that cell was freed in turn, so a freeblock's header took its payload size and
  // row id. Row 209's values from row 210's first byte on are not its own.
  TTestImage image(4096, 2);
  image.Schema({{"items", 2}});
  const std::size_t old_at = 200;
  const auto old_values = ItemValues(Marker(209), 209, 300);
  const std::size_t old_size = image.PutCell(2, old_at, 209, old_values);
  const std::size_t newer_at = old_at + 150;
  const std::size_t newer_size = image.PutCell(2, newer_at, 210, ItemValues(Marker(210), 210, 60));
  ASSERT_LT(newer_at + newer_size, old_at + old_size);
  image.MakeFreeblock(2, newer_at, 0, static_cast<std::uint32_t>(newer_size));
  const auto live = ItemValues("Litems#000001", 1);
  const std::size_t live_at = 4096 - CellSize(1, live);
  image.PutCell(2, live_at, 1, live);
  image.PageHeader(2, 13, 0, 1, static_cast<std::uint32_t>(live_at));
  image.CellPointer(2, 0, static_cast<std::uint32_t>(live_at));

  const TCarveResult result = CarveImage(image.bytes, "items", kItemColumns);
  const TCarvedRow* older = nullptr;
  const TCarvedRow* newer = nullptr;
  for (const TCarvedRow& row : result.rows) {
    if (row.Text(2) == Marker(209)) older = &row;
    if (row.Text(2) == Marker(210)) newer = &row;
  }
  ASSERT_NE(older, nullptr);
  ASSERT_NE(newer, nullptr);
  EXPECT_EQ(older->row_id, 209);
  EXPECT_TRUE(older->where.cut_by_cell);
  EXPECT_EQ(older->Integer(3), 209 * 7);
  EXPECT_EQ(older->fields[5].kind, TCarvedRow::TKind::Null);  // its body reached into row 210's cell
  EXPECT_EQ(older->Text(7), "");
  EXPECT_EQ(newer->row_id, 0);  // its head is the freeblock's header
  EXPECT_EQ(newer->Text(7), Marker(210));
}

TEST(ParserInfo, AFreedCellAfterARecordsOverflowPageNumberLeavesItWhole) {
  // One freeblock holds two freed cells: row 207, whose payload continues on a freed overflow
  // page, and right after its overflow page number row 208, whose head still shows the
  // freeblock header it got when it was freed first. Row 207 ends where its local part and
  // page number end: row 208 takes nothing of it, and it is joined with its overflow page.
  TTestImage image(4096, 4);
  image.Schema({{"items", 2}});
  image.SetFreelist(3, 2);
  image.Put32(3, 4, 1);
  image.Put32(3, 8, 4);  // the trunk's one leaf: the overflow page
  const auto big_values = ItemValues(Marker(207), 207, 4700);
  const std::vector<std::uint8_t> record = EncodeSqliteRecord(big_values);
  const std::int64_t local = TableLeafLocalSize(static_cast<std::int64_t>(record.size()), 4096);
  ASSERT_LT(local, static_cast<std::int64_t>(record.size()));
  ASSERT_LE(static_cast<std::int64_t>(record.size()) - local, 4092);
  const std::size_t block = 200;
  std::uint8_t varint[9];
  std::size_t at = image.PageOffset(2) + block;
  for (const std::uint64_t head : {static_cast<std::uint64_t>(record.size()), std::uint64_t{207}}) {
    const int n = EncodeVarint(head, varint);
    std::copy(varint, varint + n, image.bytes.begin() + static_cast<std::ptrdiff_t>(at));
    at += static_cast<std::size_t>(n);
  }
  std::copy(record.begin(), record.begin() + local, image.bytes.begin() + static_cast<std::ptrdiff_t>(at));
  at += static_cast<std::size_t>(local);
  image.Put32(2, at - image.PageOffset(2), 4);
  at += 4;
  std::copy(record.begin() + local, record.end(), image.bytes.begin() + static_cast<std::ptrdiff_t>(image.PageOffset(4) + 4));
  const std::size_t big_size = at - image.PageOffset(2) - block;
  const std::size_t second_at = block + big_size;
  const std::size_t second_size = image.PutCell(2, second_at, 208, ItemValues(Marker(208), 208, 60));
  image.MakeFreeblock(2, second_at, 0, static_cast<std::uint32_t>(second_size));
  image.MakeFreeblock(2, block, 0, static_cast<std::uint32_t>(big_size + second_size));
  const auto live = ItemValues("Litems#000001", 1);
  const std::size_t live_at = 4096 - CellSize(1, live);
  image.PutCell(2, live_at, 1, live);
  image.PageHeader(2, 13, static_cast<std::uint32_t>(block), 1, 150);
  image.CellPointer(2, 0, static_cast<std::uint32_t>(live_at));

  const TCarveResult result = CarveImage(image.bytes, "items", kItemColumns);
  const TCarvedRow* big = nullptr;
  const TCarvedRow* second = nullptr;
  for (const TCarvedRow& row : result.rows) {
    if (row.Text(2) == Marker(207)) big = &row;
    if (row.Text(2) == Marker(208)) second = &row;
  }
  ASSERT_NE(big, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(big->where.joined_overflow);
  EXPECT_FALSE(big->where.cut_by_cell);
  EXPECT_EQ(big->Text(5), std::string(4700, 'b'));
  EXPECT_EQ(big->Text(7), Marker(207));
  EXPECT_EQ(second->Text(7), Marker(208));
}
