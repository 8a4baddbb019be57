// The calendar parser against generated Calendar.sqlitedb files of every layout (each with
// the history of upgrades that led to it), their oracles, and hand-made pages of older records
// in a newer table.
#include "recovery/parser_calendar.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "recovery/carved_duplicates.h"
#include "recovery/carved_marks.h"
#include "tests/recovery/support/table_fixtures.h"
#include "tests/recovery/support/test_image.h"

namespace {

// Builds the item a correct parser should give for fixture row n, from what the fixture recorded
// when it wrote the row. Here n is an index into the fixture's rows, not a row id; the id is
// looked up in build.rows. Deleted and Unknown keep their defaults, so callers compare those
// separately.
TCalendarItem Truth(const TTableFixture& fixture, int n) {
  TCalendarItem item;
  item.RowId = fixture.build.rows[static_cast<std::size_t>(n)].row_id;
  item.Summary = fixture.Text(n, "summary");
  item.Description = fixture.Text(n, "description");
  item.StartDate = fixture.Real(n, "start_date");
  item.EndDate = fixture.Real(n, "end_date");
  item.AllDay = static_cast<std::int32_t>(fixture.Integer(n, "all_day"));
  item.CalendarId = fixture.Integer(n, "calendar_id");
  item.EntityType = static_cast<std::int32_t>(fixture.Integer(n, "entity_type"));
  item.CompletionDate = fixture.Real(n, "completion_date");
  return item;
}

// Compares the eight values read from the columns, reals exactly. The row id is left out on
// purpose: a carved item whose cell head was overwritten has row id 0 and still counts as
// recovered.
bool SameValues(const TCalendarItem& a, const TCalendarItem& b) {
  return a.Summary == b.Summary && a.Description == b.Description && a.StartDate == b.StartDate &&
         a.EndDate == b.EndDate && a.AllDay == b.AllDay && a.CalendarId == b.CalendarId &&
         a.EntityType == b.EntityType && a.CompletionDate == b.CompletionDate;
}

// Text for failure messages only. std::to_string prints reals with six decimals, so two dates that
// differ by less look alike here although SameValues tells them apart.
std::string Show(const TCalendarItem& item) {
  return "[" + item.Summary + "] start " + std::to_string(item.StartDate) + " end " + std::to_string(item.EndDate) +
         " all day " + std::to_string(item.AllDay) + " calendar " + std::to_string(item.CalendarId) + " type " +
         std::to_string(item.EntityType) + " done " + std::to_string(item.CompletionDate) + " row " +
         std::to_string(item.RowId);
}

// The schema picks the generated database and the version picks the layout the parser reads it
// with, so the two must belong together.
struct TCalendarCase {
  const char* schema;
  const char* version;
};

class CalendarLayouts : public ::testing::TestWithParam<TCalendarCase> {};

}  // namespace

