// The call-history parser against generated call_history.db (iOS 7) and CallHistory.storedata
// (iOS 8, and iOS 9 with the rebuilt table) files, their oracles, and hand-made records.
#include "recovery/parser_callhistory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "tests/recovery/support/table_fixtures.h"
#include "tests/recovery/support/test_image.h"

namespace {

// Every call of the fixtures has an address of its own: "+4930" and 1000000 + its number.
std::optional<int> RowOfAddress(const TTableFixture& fixture, std::string address) {
  // The length test runs first: 5 characters of prefix and 7 digits make 12, so the number stays
  // within an int. "+49301000042" gives 1000042 - 1000000 = row 42. An address of another length
  // or prefix, or a number outside the fixture's rows, gives no row, which callers treat as a call
  // that is not in the table.
  address = Trim(address);
  if (address.size() != 12 || address.rfind("+4930", 0) != 0) return std::nullopt;
  const int n = std::stoi(address.substr(5)) - 1000000;
  if (n < 0 || n >= static_cast<int>(fixture.build.rows.size())) return std::nullopt;
  return n;
}

// Builds the expected record straight from the fixture's own values, without the parser. It fills
// just the fields that Same compares; the row id, the deleted mark and the unknown bits keep their
// defaults and are checked separately.
TZCallRecord RecordTruth(const TTableFixture& fixture, int n) {
  TZCallRecord r;
  r.Answered = static_cast<std::int32_t>(fixture.Integer(n, "ZANSWERED"));
  r.Originated = static_cast<std::int32_t>(fixture.Integer(n, "ZORIGINATED"));
  r.ZDate = fixture.Real(n, "ZDATE");
  r.ZDuration = fixture.Real(n, "ZDURATION");
  r.ZAddress = fixture.Text(n, "ZADDRESS");
  return r;
}

// The iOS 7 counterpart of RecordTruth. The date is an integer column here and the duration a real
// one, and no direction is filled in.
TCall CallTruth(const TTableFixture& fixture, int n) {
  TCall c;
  c.Address = fixture.Text(n, "address");
  c.CallDate = fixture.Integer(n, "date");
  c.CallDuration = fixture.Real(n, "duration");
  c.Answered = static_cast<std::int32_t>(fixture.Integer(n, "answered"));
  return c;
}

// Dates and durations are compared exactly, without a tolerance: SQLite stores a real as its
// 8-byte double, so a correctly read value has the same bits. Row id and unknown bits are left
// out, so a carved call that lost its row id can still match.
bool Same(const TZCallRecord& a, const TZCallRecord& b) {
  return Trim(a.ZAddress) == Trim(b.ZAddress) && a.ZDate == b.ZDate && a.ZDuration == b.ZDuration &&
         a.Answered == b.Answered && a.Originated == b.Originated;
}

bool Same(const TCall& a, const TCall& b) {
  return Trim(a.Address) == Trim(b.Address) && a.CallDate == b.CallDate && a.CallDuration == b.CallDuration &&
         a.Answered == b.Answered;
}

// std::to_string prints six decimals, so two doubles that Same tells apart can look equal in a
// failure message.
std::string Show(const TZCallRecord& r) {
  return "[" + r.ZAddress + "] date " + std::to_string(r.ZDate) + " duration " + std::to_string(r.ZDuration) +
         " answered " + std::to_string(r.Answered) + " originated " + std::to_string(r.Originated);
}

std::string Show(const TCall& c) {
  return "[" + c.Address + "] date " + std::to_string(c.CallDate) + " duration " + std::to_string(c.CallDuration) +
         " answered " + std::to_string(c.Answered);
}

// The schema picks the fixture file and the version picks the layout the parser reads it with, so
// the two have to belong together.
struct TCallCase {
  const char* schema;
  const char* version;
};

class CallLayouts : public ::testing::TestWithParam<TCallCase> {};

// Checks a parser's list of one record type against the fixture.
template <typename TItem, typename TTruth>
void CheckAgainstOracle(const TTableFixture& fixture, const std::vector<TItem>& items, TTruth truth_of,
                        std::string TItem::*address) {
  // A deleted row may turn up as several carved copies, so each row keeps a list of them; the
  // pointers refer into items, which outlives the map. Existing rows are only counted, as each
  // must appear exactly once.
  std::map<int, std::vector<const TItem*>> carved;
  std::map<int, int> listed;
  bool seen_existing = false;
  for (const TItem& item : items) {
    // The list must hold the carved calls first and the existing ones after them: from the first
    // existing call on, a deleted one fails.
    EXPECT_FALSE(seen_existing && item.Deleted) << "a carved call after the existing ones";
    seen_existing = seen_existing || !item.Deleted;
    const auto n = RowOfAddress(fixture, item.*address);
    if (!n) {
      ADD_FAILURE() << "a call that is no row of the table: " << Show(item);
      continue;
    }
    const bool deleted = fixture.oracle.rows[static_cast<std::size_t>(*n)].deleted;
    if (item.Deleted) {
      EXPECT_TRUE(deleted) << "existing " << Show(item) << " shown as deleted";
      carved[*n].push_back(&item);
      // Row id 0 means that the id is unknown, which is allowed here; an id that is given has to
      // be the right one.
      if (item.RowId > 0) {
        EXPECT_EQ(item.RowId, fixture.build.rows[static_cast<std::size_t>(*n)].row_id);
      }
    } else {
      EXPECT_FALSE(deleted);
      ++listed[*n];
      EXPECT_TRUE(Same(truth_of(fixture, *n), item)) << Show(item) << " truth " << Show(truth_of(fixture, *n));
    }
  }
  // Also the short calls of small row ids whose cells' heads a freeblock's header took.
  std::map<std::string, int> intact, recovered;
  for (const int n : fixture.SurvivingDeletedRows()) {
    const TOracleRow& row = fixture.oracle.rows[static_cast<std::size_t>(n)];
    const std::string area = fixture.SurvivalArea(n);
    ++intact[area];
    const auto it = carved.find(n);
    const auto truth = truth_of(fixture, n);
    // One copy that matches in full is enough. Other copies of the same row may be incomplete, for
    // example because part of their bytes was reused.
    if (it == carved.end() ||
        std::none_of(it->second.begin(), it->second.end(), [&](const TItem* item) { return Same(truth, *item); })) {
      ADD_FAILURE() << row.marker << " (" << area << ", " << fixture.ColumnCount(n) << " columns) lost; truth "
                    << Show(truth);
      continue;
    }
    // The freeblock's header overwrote the row id, so any id reported for such a row would be made
    // up.
    if (row.head_lost)
      for (const TItem* item : it->second) EXPECT_EQ(item->RowId, 0) << row.marker;
    // Reached only when a full match was found, so the count per area can be compared with intact
    // below.
    ++recovered[area];
  }
  // Keeps the test from passing on nothing: if the fixture had no surviving row in one of these
  // areas, intact and recovered would agree at 0.
  for (const char* area : {"gap", "freeblock", "freelist-leaf", "freeblock without its head"})
    EXPECT_GT(intact[area], 0) << fixture.schema << " has no surviving call in " << area;
  for (const auto& [area, count] : intact) EXPECT_EQ(recovered[area], count) << area;
  // A row that was not listed reads as 0 through operator[] and one listed twice as 2, so both
  // fail.
  for (std::size_t n = 0; n < fixture.oracle.rows.size(); ++n)
    if (!fixture.oracle.rows[n].deleted) EXPECT_EQ(listed[static_cast<int>(n)], 1) << fixture.oracle.rows[n].marker;
}

}  // namespace

