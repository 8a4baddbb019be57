// The category scan jobs over whole generated backups of both layouts: messages, calendar
// items and calls reach the page on the main thread, with contact names from the name hook,
// attachments resolved to backup files, sorted for display; live records are never marked
// deleted; aborts and failing scans still end the job; the backup is only read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include "device/manifest_file.h"
#include "foundation/flags.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "recovery/carved_marks.h"
#include "recovery/category_job.h"
#include "recovery/contact_names.h"
#include "recovery/data_category.h"
#include "recovery/manifest_helpers.h"
#include "recovery/message_scan.h"
#include "recovery/parser_helpers.h"
#include "recovery/scan_budget.h"
#include "recovery/scan_thread.h"
#include "tests/recovery/support/personal_fixtures.h"
#include "tests/recovery/support/table_fixtures.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/backupcontent/backup_content.h"
#include "tools/backupcontent/table_content.h"
#include "tools/fixturegen/fixture_db.h"
#include "tools/fixturegen/schemas.h"

namespace {

// Every file of a folder with its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> bytes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) bytes[entry.path().string()] = ReadFileToString(entry.path().string());
  return bytes;
}

std::set<std::string> TempFiles() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(PrivateTempDir()))
    names.insert(entry.path().filename().string());
  return names;
}

// A generated backup of one layout with the message, calendar and call databases.
struct TTableBackup {
  explicit TTableBackup(TManifestKind kind) : kind(kind) {
    folder = dir.Path() + "backup/";
    TBackupBuilder builder(folder, kind);
    version = builder.ProductVersion();
    AddMessagesContent(builder);
    AddCalendarContent(builder);
    AddCallHistoryContent(builder);
    builder.Write();
    auto loaded = std::make_shared<TManifestFile>();
    if (kind == TManifestKind::Mbdb) {
      loaded->LoadFromMbdb(folder + "Manifest.mbdb");
    } else {
      loaded->LoadFromManifestDb(folder + "Manifest.db");
    }
    manifest = loaded;
  }
  ScopedTempFolder dir;
  TManifestKind kind;
  std::string folder;
  std::string version;
  std::shared_ptr<const TManifestFile> manifest;
};

// What a page saw of one job.
struct TJobRun {
  std::vector<std::string> events;  // "start", "progress 10", "done", "end"
  bool all_on_main_thread = true;
  bool ended = false;
};

// Runs a job like a page does and pumps the main thread until it has ended. `on_start` runs
// inside OnStart; `damage` receives what the job said of the database in OnDone.
TJobRun RunJob(TDataCategory category, TDisplayRecordLists lists, std::shared_ptr<const TManifestFile> manifest,
               const std::string& folder, std::function<void()> on_start = {}, TDatabaseDamage* damage = nullptr) {
  TJobRun run;
  TFunction* job = TFunction::Create();
  auto note = [&run](const std::string& event) {
    run.events.push_back(event);
    if (!IsMainThread()) run.all_on_main_thread = false;
  };
  job->OnStart = [&, on_start] {
    note("start");
    if (on_start) on_start();
  };
  job->OnProgress = [&](int percent) { note("progress " + std::to_string(percent)); };
  job->OnDone = [&, job] {
    note("done");
    if (damage != nullptr) *damage = job->Damage;
  };
  job->OnEnd = [&] {
    note("end");
    run.ended = true;
  };
  job->Flags = ScanFlagOf(category);
  job->Records = std::move(lists);
  job->Manifest = std::move(manifest);
  job->BackupFolder = folder;
  job->Start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (!run.ended && std::chrono::steady_clock::now() < deadline) WaitAndPumpMainThreadQueue(100);
  EXPECT_TRUE(run.ended) << "the job did not end";
  return run;
}