// Works in two passes: carved items are first grouped under the row their summary names, then each
// deleted row that still survives in the file must have a copy with its exact values. Tallies of
// surviving and recovered rows are kept by area and by column count, so a loss shows where it
// happened.
TEST_P(CalendarLayouts, EveryDeletedItemThatSurvivesIsRecoveredWithItsValues) {
  const TTableFixture& fixture = TableFixture(GetParam().schema);
  const TParserCalendar parser(fixture.path, GetParam().version);
  // Holds pointers into parser.Items, which stay valid because the parser is const and outlives
  // the map. A row can have several copies, hence a vector for each row.
  std::map<int, std::vector<const TCalendarItem*>> carved;
  for (const TCalendarItem& item : parser.Items) {
    if (!item.Deleted) continue;
    const auto n = fixture.RowOfText(item.Summary);
    // A deleted item must lead back to a deleted row. A summary that matches no row, or matches a
    // live one, is a false find and is kept out of the map so that it cannot pass for a recovery.
    if (!n || !fixture.oracle.rows[static_cast<std::size_t>(*n)].deleted) {
      ADD_FAILURE() << "an item that is no deleted row of the table: " << Show(item);
      continue;
    }
    carved[*n].push_back(&item);
    // Row id 0 stands for unknown, so only a positive id is held against the row's real one.
    if (item.RowId > 0) {
      EXPECT_EQ(item.RowId, fixture.build.rows[static_cast<std::size_t>(*n)].row_id) << Show(item);
    }
  }
  std::map<std::string, int> intact, recovered;
  std::map<std::size_t, int> intact_by_columns, recovered_by_columns;
  // Also the short items of small row ids whose cells' heads a freeblock's header took.
  for (const int n : fixture.SurvivingDeletedRows()) {
    const TOracleRow& row = fixture.oracle.rows[static_cast<std::size_t>(n)];
    const std::string area = fixture.SurvivalArea(n);
    // A row deleted before the table was rebuilt has the columns it was written with; any
    // other has those of the table it was last in.
    const std::size_t columns = row.planned == "early" ? fixture.ColumnCount(n) : 0;
    // Counted before the lookup, so a lost row leaves recovered one short of intact and fails the
    // totals below as well as its own check.
    ++intact[area];
    // Key 0 gathers the rows not planned as "early"; real column counts appear as keys only for
    // rows deleted before a rebuild.
    ++intact_by_columns[columns];
    const TCalendarItem truth = Truth(fixture, n);
    const auto it = carved.find(n);
    // One exact copy is enough. Other copies of the row may be damaged by later writes;
    // CarvedValuesAreTheirRowsOrMarkedUnknown checks those.
    if (it == carved.end() || std::none_of(it->second.begin(), it->second.end(),
                                           [&](const TCalendarItem* item) { return SameValues(truth, *item); })) {
      ADD_FAILURE() << row.marker << " (" << area << ", " << fixture.ColumnCount(n) << " columns) lost; "
                    << (it == carved.end() ? std::string("no copy") : "a copy: " + Show(*it->second.front()))
                    << " truth " << Show(truth);
      continue;
    }
    // The row id sits in the first bytes of a cell, which the freeblock's header replaced. Every
    // copy of such a row must therefore report 0 instead of an id made from the overwritten bytes.
    if (row.head_lost)
      for (const TCalendarItem* item : it->second) EXPECT_EQ(item->RowId, 0) << row.marker;
    ++recovered[area];
    ++recovered_by_columns[columns];
  }
  // Guards against an empty pass: if the fixture had no survivor in one of these areas, the
  // comparison of totals would have nothing to prove there.
  for (const char* area : {"gap", "freeblock", "freelist-leaf", "overflow", "freeblock without its head"})
    EXPECT_GT(intact[area], 0) << GetParam().schema << " has no surviving item in " << area;
  for (const auto& [area, count] : intact) EXPECT_EQ(recovered[area], count) << area;
  for (const auto& [columns, count] : intact_by_columns) EXPECT_EQ(recovered_by_columns[columns], count) << columns;
}

TEST_P(CalendarLayouts, ExistingItemsAreListedOnceWithTheirValues) {
  const TTableFixture& fixture = TableFixture(GetParam().schema);
  const TParserCalendar parser(fixture.path, GetParam().version);
  std::map<int, int> listed;
  bool seen_existing = false;
  for (const TCalendarItem& item : parser.Items) {
    // Items must come as all carved ones first, then the existing ones. Once an existing item has
    // been seen, a later deleted one breaks that order.
    EXPECT_FALSE(seen_existing && item.Deleted) << "a carved item after the existing ones";
    seen_existing = seen_existing || !item.Deleted;
    if (item.Deleted) continue;
    const auto n = fixture.RowOfText(item.Summary);
    // Stops the test here, since without a matching row there is no index to look up the truth
    // with.
    ASSERT_TRUE(n.has_value()) << Show(item);
    ++listed[*n];
    TCalendarItem truth = Truth(fixture, *n);
    // Texts of existing items are expected trimmed, so the truth is trimmed too; carved items are
    // compared with the text as stored.
    truth.Summary = Trim(truth.Summary);
    truth.Description = Trim(truth.Description);
    // An existing row whose entity_type is NULL is expected to be listed as type 2, whatever Truth
    // read for it.
    if (fixture.IsNull(*n, "entity_type")) truth.EntityType = 2;
    EXPECT_TRUE(SameValues(truth, item)) << Show(item) << " truth " << Show(truth);
    EXPECT_EQ(item.RowId, truth.RowId);
  }
  std::size_t live = 0;
  for (std::size_t n = 0; n < fixture.oracle.rows.size(); ++n) {
    if (fixture.oracle.rows[n].deleted) continue;
    ++live;
    // The lookup adds a count of 0 for a live row that was not listed, so both a missing row (0)
    // and a repeated one (2) fail here.
    EXPECT_EQ(listed[static_cast<int>(n)], 1) << fixture.oracle.rows[n].marker;
  }
  // By now every live row has an entry, so a larger size means some existing item matched a
  // deleted row: with 50 live rows, one such item makes 51.
  EXPECT_EQ(listed.size(), live);
}