TEST_P(CallLayouts, DeletedCallsAreRecoveredAndExistingOnesListedOnceWithTheirValues) {
  const TTableFixture& fixture = TableFixture(GetParam().schema);
  const TParserCallHistory parser(fixture.path, GetParam().version);
  // Only one of the two lists is filled: Items by the new layout and Calls by the old one. The
  // other must stay empty, or records would be read with the wrong layout.
  if (parser.NewLayout) {
    EXPECT_TRUE(parser.Calls.empty());
    CheckAgainstOracle(fixture, parser.Items, RecordTruth, &TZCallRecord::ZAddress);
  } else {
    EXPECT_TRUE(parser.Items.empty());
    CheckAgainstOracle(fixture, parser.Calls, CallTruth, &TCall::Address);
  }
}

// Every value a carved call gives is its row's, or the call marks it unknown (it reads 0).
TEST_P(CallLayouts, CarvedValuesAreTheirRowsOrMarkedUnknown) {
  const TTableFixture& fixture = TableFixture(GetParam().schema);
  const TParserCallHistory parser(fixture.path, GetParam().version);
  int checked = 0;
  // Takes the place of Same for incomplete calls. With the bit set the field must be 0, even if
  // the row's true value is 45; with the bit clear it must be exactly 45, so a wrong value cannot
  // pass unmarked.
  const auto holds = [](std::uint32_t unknown, std::uint32_t bit, double carved, double truth) {
    return (unknown & bit) != 0 ? carved == 0 : carved == truth;
  };
  for (const TZCallRecord& r : parser.Items) {
    // Existing calls and unknown addresses are passed over here, since CheckAgainstOracle already
    // judges both.
    const auto n = r.Deleted ? RowOfAddress(fixture, r.ZAddress) : std::nullopt;
    if (!n) continue;
    ++checked;
    const TZCallRecord truth = RecordTruth(fixture, *n);
    EXPECT_TRUE(holds(r.Unknown, kCallDateUnknown, r.ZDate, truth.ZDate) &&
                holds(r.Unknown, kCallDurationUnknown, r.ZDuration, truth.ZDuration) &&
                holds(r.Unknown, kCallAnsweredUnknown, r.Answered, truth.Answered) &&
                holds(r.Unknown, kCallDirectionUnknown, r.Originated, truth.Originated))
        << Show(r) << " unknown " << r.Unknown << " truth " << Show(truth);
  }
  for (const TCall& c : parser.Calls) {
    const auto n = c.Deleted ? RowOfAddress(fixture, c.Address) : std::nullopt;
    if (!n) continue;
    ++checked;
    const TCall truth = CallTruth(fixture, *n);
    EXPECT_TRUE(holds(c.Unknown, kCallDateUnknown, static_cast<double>(c.CallDate), static_cast<double>(truth.CallDate)) &&
                holds(c.Unknown, kCallDurationUnknown, c.CallDuration, truth.CallDuration) &&
                holds(c.Unknown, kCallAnsweredUnknown, c.Answered, truth.Answered))
        << Show(c) << " unknown " << c.Unknown << " truth " << Show(truth);
  }
  // One of the two loops runs over an empty list, so this makes sure that the other really
  // compared something.
  EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CallLayouts,
                         ::testing::Values(TCallCase{"calls-7", "7.1.2"}, TCallCase{"calls-8", "8.4"},
                                           TCallCase{"calls-9", "10.3"}));

