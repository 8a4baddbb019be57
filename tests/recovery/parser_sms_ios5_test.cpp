// The message database of iOS 5 read in its own layout: the generated database of the phone's
// CREATE statements (SMS, MMS with their parts, iMessages, short replies, deleted ones of
// each), its rows dated by their own counts, and a table of iOS 4 grown by the iMessage
// columns.
#include "recovery/parser_sms_ios5.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <map>
#include <set>

#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "recovery/carved_marks.h"
#include "recovery/mms_parts.h"
#include "recovery/parser_sms.h"
#include "tests/recovery/support/table_fixtures.h"
#include "tools/fixturegen/fixture_db.h"
#include "tools/fixturegen/sms_ios5.h"

namespace {

// Both constants name the same moment. The count since 2001 starts 978307200 seconds after the one
// since 1970, so kApple2012 is 1325419200 - 978307200 = 347112000. Parsed messages are expected in
// the count since 2001.
constexpr std::int64_t kUnix2012 = 1325419200;  // 2012-01-01 12:00 UTC
constexpr std::int64_t kApple2012 = kUnix2012 - 978307200;

// The fixture's row of each date (every row has its own).
std::map<std::int64_t, int> RowsByDate(const TTableFixture& fixture) {
  // Keyed by the date in seconds since 2001, the form a parsed message carries. The tests find a
  // message's row only through this map, so two rows of one date would hide the earlier.
  std::map<std::int64_t, int> rows;
  for (std::size_t n = 0; n < fixture.oracle.rows.size(); ++n)
    rows[FixtureIos5AppleDate(static_cast<int>(n))] = static_cast<int>(n);
  return rows;
}

// An MMS of either kind keeps its text in its parts, so the tests that compare a message's own
// text must treat these rows apart.
bool IsMms(int n) {
  const TIos5MessageKind kind = FixtureIos5Kind(n);
  return kind == TIos5MessageKind::Mms || kind == TIos5MessageKind::GroupMms;
}

// MMS and group MMS count as "SMS" here; only iMessages carry the other name.
std::string ServiceOf(int n) {
  return FixtureIos5Kind(n) == TIos5MessageKind::IMessage ? "iMessage" : "SMS";
}

}  // namespace

// The address column alone is enough for the Addresses layout: the iOS 4 statement has no
// is_madrid and still gets it. An empty statement, or one that makes a view, falls back to Handles
// instead of failing.
TEST(SmsIos5, TheLayoutIsToldByTheTable) {
  struct TCase {
    const char* what;
    const char* sql;
    TMessageLayout layout;
  };
  const TCase cases[] = {
      {"iOS 5",
       "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, text TEXT, "
       "flags INTEGER, is_madrid INTEGER)",
       TMessageLayout::Addresses},
      {"iOS 4", "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, text TEXT)",
       TMessageLayout::Addresses},
      {"iOS 7",
       "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, text TEXT, "
       "handle_id INTEGER DEFAULT 0)",
       TMessageLayout::Handles},
      {"no statement", "", TMessageLayout::Handles},
      {"no table at all", "CREATE VIEW message AS SELECT 1", TMessageLayout::Handles},
  };
  for (const TCase& c : cases) EXPECT_EQ(MessageLayoutOf(c.sql), c.layout) << c.what;
}