// Runs every TEST_P of CalendarLayouts on the four pairs, including the one defined further down,
// because gtest combines tests and parameters only when the program starts.
INSTANTIATE_TEST_SUITE_P(Layouts, CalendarLayouts,
                         ::testing::Values(TCalendarCase{"calendar-7", "7.1.2"}, TCalendarCase{"calendar-8", "8.4"},
                                           TCalendarCase{"calendar-9", "9.3.5"}, TCalendarCase{"calendar-10", "10.2"}));

TEST(CalendarParser, RecordsOfOlderLayoutsSurviveTheUpgradesAndAreRead) {
  // The generated databases hold older records: 52 columns in the iOS 8 and 9 ones (pages of the
  // rebuilt tables), 59 in the iOS 9 and 10 ones, 61 in the iOS 10 table itself.
  const std::vector<std::pair<const char*, std::vector<std::size_t>>> cases = {
      {"calendar-8", {52}}, {"calendar-9", {52, 59}}, {"calendar-10", {59, 61}}};
  for (const auto& [schema, layouts] : cases) {
    const TTableFixture& fixture = TableFixture(schema);
    // An empty version selects the iOS 10 layout, so the iOS 8 and 9 databases are also read here
    // with the newest layout asked for.
    const TParserCalendar parser(fixture.path, "");
    std::map<std::size_t, int> recovered;
    for (const TCalendarItem& item : parser.Items) {
      const auto n = item.Deleted ? fixture.RowOfText(item.Summary) : std::nullopt;
      // Only deleted items with all values right count as recovered, so a record of an older
      // layout read with shifted columns adds nothing.
      if (!n || !SameValues(Truth(fixture, *n), item)) continue;
      const TOracleRow& row = fixture.oracle.rows[static_cast<std::size_t>(*n)];
      // Rows of the table itself were rewritten by each rebuild; only those deleted before
      // one, or written after the last, keep their own length.
      const bool own_length = row.planned == "early" || fixture.ColumnCount(*n) == 61;
      if (own_length) ++recovered[fixture.ColumnCount(*n)];
    }
    for (const std::size_t columns : layouts) EXPECT_GT(recovered[columns], 0) << schema << ": " << columns;
  }
}

// Only the major version matters in these cases: 9.0 and 9.3.5 share a layout, and 12.1 uses that
// of iOS 10. Versions before 7 have none, while an unknown (empty) version falls back to the
// newest.
TEST(CalendarParser, LayoutFollowsTheSystemVersion) {
  const std::vector<std::pair<std::string, TCalendarLayout>> cases = {
      {"6.1", TCalendarLayout::None},   {"7.0", TCalendarLayout::Ios7},   {"7.1.2", TCalendarLayout::Ios7},
      {"8.4", TCalendarLayout::Ios8},   {"9.0", TCalendarLayout::Ios9},   {"9.3.5", TCalendarLayout::Ios9},
      {"10.3", TCalendarLayout::Ios10}, {"12.1", TCalendarLayout::Ios10}, {"", TCalendarLayout::Ios10}};
  for (const auto& [version, layout] : cases) EXPECT_EQ(CalendarLayoutForVersion(version), layout) << version;
  // With no layout for the version the parser gives no items, even though this file does hold a
  // calendar table.
  const TParserCalendar old(TableFixture("calendar-7").path, "6.1");
  EXPECT_TRUE(old.Items.empty());
}