// The contact names the tests publish: every chat with an even number has a contact.
std::string ChatAddress(int chat) {
  return "+1555" + std::to_string(2000000 + chat);
}
std::shared_ptr<const TContactNameIndex> TestContactNames() {
  std::vector<TContactNameEntry> entries;
  for (int chat = 0; chat < 200; chat += 2)
    entries.push_back({"Contact " + std::to_string(chat), {"+1 555 " + std::to_string(2000000 + chat)}, {}});
  return std::make_shared<const TContactNameIndex>(entries);
}

struct TNamesGuard {
  TNamesGuard() { PublishContactNames(TestContactNames()); }
  ~TNamesGuard() { PublishContactNames(nullptr); }
};
struct TAbortGuard {
  ~TAbortGuard() { ScanAbortFlag = 0; }
};

const char* LayoutName(TManifestKind kind) {
  return kind == TManifestKind::Mbdb ? "Manifest.mbdb" : "Manifest.db";
}

void ExpectMessagesSorted(const TDisplaySMSList& records) {
  for (std::size_t i = 1; i < records.size(); ++i) {
    const TDisplaySMSRecord& a = records[i - 1];
    const TDisplaySMSRecord& b = records[i];
    const std::string ka = AsciiLower(ConversationKey(a)), kb = AsciiLower(ConversationKey(b));
    ASSERT_LE(ka, kb) << i;
    if (ka != kb) continue;
    ASSERT_GE(a.Deleted, b.Deleted) << i;
    if (a.Deleted == b.Deleted) ASSERT_LE(a.Date, b.Date) << i;
  }
}

// A carved text cut off (a later cell written over it) before its whole marker: the deleted
// row it begins, of its date unless that was cut off too.
std::optional<int> CutDeletedRow(const TTableFixture& fixture, const TDisplaySMSRecord& record) {
  if (!record.Text.ends_with(kFragmentMark)) return std::nullopt;
  const std::string start = record.Text.substr(0, record.Text.size() - kFragmentMark.size());
  for (int n = 0; n < static_cast<int>(fixture.build.rows.size()); ++n)
    if (fixture.build.rows[static_cast<std::size_t>(n)].deleted && fixture.Text(n, "text").starts_with(start) &&
        (record.Date == 0 || record.Date == static_cast<double>(fixture.Integer(n, "date"))))
      return n;
  return std::nullopt;
}

