// The message parser against generated sms.db files of both layouts (38 columns, and grown
// from 38 to 51), their oracles, and hand-made records for the cases a generated file does
// not show on purpose.
#include "recovery/parser_sms.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>

#include "foundation/flags.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "recovery/carved_duplicates.h"
#include "recovery/carved_marks.h"
#include "recovery/sms_readers.h"
#include "tests/recovery/support/message_digest.h"
#include "tests/recovery/support/table_fixtures.h"
#include "tests/recovery/support/test_image.h"
#include "tools/fixturegen/fixture_db.h"

namespace {

// The pointers lead into the parser's Items, so a result must not outlive the parser it was sorted
// from.
struct TSmsResult {
  std::map<int, std::vector<const TMessage*>> carved;  // by fixture row
  std::map<int, std::vector<const TMessage*>> live;
  std::vector<std::string> unknown;  // carved texts that name no deleted row
};

// Ties each parsed message to its fixture row, first by the marker in its text, then, for a cut
// carved text, by guid. Messages that match neither way go to unknown, existing ones included,
// with enough of their values to trace them.
TSmsResult Sort(const TTableFixture& fixture, const TParserSMS& parser) {
  TSmsResult result;
  std::map<std::string, int> by_guid;
  for (int n = 0; n < static_cast<int>(fixture.build.rows.size()); ++n) by_guid[fixture.Text(n, "guid")] = n;
  for (const TMessage& m : parser.Items) {
    auto n = fixture.RowOfText(m.Text);
    // A text cut off (a later cell written over it) before the whole marker: its row by its guid.
    if (!n && m.Deleted && m.Text.ends_with(kFragmentMark) && by_guid.count(m.Guid) != 0) n = by_guid[m.Guid];
    if (!n) {
      result.unknown.push_back("[" + m.Text.substr(0, 40) + "] guid " + m.Guid + " row id " + std::to_string(m.RowId) +
                               (m.Deleted ? " carved" : " existing"));
      continue;
    }
    (m.Deleted ? result.carved : result.live)[*n].push_back(&m);
  }
  return result;
}

// The message as the fixture wrote it.
TMessage Truth(const TTableFixture& fixture, int n) {
  // The row id is left unset, since Covers does not compare it and the tests check it on its own.
  // Items of this value are compared untrimmed, as they were written.
  TMessage m;
  m.Guid = fixture.Text(n, "guid");
  m.Text = fixture.Text(n, "text");
  m.HandleId = fixture.Integer(n, "handle_id");
  m.Service = fixture.Text(n, "service");
  m.Date = fixture.Integer(n, "date");
  m.DateRead = fixture.Integer(n, "date_read");
  m.IsFromMe = static_cast<std::int32_t>(fixture.Integer(n, "is_from_me"));
  m.HasAttachments = static_cast<std::int32_t>(fixture.Integer(n, "cache_has_attachments"));
  m.RoomNames = fixture.Text(n, "cache_roomnames");
  return m;
}

// Compares field by field; one that does not fit makes the whole false. With cut set, a text that
// is only the start of the full one passes too. The row id is left out, as a carved record may
// have lost it.
bool Covers(const TMessage& full, const TMessage& part, bool cut) {
  return TextCovers(full.Guid, part.Guid, cut) && TextCovers(full.Text, part.Text, cut) &&
         TextCovers(full.Service, part.Service, cut) && TextCovers(full.RoomNames, part.RoomNames, cut) &&
         ValueCovers(full.HandleId, part.HandleId, cut) && ValueCovers(full.Date, part.Date, cut) &&
         ValueCovers(full.DateRead, part.DateRead, cut) && ValueCovers(full.IsFromMe, part.IsFromMe, cut) &&
         ValueCovers(full.HasAttachments, part.HasAttachments, cut);
}

// Used in failure messages only; the text is cut to 30 characters to keep them readable.
std::string Show(const TMessage& m) {
  return "[" + m.Text.substr(0, 30) + "] guid " + m.Guid + " service " + m.Service + " date " + std::to_string(m.Date) +
         " read " + std::to_string(m.DateRead) + " handle " + std::to_string(m.HandleId) + " from me " +
         std::to_string(m.IsFromMe) + " rooms " + m.RoomNames;
}

void ExecSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The text is copied before sqlite3_free releases it, and the database is closed before the
  // result is asserted, because a failed ASSERT returns at once and would leave the file open.
  const std::string message = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// The parameter is the name of a table fixture, so each TEST_P below runs once for each layout.
class SmsLayouts : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(SmsLayouts, EveryDeletedMessageThatSurvivesIsRecoveredWithItsValues) {
  const TTableFixture& fixture = TableFixture(GetParam());
  const TParserSMS parser(fixture.path);
  // Items that match no row are reported first: a message made up by the carver would otherwise go
  // unseen, as the rest of the test walks the fixture's rows.
  const TSmsResult result = Sort(fixture, parser);
  for (const std::string& unknown : result.unknown)
    ADD_FAILURE() << "a message that is no row of the table: " << unknown;
  // Every carved message starts with its row's marker and guid. (The rest of a record may
  // have been overwritten since it was deleted; a complete copy of each is checked below.)
  for (const auto& [n, copies] : result.carved) {
    for (const TMessage* m : copies) {
      EXPECT_TRUE(TextCovers(fixture.Text(n, "guid"), m->Guid, true))
          << fixture.oracle.rows[static_cast<std::size_t>(n)].marker << ": " << Show(*m);
      // A row id of 0 means it could not be read, which is allowed. One that was read must be the
      // true one.
      if (m->RowId > 0) {
        EXPECT_EQ(m->RowId, fixture.build.rows[static_cast<std::size_t>(n)].row_id);
      }
    }
  }
  // Also the short messages of small row ids whose cells' heads a freeblock's header took
  // (their row ids with them).
  std::map<std::string, int> intact, recovered;
  // Wider than the intact rows: it also takes those whose cell head was lost, and SurvivalArea
  // names them separately so that they are counted on their own.
  for (const int n : fixture.SurvivingDeletedRows()) {
    const TOracleRow& row = fixture.oracle.rows[static_cast<std::size_t>(n)];
    const std::string area = fixture.SurvivalArea(n);
    ++intact[area];
    const auto it = result.carved.find(n);
    const TMessage truth = Truth(fixture, n);
    // Several copies of one row may be carved, some of them damaged. One copy that agrees in all
    // compared fields, with no allowance for cutting, is enough.
    const bool whole =
        it != result.carved.end() &&
        std::any_of(it->second.begin(), it->second.end(), [&](const TMessage* m) { return Covers(truth, *m, false); });
    if (!whole) {
      ADD_FAILURE() << row.marker << " (" << area << ", " << fixture.ColumnCount(n) << " columns) lost";
      continue;
    }
    // Where the head is gone the row id went with it, so each copy must say 0 and not a number
    // made from the overwritten bytes.
    if (row.head_lost)
      for (const TMessage* m : it->second) EXPECT_EQ(m->RowId, 0) << row.marker;
    ++recovered[area];
  }
  // Each of the five places must hold at least one surviving row, or the equal counts below would
  // say nothing about it.
  for (const char* area : {"gap", "freeblock", "freelist-leaf", "overflow", "freeblock without its head"})
    EXPECT_GT(intact[area], 0) << GetParam() << " has no surviving message in " << area;
  // The walk is over intact, so an area from which nothing was recovered is still compared: the
  // lookup in recovered then gives 0.
  for (const auto& [area, count] : intact) EXPECT_EQ(recovered[area], count) << area;
}

TEST_P(SmsLayouts, ExistingMessagesAreListedOnceWithTheirValuesAfterTheCarvedOnes) {
  const TTableFixture& fixture = TableFixture(GetParam());
  const TParserSMS parser(fixture.path);
  const TSmsResult result = Sort(fixture, parser);
  // Carved first, then existing.
  bool seen_existing = false;
  for (const TMessage& m : parser.Items) {
    EXPECT_FALSE(seen_existing && m.Deleted) << "a carved message after the existing ones";
    // Once set it stays set, so a single carved message after the first existing one is caught
    // wherever it stands.
    seen_existing = seen_existing || !m.Deleted;
  }
  std::size_t live_rows = 0;
  std::int64_t previous_row_id = 0;
  for (const TMessage& m : parser.Items) {
    if (m.Deleted) continue;
    // Starting from 0, a strict rise demands positive row ids and rules out the same row listed
    // twice.
    EXPECT_GT(m.RowId, previous_row_id) << "existing messages keep the query's order";
    previous_row_id = m.RowId;
  }
  for (std::size_t i = 0; i < fixture.oracle.rows.size(); ++i) {
    const TOracleRow& row = fixture.oracle.rows[i];
    const int n = static_cast<int>(i);
    // No existing message is ever shown as deleted.
    EXPECT_EQ(result.carved.count(n) != 0 && !row.deleted, false) << row.marker << " shown as deleted";
    if (row.deleted) continue;
    ++live_rows;
    const auto it = result.live.find(n);
    // Both asserts must hold before front() is used: the row has to be there, and with exactly one
    // message.
    ASSERT_NE(it, result.live.end()) << row.marker << " not listed";
    ASSERT_EQ(it->second.size(), 1u) << row.marker;
    const TMessage& m = *it->second.front();
    SCOPED_TRACE(row.marker);
    EXPECT_EQ(m.RowId, row.row_id);
    EXPECT_EQ(m.Text, Trim(fixture.Text(n, "text")));
    EXPECT_EQ(m.Date, fixture.Integer(n, "date"));
    EXPECT_EQ(m.DateRead, fixture.Integer(n, "date_read"));
    EXPECT_EQ(m.IsFromMe, fixture.Integer(n, "is_from_me"));
    // A NULL handle is read as -1, so it cannot be mixed up with a handle numbered 0.
    EXPECT_EQ(m.HandleId, fixture.IsNull(n, "handle_id") ? -1 : fixture.Integer(n, "handle_id"));
    EXPECT_EQ(m.Service, fixture.Text(n, "service"));
    EXPECT_EQ(m.HasAttachments, fixture.Integer(n, "cache_has_attachments"));
    EXPECT_EQ(m.RoomNames, fixture.Text(n, "cache_roomnames"));
    // Existing messages are listed without their guid, even though the row has one. For this
    // reason Sort can find them only by the marker in their text.
    EXPECT_TRUE(m.Guid.empty());
  }
  // Each existing row was found above, so an equal size shows that the map holds no others.
  EXPECT_EQ(result.live.size(), live_rows);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SmsLayouts, ::testing::Values("sms-38", "sms-51"));

TEST(SmsParser, RecordsWrittenBeforeTheTableGrewAreReadWithTheOldLayout) {
  const TTableFixture& fixture = TableFixture("sms-51");
  const TParserSMS parser(fixture.path);
  const TSmsResult result = Sort(fixture, parser);
  int old_intact = 0, old_recovered = 0, new_recovered = 0;
  for (const int n : fixture.IntactDeletedRows()) {
    // Rows written before the columns were added still have 38 in their records, although the
    // table now has 51. Reading them by the present width would misjudge their headers.
    const bool old = fixture.ColumnCount(n) == 38;
    old_intact += old ? 1 : 0;
    const auto it = result.carved.find(n);
    if (it != result.carved.end() && std::any_of(it->second.begin(), it->second.end(), [&](const TMessage* m) {
          return Covers(Truth(fixture, n), *m, false);
        }))
      (old ? old_recovered : new_recovered) += 1;
  }
  // The lower limits keep the test from passing on a fixture with hardly any rows of one age. All
  // intact old rows must come back whole; for the new ones more than ten are enough here.
  EXPECT_GT(old_intact, 10);
  EXPECT_EQ(old_recovered, old_intact);
  EXPECT_GT(new_recovered, 10);
}

TEST(SmsParser, CarvedCopyOfAnExistingMessageIsDroppedByItsGuid) {
  TFixtureOptions options;
  options.rows = 60;
  // Builds a file of its own, because the update below changes it and the shared fixtures serve
  // other tests.
  TTableFixture fixture = MakeTableFixture("sms-38", options, "sms_copies");
  // Longer texts move the cells: the old records stay behind in the page, their row ids
  // unknown where a freeblock header overwrote them.
  ExecSql(fixture.path,
          "PRAGMA secure_delete=OFF; UPDATE message SET text = text || ' and a good deal more text "
          "than before' WHERE ROWID % 4 = 2");
  std::vector<TMessage> carved;
  {
    TParserInfo engine(fixture.path, "message");
    // ParseTable is not given the carver, so the carver must be made on the engine first; its
    // constructor is what ties the two together and directs the finds to carved.
    TMessageCarver carver(engine, carved, engine.ColumnCount);
    engine.ParseTable();
  }
  // The guids of rows that still exist. A carved record with one of them is an older copy of a
  // row, not a deleted message.
  std::set<std::string> live_guids;
  for (int n = 0; n < 60; ++n)
    if (!fixture.build.rows[static_cast<std::size_t>(n)].deleted) live_guids.insert(fixture.Text(n, "guid"));
  int old_copies = 0;
  for (const TMessage& m : carved) old_copies += live_guids.count(m.Guid) != 0 ? 1 : 0;
  // Shows that the file does hold such copies and that the carver alone lets them through. Without
  // it the check on the full parser could pass with nothing to drop.
  ASSERT_GT(old_copies, 0) << "the engine alone keeps old copies whose row id it cannot read";

  const TParserSMS parser(fixture.path);
  for (const TMessage& m : parser.Items) {
    if (m.Deleted) {
      EXPECT_EQ(live_guids.count(m.Guid), 0u) << m.Text;
    }
  }
}

TEST(SmsParser, ExistingRowsAreReadByStorageClass) {
  const ScopedTempFolder folder("tl_sms_");
  const std::string path = folder.Path() + "sms.db";
  {
    TFixtureDb db(path);
    db.Exec(
        "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT, text TEXT, handle_id INTEGER, service TEXT, "
        "date INTEGER, date_read INTEGER, is_from_me INTEGER, cache_has_attachments INTEGER, cache_roomnames TEXT)");
    // iOS 11 and later count in nanoseconds.
    db.Insert("message", {std::monostate{}, std::string("G1"), std::string("  padded  "), std::monostate{},
                          std::string(" SMS "), std::int64_t{599000000123456789}, 599000000.75, std::monostate{},
                          std::monostate{}, std::string(" chat1 ")});
    // The handle "7" is text put into an INTEGER column, which SQLite stores as the number 7. "not
    // a number" cannot be converted and stays text, so the reader meets text where a date should
    // be.
    db.Insert("message", {std::monostate{}, std::string("G2"), std::monostate{}, std::string("7"),
                          std::string("iMessage"), std::int64_t{400000000}, std::string("not a number"),
                          std::int64_t{0}, std::int64_t{1}, std::monostate{}});
  }
  const TParserSMS parser(path);
  ASSERT_EQ(parser.Items.size(), 2u);
  const TMessage& first = parser.Items[0];
  // Blanks around text, service and room name are removed on reading, so "  padded  " gives
  // "padded" and " SMS " gives "SMS".
  EXPECT_EQ(first.Text, "padded");
  EXPECT_EQ(first.HandleId, -1);
  EXPECT_EQ(first.Service, "SMS");
  // 599000000123456789 nanoseconds become 599000000 seconds. The read date 599000000.75 was stored
  // as a real number and loses its fraction.
  EXPECT_EQ(first.Date, 599000000);
  EXPECT_EQ(first.DateRead, 599000000);
  // The defaults for NULL differ by column: a missing is_from_me reads as 1, a missing attachment
  // mark as 0 and a missing handle as -1.
  EXPECT_EQ(first.IsFromMe, 1);
  EXPECT_EQ(first.HasAttachments, 0);
  EXPECT_EQ(first.RoomNames, "chat1");
  const TMessage& second = parser.Items[1];
  EXPECT_EQ(second.Text, "");
  EXPECT_EQ(second.HandleId, 7);
  EXPECT_EQ(second.Date, 400000000);
  // Text that is no number reads as 0, the same as no read date.
  EXPECT_EQ(second.DateRead, 0);
  EXPECT_EQ(second.IsFromMe, 0);
  EXPECT_EQ(second.HasAttachments, 1);
}

// A path with no file must leave an empty list and not throw from the constructor.
TEST(SmsParser, MissingFileGivesNothing) {
  const ScopedTempFolder folder("tl_sms_");
  const TParserSMS parser(folder.Path() + "missing.db");
  EXPECT_TRUE(parser.Items.empty());
}

// Only very large counts are taken for nanoseconds and divided by 1000000000. 400000000, its
// negative and even 100000000000 come back as they are, so dates already in seconds are not
// divided.
TEST(MessageTime, NanosecondsBecomeSeconds) {
  EXPECT_EQ(MessageTimeToAppleSeconds(0), 0);
  EXPECT_EQ(MessageTimeToAppleSeconds(400000000), 400000000);
  EXPECT_EQ(MessageTimeToAppleSeconds(-400000000), -400000000);
  EXPECT_EQ(MessageTimeToAppleSeconds(599000000123456789), 599000000);
  EXPECT_EQ(MessageTimeToAppleSeconds(100000000000), 100000000000);
}

namespace {

// A 38-column message record: guid, text, handle, date and the rest zero.
std::vector<TFixtureValue> MessageValues(const std::string& guid, const std::string& text, int columns = 38) {
  std::vector<TFixtureValue> values(static_cast<std::size_t>(columns), TFixtureValue{std::int64_t{0}});
  // A column declared INTEGER PRIMARY KEY is stored as NULL in the record itself; SQLite keeps its
  // value in the cell's head as the row id. That is why losing the head loses the id.
  values[0] = std::monostate{};
  values[1] = guid;
  values[2] = text;
  for (const int t : {4, 6, 7, 12, 13, 35}) values[static_cast<std::size_t>(t)] = std::monostate{};
  // The tests read these places back: 5 is the handle, 11 the service, 15 the date and 21 the mark
  // of a sent message.
  values[5] = std::int64_t{3};
  values[8] = std::monostate{};
  values[11] = std::string("iMessage");
  values[15] = std::int64_t{410000000};
  values[21] = std::int64_t{1};
  // Column 43 exists only in the wider layout, so the index must be checked before it is written
  // in a record of 38.
  if (columns > 43) values[43] = std::monostate{};
  return values;
}

// Runs the engine and the carver straight on the image, without the full parser, so the results
// show what the carver itself accepts or refuses.
std::vector<TMessage> CarveMessages(const TTestImage& image, int live_columns) {
  std::vector<TMessage> items;
  TParserInfo engine(image.bytes, "message", live_columns);
  TMessageCarver carver(engine, items, live_columns);
  engine.ParseTable();
  return items;
}

}  // namespace

TEST(MessageCarver, FreeblockRecordsAreReadInEveryLayoutAndAnEmptyGuidIsKept) {
  // The first record has 38 columns in both rounds, so with 51 live columns it is an old record in
  // a grown table. The second follows the live width.
  for (const int live_columns : {38, 51}) {
    SCOPED_TRACE(live_columns);
    TTestImage image(4096, 2);
    image.Schema({{"message", 2}});
    // Two deleted cells turned into freeblocks: a 38-column one, and one without guid (its
    // row id unknown, so kept).
    const auto old = MessageValues("11111111-2222-3333-4444-555555555555", "old layout text");
    const auto empty = MessageValues("", "no guid at all", live_columns);
    // Cells are laid from the page's end downwards: the first ends exactly at byte 4096, the
    // second 20 bytes below the first, so that they do not touch.
    const std::size_t first = 4096 - CellSize(130, old);
    const std::size_t second = first - CellSize(131, empty) - 20;
    image.PutCell(2, first, 130, old);
    image.PutCell(2, second, 131, empty);
    // The cells must be written before this, as a freeblock's header takes the first four bytes of
    // the space, two for the next block's offset and two for its size. The chain runs upwards:
    // second points to first, and first ends it with 0.
    image.MakeFreeblock(2, second, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(CellSize(131, empty)));
    image.MakeFreeblock(2, first, 0, static_cast<std::uint32_t>(CellSize(130, old)));
    // Type 13 is a leaf page of a table. It names the second block as the start of the free chain
    // and has no cells, so both records can be found only by carving.
    image.PageHeader(2, 13, static_cast<std::uint32_t>(second), 0, static_cast<std::uint32_t>(second));
    const std::vector<TMessage> items = CarveMessages(image, live_columns);
    std::map<std::string, const TMessage*> by_text;
    for (const TMessage& m : items) by_text[m.Text] = &m;
    ASSERT_EQ(by_text.count("old layout text"), 1u);
    EXPECT_EQ(by_text["old layout text"]->Guid, "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(by_text["old layout text"]->Date, 410000000);
    EXPECT_EQ(by_text["old layout text"]->HandleId, 3);
    EXPECT_EQ(by_text["old layout text"]->IsFromMe, 1);
    ASSERT_EQ(by_text.count("no guid at all"), 1u);
    // With the row id overwritten, the empty guid could be damage and is no ground for refusing
    // the record. It is kept with row id 0.
    EXPECT_EQ(by_text["no guid at all"]->RowId, 0);
    EXPECT_EQ(by_text["no guid at all"]->Service, "iMessage");
  }
}

TEST(MessageCarver, ARecordWithoutGuidButWithARowIdIsRefused) {
  // Two cells that only stale pointers still name (their row ids readable).
  TTestImage image(4096, 2);
  image.Schema({{"message", 2}});
  // No cells, no freeblocks and content that starts at the page's end: by its header the page is
  // empty, and the two cells lie in its unused space.
  image.PageHeader(2, 13, 0, 0, 4096);
  image.PutCell(2, 2000, 77, MessageValues("", "nameless"));
  image.PutCell(2, 3000, 78, MessageValues("AAAAAAAA-2222-3333-4444-555555555555", "named"));
  // The pointers stay behind in the array although the header counts no cells, and they lead to
  // cells whose heads are whole.
  image.CellPointer(2, 0, 2000);
  image.CellPointer(2, 1, 3000);
  const std::vector<TMessage> items = CarveMessages(image, 38);
  // Only the guid decides here: both cells have a readable row id, but the one with an empty guid
  // is dropped. The same emptiness is accepted when the row id is lost.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Text, "named");
  EXPECT_EQ(items[0].RowId, 78);
}

namespace {

// What one run gives, gathered so that two runs can be compared in full: the messages, the
// truncation marks and the engine's counters.
struct TMessageCarve {
  std::vector<TMessage> items;
  std::vector<bool> truncated;
  TCarveStats stats;
};

TMessageCarve CarveFile(const std::string& path, bool take_engine_types) {
  TMessageCarve carve;
  TParserInfo engine(path, "message");
  // A file whose header is gone cannot tell its column count, so the wider layout's 51 is set. It
  // must be done before CarveTable, which is given the count.
  if (!engine.ColumnCountKnown()) engine.ColumnCount = 51;
  carve.truncated = CarveTable<TMessageCarver>(engine, 1, carve.items, engine.ColumnCount, take_engine_types);
  carve.stats = engine.Stats();
  return carve;
}

}  // namespace

TEST(MessageCarver, TheEngineSerialTypesGiveTheMessagesOfEveryHeaderReadAnew) {
  // Both layouts; records joined with their overflow pages, cut by later cells, or at
  // freeblock starts; a file whose header is gone; pages so small that most records overflow.
  struct TCase {
    const char* schema;
    int page_size;
  };
  // A page size of 0 means the shared fixture as it is; any other value has a new file built, as
  // with the pages of 512 bytes.
  for (const TCase c : {TCase{"sms-38", 0}, TCase{"sms-51", 0}, TCase{"sms-history-overflow", 0},
                        TCase{"sms-history-reuse", 0}, TCase{"sms-damaged-header", 0}, TCase{"sms-51", 512}}) {
    SCOPED_TRACE(std::string(c.schema) + " pages " + std::to_string(c.page_size));
    TFixtureOptions options;
    options.page_size = c.page_size;
    options.seed = 3;
    const std::string path = c.page_size == 0 ? TableFixture(c.schema).path
                                              : MakeTableFixture(c.schema, options, "sms_small_pages").path;
    // The same file is carved twice, and the only difference is whether the carver takes the
    // serial types the engine has already read or reads each header itself. The results must not
    // differ.
    const TMessageCarve anew = CarveFile(path, false);
    const TMessageCarve taken = CarveFile(path, true);
    ASSERT_GT(anew.items.size(), 0u);
    // Sizes are asserted first because the loop uses one index for both lists. It also makes the
    // order part of the comparison.
    ASSERT_EQ(taken.items.size(), anew.items.size());
    for (std::size_t i = 0; i < anew.items.size(); ++i)
      ASSERT_TRUE(SameMessage(taken.items[i], anew.items[i])) << i << ": " << Show(anew.items[i]);
    EXPECT_EQ(taken.truncated, anew.truncated);
    // Even the engine's counters must agree, so taking its types may not change which records it
    // counts on the way.
    EXPECT_EQ(taken.stats, anew.stats);
  }
}

TEST(SmsReaders, TablesAroundTheMessagesAreReadAndIndexed) {
  const TTableFixture& fixture = TableFixture("sms-51");
  TSQLiteDatabase db(fixture.path);
  const TParserChat chats(db);
  const TParserHandle handles(db);
  const TParserAttach attachments(db);
  const TParsercaht_message_join chat_messages(db);
  const TParser_message_attach_join message_attachments(db);
  const TParserChat_Handle_join chat_handles(db);
  const std::size_t chat_count = chats.Items.size();
  // The fixture has one chat for every 20 of its 1500 messages, which makes 75, and as many
  // handles.
  ASSERT_EQ(chat_count, 1500u / 20);
  EXPECT_EQ(handles.Items.size(), chat_count);
  // Chat 4 (row id 4) is a group chat with two more members.
  const TChat* group = chats.Find(4);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Identifier, "chat100000003");
  EXPECT_EQ(group->RoomName, "chat100000003");
  EXPECT_EQ(chats.Find(1)->RoomName, "");
  // Row ids end at 75, so 1000 has no chat and Find answers with a null pointer.
  EXPECT_EQ(chats.Find(1000), nullptr);
  const auto members = chat_handles.PairsOfChat(4);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].HandleId, 4);
  EXPECT_EQ(members[1].HandleId, 5);
  EXPECT_EQ(members[2].HandleId, 6);
  EXPECT_EQ(handles.Find(5)->Id, "+15552000004");
  // Every message row id of the fixture: its chat, and its attachment when it has one.
  for (const TFixtureRow& row : fixture.build.rows) {
    const TChatMessagePair* pair = chat_messages.LastPairOfMessage(row.row_id);
    ASSERT_NE(pair, nullptr) << row.marker;
    // Messages are dealt to the 75 chats in turn: row number 80 gives 80 % 75 + 1 = 6.
    EXPECT_EQ(pair->ChatId, row.number % static_cast<int>(chat_count) + 1);
    const auto files = message_attachments.PairsOfMessage(row.row_id);
    // One file where the message says it has attachments and none where it does not, so the join
    // table and the message's own mark must agree.
    ASSERT_EQ(files.size(), fixture.Integer(row.number, "cache_has_attachments") != 0 ? 1u : 0u) << row.marker;
    if (files.empty()) continue;
    const TAttachment* attachment = attachments.Find(files[0].AttachmentId);
    ASSERT_NE(attachment, nullptr);
    // Compares from the first slash on: row number 7 must end in /IMG_1007.JPG. The part before
    // the slash is checked next, only for how it begins.
    EXPECT_EQ(attachment->PathFragment.substr(attachment->PathFragment.find('/')),
              "/IMG_" + std::to_string(1000 + row.number) + ".JPG");
    EXPECT_EQ(attachment->PathFragment.rfind("at_0_", 0), 0u);
    // The reader fills in the place on the phone only; the name of the file in the backup is still
    // empty at this point.
    EXPECT_TRUE(attachment->BackupFile.empty());
  }
}