TEST(CalendarParser, CalendarsAreRead) {
  const TParserCalendar_ calendars(TableFixture("calendar-10").path);
  ASSERT_EQ(calendars.Items.size(), 3u);
  EXPECT_EQ(calendars.Items[0].Title, "DEFAULT_CALENDAR_NAME");
  EXPECT_EQ(calendars.Items[1].OwnerIdentityEmail, "boss@example.com");
  EXPECT_EQ(calendars.Items[1].SelfIdentityEmail, "owner@example.com");
  // Find takes the calendar's id and gives null for an id that is not there, so callers must check
  // the result.
  ASSERT_NE(calendars.Find(3), nullptr);
  EXPECT_EQ(calendars.Find(3)->Title, "DEFAULT_TASK_CALENDAR_NAME");
  EXPECT_EQ(calendars.Find(4), nullptr);
  // A file that does not exist gives an empty list instead of an error. The fresh temporary folder
  // ensures that the name is not taken.
  const ScopedTempFolder folder("tl_cal_");
  EXPECT_TRUE(TParserCalendar_(folder.Path() + "missing.sqlitedb").Items.empty());
}

namespace {

// A row of the iOS 10 fixture's recipe in the layout it was written with.
std::vector<TFixtureValue> CalendarRow(int n, const std::string& summary) {
  const TFixtureRecipe recipe = CalendarFixture10({});
  std::vector<TFixtureValue> values = recipe.make_row(n, "Dcal#000000");
  const std::vector<std::string> names = recipe.column_names(n);
  // The set of columns depends on n, so the summary is found by name and not by a fixed position.
  // Names and values run in parallel: names[i] belongs to values[i].
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == "summary") values[i] = summary;
  return values;
}

}  // namespace

TEST(CalendarCarver, OlderRecordsInANewerTableAreReadWithTheirOwnLayout) {
  // The iOS 10 recipe writes rows 0-269 with 52 columns, 270-539 with 59, 540-809 with 61 and
  // the rest with 67. Two records lie in freeblocks at the end of the page (their header size
  // overwritten by the freeblock's header), two in the gap below (header size readable).
  struct TCase {
    // Selects the recipe row and with it the column count: 10 gives 52 columns, 300 gives 59, 600
    // gives 61 and 850 gives 67. It is independent of row_id, which is the id stored in the cell.
    int n;
    std::int64_t row_id;
    std::string summary;
  };
  // The order matters: cells are placed from the end of the page downwards, so the first two
  // become the freeblocks and the last two end up below them, in the gap.
  const std::vector<TCase> rows = {{600, 5, "nine in a freeblock"},
                                   {850, 6, "ten in a freeblock"},
                                   {10, 11, "seven in the gap"},
                                   {300, 301, "eight in the gap"}};
  TTestImage image(4096, 2);
  image.Schema({{"CalendarItem", 2}});
  std::size_t offset = 4096;
  std::vector<std::size_t> cells, sizes;
  for (const TCase& c : rows) {
    const auto values = CalendarRow(c.n, c.summary);
    sizes.push_back(CellSize(c.row_id, values));
    // Moves down by the cell's size and 8 spare bytes, so that neighbouring cells do not touch.
    offset -= sizes.back() + 8;
    image.PutCell(2, offset, c.row_id, values);
    cells.push_back(offset);
  }
  // The freeblocks chained in ascending order; the cell content starts at the lower one.
  image.MakeFreeblock(2, cells[1], static_cast<std::uint32_t>(cells[0]), static_cast<std::uint32_t>(sizes[1]));
  image.MakeFreeblock(2, cells[0], 0, static_cast<std::uint32_t>(sizes[0]));
  // A table leaf page with no live cells. The first freeblock and the start of the cell content
  // are both cells[1], which leaves the two lower cells in the unallocated gap, where only carving
  // can find them.
  image.PageHeader(2, 13, static_cast<std::uint32_t>(cells[1]), 0, static_cast<std::uint32_t>(cells[1]));
  std::vector<TCalendarItem> items;
  {
    // The table is given the 67 columns of the newest layout, so only row 850 fills it; the other
    // three records are shorter and must be recognised by their own length.
    TParserInfo engine(image.bytes, "CalendarItem", 67);
    // Nothing calls the carver directly: ParseTable reaches it through the engine and it fills
    // items. It must therefore exist before ParseTable runs, and items must outlive it.
    TCalendarCarver carver(engine, items, TCalendarLayout::Ios10);
    engine.ParseTable();
  }
  std::map<std::string, const TCalendarItem*> by_summary;
  for (const TCalendarItem& item : items) by_summary[item.Summary] = &item;
  const TFixtureRecipe recipe = CalendarFixture10({});
  for (const TCase& c : rows) {
    const int n = c.n;
    const std::string& summary = c.summary;
    SCOPED_TRACE(summary);
    ASSERT_EQ(by_summary.count(summary), 1u);
    const TCalendarItem& item = *by_summary[summary];
    const std::vector<std::string> names = recipe.column_names(n);
    const std::vector<TFixtureValue> values = CalendarRow(n, summary);
    // Expected value of a column in the row's own layout, with integers widened to double. A
    // column that this layout lacks, or that holds neither an integer nor a real, gives 0.
    const auto value = [&](const char* name) -> double {
      for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) {
          if (const auto* v = std::get_if<std::int64_t>(&values[i])) return static_cast<double>(*v);
          if (const auto* d = std::get_if<double>(&values[i])) return *d;
        }
      return 0;
    };
    EXPECT_EQ(item.StartDate, value("start_date"));
    EXPECT_EQ(item.EndDate, value("end_date"));
    EXPECT_EQ(item.AllDay, value("all_day"));
    EXPECT_EQ(item.CalendarId, value("calendar_id"));
    EXPECT_EQ(item.EntityType, value("entity_type"));
    EXPECT_EQ(item.CompletionDate, value("completion_date"));
  }
  // Freeblock candidates have no known row id.
  EXPECT_EQ(by_summary["nine in a freeblock"]->RowId, 0);
  // A cell in the gap keeps its first bytes, so its row id can still be read.
  EXPECT_EQ(by_summary["seven in the gap"]->RowId, 11);
}

