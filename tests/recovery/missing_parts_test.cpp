// Databases of real phones lack tables and columns that the scans read: a message database
// without its chat join table, a calendar without its Calendar table, a WhatsApp message table
// without ZSENTDATE. Each category then lists what the rest holds, shows what is missing as
// unknown (never as a made-up value), and says in the user's words that it was read in part;
// nothing escapes the scan. A working copy the temporary folder has no room for is said the same
// way, with the folder's free and needed room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "device/manifest_file.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "recovery/calendar_scan.h"
#include "recovery/call_scan.h"
#include "recovery/category_job.h"
#include "recovery/data_category.h"
#include "recovery/database_copy.h"
#include "recovery/live_table.h"
#include "recovery/message_scan.h"
#include "recovery/parser_whatsapp.h"
#include "recovery/unread_reason.h"
#include "tests/recovery/support/table_fixtures.h"
#include "tests/support/small_disk.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/backupcontent/table_content.h"
#include "tools/fixturegen/fixture_db.h"
#include "tools/fixturegen/schemas.h"

namespace {

bool Says(const TDatabaseDamage& damage, const std::string& reason) {
  return std::find(damage.Unread.begin(), damage.Unread.end(), reason) != damage.Unread.end();
}

// Runs the category's job over a backup that holds `database` at `spot`, as a page does, and
// answers what it listed and said.
struct TJobResult {
  bool done = false;
  TDisplayRecordLists lists;
  TDatabaseDamage damage;
};
TJobResult RunCategory(TDataCategory category, const TBackupFileSpot& spot, const std::string& database,
                       const std::string& folder) {
  {
    TBackupBuilder builder(folder, TManifestKind::ManifestDb);
    builder.AddFileFrom(spot.domain, spot.path, database);
    builder.Write();
  }
  auto manifest = std::make_shared<TManifestFile>();
  EXPECT_GT(manifest->LoadFromManifestDb(folder + "Manifest.db"), 0);
  TJobResult result;
  result.lists.Messages = std::make_shared<TDisplaySMSList>();
  result.lists.Calendar = std::make_shared<TDisplayCalendarList>();
  bool ended = false;
  TFunction* job = TFunction::Create();
  job->OnDone = [&result, job] {
    result.done = true;
    result.damage = job->Damage;
  };
  job->OnEnd = [&ended] { ended = true; };
  job->Flags = ScanFlagOf(category);
  job->Records = result.lists;
  job->Manifest = manifest;
  job->BackupFolder = folder;
  job->Start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!ended && std::chrono::steady_clock::now() < deadline) WaitAndPumpMainThreadQueue(100);
  EXPECT_TRUE(ended) << "the job did not end";
  return result;
}

std::size_t LiveRows(const TFixtureBuild& build) {
  return static_cast<std::size_t>(
      std::count_if(build.rows.begin(), build.rows.end(), [](const TFixtureRow& row) { return !row.deleted; }));
}

TEST(MissingParts, AMessageDatabaseWithoutItsChatJoinListsEveryMessageAndSaysSo) {
  const ScopedTempFolder dir;
  const std::string database = dir.Path() + "sms.db";
  const TFixtureBuild build = WriteFixtureDatabase("sms-38-no-chat-join", database);
  const TJobResult result = RunCategory(dcMessage, kMessagesSpot, database, dir.Path() + "backup/");
  ASSERT_TRUE(result.done);
  EXPECT_TRUE(Says(result.damage, kMissingTableReason));
  EXPECT_FALSE(result.damage.Damaged) << "a missing table is no damage";
  std::size_t existing_texts = 0;
  for (const TDisplaySMSRecord& row : *result.lists.Messages) {
    if (row.Deleted || !row.IsText) continue;
    ++existing_texts;
    // Without the join no message belongs to a chat; its address still comes from its handle.
    EXPECT_LE(row.ChatId, 0);
  }
  EXPECT_GT(existing_texts, LiveRows(build) / 2) << "the messages are listed";
}