TEST(CallHistoryParser, CallsDeletedBeforeTheUpgradeToIos9AreReadWithTheOldLayout) {
  const TTableFixture& fixture = TableFixture("calls-9");
  const TParserCallHistory parser(fixture.path, "9.0");
  // A multimap, because one address can have several carved copies, and any of them may be the
  // complete one.
  std::multimap<std::string, const TZCallRecord*> carved;
  for (const TZCallRecord& r : parser.Items)
    if (r.Deleted) carved.emplace(r.ZAddress, &r);
  int old_intact = 0, old_recovered = 0;
  for (const int n : fixture.IntactDeletedRows()) {
    // Looks only at rows deleted while the table still had its old form. Their records differ in
    // form from those written after the rebuild, yet the parser is given an iOS 9 version.
    if (fixture.oracle.rows[static_cast<std::size_t>(n)].planned != "early") continue;
    ++old_intact;
    const TZCallRecord truth = RecordTruth(fixture, n);
    const auto [first, last] = carved.equal_range(truth.ZAddress);
    old_recovered += std::any_of(first, last, [&](const auto& entry) { return Same(truth, *entry.second); });
  }
  EXPECT_GT(old_intact, 20);
  EXPECT_EQ(old_recovered, old_intact);
}

TEST(CallHistoryParser, ExistingRowsWithoutDateOrWithFractionalDurationsAreRead) {
  const TTableFixture& fixture = TableFixture("calls-8");
  const TParserCallHistory parser(fixture.path, "8.4");
  int without_date = 0, fractional = 0;
  for (const TZCallRecord& r : parser.Items) {
    if (r.Deleted) continue;
    without_date += r.ZDate == 0 ? 1 : 0;
    // The cast cuts off the fraction: 12.5 becomes 12 and counts, 12.0 stays equal and does not.
    fractional += r.ZDuration != static_cast<double>(static_cast<std::int64_t>(r.ZDuration)) ? 1 : 0;
  }
  EXPECT_GT(without_date, 0);  // NULL dates read as 0, and every call after them is still read
  EXPECT_GT(fractional, 100);
}