// An empty summary is no reason to reject a record, even in a freeblock where the row id is lost
// as well. Recipe row 20 has 52 columns, matching the count and the iOS 7 layout given to the
// engine and carver.
TEST(CalendarCarver, AFreeblockItemWithoutSummaryIsKept) {
  TTestImage image(4096, 2);
  image.Schema({{"CalendarItem", 2}});
  const auto values = CalendarRow(20, "");
  const std::size_t cell = 4096 - CellSize(21, values);
  image.PutCell(2, cell, 21, values);
  // The freeblock covers exactly the one cell, which ends at the end of the page; its header
  // overwrites the cell's first bytes, hence the expected row id 0.
  image.MakeFreeblock(2, cell, 0, static_cast<std::uint32_t>(CellSize(21, values)));
  image.PageHeader(2, 13, static_cast<std::uint32_t>(cell), 0, static_cast<std::uint32_t>(cell));
  std::vector<TCalendarItem> items;
  TParserInfo engine(image.bytes, "CalendarItem", 52);
  TCalendarCarver carver(engine, items, TCalendarLayout::Ios7);
  engine.ParseTable();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Summary, "");
  EXPECT_EQ(items[0].RowId, 0);
}

TEST(CalendarParser, CarvedCopiesOfExistingItemsAreDropped) {
  TFixtureOptions options;
  options.rows = 80;
  // Makes a database of its own under a separate name, because this test changes the file and the
  // fixtures used by the other tests must stay as generated.
  const TTableFixture fixture = MakeTableFixture("calendar-7", options, "calendar_copies");
  // A longer url (a column the page does not show) moves each changed cell; the old records stay
  // behind in the page, where a freeblock header hides their row ids.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(fixture.path.c_str(), &db), SQLITE_OK);
  // With secure_delete on, SQLite would zero the freed cells and no old copy would remain. Only
  // url changes, a column TCalendarItem does not carry, so the old copies still equal the live
  // rows in every value compared.
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA secure_delete=OFF; UPDATE CalendarItem SET url = 'https://example.com/a/long/"
                         "address/of/the/event' WHERE ROWID % 3 = 0",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::vector<TCalendarItem> carved;
  {
    TParserInfo engine(fixture.path, "CalendarItem");
    TCalendarCarver carver(engine, carved, TCalendarLayout::Ios7);
    engine.ParseTable();
  }
  // True when the item's summary belongs to a row that still exists, which makes a carved item a
  // leftover copy and not a deleted entry.
  const auto is_live = [&](const TCalendarItem& item) {
    const auto n = fixture.RowOfText(item.Summary);
    return n && !fixture.oracle.rows[static_cast<std::size_t>(*n)].deleted;
  };
  // Shows that the update really left copies behind; without this the check on the parser below
  // could pass with nothing to drop.
  ASSERT_GT(std::count_if(carved.begin(), carved.end(), is_live), 0) << "the engine alone keeps such copies";
  const TParserCalendar parser(fixture.path, "7.1");
  for (const TCalendarItem& item : parser.Items)
    if (item.Deleted) EXPECT_FALSE(is_live(item)) << Show(item);
}

