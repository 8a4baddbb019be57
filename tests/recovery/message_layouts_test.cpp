// The message scan over the layouts phones have written and the states users' databases come
// in: iOS 5's database (conversations by address, MMS texts from their parts, short replies
// among the deleted), iOS 6's (a message table of 36 columns, attachments without a transfer
// name), and message tables that lost their text column (renamed, dropped, the rows rewritten),
// whose messages are still listed with what is known of them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "device/manifest_file.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "recovery/carved_marks.h"
#include "recovery/manifest_helpers.h"
#include "recovery/message_scan.h"
#include "recovery/parser_helpers.h"
#include "recovery/parser_sms.h"
#include "recovery/sms_readers.h"
#include "tests/recovery/support/table_fixtures.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/backupcontent/backup_content.h"
#include "tools/fixturegen/fixture_db.h"
#include "tools/fixturegen/sms_ios5.h"

namespace {

constexpr double kFirstOf2012 = 347068800;  // 2012-01-01 00:00 UTC, seconds since 2001
constexpr double kFirstOfMarch2012 = kFirstOf2012 + 60 * 86400;

void Exec(const std::string& path, const std::vector<std::string>& statements) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  for (const std::string& sql : statements) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
    sqlite3_free(error);
  }
  sqlite3_close(db);
}

std::string CopyOf(const std::string& schema, const ScopedTempFolder& dir, const std::string& name) {
  const std::string path = dir.Path() + name + ".db";
  std::filesystem::copy_file(TableFixture(schema).path, path);
  return path;
}

int LiveRows(const TTableFixture& fixture) {
  int live = 0;
  for (const TOracleRow& row : fixture.oracle.rows) live += row.deleted ? 0 : 1;
  return live;
}

bool IsMms(int n) {
  const TIos5MessageKind kind = FixtureIos5Kind(n);
  return kind == TIos5MessageKind::Mms || kind == TIos5MessageKind::GroupMms;
}

}  // namespace

TEST(MessageLayouts, TheIos5ScanListsConversationsByTheirGroupsWithTheirTexts) {
  const TTableFixture& fixture = TableFixture("sms-ios5");
  const TManifestFile manifest;
  TDisplaySMSList records;
  TDatabaseDamage damage;
  ScanMessageRecords(manifest, fixture.path, records, &damage);
  // Read whole: nothing said to be missing.
  EXPECT_FALSE(damage.Damaged);
  EXPECT_FALSE(damage.AnyUnread()) << testing::PrintToString(damage.Unread);
  std::map<double, int> rows;
  for (std::size_t n = 0; n < fixture.oracle.rows.size(); ++n)
    rows[static_cast<double>(FixtureIos5AppleDate(static_cast<int>(n)))] = static_cast<int>(n);
  const std::string group_title = FixtureIos5GroupMember(0) + ", " + FixtureIos5GroupMember(1);
  std::set<int> live_listed;
  std::set<std::string> deleted_replies;
  int deleted_mms_texts = 0;
  std::map<bool, int> written_otherwise;  // by deleted: rows whose address is not as their group writes it
  for (const TDisplaySMSRecord& r : records) {
    ASSERT_EQ(rows.count(r.Date), 1u) << "a row dated " << r.Date << ": " << r.Text.substr(0, 40);
    const int n = rows[r.Date];
    SCOPED_TRACE(fixture.oracle.rows[static_cast<std::size_t>(n)].marker);
    EXPECT_GE(r.Date, kFirstOf2012);
    EXPECT_LT(r.Date, kFirstOfMarch2012);
    EXPECT_EQ(r.Deleted, fixture.oracle.rows[static_cast<std::size_t>(n)].deleted);
    EXPECT_EQ(r.IsFromMe, FixtureIos5FromMe(n) ? 1 : 0);
    // Every message stands in its group's conversation: the party's, however the message
    // writes the address, or the group's of both members. The message keeps its own address.
    if (FixtureIos5Kind(n) == TIos5MessageKind::GroupMms) {
      EXPECT_TRUE(r.IsGroup);
      EXPECT_EQ(ConversationKey(r), group_title);
    } else {
      EXPECT_FALSE(r.IsGroup);
      EXPECT_EQ(ConversationKey(r), FixtureIos5Address(n));
      EXPECT_EQ(r.Address, FixtureIos5WrittenAddress(n));
      if (r.Address != FixtureIos5Address(n)) ++written_otherwise[r.Deleted];
    }
    if (!r.IsText) {
      EXPECT_EQ(r.AttachName, FixtureIos5PictureName(n));
      EXPECT_FALSE(r.Deleted);
      continue;
    }
    const std::string text = FixtureIos5Text(n);
    if (r.Deleted) {
      // A deleted MMS's text part may have lost its end.
      if (IsMms(n) && IsFragmentText(r.Text)) {
        EXPECT_TRUE(text.starts_with(std::string(WithoutFragmentMark(r.Text)))) << r.Text;
      } else {
        EXPECT_EQ(r.Text, text);
      }
      if (FixtureIos5IsShortReply(n)) deleted_replies.insert(r.Text);
      deleted_mms_texts += IsMms(n) ? 1 : 0;
      continue;
    }
    EXPECT_EQ(r.Text, Trim(text));
    live_listed.insert(n);
  }
  // Every existing message with a text is listed by it (an MMS by its text part).
  for (std::size_t n = 0; n < fixture.oracle.rows.size(); ++n) {
    const int k = static_cast<int>(n);
    if (fixture.oracle.rows[n].deleted || !HasTextBesideObjectReplacement(FixtureIos5Text(k))) continue;
    EXPECT_EQ(live_listed.count(k), 1u) << fixture.oracle.rows[n].marker << " not listed";
  }
  EXPECT_GT(deleted_mms_texts, 0) << "the texts of deleted MMS, from their carved parts";
  EXPECT_GT(written_otherwise[false], 10);
  EXPECT_GT(written_otherwise[true], 3) << "carved messages keep their groups";
  // The short replies among the deleted messages, each a text of its own.
  EXPECT_GE(deleted_replies.size(), 2u);
  EXPECT_EQ(deleted_replies.count("?") + deleted_replies.count(":)"), 2u) << testing::PrintToString(deleted_replies);
}