TEST(CallHistoryParser, LayoutFollowsTheSystemVersion) {
  // Versions before iOS 7 have no layout, and an empty version falls back to the newest one. The
  // calls-7 file below is a readable database, so its empty lists come from the version alone.
  const std::vector<std::pair<std::string, TCallLayout>> cases = {
      {"6.1.3", TCallLayout::None}, {"7.1", TCallLayout::Ios7},  {"8.4", TCallLayout::Ios8},
      {"9.0", TCallLayout::Ios9},   {"10.3", TCallLayout::Ios9}, {"", TCallLayout::Ios9}};
  for (const auto& [version, layout] : cases) EXPECT_EQ(CallLayoutForVersion(version), layout) << version;
  const TParserCallHistory old(TableFixture("calls-7").path, "6.1.3");
  EXPECT_TRUE(old.Items.empty());
  EXPECT_TRUE(old.Calls.empty());
}

namespace {

std::vector<TFixtureValue> RecordValues(int n, const std::string& address, bool text_address = false) {
  const TFixtureRecipe recipe = CallsFixture9({});
  // Rows from the last tenth on are in the form used after the upgrade, with the address as a
  // blob; earlier rows keep it as text. text_address forces text on a new row, to build a record
  // that the parser must refuse.
  const int first_new = recipe.row_count * 9 / 10;
  std::vector<TFixtureValue> values = recipe.make_row(n, "Dcall#000000");
  values[0] = std::monostate{};  // the primary key is the row id, stored as NULL
  // The column list depends on the row number, so the address is found by name and not by a fixed
  // index.
  const std::vector<std::string> names = recipe.column_names(n);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != "ZADDRESS") continue;
    if (n >= first_new && !text_address) {
      values[i] = TFixtureBlob(address.begin(), address.end());
    } else {
      values[i] = address;
    }
  }
  return values;
}

std::vector<TZCallRecord> CarveRecords(const TTestImage& image, TCallLayout layout, int columns) {
  std::vector<TZCallRecord> records;
  std::vector<TCall> calls;
  TParserInfo engine(image.bytes, "ZCALLRECORD", columns);
  // The carver has to be attached to the engine before ParseTable runs, as it is what turns the
  // engine's finds into records. It also needs the list of old-style calls, which is dropped here.
  TCallCarver carver(engine, records, calls, layout);
  engine.ParseTable();
  return records;
}

}  // namespace