// Every value a carved item gives is its row's, or the item marks it unknown (shown empty); a
// text cut off is the start of its row's text with the fragment mark. Records that later cells
// or freeblock headers wrote over are where a value would otherwise come from other bytes.
TEST_P(CalendarLayouts, CarvedValuesAreTheirRowsOrMarkedUnknown) {
  const TTableFixture& fixture = TableFixture(GetParam().schema);
  const TParserCalendar parser(fixture.path, GetParam().version);
  // Unknown is tested first and demands an empty text. A cut text must carry the fragment mark
  // and, without it, be the start of the truth: for "Dentist visit", "Dent" with the mark holds,
  // while "Dent" without a cut flag fails.
  const auto text_holds = [](const std::string& carved, const std::string& truth, bool unknown, bool cut) {
    if (unknown) return carved.empty();
    if (cut) return IsFragmentText(carved) && truth.starts_with(WithoutFragmentMark(carved));
    return carved == truth;
  };
  int checked = 0, marked = 0;
  for (const TCalendarItem& item : parser.Items) {
    if (!item.Deleted) continue;
    const auto n = fixture.RowOfText(item.Summary);
    if (!n) continue;  // the summary itself is gone: nothing names the row
    ++checked;
    // Only counted, never required: how many items carry unknown values depends on what was
    // overwritten in the fixture.
    marked += item.Unknown != 0 ? 1 : 0;
    const TCalendarItem truth = Truth(fixture, *n);
    const auto unknown = [&](std::uint32_t bit) { return (item.Unknown & bit) != 0; };
    // Collects the names of all wrong values, so one failure message shows everything amiss with
    // the item.
    std::string wrong;
    if (!text_holds(item.Summary, truth.Summary, unknown(TCalendarItem::kSummaryUnknown),
                    unknown(TCalendarItem::kSummaryCut)))
      wrong += " summary";
    if (!text_holds(item.Description, truth.Description, unknown(TCalendarItem::kDescriptionUnknown),
                    unknown(TCalendarItem::kDescriptionCut)))
      wrong += " description";
    // A real marked unknown must be exactly 0, so a stray number from foreign bytes cannot slip
    // through behind the flag.
    if (unknown(TCalendarItem::kStartUnknown) ? item.StartDate != 0 : item.StartDate != truth.StartDate) wrong += " start";
    if (unknown(TCalendarItem::kEndUnknown) ? item.EndDate != 0 : item.EndDate != truth.EndDate) wrong += " end";
    // For the integer values the flag alone settles it: when it is set, the number itself is not
    // checked.
    if (!unknown(TCalendarItem::kAllDayUnknown) && item.AllDay != truth.AllDay) wrong += " all-day";
    if (!unknown(TCalendarItem::kCalendarUnknown) && item.CalendarId != truth.CalendarId) wrong += " calendar";
    if (!unknown(TCalendarItem::kKindUnknown) && item.EntityType != truth.EntityType) wrong += " kind";
    if (unknown(TCalendarItem::kCompletionUnknown) ? item.CompletionDate != 0
                                                   : item.CompletionDate != truth.CompletionDate)
      wrong += " completion";
    EXPECT_TRUE(wrong.empty()) << fixture.oracle.rows[static_cast<std::size_t>(*n)].marker << " gives values not its own:"
                               << wrong << "; " << Show(item) << " truth " << Show(truth);
  }
  // Ensures that at least one carved item was matched to its row; otherwise the loop would pass
  // without comparing anything.
  EXPECT_GT(checked, 0);
  // Puts the counts into the test report for comparison between runs; they set no limit.
  RecordProperty("carved", checked);
  RecordProperty("with_unknown_values", marked);
}
