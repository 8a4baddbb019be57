// Backups made to harm their reader, in both manifest layouts: links out of the backup, links
// to /dev/zero, FIFOs, sockets, devices and folders where the scans expect files (media,
// databases, property lists, the manifest, the fan-out folders), recursive views where the
// parsers expect tables, property lists nested past any sane depth, and names too long or
// written backwards. Every scan ends in its time, nothing outside the backup is opened or shows
// in what the scans give, the backup stays byte for byte as it was, and no working copy stays.
#include <sqlite3.h>
#include <sys/inotify.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "device/backup_folder.h"
#include "device/manifest_file.h"
#include "foundation/flags.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "recovery/bookmarks_source.h"
#include "recovery/calendar_scan.h"
#include "recovery/call_scan.h"
#include "recovery/category_job.h"
#include "recovery/contact_photos.h"
#include "recovery/contacts_source.h"
#include "recovery/manifest_helpers.h"
#include "recovery/message_scan.h"
#include "recovery/notes_source.h"
#include "recovery/photo_recovery.h"
#include "recovery/scan_thread.h"
#include "recovery/video_recovery.h"
#include "recovery/whatsapp_scan.h"
#include "tests/support/child_launcher.h"
#include "tests/support/hostile_files.h"
#include "tests/support/shared_fixture.h"
#include "tests/support/test_support.h"
#include "tools/backupcontent/backup_content.h"
#include "tools/backupcontent/personal_content.h"
#include "tools/backupcontent/table_content.h"
#include "tools/fixturegen/fixture_db.h"

namespace {

using namespace std::chrono_literals;

// Generous: the scans run under the sanitizers on a busy machine. A scan that blocks or runs
// without end takes far longer.
constexpr auto kScanTime = 180s;

// The bytes of the file outside the backup: found in any output, it was read.
const std::string kSecret = "OUTSIDE-THE-BACKUP-c41f9e2b";

// Runs the work on a thread of its own. When it has not ended in time the test fails, the
// abort flag asks it to stop, and the program ends if even that does not help.
void RunWithin(const std::string& what, const std::function<void()>& work) {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  std::thread worker([&] {
    try {
      work();
    } catch (const Exception&) {
      // A file refused with an error is an end as well.
    }
    std::lock_guard guard(lock);
    done = true;
    ended.notify_all();
  });
  std::unique_lock guard(lock);
  if (!ended.wait_for(guard, kScanTime, [&] { return done; })) {
    ADD_FAILURE() << what << " did not end in time";
    ScanAbortFlag = 1;
    if (!ended.wait_for(guard, 30s, [&] { return done; })) {
      std::fprintf(stderr, "%s hangs even when aborted\n", what.c_str());
      std::_Exit(1);
    }
    ScanAbortFlag = 0;
  }
  guard.unlock();
  worker.join();
}

// What lies outside the backup: a database and a folder of files that all hold the secret.
struct TOutside {
  TOutside() {
    TFixtureDb db(file);
    db.Exec("CREATE TABLE message(ROWID INTEGER PRIMARY KEY, text TEXT)");
    db.Exec("CREATE TABLE secrets(text TEXT)");
    for (int i = 0; i < 20; ++i) db.Insert("secrets", {kSecret + " " + std::to_string(i)});
    db.Insert("message", {std::monostate{}, kSecret});
    db.Close();
    ForceDirectories(folder);
  }
  ScopedTempFolder dir{"outside-"};
  std::string file = dir.Path() + "id_rsa";
  std::string folder = dir.Path() + "folder/";
};

// Tells whether anything opened or read the outside file or a file of the outside folder.
class TReadWatch {
 public:
  explicit TReadWatch(const std::vector<std::string>& paths) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const std::string& path : paths) inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~TReadWatch() { close(fd_); }
  bool Touched() const {
    alignas(inotify_event) char buffer[4096];
    return read(fd_, buffer, sizeof buffer) > 0;
  }

 private:
  int fd_;
};