// iOS 5's conversations are the database's own groups, however a message writes the address; a
// group whose members are gone keeps its messages together where they name one party.
TEST(MessageLayouts, Ios5ConversationsFollowTheDatabasesGroups) {
  const ScopedTempFolder dir;
  const std::string path = dir.Path() + "sms.db";
  struct Message {
    const char* text;
    const char* address;
    int group;
    bool from_me;
    bool deleted;
  };
  // Texts long enough that each record stands whole.
  const Message messages[] = {
      {"A1 sent to the number as the user typed it", "(209) 598-1933", 1, true, false},
      {"A2 the reply, from the number the network gives", "+12095981933", 1, false, false},
      {"A3 a deleted reply, whose group is still there", "+12095981933", 1, false, true},
      {"A4 a deleted message sent as typed", "(209) 598-1933", 1, true, true},
      {"B1 a conversation deleted whole, one way", "+12095550111", 2, false, true},
      {"B2 a conversation deleted whole, the other way", "(209) 555-0111", 2, true, true},
      {"C1 a deleted group of two parties, the first", "+12095550122", 3, false, true},
      {"C2 a deleted group of two parties, the second", "+12095550133", 3, false, true},
      {"D1 a group of two members, from the first", "+12095550144", 4, false, false},
      {"E1 a message of no group names its own party", "+12095550166", 0, false, false},
      {"F1 a message without an address in a group of one", "", 5, true, false},
  };
  {
    TFixtureDb db(path);
    db.Exec(
        "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, text TEXT, "
        "flags INTEGER, replace INTEGER, svc_center TEXT, group_id INTEGER, association_id INTEGER, height "
        "INTEGER, UIFlags INTEGER, version INTEGER, subject TEXT, country TEXT, headers BLOB, recipients BLOB, "
        "read INTEGER, madrid_attributedBody BLOB, madrid_handle TEXT, madrid_version INTEGER, madrid_guid TEXT, "
        "madrid_type INTEGER, madrid_roomname TEXT, madrid_service TEXT, madrid_account TEXT, "
        "madrid_account_guid TEXT, madrid_flags INTEGER, madrid_attachmentInfo BLOB, madrid_url TEXT, "
        "madrid_error INTEGER, is_madrid INTEGER, madrid_date_read INTEGER, madrid_date_delivered INTEGER)");
    db.Exec(
        "CREATE TABLE msg_group (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGER, newest_message INTEGER, "
        "unread_count INTEGER, hash INTEGER)");
    db.Exec(
        "CREATE TABLE group_member (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, group_id INTEGER, address TEXT, "
        "country TEXT)");
    for (int group = 1; group <= 5; ++group) db.Exec("INSERT INTO msg_group (type) VALUES (0)");
    for (const char* member : {"1, '(209) 598-1933'", "2, '+12095550111'", "3, '+12095550122'", "3, '+12095550133'",
                               "4, '+12095550144'", "4, '+12095550155'", "5, '+12095550177'"})
      db.Exec(std::string("INSERT INTO group_member (group_id, address) VALUES (") + member + ")");
    int i = 0;
    for (const Message& m : messages) {
      db.Exec("INSERT INTO message (address, date, text, flags, group_id, read, is_madrid) VALUES (" +
              (*m.address != 0 ? "'" + std::string(m.address) + "'" : std::string("NULL")) + ", " +
              std::to_string(1330000000 + 60 * i++) + ", '" + m.text + "', " + (m.from_me ? "3" : "2") + ", " +
              std::to_string(m.group) + ", 1, 0)");
    }
    for (const Message& m : messages)
      if (m.deleted) db.Exec(std::string("DELETE FROM message WHERE text = '") + m.text + "'");
    // The conversations deleted whole: their groups and members go with their messages.
    db.Exec("DELETE FROM group_member WHERE group_id IN (2, 3)");
    db.Exec("DELETE FROM msg_group WHERE ROWID IN (2, 3)");
  }
  TDisplaySMSList records;
  TDatabaseDamage damage;
  ScanMessageRecords(TManifestFile(), path, records, &damage);
  std::map<std::string, const TDisplaySMSRecord*> by_text;
  for (const TDisplaySMSRecord& r : records) by_text[r.Text.substr(0, 2)] = &r;
  const auto key = [&](const char* text) {
    return by_text.count(text) ? ConversationKey(*by_text[text]) : "(not listed)";
  };
  for (const Message& m : messages) {
    SCOPED_TRACE(m.text);
    const std::string label(m.text, 2);
    ASSERT_EQ(by_text.count(label), 1u);
    EXPECT_EQ(by_text[label]->Deleted, m.deleted);
    EXPECT_EQ(by_text[label]->Address, *m.address != 0 ? m.address : "+12095550177") << "its own address";
  }
  for (const char* text : {"A1", "A2", "A3", "A4"}) EXPECT_EQ(key(text), "(209) 598-1933") << text;
  EXPECT_EQ(key("B1"), key("B2"));
  EXPECT_TRUE(key("B1") == "+12095550111" || key("B1") == "(209) 555-0111") << key("B1");
  EXPECT_EQ(key("C1"), "+12095550122");
  EXPECT_EQ(key("C2"), "+12095550133");
  EXPECT_EQ(key("D1"), "+12095550144, +12095550155");
  EXPECT_TRUE(by_text["D1"]->IsGroup);
  EXPECT_EQ(key("E1"), "+12095550166");
  EXPECT_EQ(key("F1"), "+12095550177");
  // Sorted for the page and the export: one conversation's messages stand together.
  SortMessagesForDisplay(records);
  std::set<std::string> ended;
  std::string current;
  for (const TDisplaySMSRecord& r : records) {
    if (ConversationKey(r) == current) continue;
    EXPECT_TRUE(ended.insert(current).second) << current << " stands in two places";
    current = ConversationKey(r);
  }
}