TEST(CallCarver, AnIos8FreeblockRecordThatStartsWithTheEntityTypeLostItsNull) {
  // Row id below 128 and a payload below 128 bytes: the freeblock header overwrites the payload
  // size, the row id, the header size and the primary key's NULL, so the block's content
  // starts at the entity's type 0x01.
  TTestImage image(4096, 2);
  image.Schema({{"ZCALLRECORD", 2}});
  const auto values = RecordValues(10, "+4930555");
  const std::size_t size = CellSize(11, values);
  ASSERT_LT(size, 128u);
  const std::size_t cell = 4096 - size;
  image.PutCell(2, cell, 11, values);
  // Must come after PutCell: it writes the 4-byte freeblock header over the head of the finished
  // cell. Next block 0 ends the chain.
  image.MakeFreeblock(2, cell, 0, static_cast<std::uint32_t>(size));
  // The page is a table leaf (type 13) with no live cells, whose first freeblock is the cell, so
  // the record can be found only through the freeblock chain.
  image.PageHeader(2, 13, static_cast<std::uint32_t>(cell), 0, static_cast<std::uint32_t>(cell));
  ASSERT_EQ(image.bytes[image.PageOffset(2) + cell + 4], 0x01);
  const std::vector<TZCallRecord> records = CarveRecords(image, TCallLayout::Ios8, 17);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].ZAddress, "+4930555");
  EXPECT_EQ(records[0].RowId, 0);
  // 420000000 + 9000 + 0.375 = 420009000.375, which a double holds exactly, so equality is meant.
  EXPECT_EQ(records[0].ZDate, 420000000.0 + 10 * 900.0 + 0.375);
}

TEST(CallCarver, AnIos9RecordWhoseAddressIsATextIsRefusedAndOneWithABlobIsRead) {
  TTestImage image(4096, 2);
  image.Schema({{"ZCALLRECORD", 2}});
  // No cells, no freeblocks and content starting at the page's end: everything behind the header
  // is unused gap, where both cells are placed.
  image.PageHeader(2, 13, 0, 0, 4096);
  const int n = 2300;  // written after the upgrade: 18 columns
  image.PutCell(2, 3000, n + 1, RecordValues(n, "+4930text", true));
  image.PutCell(2, 2000, n + 2, RecordValues(n, "+4930blob"));
  const std::vector<TZCallRecord> records = CarveRecords(image, TCallLayout::Ios9, 18);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].ZAddress, "+4930blob");
  EXPECT_EQ(records[0].RowId, n + 2);
}

TEST(CallHistoryParser, CarvedCopiesOfExistingCallsAreDropped) {
  TFixtureOptions options;
  options.rows = 200;
  // Makes a database of its own, because the UPDATE below changes the file.
  const TTableFixture fixture = MakeTableFixture("calls-8", options, "calls_copies");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(fixture.path.c_str(), &db), SQLITE_OK);
  // With secure_delete off, SQLite leaves freed bytes in place. The longer name makes a record
  // outgrow its cell, so the row is written anew and its old cell stays behind as a copy of a call
  // that still exists.
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA secure_delete=OFF; UPDATE ZCALLRECORD SET ZNAME = ZNAME || ' (a much longer name)' "
                         "WHERE Z_PK % 3 = 0",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // The UPDATE changes neither addresses nor which rows exist, so the oracle made before it still
  // holds.
  const auto is_live = [&](const TZCallRecord& r) {
    const auto n = RowOfAddress(fixture, r.ZAddress);
    return n && !fixture.oracle.rows[static_cast<std::size_t>(*n)].deleted;
  };
  std::vector<TZCallRecord> records;
  std::vector<TCall> calls;
  {
    TParserInfo engine(fixture.path, "ZCALLRECORD");
    TCallCarver carver(engine, records, calls, TCallLayout::Ios8);
    engine.ParseTable();
  }
  // Shows that the copies are really in the file and carvable; without this, the check on the
  // parser below could pass with nothing to drop.
  ASSERT_GT(std::count_if(records.begin(), records.end(), is_live), 0) << "the engine alone keeps such copies";
  const TParserCallHistory parser(fixture.path, "8.4");
  for (const TZCallRecord& r : parser.Items)
    if (r.Deleted) EXPECT_FALSE(is_live(r)) << Show(r);
}