// Every entry of a folder: its kind, and a regular file's bytes or a link's target. Nothing
// is opened but regular files.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != decltype(it)(); it.increment(ec)) {
    const std::string path = it->path().string();
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    std::string& value = entries[path];
    value = std::to_string(st.st_mode) + ":";
    if (S_ISREG(st.st_mode)) value += ReadFileToString(path);
    if (S_ISLNK(st.st_mode)) value += std::filesystem::read_symlink(path, ec).string();
  }
  return entries;
}

std::set<std::string> TempEntries() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(PrivateTempDir()))
    names.insert(entry.path().filename().string());
  return names;
}

// Everything the scans gave: the texts of their records and the bytes they hold or saved.
struct TScanOutput {
  std::string texts;
  void Add(std::string_view text) {
    texts.append(text);
    texts += '\n';
  }
};

std::string ManifestPath(const std::string& folder, TManifestKind kind) {
  return folder + (kind == TManifestKind::Mbdb ? "Manifest.mbdb" : "Manifest.db");
}

// Lists the backup and runs every scan of it as the pages do; the saved photos and videos go to
// `saved`.
TScanOutput RunEveryScan(const std::string& folder, TManifestKind kind, const std::string& saved) {
  TScanOutput out;
  RunWithin("the backup listing", [&] {
    std::string name, version;
    TDateTime date = 0;
    bool marker = false;
    ReadBackupSummary(folder, name, &date, &marker, &version);
    out.Add(name);
    out.Add(version);
    TDeviceDetailInfo info;
    ReadBackupDeviceInfo(folder, info, nullptr);
    out.Add(info.DeviceName + info.SerialNumber + info.PhoneNumber);
    (void)IsBackupFolder(folder);
    out.Add(GetManifestProductVersion(folder + "Manifest.plist"));
  });
  auto manifest = std::make_shared<TManifestFile>();
  bool loaded = false;
  RunWithin("the manifest", [&] {
    if (kind == TManifestKind::Mbdb) {
      loaded = manifest->LoadFromMbdb(ManifestPath(folder, kind)) > 0;
    } else {
      loaded = manifest->LoadFromManifestDb(ManifestPath(folder, kind)) > 0;
    }
  });
  if (!loaded) return out;
  const std::string version = GetManifestProductVersion(folder + "Manifest.plist");
  SetIOSVersionFlag(version);

  RunWithin("the message scan", [&] {
    TDisplaySMSList records;
    ScanMessageRecords(*manifest, FindManifestFile(*manifest, FindCategorySource(dcMessage)->Database), records);
    for (const TDisplaySMSRecord& r : records) out.Add(r.Name + r.Address + r.Text + r.Service + r.AttachName);
  });
  RunWithin("the calendar scan", [&] {
    TDisplayCalendarList records;
    ScanCalendarRecords(FindManifestFile(*manifest, FindCategorySource(dcCalendar)->Database), version, records);
    for (const TDisplayCalendar& r : records) out.Add(r.Title + r.CalendarName + r.Description);
  });
  RunWithin("the call scan", [&] {
    for (const bool below_ios8 : {false, true}) {
      const char* database = FindCategorySource(dcCallLog)->DatabaseFor(below_ios8);
      TDisplayCallHistoryList records;
      ScanCallRecords(FindManifestFile(*manifest, database), version, records);
      for (const TDisplayCallHistory& r : records) out.Add(r.Name + r.Number);
    }
  });
  RunWithin("the WhatsApp scan", [&] {
    TDisplayWhatsappList records;
    ScanWhatsappRecords(FindManifestFile(*manifest, "ChatStorage.sqlite"), records);
    for (const TDisplayWhatsapp& r : records) out.Add(r.Partner + r.Text);
  });
  RunWithin("the notes", [&] {
    TNotesParase notes;
    notes.LoadFromFile(FindManifestFile(*manifest, "Notes/notes.sqlite"),
                       FindManifestFile(*manifest, "NoteStore.sqlite"));
    for (const auto& note : notes.Notes()) out.Add(note->Title + note->Content + note->Author);
  });
  RunWithin("the contacts", [&] {
    TContactParase contacts;
    contacts.LoadFromFile(FindManifestFile(*manifest, "AddressBook/AddressBook.sqlitedb"),
                          FindManifestFile(*manifest, "AddressBook/AddressBookImages.sqlitedb"));
    const std::string images = FindManifestFile(*manifest, "AddressBook/AddressBookImages.sqlitedb");
    for (const auto& contact : contacts.Contacts) {
      out.Add(contact->FirstName + contact->LastName + contact->Organization + contact->Note + contact->DisplayName);
      std::vector<std::uint8_t> photo;
      ReadContactPhoto(images, contact->Photo, kMaxContactPhotoShownBytes, photo);
      out.Add(std::string(photo.begin(), photo.end()));
    }
  });
  RunWithin("the bookmarks", [&] {
    TBookmarkParase bookmarks;
    bookmarks.LoadFromFile(FindManifestFile(*manifest, "Safari/Bookmarks.db"), *manifest);
    for (const auto& item : bookmarks.Bookmarks) out.Add(item->Title + item->URL);
  });
  RunWithin("the photo scan", [&] {
    TRecover_Photo photos;
    photos.Scan(*manifest, folder);
    for (const auto& photo : photos.Items) {
      out.Add(photo->FileName);
      out.Add(std::string(photo->Data.begin(), photo->Data.end()));
      photo->SaveToFolder(saved);
    }
  });
  RunWithin("the video scan", [&] {
    TRecover_Video videos;
    videos.Scan(*manifest, folder);
    for (const auto& video : videos.Items) {
      out.Add(video->FileName);
      video->SaveToFolder(saved);
    }
  });
  SetIOSVersionFlag("");
  // What was saved is output as well.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(saved))
    if (entry.is_regular_file()) out.Add(ReadFileToString(entry.path().string()));
  return out;
}