void CheckMessages(const TTableBackup& backup, const TDisplaySMSList& records) {
  const TTableFixture& fixture = TableFixture(MessagesSchemaFor(backup.version));
  const auto names = TestContactNames();
  std::map<int, int> text_rows;  // row number -> text rows found
  int attachment_rows = 0, deleted_rows = 0, group_rows = 0, named_rows = 0;
  for (const TDisplaySMSRecord& record : records) {
    if (!record.IsText) {
      ++attachment_rows;
      EXPECT_FALSE(record.Deleted);
      ASSERT_FALSE(record.AttachFile.empty()) << record.AttachName;
      EXPECT_TRUE(StartsText(backup.folder, record.AttachFile)) << record.AttachFile;
      const std::string content = ReadFileToString(record.AttachFile);
      EXPECT_NE(content.find(record.AttachName), std::string::npos) << record.AttachFile;
      EXPECT_TRUE(StartsText("IMG_", record.AttachName)) << record.AttachName;
      continue;
    }
    std::optional<int> row = fixture.RowOfText(record.Text);
    if (!row && record.Deleted) row = CutDeletedRow(fixture, record);
    ASSERT_TRUE(row.has_value()) << record.Text;
    const bool deleted = fixture.build.rows[static_cast<std::size_t>(*row)].deleted;
    // Never a live message shown as deleted, nor a deleted one as live.
    ASSERT_EQ(record.Deleted, deleted) << record.Text;
    EXPECT_TRUE(record.Checked);
    if (record.Deleted) {
      ++deleted_rows;
      EXPECT_TRUE(record.Name.empty() || record.Name == names->Lookup(record.Address)) << record.Name;
      continue;
    }
    ++text_rows[*row];
    EXPECT_EQ(record.Date, static_cast<double>(fixture.Integer(*row, "date")));
    EXPECT_EQ(record.IsFromMe, fixture.Integer(*row, "is_from_me"));
    EXPECT_EQ(record.Service, fixture.Text(*row, "service"));
    if (fixture.IsNull(*row, "handle_id")) {
      EXPECT_EQ(record.Address, "");
    } else {
      const int chat = static_cast<int>(fixture.Integer(*row, "handle_id")) - 1;
      EXPECT_EQ(record.Address, ChatAddress(chat));
    }
    EXPECT_GT(record.ChatId, 0) << record.Text;
    if (!fixture.IsNull(*row, "cache_roomnames")) {
      ++group_rows;
      EXPECT_TRUE(record.IsGroup);
      // A group chat is titled with its members' names (or addresses when they have none).
      const int chat = static_cast<int>(record.ChatId) - 1;
      std::string members = names->Lookup(ChatAddress(chat));
      EXPECT_TRUE(StartsText(members + ", ", record.Name)) << record.Name;
    } else {
      EXPECT_FALSE(record.IsGroup);
      EXPECT_EQ(record.Name, record.Address.empty() ? "" : names->Lookup(record.Address));
      if (StartsText("Contact ", record.Name)) ++named_rows;
    }
  }
  // Every live message once.
  int live = 0;
  for (const TFixtureRow& row : fixture.build.rows) {
    if (row.deleted) continue;
    ++live;
    EXPECT_EQ(text_rows[row.number], 1) << row.marker;
  }
  EXPECT_EQ(static_cast<int>(text_rows.size()), live);
  EXPECT_GT(attachment_rows, 20);
  EXPECT_GT(deleted_rows, 50);
  EXPECT_GT(group_rows, 20);
  EXPECT_GT(named_rows, 100);
  ExpectMessagesSorted(records);
}

void CheckCalendar(const TTableBackup& backup, const TDisplayCalendarList& records) {
  const TTableFixture& fixture = TableFixture(CalendarSchemaFor(backup.version));
  std::map<int, int> live_found;
  int deleted = 0;
  std::set<std::string> calendar_names;
  for (const TDisplayCalendar& record : records) {
    const TFoundMarker marker = FindMarker(record.Title, "cal");
    ASSERT_GE(marker.number, 0) << record.Title;
    ASSERT_EQ(record.Deleted, fixture.build.rows[static_cast<std::size_t>(marker.number)].deleted) << record.Title;
    if (record.Deleted) {
      ++deleted;
    } else {
      ++live_found[marker.number];
      calendar_names.insert(record.CalendarName);
    }
  }
  for (const TFixtureRow& row : fixture.build.rows)
    if (!row.deleted) EXPECT_EQ(live_found[row.number], 1) << row.marker;
  EXPECT_GT(deleted, 10);
  EXPECT_TRUE(calendar_names.contains("Calendar"));
  EXPECT_TRUE(calendar_names.contains("Reminders"));
  for (std::size_t i = 1; i < records.size(); ++i) {
    ASSERT_GE(records[i - 1].Deleted, records[i].Deleted) << i;
    if (records[i - 1].Deleted == records[i].Deleted) ASSERT_GE(records[i - 1].StartDate, records[i].StartDate) << i;
  }
}