TEST(SmsReaders, TheLastChatOfAMessageWinsAndTheOrderIsKept) {
  const ScopedTempFolder folder("tl_sms_");
  const std::string path = folder.Path() + "joins.db";
  {
    TFixtureDb db(path);
    db.Exec("CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER)");
    db.Exec("CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER)");
    // Message 10 stands in chat 1 and again in chat 3. The later row wins, so 3 is expected, while
    // message 13 has no row and gives a null pointer.
    for (const auto& [chat, message] : std::vector<std::pair<int, int>>{{1, 10}, {2, 11}, {3, 10}, {4, 12}})
      db.Insert("chat_message_join", {std::int64_t{chat}, std::int64_t{message}});
    // Message 10 gets the attachments 7, 3 and 5 with another message's row between them. They
    // must come back in that order, neither sorted nor mixed with attachment 1.
    for (const auto& [message, attachment] : std::vector<std::pair<int, int>>{{10, 7}, {11, 1}, {10, 3}, {10, 5}})
      db.Insert("message_attachment_join", {std::int64_t{message}, std::int64_t{attachment}});
  }
  TSQLiteDatabase db(path);
  const TParsercaht_message_join chats(db);
  EXPECT_EQ(chats.LastPairOfMessage(10)->ChatId, 3);
  EXPECT_EQ(chats.LastPairOfMessage(12)->ChatId, 4);
  EXPECT_EQ(chats.LastPairOfMessage(13), nullptr);
  const TParser_message_attach_join attachments(db);
  const auto pairs = attachments.PairsOfMessage(10);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].AttachmentId, 7);
  EXPECT_EQ(pairs[1].AttachmentId, 3);
  EXPECT_EQ(pairs[2].AttachmentId, 5);
  EXPECT_TRUE(attachments.PairsOfMessage(12).empty());
}