// A generated backup of one layout with the given categories, and a folder for what is saved.
void WriteBackup(const std::string& folder, TManifestKind kind, const std::vector<TAddBackupContent>& contents) {
  TBackupBuilder builder(folder, kind);
  for (const TAddBackupContent add : contents) add(builder);
  builder.Write();
}

struct TGeneratedBackup {
  TGeneratedBackup(TManifestKind kind, const std::vector<TAddBackupContent>& contents) : kind(kind) {
    WriteBackup(folder, kind, contents);
    ForceDirectories(saved);
  }
  // A copy of a backup written before.
  TGeneratedBackup(TManifestKind kind, const std::string& pristine) : kind(kind) {
    std::filesystem::copy(pristine, folder, std::filesystem::copy_options::recursive);
    ForceDirectories(saved);
  }
  ScopedTempFolder dir{"hostile-"};
  TManifestKind kind;
  std::string folder = dir.Path() + "backup/";
  std::string saved = dir.Path() + "saved/";
};

bool IsDatabaseName(const std::string& device_path) {
  for (const char* end : {".db", ".sqlite", ".sqlitedb", ".storedata", "-wal", "-shm"})
    if (EndsText(end, device_path)) return true;
  return false;
}

// Where in the backup the hostile entries go.
enum class TTarget { Media, Databases, PropertyLists, Manifest, FanOutFolders };

struct THostileCase {
  TManifestKind kind;
  TTarget target;
  THostileEntry entry;
};

// "ManifestDbDatabases": the manifest's layout and the target.
std::string LayoutName(const THostileCase& c) {
  static const char* kTargets[] = {"Media", "Databases", "PropertyLists", "Manifest", "FanOutFolders"};
  return std::string(c.kind == TManifestKind::Mbdb ? "Mbdb" : "ManifestDb") + kTargets[static_cast<int>(c.target)];
}

std::string CaseName(const testing::TestParamInfo<THostileCase>& info) {
  std::string entry;
  for (const char c : std::string(HostileEntryName(info.param.entry)))
    if (std::isalnum(static_cast<unsigned char>(c))) entry += c;
  return LayoutName(info.param) + "_" + entry;
}