void CheckCalls(const TTableBackup& backup, const TDisplayCallHistoryList& records) {
  const TTableFixture& fixture = TableFixture(CallsSchemaFor(backup.version));
  std::map<std::string, bool> deleted_by_address;
  for (const TFixtureRow& row : fixture.build.rows) {
    const std::string column = fixture.recipe.table == "call" ? "address" : "ZADDRESS";
    deleted_by_address[fixture.Text(row.number, column)] = row.deleted;
  }
  std::map<std::string, int> live_found;
  int deleted = 0;
  for (const TDisplayCallHistory& call : records) {
    const auto it = deleted_by_address.find(call.Number);
    ASSERT_NE(it, deleted_by_address.end()) << call.Number;
    ASSERT_EQ(call.Deleted, it->second) << call.Number;
    EXPECT_EQ(call.Name, call.Number);  // no contact has these numbers: the number itself
    if (call.Deleted) {
      ++deleted;
    } else {
      ++live_found[call.Number];
    }
  }
  for (const auto& [address, was_deleted] : deleted_by_address)
    if (!was_deleted) EXPECT_EQ(live_found[address], 1) << address;
  EXPECT_GT(deleted, 10);
  for (std::size_t i = 1; i < records.size(); ++i) {
    ASSERT_GE(records[i - 1].Deleted, records[i].Deleted) << i;
    if (records[i - 1].Deleted == records[i].Deleted) ASSERT_GE(records[i - 1].Date, records[i].Date) << i;
  }
}

}  // namespace

// The Flags byte of a scan thread and of a job: which category each bit (or set of bits) reads,
// and the database of that category on a system from iOS 8 on and below it.
TEST(ScanJobs, FlagsSelectTheirCategory) {
  struct TCase {
    std::uint8_t flags;
    int scanned;  // -1: the scan thread reads nothing
    int job;      // -1: no job runs
  };
  const TCase cases[] = {
      {0, -1, -1},           {1, dcMessage, dcMessage},     {2, -1, -1},
      {4, dcCalendar, dcCalendar}, {8, dcCallLog, dcCallLog}, {16, dcWhatsApp, -1},
      {32, -1, dcCalendar},  {1 | 8, dcMessage, dcMessage}, {2 | 4, -1, dcCalendar},
      {4 | 8, dcCalendar, dcCallLog}, {8 | 16, dcCallLog, dcCallLog}, {16 | 32, dcWhatsApp, dcCalendar},
  };
  for (const TCase& c : cases) {
    const TCategorySource* scanned = ScannedCategory(c.flags);
    const TCategorySource* job = JobCategory(c.flags);
    EXPECT_EQ(scanned != nullptr ? static_cast<int>(scanned->Id) : -1, c.scanned) << int{c.flags};
    EXPECT_EQ(job != nullptr ? static_cast<int>(job->Id) : -1, c.job) << int{c.flags};
  }
  for (const auto& [category, flag] : {std::pair{dcMessage, 1}, {dcCalendar, 4}, {dcReminder, 4}, {dcCallLog, 8},
                                       {dcWhatsApp, 16}, {dcPhoto, 0}, {dcNotes, 0}}) {
    EXPECT_EQ(ScanFlagOf(category), flag) << category;
  }
  struct TDatabase {
    TDataCategory category;
    const char* from_ios8;
    const char* below_ios8;
  };
  for (const TDatabase& d : {TDatabase{dcMessage, "SMS/sms.db", "SMS/sms.db"},
                             {dcCalendar, "Calendar/Calendar.sqlitedb", "Calendar/Calendar.sqlitedb"},
                             {dcReminder, "Calendar/Calendar.sqlitedb", "Calendar/Calendar.sqlitedb"},
                             {dcCallLog, "CallHistoryDB/CallHistory.storedata", "CallHistory/call_history.db"}}) {
    EXPECT_STREQ(FindCategorySource(d.category)->DatabaseFor(false), d.from_ios8);
    EXPECT_STREQ(FindCategorySource(d.category)->DatabaseFor(true), d.below_ios8);
  }
  EXPECT_EQ(FindCategorySource(5), nullptr);
  EXPECT_EQ(FindCategorySource(11), nullptr);
}

