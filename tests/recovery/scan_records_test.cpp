// The pieces of the scans: contact names through the published name index, the rows a
// message, a calendar item or a call becomes, repeats, and the display orders.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

#include "foundation/flags.h"
#include "platform/base/temp_folder.h"
#include "recovery/calendar_scan.h"
#include "recovery/call_scan.h"
#include "recovery/category_job.h"
#include "recovery/contact_names.h"
#include "recovery/message_scan.h"
#include "recovery/parser_helpers.h"
#include "recovery/scan_thread.h"
#include "recovery/whatsapp_scan.h"
#include "tests/recovery/support/personal_fixtures.h"
#include "tests/recovery/support/table_fixtures.h"

namespace {

// A private copy of a fixture database, changed by the statements.
std::string ChangedCopy(const std::string& schema, const ScopedTempFolder& dir, const std::vector<std::string>& sql) {
  // The folder path and the file name are joined without a separator, so dir.Path() has to end in
  // one. copy_file throws when the target exists, so a folder can hold one changed copy per
  // schema.
  const std::string path = dir.Path() + schema + ".db";
  std::filesystem::copy_file(TableFixture(schema).path, path);
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The statements run in order on one connection. That lets a later one use a TEMP table or
  // last_insert_rowid() left by an earlier one, as the calls and messages tests do.
  for (const std::string& statement : sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << statement << ": " << (error ? error : "");
    // Freed only after the check above has streamed the text; sqlite3_free accepts null, which is
    // what a successful statement leaves.
    sqlite3_free(error);
  }
  sqlite3_close(db);
  return path;
}

// The UTF-8 bytes of U+FFFC, the object replacement character, which stands in a text at the place
// of an attachment.
constexpr const char* kPlaceholder = "\xEF\xBF\xBC";

}  // namespace