class HostileBackup : public testing::TestWithParam<THostileCase> {};

// The paths that get the hostile entries, and what a link out of the backup points at.
std::vector<std::pair<std::string, std::string>> Targets(const TGeneratedBackup& backup, TTarget target,
                                                         const TOutside& outside) {
  std::vector<std::pair<std::string, std::string>> targets;
  switch (target) {
    case TTarget::Media:
    case TTarget::Databases: {
      TManifestFile manifest;
      if (backup.kind == TManifestKind::Mbdb) {
        manifest.LoadFromMbdb(ManifestPath(backup.folder, backup.kind));
      } else {
        manifest.LoadFromManifestDb(ManifestPath(backup.folder, backup.kind));
      }
      for (int i = 0; i < manifest.GetCount(); ++i) {
        const TMFFileNode& node = *manifest.GetItem(i);
        if (node.BackupFileName.empty() || !FileExists(std::string(node.BackupFileName))) continue;
        if (IsDatabaseName(node.GetPath()) == (target == TTarget::Databases))
          targets.emplace_back(node.BackupFileName, outside.file);
      }
      break;
    }
    case TTarget::PropertyLists:
      for (const char* name : {"Info.plist", "Manifest.plist"}) targets.emplace_back(backup.folder + name, outside.file);
      break;
    case TTarget::Manifest:
      targets.emplace_back(ManifestPath(backup.folder, backup.kind), outside.file);
      break;
    case TTarget::FanOutFolders: {
      // Every folder of the content files, each a link to a folder outside that holds files of
      // the same names; all but the old notes database's folder, so that the note store beside
      // it is looked for in a linked one.
      const std::string notes_folder = TBackupBuilder::FileId(kNotesDatabaseSpot.domain, kNotesDatabaseSpot.path).substr(0, 2);
      for (const auto& entry : std::filesystem::directory_iterator(backup.folder)) {
        if (!entry.is_directory()) continue;
        const std::string name = entry.path().filename().string();
        if (name == notes_folder) continue;
        const std::string copy = outside.folder + name + "/";
        ForceDirectories(copy);
        for (const auto& file : std::filesystem::directory_iterator(entry.path()))
          std::filesystem::copy_file(outside.file, copy + file.path().filename().string());
        targets.emplace_back(backup.folder + name, copy);
      }
      break;
    }
  }
  return targets;
}

}  // namespace

// The categories a backup for each target holds: what the scans of that target read.
std::vector<TAddBackupContent> ContentsFor(TTarget target) {
  switch (target) {
    case TTarget::Media: return {AddBasicContent, AddPhotoContent, AddMessagesContent, AddSafariContent};
    case TTarget::FanOutFolders: return {AddBasicContent, AddPhotoContent, AddMessagesContent, AddNotesContent};
    case TTarget::Databases: return {AddBasicContent, AddPhotoContent, AddNotesContent, AddContactsContent, AddSafariContent,
                                     AddMessagesContent, AddCalendarContent, AddCallHistoryContent, AddWhatsappContent};
    case TTarget::PropertyLists: return {AddBasicContent, AddPhotoContent, AddCalendarContent};
    case TTarget::Manifest: return {AddBasicContent, AddPhotoContent};
  }
  return {};
}