TEST(MissingParts, ACalendarWithoutItsCalendarTableListsTheEventsWithoutCalendarNames) {
  const ScopedTempFolder dir;
  const std::string database = dir.Path() + "Calendar.sqlitedb";
  const TFixtureBuild build = WriteFixtureDatabase("calendar-10-no-calendar", database);
  const TJobResult result = RunCategory(dcCalendar, kCalendarSpot, database, dir.Path() + "backup/");
  ASSERT_TRUE(result.done);
  EXPECT_TRUE(Says(result.damage, kMissingTableReason));
  std::size_t existing = 0;
  for (const TDisplayCalendar& item : *result.lists.Calendar) {
    if (item.Deleted) continue;
    ++existing;
    EXPECT_TRUE(item.CalendarName.empty()) << item.Title;
  }
  EXPECT_GE(existing, LiveRows(build) / 2) << "the events are listed";
}

TEST(MissingParts, WhatsappMessagesWithoutZSENTDATEAreReadWithThatDateUnknown) {
  const ScopedTempFolder dir;
  const std::string database = dir.Path() + "ChatStorage.sqlite";
  const TFixtureBuild build = WriteFixtureDatabase("whatsapp-no-sentdate", database);
  const TParserWhatsapp parser(database);
  EXPECT_TRUE(Says(parser.Damage, kMissingColumnReason));
  std::size_t existing = 0;
  for (const TZwamessage& message : parser.Items) {
    if (message.Deleted) continue;
    ++existing;
    EXPECT_NE(message.Unknown & TZwamessage::kSentDateUnknown, 0u) << message.Text;
    EXPECT_EQ(message.SentDate, 0.0);
    EXPECT_EQ(message.Unknown & TZwamessage::kMessageDateUnknown, 0u) << "the other columns are read";
    EXPECT_GT(message.MessageDate, 0.0);
  }
  EXPECT_EQ(existing, LiveRows(build));
}

TEST(MissingParts, ColumnsALayoutMayLackAreUnknownWithoutANote) {
  const ScopedTempFolder dir;
  const std::string database = dir.Path() + "t.db";
  {
    TFixtureDb db(database);
    db.Exec("CREATE TABLE t (a INTEGER, b TEXT)");
    db.Exec("INSERT INTO t VALUES (7, 'x')");
  }
  struct Case {
    const char* name;
    bool may_lack;
    bool noted;
  };
  for (const Case& c :
       {Case{"a column every layout has", false, true}, Case{"a column some layouts lack", true, false}}) {
    SCOPED_TRACE(c.name);
    const TLiveColumn columns[] = {{"a", 0}, {"gone", 5, c.may_lack}, {"b", 1}};
    TLiveTableReader reader(database);
    int rows = 0;
    reader.Read("t", columns, [&](const TLiveRow& row) {
      ++rows;
      EXPECT_EQ(LiveInteger(row, 0, 0), 7);
      EXPECT_TRUE(row.FieldIsNull(1));
      EXPECT_FALSE(row.FieldKnown(1));
      EXPECT_TRUE(row.FieldKnown(0));
      EXPECT_EQ(LiveText(row, 2), "x");
    });
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(Says(reader.Damage, kMissingColumnReason), c.noted);
    EXPECT_TRUE(reader.HasColumn("t", "B"));
    EXPECT_FALSE(reader.HasColumn("t", "gone"));
  }
  // A table the database lacks gives no rows, and is said.
  TLiveTableReader reader(database);
  int rows = 0;
  reader.Read("missing", std::span<const TLiveColumn>(), [&](const TLiveRow&) { ++rows; });
  EXPECT_EQ(rows, 0);
  EXPECT_TRUE(Says(reader.Damage, kMissingTableReason));
}