// Where each category's databases lie, held against where a backup of a device puts them: the
// backup file names are the hashes of those domains and paths, and a device path fragment is the
// end of its path.
TEST(ScanJobs, EveryCategoryNamesWhereItsDatabasesLie) {
  struct TFileIdCase {
    TDataCategory category;
    TBackupFileSpot database;
    TBackupFileSpot companion;  // {"", ""}: none
  };
  for (const TFileIdCase& c : {TFileIdCase{dcNotes, kNotesDatabaseSpot, kNoteStoreSpot},
                               {dcContact, kAddressBookSpot, kAddressBookImagesSpot},
                               {dcBookmark, kBookmarksSpot, {"", ""}}}) {
    const TCategorySource& source = SourceOf(c.category);
    EXPECT_EQ(source.FileId, TBackupBuilder::FileId(c.database.domain, c.database.path)) << source.Name;
    EXPECT_EQ(source.CompanionFileId,
              c.companion.domain[0] == 0 ? "" : TBackupBuilder::FileId(c.companion.domain, c.companion.path))
        << source.Name;
    EXPECT_STREQ(source.Database, "") << source.Name;
  }
  struct TFragmentCase {
    TDataCategory category;
    TBackupFileSpot from_ios8;
    TBackupFileSpot below_ios8;
  };
  for (const TFragmentCase& c : {TFragmentCase{dcMessage, kMessagesSpot, kMessagesSpot},
                                 {dcCalendar, kCalendarSpot, kCalendarSpot},
                                 {dcReminder, kCalendarSpot, kCalendarSpot},
                                 {dcCallLog, kCallHistorySpot, kCallHistoryBelow8Spot}}) {
    const TCategorySource& source = SourceOf(c.category);
    EXPECT_TRUE(std::string_view(c.from_ios8.path).ends_with(source.DatabaseFor(false))) << source.Name;
    EXPECT_TRUE(std::string_view(c.below_ios8.path).ends_with(source.DatabaseFor(true))) << source.Name;
    EXPECT_STREQ(source.FileId, "") << source.Name;
  }
  // WhatsApp's chat database in the app's group container, then in the app's own domain.
  const TCategorySource& whatsapp = SourceOf(dcWhatsApp);
  EXPECT_STREQ(whatsapp.DomainFiles[0].Domain, kWhatsappGroupSpot.domain);
  EXPECT_STREQ(whatsapp.DomainFiles[0].Path, kWhatsappGroupSpot.path);
  EXPECT_STREQ(whatsapp.DomainFiles[1].Domain, kWhatsappSpot.domain);
  EXPECT_STREQ(whatsapp.DomainFiles[1].Path, kWhatsappSpot.path);
  for (const TCategorySource& source : CategorySources())
    if (source.Id != dcWhatsApp)
      for (const TDomainFile& place : source.DomainFiles) EXPECT_STREQ(place.Domain, "") << source.Name;
  // Photos and videos read the one photo library below the home folder.
  for (const TDataCategory media : {dcPhoto, dcVideo})
    EXPECT_STREQ(SourceOf(media).Media.Database, "Media/PhotoData/Photos.sqlite") << SourceOf(media).Name;
  EXPECT_STREQ(SourceOf(dcPhoto).Media.Files, "Media/DCIM/");
  EXPECT_STREQ(SourceOf(dcVideo).Media.PassedOver, "Library/SMS/Attachments/");
  // Safari's history and open tabs lie in its app domain, under the applications' folder of a
  // Manifest.mbdb.
  const TBrowserLocation& safari = SourceOf(dcBookmark).Browser;
  const std::string domain = kSafariHistorySpot.domain;
  const std::string safari_root = "/var/mobile/Applications/" + domain.substr(domain.find('-') + 1) + "/";
  EXPECT_EQ(safari.History, safari_root + kSafariHistorySpot.path);
  EXPECT_EQ(safari.OpenTabs, safari_root + kSuspendStateSpot.path);
  EXPECT_EQ(safari.OldHistory, safari_root + "Library/Safari/History.plist");
  // Current systems keep them in the home folder, beside Bookmarks.db.
  EXPECT_EQ(safari.HomeHistory, std::string("/var/mobile/") + kHomeSafariHistorySpot.path);
  EXPECT_EQ(safari.TabsDatabase, std::string("/var/mobile/") + kBrowserStateSpot.path);
  EXPECT_STREQ(kHomeSafariHistorySpot.domain, kBookmarksSpot.domain);
  EXPECT_STREQ(kBrowserStateSpot.domain, kBookmarksSpot.domain);
  EXPECT_THROW(SourceOf(static_cast<TDataCategory>(5)), Exception);
}