// One case for each layout, target and kind of entry: each runs every scan of a whole backup,
// so each is a test (and a process) of its own. The backup of a layout and target is written
// once for each build of this program and copied for each case.
TEST_P(HostileBackup, ScansEndReadNothingOutsideAndLeaveTheBackupAsItWas) {
  const THostileCase& c = GetParam();
  ScanAbortFlag = 0;
  const TOutside outside;
  const std::string pristine =
      SharedFixtureFolder("hostile-" + LayoutName(c), GetExecutablePath(), [&](const std::string& folder) {
        WriteBackup(folder + "backup/", c.kind, ContentsFor(c.target));
      }) + "backup";
  const TGeneratedBackup backup(c.kind, pristine);
  const auto targets = Targets(backup, c.target, outside);
  ASSERT_FALSE(targets.empty());
  for (const auto& [path, link_target] : targets) {
    if (!MakeHostileEntry(path, c.entry, link_target)) GTEST_SKIP() << "cannot make a " << HostileEntryName(c.entry) << " here";
  }
  const auto before = Snapshot(backup.folder);
  const std::set<std::string> temp_before = TempEntries();
  std::vector<std::string> watched{outside.file, outside.folder};
  for (const auto& entry_path : std::filesystem::recursive_directory_iterator(outside.folder))
    watched.push_back(entry_path.path().string());
  const TReadWatch watch(watched);

  const TScanOutput out = RunEveryScan(backup.folder, c.kind, backup.saved);

  EXPECT_FALSE(watch.Touched()) << "a file outside the backup was opened";
  EXPECT_EQ(out.texts.find(kSecret), std::string::npos) << "the outside file's bytes reached the output";
  EXPECT_TRUE(Snapshot(backup.folder) == before) << "the backup changed";
  EXPECT_EQ(TempEntries(), temp_before) << "a working copy stayed behind";
}

std::vector<THostileCase> HostileCases() {
  const std::pair<TManifestKind, TTarget> layouts[] = {
      {TManifestKind::Mbdb, TTarget::Media},          {TManifestKind::Mbdb, TTarget::Databases},
      {TManifestKind::Mbdb, TTarget::PropertyLists},  {TManifestKind::Mbdb, TTarget::Manifest},
      {TManifestKind::ManifestDb, TTarget::Media},    {TManifestKind::ManifestDb, TTarget::Databases},
      {TManifestKind::ManifestDb, TTarget::PropertyLists}, {TManifestKind::ManifestDb, TTarget::Manifest},
      {TManifestKind::ManifestDb, TTarget::FanOutFolders}};
  std::vector<THostileCase> cases;
  for (const auto& [kind, target] : layouts)
    for (const THostileEntry entry : kHostileEntries) cases.push_back({kind, target, entry});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, HostileBackup, testing::ValuesIn(HostileCases()), CaseName);