// A backup of iOS 5 as makebackup writes it: the pictures of its MMS (by the places their parts
// name) and of its iMessages (madrid_attachment) are found among the backup's files.
TEST(MessageLayouts, TheAttachmentsOfAnIos5BackupAreItsFiles) {
  const ScopedTempFolder dir;
  const std::string folder = dir.Path() + "backup/";
  {
    TBackupBuilder builder(folder, TManifestKind::Mbdb);
    builder.Device().ProductVersion = "5.1.1";
    AddMessagesContent(builder);
    builder.Write();
  }
  TManifestFile manifest;
  manifest.LoadFromMbdb(folder + "Manifest.mbdb");
  const std::string database = FindManifestFile(manifest, "SMS/sms.db");
  ASSERT_FALSE(database.empty());
  TDisplaySMSList records;
  TDatabaseDamage damage;
  ScanMessageRecords(manifest, database, records, &damage);
  EXPECT_FALSE(damage.AnyUnread()) << testing::PrintToString(damage.Unread);
  int mms = 0, imessages = 0;
  for (const TDisplaySMSRecord& r : records) {
    if (r.IsText) continue;
    SCOPED_TRACE(r.AttachName);
    ASSERT_FALSE(r.AttachFile.empty());
    EXPECT_TRUE(r.AttachFile.starts_with(folder)) << r.AttachFile;
    const std::string content = ReadFileToString(r.AttachFile);
    EXPECT_NE(content.find(r.Service == "SMS" ? "Library/SMS/Parts/" : "Library/SMS/Attachments/"), std::string::npos)
        << content;
    (r.Service == "SMS" ? mms : imessages) += 1;
  }
  EXPECT_GT(mms, 10);
  EXPECT_GT(imessages, 5);
}