TEST(ScanJobs, ContentIsListedByCategory) {
  std::set<std::string> names;
  for (const TBackupContent& content : BackupContents()) names.insert(content.name);
  for (const char* name : {"messages", "calendar", "calls", "whatsapp"}) EXPECT_TRUE(names.contains(name)) << name;
}

TEST(ScanJobs, WholeBackupOfEachLayout) {
  const TNamesGuard names;
  for (const TManifestKind kind : {TManifestKind::Mbdb, TManifestKind::ManifestDb}) {
    SCOPED_TRACE(LayoutName(kind));
    const TTableBackup backup(kind);
    ASSERT_GT(backup.manifest->GetCount(), 0);
    const auto bytes_before = FolderBytes(backup.folder);
    const auto temp_before = TempFiles();

    TDisplayRecordLists lists;
    lists.Messages = std::make_shared<TDisplaySMSList>();
    lists.Messages->push_back({});  // an old record: the job empties the list first
    const TJobRun messages = RunJob(dcMessage, lists, backup.manifest, backup.folder);
    EXPECT_EQ(messages.events,
              (std::vector<std::string>{"start", "progress 0", "progress 10", "progress 50", "done", "end"}));
    EXPECT_TRUE(messages.all_on_main_thread);
    CheckMessages(backup, *lists.Messages);

    lists.Calendar = std::make_shared<TDisplayCalendarList>();
    const TJobRun calendar = RunJob(dcCalendar, lists, backup.manifest, backup.folder);
    EXPECT_EQ(calendar.events,
              (std::vector<std::string>{"progress 10", "start", "progress 30", "progress 50", "done", "end"}));
    EXPECT_TRUE(calendar.all_on_main_thread);
    CheckCalendar(backup, *lists.Calendar);

    lists.Calls = std::make_shared<TDisplayCallHistoryList>();
    const TJobRun calls = RunJob(dcCallLog, lists, backup.manifest, backup.folder);
    EXPECT_EQ(calls.events.back(), "end");
    EXPECT_TRUE(calls.all_on_main_thread);
    CheckCalls(backup, *lists.Calls);

    // Nothing in the backup changed, and the working copies are gone.
    EXPECT_TRUE(FolderBytes(backup.folder) == bytes_before);
    EXPECT_EQ(TempFiles(), temp_before);
  }
}

TEST(ScanJobs, CallHistoryBelowIOS8ComesFromTheOldDatabase) {
  const ScopedTempFolder dir;
  const std::string folder = dir.Path() + "backup/";
  {
    TBackupBuilder builder(folder, TManifestKind::Mbdb);
    builder.Device().ProductVersion = "7.1.2";
    AddCallHistoryContent(builder);
    builder.Write();
  }
  auto manifest = std::make_shared<TManifestFile>();
  ASSERT_GT(manifest->LoadFromMbdb(folder + "Manifest.mbdb"), 0);
  EXPECT_EQ(FindManifestFile(*manifest, FindCategorySource(dcCallLog)->Database), "");
  TDisplayRecordLists lists;
  lists.Calls = std::make_shared<TDisplayCallHistoryList>();
  const TJobRun run = RunJob(dcCallLog, lists, manifest, folder);
  EXPECT_EQ(run.events.back(), "end");
  ASSERT_FALSE(lists.Calls->empty());
  // Unix dates of the old table.
  for (const TDisplayCallHistory& call : *lists.Calls) EXPECT_GT(call.Date, 1300000000.0);
}