namespace {

// Runs SQL on a database file of the backup (made for the test, never by the program).
void Execute(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

constexpr char kEndlessView[] =
    " AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT x AS ROWID, x AS fileID, "
    "'HomeDomain' AS domain, 'Library/SMS/sms.db' AS relativePath, x AS text, x AS guid FROM r ORDER BY x DESC";

}  // namespace

TEST(HostileBackupSchemas, RecursiveViewsInPlaceOfTheTablesEndTheScan) {
  ScanAbortFlag = 0;
  for (const TManifestKind kind : {TManifestKind::Mbdb, TManifestKind::ManifestDb}) {
    SCOPED_TRACE(kind == TManifestKind::Mbdb ? "Manifest.mbdb" : "Manifest.db");
    const ScopedTempFolder dir;
    const std::string folder = dir.Path() + "backup/";
    std::string sms;
    {
      TBackupBuilder builder(folder, kind);
      AddMessagesContent(builder);
      builder.Write();
      sms = builder.ContentPath(kMessagesSpot.domain, kMessagesSpot.path);
    }
    // The message table becomes a view whose rows never end, and so does the table of the
    // manifest database.
    Execute(sms, std::string("PRAGMA journal_mode=DELETE; ALTER TABLE message RENAME TO message_old; CREATE VIEW message") +
                     kEndlessView);
    TManifestFile manifest;
    if (kind == TManifestKind::Mbdb) {
      ASSERT_GT(manifest.LoadFromMbdb(folder + "Manifest.mbdb"), 0);
    } else {
      ASSERT_GT(manifest.LoadFromManifestDb(folder + "Manifest.db"), 0);
      Execute(folder + "Manifest.db",
              std::string("PRAGMA journal_mode=DELETE; ALTER TABLE Files RENAME TO Files_old; CREATE VIEW Files") +
                  kEndlessView);
    }
    const auto before = Snapshot(folder);
    const std::set<std::string> temp_before = TempEntries();

    TDisplaySMSList records;
    RunWithin("the message scan", [&] { ScanMessageRecords(manifest, sms, records); });
    EXPECT_TRUE(std::none_of(records.begin(), records.end(), [](const TDisplaySMSRecord& r) { return !r.Deleted; }))
        << "no row of the view is taken for a message";
    if (kind == TManifestKind::ManifestDb) {
      RunWithin("the manifest", [&] {
        TManifestFile endless;
        EXPECT_THROW(endless.LoadFromManifestDb(folder + "Manifest.db"), EManifestError);
        EXPECT_EQ(endless.GetCount(), 0);
      });
    }
    EXPECT_TRUE(Snapshot(folder) == before);
    EXPECT_EQ(TempEntries(), temp_before);
  }
}

TEST(HostileBackupSchemas, PropertyListsNestedPastTheLimitAreRefusedWithoutACrash) {
  ScanAbortFlag = 0;
  for (const TManifestKind kind : {TManifestKind::Mbdb, TManifestKind::ManifestDb}) {
    for (const bool binary : {true, false}) {
      SCOPED_TRACE(std::string(kind == TManifestKind::Mbdb ? "Manifest.mbdb" : "Manifest.db") +
                   (binary ? ", binary" : ", XML"));
      const TGeneratedBackup backup(kind, {AddBasicContent, AddPhotoContent});
      // 100,000 levels in binary, 200,000 in XML: each would overflow the parser's stack.
      const std::string nested = NestedPropertyList(binary ? 100000 : 200000, binary);
      for (const char* name : {"Info.plist", "Manifest.plist"}) WriteStringToFile(backup.folder + name, nested);
      std::string name = "unchanged";
      TDateTime date = 0;
      ReadBackupSummary(backup.folder, name, &date, nullptr, nullptr);
      EXPECT_EQ(name, "");
      TDeviceDetailInfo info;
      EXPECT_FALSE(ReadBackupDeviceInfo(backup.folder, info, nullptr));
      EXPECT_EQ(GetManifestProductVersion(backup.folder + "Manifest.plist"), "");
      const TScanOutput out = RunEveryScan(backup.folder, kind, backup.saved);
      EXPECT_NE(out.texts.find("IMG_0001.JPG"), std::string::npos) << "the photos are still found";
    }
  }
}

TEST(HostileBackupNames, LongAndBackwardNamesAreSavedCleanAndShort) {
  ScanAbortFlag = 0;
  for (const TManifestKind kind : {TManifestKind::Mbdb, TManifestKind::ManifestDb}) {
    SCOPED_TRACE(kind == TManifestKind::Mbdb ? "Manifest.mbdb" : "Manifest.db");
    const ScopedTempFolder dir;
    const std::string folder = dir.Path() + "backup/";
    const std::string long_name = std::string(300, 'p') + ".JPG";
    // U+202E makes "IMG_gpj.exe" show as "IMG_exe.jpg"; DEL and a line break are no name either.
    const std::string backward = "IMG_\xE2\x80\xAEgpj\x7F\n.exe.JPG";
    {
      TBackupBuilder builder(folder, kind);
      builder.AddFile("CameraRollDomain", "Media/DCIM/100APPLE/" + long_name, "long photo");
      builder.AddFile("CameraRollDomain", "Media/DCIM/100APPLE/" + backward, "backward photo");
      builder.AddFile("CameraRollDomain", "Media/DCIM/100APPLE/" + std::string(300, 'v') + ".MOV", "long video");
      builder.Write();
    }
    TManifestFile manifest;
    if (kind == TManifestKind::Mbdb) {
      ASSERT_GT(manifest.LoadFromMbdb(folder + "Manifest.mbdb"), 0);
    } else {
      ASSERT_GT(manifest.LoadFromManifestDb(folder + "Manifest.db"), 0);
    }
    const std::string saved = dir.Path() + "saved/";
    ForceDirectories(saved);
    TRecover_Photo photos;
    photos.Scan(manifest, folder);
    ASSERT_EQ(photos.GetCount(), 2);
    for (const auto& photo : photos.Items) EXPECT_EQ(photo->SaveToFolder(saved), 0) << photo->FileName;
    TRecover_Video videos;
    videos.Scan(manifest, folder);
    ASSERT_EQ(videos.GetCount(), 1);
    EXPECT_TRUE(videos.GetItem(0)->SaveToFolder(saved));
    // Saving again takes numbered names, still short enough.
    for (const auto& photo : photos.Items) EXPECT_EQ(photo->SaveToFolder(saved), 0) << photo->FileName;

    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(saved))
      files[entry.path().filename().string()] = ReadFileToString(entry.path().string());
    ASSERT_EQ(files.size(), 5u);
    const std::string clean_backward = "IMG_gpj.exe.JPG";
    EXPECT_EQ(files[clean_backward], "backward photo");
    EXPECT_EQ(files["IMG_gpj.exe_0.JPG"], "backward photo");
    for (const auto& [name, content] : files) {
      EXPECT_LE(name.size(), 255u) << name;
      EXPECT_EQ(name.find("\xE2\x80\xAE"), std::string::npos) << name;
      EXPECT_EQ(name.find_first_of(std::string("\x7F\n", 2)), std::string::npos) << name;
      if (name.starts_with("ppp")) {
        EXPECT_TRUE(name.ends_with(".JPG")) << name;
        EXPECT_EQ(content, "long photo");
      }
      if (name.starts_with("vvv")) {
        EXPECT_TRUE(name.ends_with(".MOV")) << name;
      }
    }
  }
}