TEST(ContactNames, LookupByNumberAndMail) {
  // The order of the contacts matters, since the first match wins. Numbers match when one ends the
  // other: "0301234567" is Ben's whole number, while Anna's last ten digits are 9301234567, so she
  // does not match although she comes first.
  const TContactNameIndex index({
      {"Anna", {"+49 30 1234567"}, {"anna@example.com"}},
      {"Ben", {"030 1234567", "12"}, {"Ben@Example.com"}},
      {"Cleo", {"555-0199"}, {}},
      {"", {"777 8888"}, {}},
  });
  struct TCase {
    const char* address;
    const char* name;
  } cases[] = {
      {"+49 30 1234567", "Anna"},    // equal without symbols
      {"4930-1234567", "Anna"},      // the same digits
      {"1234567", "Anna"},           // ends both numbers: the first contact wins
      {"0301234567", "Ben"},         // ends only Ben's number
      {"+1 212 555 0199", "Cleo"},   // Cleo's number ends the address
      {"12", "12"},                  // two characters: never compared
      {"99999", "99999"},            // no contact: the address itself
      {"ANNA@example.com", "Anna"},  // mail, case ignored
      {"ben@example.com", "Ben"},
      {"nobody@example.com", "nobody@example.com"},
      {"7778888", "7778888"},  // a contact without a name gives the address
      {"  ", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(index.Lookup(c.address), c.name) << c.address;
}

// The hook reads a published index that is global to the process, so the steps depend on their
// order: lookup before publishing, with an index, with the abort flag set, and after the index is
// withdrawn.
TEST(ContactNames, PublishedIndexAnswersTheHook) {
  TContactList contacts;
  auto live = std::make_unique<TContactObject>();
  live->FirstName = "Dora";
  live->Phones.push_back({});
  live->Phones.back().Value = "+1 555 2000002";
  auto deleted = std::make_unique<TContactObject>();
  deleted->FirstName = "Gone";
  deleted->Deleted = true;
  deleted->Phones.push_back({});
  deleted->Phones.back().Value = "+1 555 2000004";
  contacts.push_back(std::move(live));
  contacts.push_back(std::move(deleted));

  // Starts non-empty so that the first check proves the lookup clears the name instead of leaving
  // it untouched.
  std::string name = "x";
  LookupContactName(nullptr, "+15552000002", name);
  EXPECT_EQ(name, "");  // no hook
  PublishContactNames(TContactNameIndex::FromContacts(contacts));
  LookupContactName(nullptr, "+15552000002", name);
  EXPECT_EQ(name, "Dora");
  LookupContactName(nullptr, "+15552000004", name);
  EXPECT_EQ(name, "+15552000004");  // deleted contacts give no names
  // Dora's index is still published here; with the flag set the lookup gives back the address
  // instead of her name.
  ScanAbortFlag = 1;
  LookupContactName(nullptr, "+15552000002", name);
  EXPECT_EQ(name, "+15552000002");
  // The flag and the index outlive this test, so both are reset for the tests that run after it in
  // the same process.
  ScanAbortFlag = 0;
  PublishContactNames(nullptr);
  LookupContactName(nullptr, "+15552000002", name);
  EXPECT_EQ(name, "");
}

TEST(ScanRecords, KeepDialChars) {
  // Parentheses, letters and the dot go, while plus, digits, spaces, dash, star and hash stay. The
  // space before "ext." survives, which is why one stands before "*9#".
  EXPECT_EQ(KeepDialChars("+1 (800) 555-0199 ext.*9#"), "+1 800 555-0199 *9#");
  EXPECT_EQ(KeepDialChars("mail@example.com"), "");
  EXPECT_EQ(KeepDialChars(""), "");
}

// Each attachment of a message becomes a row of its own, and a text row follows only if text is
// left once the placeholders are removed. Two attachments and two placeholders must therefore give
// exactly two rows.
TEST(ScanRecords, MessageRowsOfAttachments) {
  const TTableFixture& fixture = TableFixture("sms-51");
  // A live message with an attachment: it gets a second attachment and loses its text.
  int row = -1;
  for (const TFixtureRow& r : fixture.build.rows)
    if (!r.deleted && fixture.Integer(r.number, "cache_has_attachments") == 1) {
      row = r.number;
      break;
    }
  ASSERT_GE(row, 0);
  // The row number indexes the fixture's rows, while row_id is the ROWID that the SQL needs; the
  // two must not be mixed up.
  const std::int64_t id = fixture.build.rows[static_cast<std::size_t>(row)].row_id;
  const ScopedTempFolder dir;
  // The join row takes its attachment id from last_insert_rowid(), so it has to come directly
  // after the INSERT into attachment.
  const std::string path =
      ChangedCopy("sms-51", dir,
                  {"UPDATE message SET text = '" + std::string(kPlaceholder) + kPlaceholder +
                       "' WHERE ROWID = " + std::to_string(id),
                   "INSERT INTO attachment (guid, filename, transfer_name) VALUES ('at_second', "
                   "'~/Library/SMS/Attachments/x/at_second/"
                   "second.JPG', 'second.JPG')",
                   "INSERT INTO message_attachment_join VALUES (" + std::to_string(id) + ", last_insert_rowid())"});
  const TManifestFile manifest;
  TDisplaySMSList records;
  ScanMessageRecords(manifest, path, records);
  const std::string placeholders = std::string(kPlaceholder) + kPlaceholder;
  std::vector<TDisplaySMSRecord> rows;
  for (const TDisplaySMSRecord& record : records)
    if (record.Text == placeholders) rows.push_back(record);
  // An ASSERT, because the lines below index both rows.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FALSE(rows[0].IsText);
  EXPECT_FALSE(rows[1].IsText);
  EXPECT_EQ(rows[1].AttachName, "second.JPG");
  EXPECT_EQ(rows[0].AttachFile, "");  // not in the (empty) manifest

  // A message with text and an attachment: the attachment row comes right before the text row.
  for (std::size_t i = 0; i + 1 < records.size(); ++i) {
    // Text rows and the two rows checked above are skipped. What remains is an attachment row
    // whose message has text, so its successor must be the text row of the same message.
    if (records[i].IsText || records[i].Text == placeholders) continue;
    EXPECT_TRUE(records[i + 1].IsText) << records[i].Text;
    EXPECT_EQ(records[i + 1].Text, records[i].Text);
  }
  // No deleted row without text of its own; a carved message without a row id has no address.
  for (const TDisplaySMSRecord& record : records) {
    if (!record.Deleted) continue;
    EXPECT_FALSE(RemoveObjectReplacementChar(record.Text).empty());
    EXPECT_TRUE(record.IsText);
    EXPECT_FALSE(record.IsGroup);
  }
}

TEST(ScanRecords, CalendarTitlesAndDateRange) {
  const TTableFixture& fixture = TableFixture("calendar-10");
  std::vector<std::int64_t> live;
  for (const TFixtureRow& r : fixture.build.rows)
    if (!r.deleted) live.push_back(r.row_id);
  ASSERT_GE(live.size(), 3u);
  const ScopedTempFolder dir;
  // The first item gets dates outside the accepted range, which must come out as 0. The third
  // starts half a second below the first one's start, at 1892159999.5, and must keep that value,
  // which pins the limit from both sides. Its summary must lose the placeholder and the outer
  // spaces.
  const std::string path =
      ChangedCopy("calendar-10", dir,
                  {"UPDATE CalendarItem SET start_date = 1892160000, end_date = -1892160000.5 WHERE ROWID = " +
                       std::to_string(live[0]),
                   "UPDATE CalendarItem SET summary = '' WHERE ROWID = " + std::to_string(live[1]),
                   "UPDATE CalendarItem SET summary = ' " + std::string(kPlaceholder) +
                       "Lunch ' WHERE ROWID = " + std::to_string(live[2]),
                   "UPDATE CalendarItem SET start_date = 1892159999.5 WHERE ROWID = " + std::to_string(live[2])});
  TDisplayCalendarList records;
  ScanCalendarRecords(path, "10.3", records);
  int empty_titles = 0;
  bool out_of_range = false, lunch = false;
  for (const TDisplayCalendar& record : records) {
    if (record.Deleted) {
      EXPECT_FALSE(record.Title.empty());  // deleted items without a title are left out
      EXPECT_EQ(record.Title.find_first_of("\x01\x02\x03\x1f"), std::string::npos);
      continue;
    }
    empty_titles += record.Title.empty() ? 1 : 0;
    // The marker in the title shows that this is a fixture item, so the zero dates come from the
    // range check and not from an untitled item.
    if (record.StartDate == 0 && record.EndDate == 0 && FindMarker(record.Title, "cal").number >= 0)
      out_of_range = true;
    if (record.Title == "Lunch") {
      lunch = true;
      EXPECT_EQ(record.StartDate, 1892159999.5);
    }
  }
  EXPECT_EQ(empty_titles, 1);  // an existing item without a title is listed
  EXPECT_TRUE(out_of_range);
  EXPECT_TRUE(lunch);
  // The parser's order: carved items first.
  const auto first_live = std::find_if(records.begin(), records.end(), [](const auto& r) { return !r.Deleted; });
  // From the first existing item to the end no deleted one may follow.
  EXPECT_TRUE(std::none_of(first_live, records.end(), [](const auto& r) { return r.Deleted; }));
}

TEST(ScanRecords, RepeatedCallsOnce) {
  const ScopedTempFolder dir;
  // Inserts the first call again under a new primary key, all other columns being equal. The table
  // then holds one row more than the fixture's live calls, but the scan must still list only that
  // many.
  const std::string path = ChangedCopy("calls-9", dir,
                                       {"CREATE TEMP TABLE copy AS SELECT * FROM ZCALLRECORD ORDER BY ROWID LIMIT 1",
                                        "UPDATE copy SET Z_PK = 999999", "INSERT INTO ZCALLRECORD SELECT * FROM copy"});
  TDisplayCallHistoryList records;
  ScanCallRecords(path, "9.3.5", records);
  const TTableFixture& fixture = TableFixture("calls-9");
  int live = 0;
  for (const TFixtureRow& r : fixture.build.rows) live += r.deleted ? 0 : 1;
  const auto existing = std::count_if(records.begin(), records.end(), [](const auto& r) { return !r.Deleted; });
  EXPECT_EQ(existing, live);
}

// Messages are grouped by conversation without regard to case, deleted ones first within a group,
// then by rising date. Calls put deleted ones first and then the newest.
TEST(ScanRecords, DisplayOrders) {
  TDisplaySMSList messages(5);
  messages[0].Name = "bob";
  messages[0].Date = 5;
  messages[1].Address = "+1555";
  messages[1].Date = 9;
  messages[2].Name = "Bob";
  messages[2].Date = 1;
  messages[3].Name = "bob";
  messages[3].Deleted = true;
  messages[3].Date = 7;
  messages[4].Name = "alice";
  SortMessagesForDisplay(messages);
  std::vector<std::string> keys;
  for (const auto& m : messages)
    keys.push_back(ConversationKey(m) + (m.Deleted ? "-d" : "") + std::to_string(int(m.Date)));
  EXPECT_EQ(keys, (std::vector<std::string>{"+15559", "alice0", "bob-d7", "Bob1", "bob5"}));

  TDisplayCallHistoryList calls(3);
  calls[0].Date = 1;
  calls[1].Date = 3;
  calls[2].Date = 2;
  calls[2].Deleted = true;
  SortCallsForDisplay(calls);
  EXPECT_EQ(calls[0].Date, 2);
  EXPECT_EQ(calls[1].Date, 3);
  EXPECT_EQ(calls[2].Date, 1);

  TDisplayCalendarList items(3);
  items[0].StartDate = 1;
  items[1].StartDate = 3;
  items[1].Deleted = true;
  items[2].StartDate = 2;
  // The starts must fall from 3 to 1; the deleted item is also the latest, so it leads.
  SortCalendarForDisplay(items);
  EXPECT_EQ(items[0].StartDate, 3);
  EXPECT_EQ(items[1].StartDate, 2);
  EXPECT_EQ(items[2].StartDate, 1);
}

TEST(ScanRecords, WhatsappMessages) {
  const TTableFixture& fixture = TableFixture("whatsapp");
  TDisplayWhatsappList records;
  ScanWhatsappRecords(fixture.path, records);
  // Without records the loop below would check nothing.
  ASSERT_FALSE(records.empty());
  int deleted = 0;
  for (const TDisplayWhatsapp& record : records) {
    EXPECT_EQ(record.Name, "unknown");
    // The text links a record to its fixture row, which then tells whether it was deleted and who
    // took part.
    const std::optional<int> row = fixture.RowOfText(record.Text);
    if (!row) continue;  // messages without a text of their own
    EXPECT_EQ(record.Deleted, fixture.build.rows[static_cast<std::size_t>(*row)].deleted) << record.Text;
    deleted += record.Deleted ? 1 : 0;
    if (!record.Deleted) {
      const std::string from = fixture.Text(*row, "ZFROMJID");
      // The partner is the sender's id, or the recipient's when the sender column is empty.
      EXPECT_EQ(record.Partner, from.empty() ? fixture.Text(*row, "ZTOJID") : from);
    }
  }
  // Makes sure that deleted messages were really found and matched, at least eleven of them.
  EXPECT_GT(deleted, 10);
}