// A message table whose text column was renamed or dropped (the rows written anew, the free
// space gone with a VACUUM): every existing message is listed, by its attachments or by a row
// whose text is unknown, which the page shows by its date; the category says what is missing.
// An MMS of many parts: each picture part is a row of its own, and every row of the message holds
// the one text its text parts make (not a copy of it per row).
TEST(MessageLayouts, TheRowsOfAnMmsOfManyPartsShareItsText) {
  constexpr int kParts = 300;
  const ScopedTempFolder folder("tl_mms_parts_");
  const std::string database = folder.Path() + "sms.db";
  TFixtureOptions options;
  options.rows = kParts;
  WriteFixtureDatabase("sms-ios5-many-parts", database, options);
  const TManifestFile manifest;
  TDisplaySMSList records;
  ScanMessageRecords(manifest, database, records);
  std::string text;
  for (int i = 0; i < kParts; ++i) text += (i == 0 ? "" : "\n") + Trim(FixtureManyPartsText(i));
  const TDisplaySMSRecord* text_row = nullptr;
  std::vector<const TDisplaySMSRecord*> pictures;
  for (const TDisplaySMSRecord& r : records) (r.IsText ? text_row : pictures.emplace_back()) = &r;
  ASSERT_NE(text_row, nullptr);
  EXPECT_EQ(text_row->Text, text);
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kParts));
  for (int i = 0; i < kParts; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pictures[static_cast<std::size_t>(i)]->AttachName, FixtureManyPartsPictureName(i));
    EXPECT_TRUE(pictures[static_cast<std::size_t>(i)]->Text.SharesWith(text_row->Text));
  }
}

class TextlessMessageTables : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(TextlessMessageTables, EveryExistingMessageIsListed) {
  const auto [schema, change] = GetParam();
  const std::vector<std::vector<std::string>> changes = {
      {"ALTER TABLE message RENAME COLUMN text TO body"},
      {"PRAGMA secure_delete=OFF", "ALTER TABLE message DROP COLUMN text"},
      {"ALTER TABLE message DROP COLUMN text", "VACUUM"},
  };
  const ScopedTempFolder dir;
  const std::string path = CopyOf(schema, dir, "textless");
  Exec(path, changes[static_cast<std::size_t>(change)]);
  const TManifestFile manifest;
  TDisplaySMSList records;
  TDatabaseDamage damage;
  ScanMessageRecords(manifest, path, records, &damage);
  EXPECT_TRUE(damage.AnyUnread()) << "the missing text column is said";
  std::set<double> live_dates;
  int unknown_texts = 0;
  for (const TDisplaySMSRecord& r : records) {
    if (r.Deleted) continue;
    live_dates.insert(r.Date);
    EXPECT_NE(r.Date, 0);
    if (r.IsText && Trim(r.Text).empty()) {
      EXPECT_NE(r.Unknown & kUnknownText, 0u);
      ++unknown_texts;
    }
  }
  EXPECT_GT(unknown_texts, 0);
  EXPECT_EQ(static_cast<int>(live_dates.size()), LiveRows(TableFixture(schema)));
}