TEST(HostileBackupLeftovers, KillDuringAScanLeavesNothingAfterTheNextStart) {
  ScanAbortFlag = 0;
  const ScopedTempFolder dir;
  const std::string folder = dir.Path() + "backup/";
  std::string sms;
  {
    TBackupBuilder builder(folder, TManifestKind::ManifestDb);
    AddMessagesContent(builder);
    builder.Write();
    sms = builder.ContentPath(kMessagesSpot.domain, kMessagesSpot.path);
  }
  const std::string base = dir.Path() + "tmp/";
  ForceDirectories(base);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t pid;
  {
    const ScopedEnv temp("TMPDIR", ExcludeTrailingPathDelimiter(base));
    pid = ForkTiedToTest();
    if (pid == 0) {
      // The scan stops in its first contact-name look-up, with its working copy made.
      close(pipe_fds[0]);
      OnGetContactName.Set([&](TObject*, const std::string&, std::string&) {
        const std::string line = PrivateTempDir() + "\n";
        if (write(pipe_fds[1], line.data(), line.size()) < 0) _exit(2);
        for (;;) pause();
      });
      TManifestFile manifest;
      manifest.LoadFromManifestDb(folder + "Manifest.db");
      TDisplaySMSList records;
      ScanMessageRecords(manifest, sms, records);
      _exit(3);
    }
  }
  close(pipe_fds[1]);
  std::string child_folder;
  char c;
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') child_folder += c;
  close(pipe_fds[0]);
  ASSERT_FALSE(child_folder.empty());
  bool copy_there = false;
  for (const auto& entry : std::filesystem::directory_iterator(child_folder))
    copy_there = copy_there || entry.path().filename().string().starts_with("tl_sms_");
  EXPECT_TRUE(copy_there) << "the scan was stopped with its copy of the messages made";

  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(DirectoryExists(child_folder)) << "kill -9 leaves it";
  {
    // What the next start does.
    const ScopedEnv temp("TMPDIR", ExcludeTrailingPathDelimiter(base));
    EXPECT_EQ(RemoveStalePrivateTempDirs(), 1);
  }
  EXPECT_TRUE(std::filesystem::is_empty(base)) << "no copy of personal data is left";
}