// A file's name may begin or end with a blank; the attachment is found in the backup by its name
// as the phone keeps it, so the place the reader gives keeps the blanks. A transfer name of
// blanks only is no name: the place comes from the file's path.
TEST(SmsReaders, AnAttachmentsNameKeepsItsBlanks) {
  const ScopedTempFolder folder("tl_sms_");
  const std::string path = folder.Path() + "attachments.db";
  struct TCase {
    const char* guid;
    const char* filename;
    const char* transfer_name;
    const char* fragment;
  };
  // The expected place is a folder, a slash and the name. In the third case the transfer name is
  // blank, so " both .png" is taken from the path with its blanks, while those around the guid do
  // not reach the folder's name.
  const std::vector<TCase> cases = {
      {"at_lead", "~/Library/SMS/Attachments/01/at_lead/ lead.jpg", " lead.jpg", "at_lead/ lead.jpg"},
      {"at_trail", "~/Library/SMS/Attachments/02/at_trail/trail.jpg ", "trail.jpg ", "at_trail/trail.jpg "},
      {" at_blank ", "~/Library/SMS/Attachments/03/at_blank/ both .png", "   ", "at_blank/ both .png"},
      {"at_plain", "~/Library/SMS/Attachments/04/at_plain/IMG_0001.JPG", "IMG_0001.JPG", "at_plain/IMG_0001.JPG"},
  };
  {
    // The database object goes out of scope before the reader opens the same file, so the rows are
    // written and the handle closed by then.
    TFixtureDb db(path);
    db.Exec("CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT, created_date INTEGER, "
            "start_date INTEGER, filename TEXT, uti TEXT, mime_type TEXT, transfer_state INTEGER, is_outgoing "
            "INTEGER, user_info BLOB, transfer_name TEXT)");
    for (const TCase& c : cases)
      db.Exec(std::string("INSERT INTO attachment (guid, filename, transfer_name) VALUES ('") + c.guid + "', '" +
              c.filename + "', '" + c.transfer_name + "')");
  }
  TSQLiteDatabase db(path);
  const TParserAttach attachments(db);
  // The rows were inserted in the order of the cases, so equal sizes let each item be compared
  // with the case of the same index.
  ASSERT_EQ(attachments.Items.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(attachments.Items[i].PathFragment, cases[i].fragment) << cases[i].guid;
}