// Each kind in its own count: an SMS dated since 1970 and sent by flags' bit 0, an iMessage
// dated since 2001 and sent by madrid_flags' bit 2, at its handle's address.
TEST(SmsIos5, EachKindOfRowIsReadInItsOwnCount) {
  struct TCase {
    const char* what;
    TIos5MessageValues values;
    std::int64_t date;
    std::int32_t from_me;
    const char* address;
    const char* service;
  };
  // The base SMS, from which the variants are copied so that each differs in one respect. Flags 2
  // is binary 10, bit 0 clear, so it was received; 3 is binary 11, bit 0 set, so it was sent.
  TIos5MessageValues sms;
  sms.Address = "+15550100";
  sms.Date = kUnix2012;
  sms.Flags = 2;
  TIos5MessageValues sent_sms = sms;
  sent_sms.Flags = 3;
  // The address stands in MadridHandle and the date counts from 2001. MadridFlags 12289 is hex
  // 3001, whose bit 2 (value 4) is clear: received. 36869 is hex 9005, whose low digit 5 is 4 + 1:
  // sent.
  TIos5MessageValues imessage;
  imessage.Date = kApple2012;
  imessage.IsMadrid = 1;
  imessage.MadridHandle = "anna@example.com";
  imessage.MadridFlags = 12289;
  imessage.MadridService = "iMessage";
  TIos5MessageValues sent_imessage = imessage;
  sent_imessage.MadridFlags = 36869;
  // With the name gone the service must still come out as "iMessage", so it has to follow from the
  // kind of row and not only from this column.
  sent_imessage.MadridService.clear();
  TIos5MessageValues unknown_sms = sms;
  // The two rows with IsMadridKnown off expect just what their known counterparts give. The kind
  // must then be told from the remaining values, such as a date of 1325419200 against one of
  // 347112000.
  unknown_sms.IsMadridKnown = false;
  TIos5MessageValues unknown_imessage = imessage;
  unknown_imessage.IsMadridKnown = false;
  const TCase cases[] = {
      {"a received SMS", sms, kApple2012, 0, "+15550100", "SMS"},
      {"a sent SMS", sent_sms, kApple2012, 1, "+15550100", "SMS"},
      {"a received iMessage", imessage, kApple2012, 0, "anna@example.com", "iMessage"},
      {"a sent iMessage without a service name", sent_imessage, kApple2012, 1, "anna@example.com", "iMessage"},
      {"is_madrid lost, a date since 1970", unknown_sms, kApple2012, 0, "+15550100", "SMS"},
      {"is_madrid lost, a date since 2001", unknown_imessage, kApple2012, 0, "anna@example.com", "iMessage"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case expects the one date kApple2012: an SMS's 1325419200 has to be shifted to
    // 347112000, while an iMessage's 347112000 must pass unchanged. Shifting both or neither fails
    // half of the table.
    const TMessage m = Ios5Message(c.values);
    EXPECT_EQ(m.Date, c.date);
    EXPECT_EQ(m.IsFromMe, c.from_me);
    EXPECT_EQ(m.Address, c.address);
    EXPECT_EQ(m.Service, c.service);
    // Messages of this layout carry their address themselves, so -1, the value for no handle, is
    // expected for either kind.
    EXPECT_EQ(m.HandleId, -1);
  }
}

TEST(SmsIos5, ExistingMessagesAreReadWithTheirDatesAddressesAndDirections) {
  const TTableFixture& fixture = TableFixture("sms-ios5");
  const TParserSMS parser(fixture.path);
  EXPECT_EQ(parser.Layout, TMessageLayout::Addresses);
  EXPECT_FALSE(parser.Damage.Damaged);
  EXPECT_FALSE(parser.Damage.AnyUnread()) << testing::PrintToString(parser.Damage.Unread);
  const std::map<std::int64_t, int> rows = RowsByDate(fixture);
  // Collects the fixture rows already met. Together with the final count it proves a one-to-one
  // match: no row twice, none deleted, none left out.
  std::set<int> listed;
  for (const TMessage& m : parser.Items) {
    if (m.Deleted) continue;
    const auto row = rows.find(m.Date);
    // Stops the test here, because the iterator is dereferenced on the next line.
    ASSERT_NE(row, rows.end()) << "a message dated " << m.Date << " that no row has";
    const int n = row->second;
    SCOPED_TRACE(fixture.oracle.rows[static_cast<std::size_t>(n)].marker);
    EXPECT_FALSE(fixture.oracle.rows[static_cast<std::size_t>(n)].deleted);
    EXPECT_TRUE(listed.insert(n).second) << "listed twice";
    EXPECT_EQ(m.Address, FixtureIos5WrittenAddress(n));
    EXPECT_EQ(m.IsFromMe, FixtureIos5FromMe(n) ? 1 : 0);
    EXPECT_EQ(m.Service, ServiceOf(n));
    // Existing texts come out trimmed, so the fixture's text is trimmed before comparing. An MMS
    // has an empty text of its own, as its words are in the parts.
    EXPECT_EQ(m.Text, IsMms(n) ? std::string() : Trim(FixtureIos5Text(n)));
    EXPECT_GT(m.GroupId, 0);
    EXPECT_EQ(m.Unknown, 0u);
  }
  int live = 0;
  for (const TOracleRow& row : fixture.oracle.rows) live += row.deleted ? 0 : 1;
  // Each listed row was checked above to be an existing one and new to the set, so equal counts
  // mean that no existing row is missing.
  EXPECT_EQ(static_cast<int>(listed.size()), live);
}

TEST(SmsIos5, EveryDeletedMessageThatSurvivesIsCarvedWithItsValues) {
  const TTableFixture& fixture = TableFixture("sms-ios5");
  const TParserSMS parser(fixture.path);
  const std::map<std::int64_t, int> rows = RowsByDate(fixture);
  // Keeps a list for each row so that a second carving of the same record shows up as a list
  // longer than one. The pointers lead into parser.Items and hold only while the parser lives.
  std::map<int, std::vector<const TMessage*>> carved;
  for (const TMessage& m : parser.Items) {
    if (!m.Deleted) continue;
    const auto row = rows.find(m.Date);
    // A carved message can be tied to its row only by date, so one that matches no row is reported
    // as a failure and left out of the counts.
    if (row == rows.end()) {
      // A record whose date is lost: its text must still be a deleted row's.
      ADD_FAILURE() << "a carved message of no row: [" << m.Text.substr(0, 40) << "] dated " << m.Date;
      continue;
    }
    EXPECT_TRUE(fixture.oracle.rows[static_cast<std::size_t>(row->second)].deleted)
        << "an existing message shown as deleted: " << m.Text.substr(0, 40);
    carved[row->second].push_back(&m);
  }
  std::map<std::string, int> intact, recovered;
  std::set<TIos5MessageKind> kinds;
  // Only rows whose records are still intact in the file are demanded back. They are counted by
  // the area that holds them, so a loss can be traced to one kind of free space.
  for (const int n : fixture.IntactDeletedRows()) {
    const TOracleRow& row = fixture.oracle.rows[static_cast<std::size_t>(n)];
    ++intact[row.record_area];
    const auto it = carved.find(n);
    if (it == carved.end()) {
      ADD_FAILURE() << row.marker << " (" << row.record_area << ") lost";
      continue;
    }
    const TMessage& m = *it->second.front();
    SCOPED_TRACE(row.marker);
    EXPECT_EQ(it->second.size(), 1u) << "listed more than once";
    EXPECT_EQ(m.Address, FixtureIos5WrittenAddress(n));
    EXPECT_EQ(m.IsFromMe, FixtureIos5FromMe(n) ? 1 : 0);
    EXPECT_EQ(m.Service, ServiceOf(n));
    // An MMS's words are not in its message record, so only the other kinds are compared. Carved
    // text is held against the fixture's text as written, without the Trim used for existing rows.
    if (!IsMms(n)) {
      EXPECT_EQ(m.Text, FixtureIos5Text(n));
    }
    kinds.insert(FixtureIos5Kind(n));
    ++recovered[row.record_area];
  }
  // Guards against an empty proof: if the fixture left no intact record in one of these areas, the
  // comparison of counts below would pass without testing it.
  for (const char* area : {"gap", "freeblock"}) EXPECT_GT(intact[area], 0) << "no surviving message in " << area;
  for (const auto& [area, count] : intact) EXPECT_EQ(recovered[area], count) << area;
  // The set gains a kind only from a recovered row, so 4 means that each of the four was carved at
  // least once.
  EXPECT_EQ(kinds.size(), 4u) << "deleted SMS, MMS, group MMS and iMessages all carved";
}

// The parts of the deleted MMS went with them (the phone's trigger): their texts are carved.
TEST(SmsIos5, TheTextPartsOfDeletedMmsAreCarved) {
  const TTableFixture& fixture = TableFixture("sms-ios5");
  const TParserSMS parser(fixture.path);
  const TParserMsgPieces pieces(fixture.path);
  EXPECT_FALSE(pieces.Damage.AnyUnread());
  const std::map<std::int64_t, int> rows = RowsByDate(fixture);
  int deleted_mms = 0, with_text = 0;
  for (const TMessage& m : parser.Items) {
    const auto row = rows.find(m.Date);
    if (row == rows.end() || !IsMms(row->second)) continue;
    const int n = row->second;
    // Parts are looked up by the message's row id, which is why a carved MMS that lost its row id
    // is skipped further down.
    const std::string text = pieces.TextOf(m.RowId);
    if (!m.Deleted) {
      EXPECT_EQ(text, Trim(FixtureIos5Text(n))) << "an existing MMS's text";
      continue;
    }
    ++deleted_mms;
    // Without a row id there is no key to the parts, and a row written without text has nothing to
    // find. Both still count as deleted MMS.
    if (m.RowId <= 0 || FixtureIos5Text(n).empty()) continue;
    // A part's text that survived is the whole of it, or its start marked as cut.
    if (!text.empty()) {
      // Counted instead of demanded of each MMS, since a part's record may have been overwritten.
      // The final check asks for at least one, so the comparison is known to have run.
      ++with_text;
      EXPECT_TRUE(text == FixtureIos5Text(n) ||
                  (IsFragmentText(text) && FixtureIos5Text(n).starts_with(std::string(WithoutFragmentMark(text)))))
          << text;
    }
  }
  EXPECT_GT(deleted_mms, 0);
  EXPECT_GT(with_text, 0);
  // No part of an existing message is taken for a deleted one's.
  for (const TMsgPiece& piece : pieces.Items) {
    // Each carved piece must be a text and must name its message by a positive id, or TextOf could
    // not reach it.
    if (!piece.Deleted) continue;
    EXPECT_TRUE(IsTextPiece(piece));
    EXPECT_GT(piece.MessageId, 0);
  }
}

// A phone that came from iOS 4 keeps the SMS it deleted then in the table's first 17 columns;
// the iMessage columns were added at its end.
TEST(SmsIos5, RecordsOfTheTableBeforeIMessageAreCarvedAsSms) {
  const ScopedTempFolder folder("tl_sms5_");
  const std::string path = folder.Path() + "sms.db";
  // These 17 columns are the whole table at first. The 16 added later make 33, so a record of the
  // old table is shorter than the table's current statement says.
  const std::string old_columns =
      "ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, text TEXT, flags INTEGER, replace "
      "INTEGER, svc_center TEXT, group_id INTEGER, association_id INTEGER, height INTEGER, UIFlags INTEGER, version "
      "INTEGER, subject TEXT, country TEXT, headers BLOB, recipients BLOB, read INTEGER";
  {
    TFixtureDb db(path);
    db.Exec("CREATE TABLE message (" + old_columns + ")");
    db.Begin();
    // Dates run one minute apart from kUnix2012, the last being 39 * 60 = 2340 seconds later.
    // Flags alternate between 2 and 3, received and sent.
    for (int i = 0; i < 40; ++i)
      db.Exec("INSERT INTO message (address, date, text, flags, group_id, read) VALUES ('+15550199', " +
              std::to_string(kUnix2012 + i * 60) + ", 'old text " + std::to_string(i) + " of a phone of iOS 4', " +
              std::to_string(2 + i % 2) + ", 1, 1)");
    db.Commit();
    // Row ids start at 1 for i = 0, so the ids 1, 5, ... 37 that go are the texts numbered 0, 4,
    // ... 36, ten in all. It must run before the columns are added.
    db.Exec("DELETE FROM message WHERE ROWID % 4 = 1");
    // ALTER TABLE ADD COLUMN changes the statement and leaves the stored rows alone, so the
    // deleted records keep their 17 columns.
    for (const char* column :
         {"madrid_attributedBody BLOB", "madrid_handle TEXT", "madrid_version INTEGER", "madrid_guid TEXT",
          "madrid_type INTEGER", "madrid_roomname TEXT", "madrid_service TEXT", "madrid_account TEXT",
          "madrid_account_guid TEXT", "madrid_flags INTEGER", "madrid_attachmentInfo BLOB", "madrid_url TEXT",
          "madrid_error INTEGER", "is_madrid INTEGER", "madrid_date_read INTEGER", "madrid_date_delivered INTEGER"})
      db.Exec(std::string("ALTER TABLE message ADD COLUMN ") + column);
    db.Exec("INSERT INTO message (date, text, flags, group_id, madrid_handle, madrid_flags, is_madrid) VALUES (" +
            std::to_string(kApple2012 + 9000) + ", 'an iMessage of iOS 5', 0, 1, '+15550199', 36869, 1)");
  }
  const TParserSMS parser(path);
  EXPECT_EQ(parser.Layout, TMessageLayout::Addresses);
  std::set<std::string> carved;
  for (const TMessage& m : parser.Items) {
    if (!m.Deleted) {
      // Existing rows mix both counts: SMS up to 2340 seconds after kApple2012 once shifted, and
      // the iMessage at 9000. An SMS date left unshifted would lie 978307200 seconds too late and
      // break the upper bound.
      EXPECT_GE(m.Date, kApple2012);
      EXPECT_LT(m.Date, kApple2012 + 10000);
      continue;
    }
    carved.insert(m.Text);
    // The old records have no is_madrid value at all, yet must be read as SMS, with address and
    // date taken by the SMS rules.
    EXPECT_EQ(m.Service, "SMS");
    EXPECT_EQ(m.Address, "+15550199");
    EXPECT_GE(m.Date, kApple2012) << m.Text;
    EXPECT_LT(m.Date, kApple2012 + 2400) << m.Text;
  }
  // The same step of 4 as the deletion, so each of the ten deleted texts must be in the set. A set
  // holds a text once, so this does not count repeated copies.
  for (int i = 0; i < 40; i += 4)
    EXPECT_EQ(carved.count("old text " + std::to_string(i) + " of a phone of iOS 4"), 1u) << i;
}

// Dates at the ends of what the column holds, in each count, read from existing rows and carved
// from deleted ones: none overflows (the sanitizer build checks), a date beyond any time is
// unknown, and one within reach keeps its value.
TEST(SmsIos5, DatesAtTheEndsOfTheColumnAreUnknownWithoutOverflow) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct TCase {
    // NULL stands for a row that does not tell its kind, so the date alone must be judged without
    // overflowing in either count.
    const char* is_madrid;  // as SQL
    std::int64_t date;
    bool known;
    std::int64_t apple_date;  // when known
  };
  // For an SMS, taking 978307200 from kMin or kMin + 1 would overflow. The date -978307200 is
  // within reach: shifted it becomes -1956614400, which must be kept for an existing row.
  const TCase cases[] = {
      {"0", kMin, false, 0},
      {"0", kMin + 1, false, 0},
      {"0", kMax, false, 0},
      {"0", -978307200, true, -2 * 978307200LL},
      {"0", kUnix2012, true, kApple2012},
      {"1", kMin, false, 0},
      {"1", kMax, false, 0},
      {"1", kApple2012, true, kApple2012},
      {"NULL", kMin, false, 0},
      {"NULL", kMax, false, 0},
  };
  // Each case once as an existing row, and once more as a deleted one.
  const ScopedTempFolder folder("tl_sms5_");
  const std::string path = folder.Path() + "sms.db";
  {
    TFixtureDb db(path);
    db.Exec(
        "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, text TEXT, flags "
        "INTEGER, replace INTEGER, svc_center TEXT, group_id INTEGER, association_id INTEGER, height INTEGER, UIFlags "
        "INTEGER, version INTEGER, subject TEXT, country TEXT, headers BLOB, recipients BLOB, read INTEGER, "
        "madrid_attributedBody BLOB, madrid_handle TEXT, madrid_version INTEGER, madrid_guid TEXT, madrid_type "
        "INTEGER, madrid_roomname TEXT, madrid_service TEXT, madrid_account TEXT, madrid_account_guid TEXT, "
        "madrid_flags INTEGER, madrid_attachmentInfo BLOB, madrid_url TEXT, madrid_error INTEGER, is_madrid INTEGER, "
        "madrid_date_read INTEGER, madrid_date_delivered INTEGER)");
    db.Begin();
    for (int copy = 0; copy < 2; ++copy)
      for (std::size_t i = 0; i < std::size(cases); ++i)
        db.Exec("INSERT INTO message (address, date, text, flags, group_id, madrid_handle, is_madrid, "
                "madrid_date_read) VALUES ('+15550199', " +
                std::to_string(cases[i].date) + ", 'case " + std::to_string(i) + (copy == 0 ? " kept" : " deleted") +
                "', 2, 1, '+15550199', " + cases[i].is_madrid + ", " + std::to_string(cases[i].date) + ")");
    db.Commit();
    // Takes the second copy of each case, whose text ends in " deleted". The same extreme value
    // stands in madrid_date_read, so that column is read at its ends too.
    db.Exec("DELETE FROM message WHERE text LIKE '% deleted'");
  }
  const TParserSMS parser(path);
  std::set<std::string> seen;
  for (const TMessage& m : parser.Items) {
    SCOPED_TRACE(m.Text);
    // The number starts after the five characters of "case " and ends at the next blank: "case 3
    // kept" gives "3". Text that is no number gives -1, which as std::size_t is larger than any
    // index.
    const std::size_t i = static_cast<std::size_t>(StrToIntDef(m.Text.substr(5, m.Text.find(' ', 5) - 5), -1));
    // A carved record whose text was overwritten names no case.
    if (m.Deleted && i >= std::size(cases)) continue;
    ASSERT_LT(i, std::size(cases));
    const bool known = (m.Unknown & TMessage::kDateUnknown) == 0;
    // A carved record's date must also lie within the time a phone can have written.
    const bool expect_known = cases[i].known && (!m.Deleted || IsPlausibleRecordTime(cases[i].apple_date));
    EXPECT_EQ(known, expect_known);
    // An unknown date is 0 as well as marked in Unknown, so the mark is what tells it from a true
    // 0.
    EXPECT_EQ(m.Date, expect_known ? cases[i].apple_date : 0);
    seen.insert(m.Text);
  }
  // Only the kept copies must all appear. A deleted one may be overwritten or refused, so it is
  // checked when found but not demanded.
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(seen.contains("case " + std::to_string(i) + " kept"));

  // A record of an SMS dated -2^63 whose other columns are all NULL, straight to the carver.
  const std::vector<std::uint8_t> record = {0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x80,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // The engine gets no file bytes, only the table name and its 33 columns, so what the carver
  // yields can come only from the record above.
  TParserInfo engine(std::vector<std::uint8_t>(), "message", 33);
  std::vector<TMessage> carved;
  TMessageCarverIos5 carver(engine, carved, 33);
  TRecordStream stream(record);
  for (std::int64_t position = 0; position < static_cast<std::int64_t>(record.size()); ++position)
    for (const bool from_freeblock : {false, true}) {
      // Each start is tried in both modes, so the stream is put back before each call; otherwise
      // the second would go on from wherever the first stopped reading.
      stream.Seek(position);
      carver.ParseMessageRecord(stream, 0, from_freeblock);
    }
  // The carver may refuse all of these starts. What it does accept must either mark its date
  // unknown or give one within the plausible time.
  for (const TMessage& m : carved)
    if ((m.Unknown & TMessage::kDateUnknown) == 0) EXPECT_TRUE(IsPlausibleRecordTime(static_cast<double>(m.Date)));
}