TEST(ScanJobs, AbortEndsTheJobWithoutDone) {
  const TAbortGuard abort_guard;
  const TTableBackup backup(TManifestKind::ManifestDb);
  const auto temp_before = TempFiles();
  TDisplayRecordLists lists;
  const TJobRun run = RunJob(dcMessage, lists, backup.manifest, backup.folder, [] { ScanAbortFlag = 1; });
  EXPECT_EQ(std::count(run.events.begin(), run.events.end(), "done"), 0);
  EXPECT_EQ(run.events.back(), "end");
  EXPECT_EQ(TempFiles(), temp_before);
}

TEST(ScanJobs, AbortWhileScanningRemovesTheWorkingCopy) {
  const TAbortGuard abort_guard;
  const TTableBackup backup(TManifestKind::Mbdb);
  const auto temp_before = TempFiles();
  // The first name the scan thread asks for stops the scan: the working copy exists then.
  bool copy_seen = false;
  OnGetContactName.Set([&copy_seen, &temp_before](TObject*, const std::string& address, std::string& name) {
    if (ScanAbortFlag == 0) copy_seen = TempFiles() != temp_before;
    ScanAbortFlag = 1;
    name = address;
  });
  TDisplayRecordLists lists;
  lists.Messages = std::make_shared<TDisplaySMSList>();
  const TJobRun run = RunJob(dcMessage, lists, backup.manifest, backup.folder);
  OnGetContactName.Clear();
  EXPECT_TRUE(copy_seen);
  EXPECT_EQ(std::count(run.events.begin(), run.events.end(), "done"), 0);
  EXPECT_EQ(run.events.back(), "end");
  EXPECT_EQ(TempFiles(), temp_before);
}

TEST(ScanJobs, FailingScanStillEndsTheJob) {
  const ScopedTempFolder dir;
  const std::string folder = dir.Path() + "backup/";
  {
    TBackupBuilder builder(folder, TManifestKind::ManifestDb);
    // A database without a message table: nothing of it is read.
    const std::string database = dir.Path() + "other.db";
    {
      TFixtureDb db(database);
      db.Exec("CREATE TABLE note (text TEXT)");
    }
    builder.AddFile(kMessagesSpot.domain, kMessagesSpot.path, ReadFileToString(database));
    builder.Write();
  }
  auto manifest = std::make_shared<TManifestFile>();
  ASSERT_GT(manifest->LoadFromManifestDb(folder + "Manifest.db"), 0);

  // The scan thread: Done is set, nothing leaves the thread, and the part not read is said.
  {
    TScanThread scan(true, FindCategorySource(dcMessage)->Database);
    scan.Manifest = manifest;
    scan.Records.Messages = std::make_shared<TDisplaySMSList>();
    scan.Start();
    scan.WaitFor();
    EXPECT_TRUE(scan.Done);
    EXPECT_TRUE(scan.FatalException() == nullptr);
    EXPECT_FALSE(scan.Damage.Unread.empty());
  }
  // The job: ends, and shows what there is (nothing).
  TDisplayRecordLists lists;
  lists.Messages = std::make_shared<TDisplaySMSList>();
  const TJobRun run = RunJob(dcMessage, lists, manifest, folder);
  EXPECT_EQ(run.events.back(), "end");
  EXPECT_TRUE(lists.Messages->empty());
}