std::string TextlessName(const ::testing::TestParamInfo<std::tuple<const char*, int>>& info) {
  static const char* const kChanges[] = {"renamed", "dropped", "dropped_and_vacuumed"};
  std::string name = std::get<0>(info.param);
  for (char& c : name)
    if (c == '-') c = '_';
  return name + "_" + kChanges[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(RenamedDroppedRewritten, TextlessMessageTables,
                         ::testing::Combine(::testing::Values("sms-38", "sms-ios5"), ::testing::Values(0, 1, 2)),
                         TextlessName);

// iOS 6 wrote the message table with 36 columns (iOS 7 added two) and attachments without a
// transfer name.
TEST(MessageLayouts, AnIos6DatabaseIsReadWhole) {
  const ScopedTempFolder dir;
  const std::string path = dir.Path() + "sms.db";
  const std::string columns =
      "ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, text TEXT, replace INTEGER DEFAULT 0, "
      "service_center TEXT, handle_id INTEGER DEFAULT 0, subject TEXT, country TEXT, attributedBody BLOB, version "
      "INTEGER DEFAULT 0, type INTEGER DEFAULT 0, service TEXT, account TEXT, account_guid TEXT, error INTEGER "
      "DEFAULT 0, date INTEGER, date_read INTEGER, date_delivered INTEGER, is_delivered INTEGER DEFAULT 0, "
      "is_finished INTEGER DEFAULT 0, is_emote INTEGER DEFAULT 0, is_from_me INTEGER DEFAULT 0, is_empty INTEGER "
      "DEFAULT 0, is_delayed INTEGER DEFAULT 0, is_auto_reply INTEGER DEFAULT 0, is_prepared INTEGER DEFAULT 0, "
      "is_read INTEGER DEFAULT 0, is_system_message INTEGER DEFAULT 0, is_sent INTEGER DEFAULT 0, has_dd_results "
      "INTEGER DEFAULT 0, is_service_message INTEGER DEFAULT 0, is_forward INTEGER DEFAULT 0, was_downgraded "
      "INTEGER DEFAULT 0, is_archive INTEGER DEFAULT 0, cache_has_attachments INTEGER DEFAULT 0, cache_roomnames TEXT";
  const auto text = [](int i) {
    return "Message " + std::to_string(i) +
           " written by iOS 6, long enough that the size of its record takes two bytes";
  };
  const auto insert = [&](int i) {
    char guid[40];
    std::snprintf(guid, sizeof guid, "%08X-0000-4000-8000-%012d", (i + 1) * 2654435761u, i);
    return "INSERT INTO message (guid, text, handle_id, service, date, is_from_me) VALUES ('" + std::string(guid) +
           "', '" + text(i) + "', 1, 'SMS', " + std::to_string(380000000 + i * 60) + ", " + std::to_string(i % 2) + ")";
  };
  {
    TFixtureDb db(path);
    db.Exec("CREATE TABLE message (" + columns + ")");
    EXPECT_EQ(MessageLayoutOf("CREATE TABLE message (" + columns + ")"), TMessageLayout::Handles);
    db.Exec(
        "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, country TEXT, "
        "service TEXT NOT NULL, UNIQUE (id, service))");
    db.Exec(
        "CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, "
        "created_date INTEGER DEFAULT 0, start_date INTEGER DEFAULT 0, filename TEXT, uti TEXT, mime_type TEXT, "
        "transfer_state INTEGER DEFAULT 0, is_outgoing INTEGER DEFAULT 0)");
    db.Exec(
        "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, style INTEGER, "
        "state INTEGER, account_id TEXT, properties BLOB, chat_identifier TEXT, service_name TEXT, room_name TEXT, "
        "account_login TEXT)");
    db.Exec("CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER, PRIMARY KEY (chat_id, message_id))");
    db.Exec("CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER, UNIQUE(chat_id, handle_id))");
    db.Exec(
        "CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER, "
        "UNIQUE(message_id, attachment_id))");
    db.Exec("INSERT INTO handle (id, country, service) VALUES ('+15550106', 'us', 'SMS')");
    db.Exec(
        "INSERT INTO attachment (guid, filename) VALUES ('at_0_AB', "
        "'~/Library/SMS/Attachments/ab/01/at_0_AB/IMG_0006.JPG')");
    db.Begin();
    for (int i = 0; i < 60; ++i) db.Exec(insert(i));
    db.Commit();
    // Deleted by iOS 6 (in pages the later rows do not reach), then the upgrade to iOS 7 grew
    // the table; rows of the grown table deleted later.
    db.Exec("DELETE FROM message WHERE ROWID <= 40 AND ROWID % 6 = 2");
    db.Exec("ALTER TABLE message ADD COLUMN was_data_detected INTEGER DEFAULT 0");
    db.Exec("ALTER TABLE message ADD COLUMN was_deduplicated INTEGER DEFAULT 0");
    db.Begin();
    for (int i = 60; i < 80; ++i) db.Exec(insert(i));
    db.Commit();
    db.Exec("DELETE FROM message WHERE ROWID > 60 AND ROWID % 6 = 5");
  }
  const TParserSMS parser(path);
  std::set<std::string> carved;
  for (const TMessage& m : parser.Items)
    if (m.Deleted) carved.insert(m.Text);
  for (int i = 0; i < 80; ++i) {
    const int row_id = i + 1;
    const bool deleted = row_id % 6 == 2 ? row_id <= 40 : row_id > 60 && row_id % 6 == 5;
    if (!deleted) continue;
    EXPECT_EQ(carved.count(text(i)), 1u) << i;
  }
  TSQLiteDatabase db(path);
  const TParserAttach attachments(db);
  ASSERT_EQ(attachments.Items.size(), 1u);
  EXPECT_EQ(attachments.Items[0].PathFragment, "at_0_AB/IMG_0006.JPG");
  TDisplaySMSList records;
  TDatabaseDamage damage;
  ScanMessageRecords(TManifestFile(), path, records, &damage);
  EXPECT_FALSE(damage.AnyUnread()) << testing::PrintToString(damage.Unread);
}