// The other side: a complete database of each layout the scans know is read whole, with no part
// said to be missing (a column or table only some layouts have is never reported).
TEST(MissingParts, CompleteDatabasesOfEveryLayoutAreReadWhole) {
  const TManifestFile manifest;
  for (const char* schema : {"sms-38", "sms-51"}) {
    SCOPED_TRACE(schema);
    TDisplaySMSList records;
    TDatabaseDamage damage;
    ScanMessageRecords(manifest, TableFixture(schema).path, records, &damage);
    EXPECT_FALSE(records.empty());
    EXPECT_FALSE(damage.AnyUnread()) << testing::PrintToString(damage.Unread);
  }
  const std::pair<const char*, const char*> calendars[] = {
      {"calendar-7", "7.1.2"}, {"calendar-8", "8.4"}, {"calendar-9", "9.3"}, {"calendar-10", "10.3"}};
  for (const auto& [schema, version] : calendars) {
    SCOPED_TRACE(schema);
    TDisplayCalendarList records;
    TDatabaseDamage damage;
    ScanCalendarRecords(TableFixture(schema).path, version, records, &damage);
    EXPECT_FALSE(records.empty());
    EXPECT_FALSE(damage.AnyUnread()) << testing::PrintToString(damage.Unread);
  }
  const std::pair<const char*, const char*> calls[] = {{"calls-7", "7.1.2"}, {"calls-8", "8.4"}, {"calls-9", "10.3"}};
  for (const auto& [schema, version] : calls) {
    SCOPED_TRACE(schema);
    TDisplayCallHistoryList records;
    TDatabaseDamage damage;
    ScanCallRecords(TableFixture(schema).path, version, records, &damage);
    EXPECT_FALSE(records.empty());
    EXPECT_FALSE(damage.AnyUnread()) << testing::PrintToString(damage.Unread);
  }
  const TParserWhatsapp whatsapp(TableFixture("whatsapp").path);
  EXPECT_FALSE(whatsapp.Damage.AnyUnread()) << testing::PrintToString(whatsapp.Damage.Unread);
}

TEST(UnreadReasons, AreSaidInTheUsersWords) {
  EXPECT_EQ(SizeText(512), "512 bytes");
  EXPECT_EQ(SizeText(4096), "4.0 KB");
  EXPECT_EQ(SizeText(std::uint64_t{3} << 20), "3.0 MB");
  EXPECT_EQ(TempFolderFullText(1258291, 4194304), "the temporary folder is full: 1.2 MB free of 4.0 MB needed");
  EXPECT_EQ(TempFolderFullText(8194304, 4194304), "the temporary folder is full: its disk refused the 4.0 MB needed");
  EXPECT_TRUE(IsTempFolderFullText(UnreadReasonOfError(ENOSPC, 4194304)));
  EXPECT_NE(UnreadReasonOfError(ENOSPC, 4194304).find("4.0 MB needed"), std::string::npos);
  EXPECT_EQ(UnreadReasonOfError(EIO), "the disk reported a read or write error");
  EXPECT_FALSE(IsTempFolderFullText(UnreadReasonOfError(EACCES)));
}

// The private temporary folder on a small file system that is full: the working copy fails with
// the system's ENOSPC, and says so with the folder's free and needed room. Needs a tmpfs mount.
TEST(UnreadReasons, AWorkingCopyInAFullTemporaryFolderSaysHowFull) {
  const ScopedTempFolder dir;
  const std::string mount_point = dir.Path() + "small";
  ForceDirectories(mount_point);
  const TSmallDiskMount small(mount_point, 256 * 1024);
  if (!small.Mounted()) GTEST_SKIP() << small.Why() << ": the end-to-end walk injects ENOSPC instead";
  const std::string database = dir.Path() + "sms.db";
  WriteFixtureDatabase("sms-38", database);
  ASSERT_GT(FileDiskBytes(database), std::uint64_t{256} << 10);
  const std::string earlier = PrivateTempDir();
  MovePrivateTempDir(mount_point, dir.Path() + "TempFolders.txt");
  const TDatabaseCopy copy(database, "tl_sms_");
  EXPECT_FALSE(copy.Ok());
  TDatabaseDamage damage;
  copy.Failure().NoteIn(damage);
  // Two copies that found no room are said once, with all they needed.
  copy.Failure().NoteIn(damage);
  const std::vector<std::string> reasons = UnreadReasons(damage);
  MovePrivateTempDir(ExtractFilePath(ExcludeTrailingPathDelimiter(earlier)), dir.Path() + "TempFolders.txt");
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_TRUE(IsTempFolderFullText(reasons[0])) << reasons[0];
  EXPECT_NE(reasons[0].find(" free of " + SizeText(2 * FileDiskBytes(database)) + " needed"), std::string::npos)
      << reasons[0];
}

}  // namespace