TEST(ScanJobs, DamagedMessageDatabaseIsListedAndReported) {
  // A message database whose table's root page is overwritten: the job lists the messages of
  // the readable pages, existing and deleted, and says that the database was damaged.
  const ScopedTempFolder dir;
  const std::string database = dir.Path() + "sms.db";
  const TFixtureBuild build = WriteFixtureDatabase("sms-damaged-root", database);
  const std::string folder = dir.Path() + "backup/";
  {
    TBackupBuilder builder(folder, TManifestKind::ManifestDb);
    builder.AddFileFrom(kMessagesSpot.domain, kMessagesSpot.path, database);
    builder.Write();
  }
  auto manifest = std::make_shared<TManifestFile>();
  ASSERT_GT(manifest->LoadFromManifestDb(folder + "Manifest.db"), 0);
  TDisplayRecordLists lists;
  lists.Messages = std::make_shared<TDisplaySMSList>();
  TDatabaseDamage damage;
  const TJobRun run = RunJob(dcMessage, lists, manifest, folder, {}, &damage);
  EXPECT_NE(std::count(run.events.begin(), run.events.end(), "done"), 0);
  EXPECT_TRUE(damage.Damaged);
  EXPECT_FALSE(damage.Text.empty());
  std::size_t existing = 0, deleted = 0;
  for (const TDisplaySMSRecord& row : *lists.Messages) (row.Deleted ? deleted : existing) += 1;
  std::size_t live_rows = 0;
  for (const TFixtureRow& row : build.rows) live_rows += row.deleted ? 0 : 1;
  // The root page held no message: every existing message is listed (attachment rows besides).
  EXPECT_GE(existing, live_rows);
  EXPECT_GT(deleted, 0u);
}

TEST(ScanJobs, ADamagedMessageDatabaseReadInAgainFromItsWorkingCopyIsCharged) {
  // A message database whose schema is overwritten: SQLite refuses its working copy too, so
  // each join table is read from the copy's pages, read in once more. The scan charges that
  // read-in beside the first one and the copy: a budget with room for those two alone stops
  // the category, one with room for all three lists the messages.
  const ScopedTempFolder dir;
  const std::string database = dir.Path() + "sms.db";
  WriteFixtureDatabase("sms-damaged-schema", database);
  const std::uint64_t bytes = FileDiskBytes(database);
  ASSERT_GT(bytes, 0u);
  const TManifestFile manifest;
  struct Case {
    const char* name;
    std::uint64_t limit;
    bool spent;
  };
  const Case cases[] = {
      {"room for the first read-in and the copy", 2 * bytes + bytes / 2, true},
      {"room for the second read-in as well", 3 * bytes + (std::uint64_t{64} << 10), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto budget = std::make_shared<TScanBudget>(c.limit);
    TBudgetAccount account(budget, "Messages");
    TDisplaySMSList records;
    TDatabaseDamage damage;
    if (c.spent) {
      EXPECT_THROW(ScanMessageRecords(manifest, database, records, &damage, &account), EScanBudgetSpent);
    } else {
      ScanMessageRecords(manifest, database, records, &damage, &account);
      EXPECT_FALSE(records.empty());
      EXPECT_GT(budget->Peak(), 2 * bytes) << "the second read-in was charged";
    }
    EXPECT_TRUE(damage.Damaged);
    EXPECT_EQ(account.Spent(), c.spent);
    EXPECT_LE(budget->Peak(), c.limit);
    EXPECT_EQ(budget->Used(), 0u) << "everything is given back";
  }
}

TEST(ScanJobs, MissingDatabaseGivesNoRecords) {
  const ScopedTempFolder dir;
  const std::string folder = dir.Path() + "backup/";
  {
    TBackupBuilder builder(folder, TManifestKind::ManifestDb);
    AddBasicContent(builder);
    builder.Write();
  }
  auto manifest = std::make_shared<TManifestFile>();
  ASSERT_GT(manifest->LoadFromManifestDb(folder + "Manifest.db"), 0);
  for (const TDataCategory category : {dcMessage, dcCalendar, dcCallLog}) {
    TDisplayRecordLists lists;  // no lists given: the job makes them
    const TJobRun run = RunJob(category, lists, manifest, folder);
    EXPECT_EQ(run.events.back(), "end");
    EXPECT_NE(std::count(run.events.begin(), run.events.end(), "done"), 0);
  }
}
