// Which folders the clean-up of work folders and leftover backups deletes, and which it keeps.
#include "ui/exit_cleanup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <vector>

#include "device/backup_folder.h"
#include "device/backup_rotation.h"
#include "foundation/file_helpers.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/device/virtual_device_support.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/support/test_support.h"
#include "tools/backupbuilder/backup_builder.h"
#include "ui/main_form.h"
#include "ui/work_data.h"

namespace {

constexpr char kId[] = "0123456789abcdef0123456789abcdef01234567";
const std::string kAside = std::string(kId) + "_20240131-235959";

void WriteText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(ForceDirectories(ExtractFilePath(path)));
  WriteStringToFile(path, text);
}

// The "Last Backup Date" the backups carry unless a case says otherwise (Apple seconds).
constexpr std::int64_t kDate = 600000000;
constexpr std::int64_t kLater = 700000000;

// A backup; with `marker` its Info.plist carries the program's own key, with a snapshot state
// it holds Status.plist; without a date its Info.plist has no "Last Backup Date".
void MakeBackup(const std::string& folder, bool marker, std::optional<std::string> snapshot = std::nullopt,
                std::optional<std::int64_t> date = kDate) {
  TBackupBuilder b(folder, TManifestKind::ManifestDb);
  if (marker) b.Device().ExtraInfo.push_back({GetBackupVersionKey(), "3.1.0.7"});
  b.Device().SnapshotState = std::move(snapshot);
  b.Device().LastBackupDate = date;
  b.AddFile("HomeDomain", "Library/Notes/notes.sqlite", "bytes");
  b.Write();
}

// A backup that never finished: Info.plist and Status.plist, no manifest.
void MakeUnfinished(const std::string& folder, bool marker, std::optional<std::int64_t> date = kDate) {
  MakeBackup(folder, marker, "new", date);
  unlink(JoinPath(folder, "Manifest.db").c_str());
}

struct TCleanupCase {
  const char* what;
  std::function<void(const std::string& dir)> make;
  const char* folder;  // the folder looked at afterwards
  bool deleted;
};

TEST(ExitCleanup, LeavesWhatIsNoLeftoverOfItsOwn) {
  const TCleanupCase cases[] = {
      {"an own backup under another name", [&](const std::string& d) {
         MakeBackup(d + kId, true);
         MakeBackup(d + kId + "_copy", true);
       }, "0123456789abcdef0123456789abcdef01234567_copy", false},
      {"an unfinished backup of another program", [&](const std::string& d) { MakeUnfinished(d + kAside, false); },
       kAside.c_str(), false},
      {"any folder holding Status.plist", [&](const std::string& d) { WriteText(d + "scratch/Status.plist", "x"); },
       "scratch", false},
  };
  for (const TCleanupCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempFolder temp;
    const std::string dir = temp.Path() + "Backup/";
    ASSERT_TRUE(ForceDirectories(dir));
    c.make(dir);
    CleanWorkFolders({"", "", dir}, {});
    EXPECT_EQ(!DirectoryExists(dir + c.folder), c.deleted);
  }
}

// What is under the device's id when the clean-up runs.
enum class TCurrent {
  Complete,     // a whole backup whose device marked its snapshot finished
  Partial,      // Info.plist and Manifest.db there, but the snapshot still "new"
  ToolPartial,  // what the backup tool leaves when it stops: files and Status.plist, no manifest
  Absent,
  Link,         // a link to a complete backup elsewhere
};
// The earlier backup moved aside under the id and a date-time.
enum class TAside {
  Complete,    // a whole backup carrying the program's marker
  Partial,     // with the marker and a manifest, its snapshot never finished
  Unfinished,  // with the marker and Status.plist, no manifest
  NoMarker,    // a whole backup of another program
};
enum class TOutcome { Goes, Stays, ComesBack };

constexpr char kShortId[] = "00008030-001A2D3E3C38802E";

void MakeCurrent(const std::string& folder, TCurrent kind, const std::string& elsewhere,
                 std::optional<std::int64_t> date = kDate) {
  switch (kind) {
    case TCurrent::Complete:
      MakeBackup(folder, true, "finished", date);
      break;
    case TCurrent::Partial:
      MakeBackup(folder, true, "new", date);
      break;
    case TCurrent::ToolPartial:
      MakeBackup(folder, false, "new");
      ASSERT_EQ(unlink(JoinPath(folder, "Info.plist").c_str()), 0);
      ASSERT_EQ(unlink(JoinPath(folder, "Manifest.db").c_str()), 0);
      break;
    case TCurrent::Absent:
      return;
    case TCurrent::Link:
      MakeBackup(elsewhere, true, "finished", date);
      ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0);
      return;
  }
  WriteText(JoinPath(folder, "which.txt"), "current");
}

void MakeAside(const std::string& folder, TAside kind, std::optional<std::int64_t> date = kDate) {
  switch (kind) {
    case TAside::Complete:
      MakeBackup(folder, true, "finished", date);
      break;
    case TAside::Partial:
      MakeBackup(folder, true, "new", date);
      break;
    case TAside::Unfinished:
      MakeUnfinished(folder, true, date);
      break;
    case TAside::NoMarker:
      MakeBackup(folder, false, std::nullopt, date);
      break;
  }
  WriteText(JoinPath(folder, "which.txt"), "aside");
}

std::string Which(const std::string& folder) {
  const std::string file = JoinPath(folder, "which.txt");
  return FileExists(file) ? ReadFileToString(file) : std::string();
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(ExitCleanup, AnEarlierBackupGoesOnlyBesideACompleteCurrentOneAtLeastAsNewAndComesBackWhenThereIsNone) {
  const struct {
    const char* id;
    TCurrent current;
    TAside aside;
    bool backup_running;
    TOutcome outcome;
    // The backups' own dates; nullopt leaves "Last Backup Date" out.
    std::optional<std::int64_t> current_date = kDate;
    std::optional<std::int64_t> aside_date = kDate;
  } cases[] = {
      {kId, TCurrent::Complete, TAside::Complete, false, TOutcome::Goes},
      {kId, TCurrent::Complete, TAside::Partial, false, TOutcome::Goes},
      {kId, TCurrent::Complete, TAside::Unfinished, false, TOutcome::Goes},
      {kId, TCurrent::Complete, TAside::NoMarker, false, TOutcome::Stays},
      {kId, TCurrent::Complete, TAside::Complete, true, TOutcome::Stays},
      {kId, TCurrent::Complete, TAside::Complete, false, TOutcome::Goes, kLater, kDate},
      {kId, TCurrent::Complete, TAside::Unfinished, false, TOutcome::Goes, kLater, kDate},
      // An earlier backup swapped back in: the newer one moved aside beside it stays.
      {kId, TCurrent::Complete, TAside::Complete, false, TOutcome::Stays, kDate, kLater},
      {kId, TCurrent::Complete, TAside::Partial, false, TOutcome::Stays, kDate, kLater},
      // Without a date of its own either may be the newer one.
      {kId, TCurrent::Complete, TAside::Complete, false, TOutcome::Stays, std::nullopt, kDate},
      {kId, TCurrent::Complete, TAside::Complete, false, TOutcome::Stays, kLater, std::nullopt},
      {kId, TCurrent::Complete, TAside::Unfinished, false, TOutcome::Stays, kLater, std::nullopt},
      {kId, TCurrent::Complete, TAside::Complete, false, TOutcome::Stays, std::nullopt, std::nullopt},
      {kId, TCurrent::Complete, TAside::Complete, false, TOutcome::Stays, 0, kDate},
      // The program died while the fresh backup was written: the earlier one is all there is.
      {kId, TCurrent::Partial, TAside::Complete, false, TOutcome::Stays},
      {kId, TCurrent::Partial, TAside::Partial, false, TOutcome::Stays},
      {kId, TCurrent::Partial, TAside::Unfinished, false, TOutcome::Stays},
      {kId, TCurrent::Partial, TAside::NoMarker, false, TOutcome::Stays},
      {kId, TCurrent::ToolPartial, TAside::Complete, false, TOutcome::Stays},
      {kId, TCurrent::ToolPartial, TAside::Unfinished, false, TOutcome::Stays},
      {kId, TCurrent::Absent, TAside::Complete, false, TOutcome::ComesBack},
      {kId, TCurrent::Absent, TAside::Partial, false, TOutcome::ComesBack},
      {kId, TCurrent::Absent, TAside::Unfinished, false, TOutcome::ComesBack},
      {kId, TCurrent::Absent, TAside::NoMarker, false, TOutcome::Stays},
      {kId, TCurrent::Absent, TAside::Complete, true, TOutcome::Stays},
      {kId, TCurrent::Absent, TAside::Complete, false, TOutcome::ComesBack, std::nullopt, std::nullopt},
      {kId, TCurrent::Link, TAside::Complete, false, TOutcome::Stays},
      {kId, TCurrent::Link, TAside::Complete, false, TOutcome::Stays, kLater, kDate},
      {kId, TCurrent::Link, TAside::Unfinished, false, TOutcome::Stays},
      // Ids of 25 characters are no leftover names: their earlier backups are never touched.
      {kShortId, TCurrent::Complete, TAside::Complete, false, TOutcome::Stays},
      {kShortId, TCurrent::Partial, TAside::Complete, false, TOutcome::Stays},
      {kShortId, TCurrent::Absent, TAside::Complete, false, TOutcome::Stays},
  };
  for (const auto& c : cases) {
    const auto date = [](const std::optional<std::int64_t>& d) { return d ? std::to_string(*d) : std::string("none"); };
    SCOPED_TRACE(std::string(c.id) + " current " + std::to_string(static_cast<int>(c.current)) + " of " +
                 date(c.current_date) + " aside " + std::to_string(static_cast<int>(c.aside)) + " of " +
                 date(c.aside_date) + (c.backup_running ? " while a backup runs" : ""));
    ScopedTempFolder temp;
    const std::string dir = temp.Path() + "Backup/";
    const std::string current = dir + c.id;
    const std::string aside = current + "_20240131-235959";
    const std::string elsewhere = temp.Path() + "elsewhere";
    ASSERT_TRUE(ForceDirectories(dir));
    MakeCurrent(current, c.current, elsewhere, c.current_date);
    MakeAside(aside, c.aside, c.aside_date);
    // The backup list leaves out exactly what goes.
    if (!c.backup_running) {
      EXPECT_EQ(IsLeftoverBackup(aside), c.outcome == TOutcome::Goes);
      EXPECT_EQ(IsLeftoverBackup(aside + "/"), c.outcome == TOutcome::Goes);
    }

    CleanWorkFolders({"", "", dir}, [&] { return c.backup_running; });

    switch (c.outcome) {
      case TOutcome::Goes:
        EXPECT_FALSE(PathExists(aside));
        break;
      case TOutcome::Stays:
        EXPECT_EQ(Which(aside), "aside");
        EXPECT_TRUE(FileExists(JoinPath(aside, "Info.plist")));
        break;
      case TOutcome::ComesBack:
        EXPECT_FALSE(PathExists(aside));
        EXPECT_EQ(Which(current), "aside");
        EXPECT_TRUE(FileExists(JoinPath(current, "Info.plist")));
        break;
    }
    // The current backup is never touched, nor what a link there leads to.
    if (c.current == TCurrent::Link) {
      EXPECT_TRUE(IsLink(current));
      EXPECT_TRUE(IsCompleteBackup(elsewhere));
    } else if (c.current != TCurrent::Absent) {
      EXPECT_EQ(Which(current), "current");
    } else if (c.outcome != TOutcome::ComesBack) {
      EXPECT_FALSE(PathExists(current));
    }
  }
}

TEST(ExitCleanup, OfSeveralEarlierBackupsTheNewestCompleteOneComesBack) {
  ScopedTempFolder temp;
  const std::string dir = temp.Path() + "Backup/";
  const std::string older = dir + kId + "_20230101-000000";
  const std::string newer = dir + kId + "_20240101-000000";
  const std::string unfinished = dir + kId + "_20250101-000000";
  MakeAside(older, TAside::Complete);
  MakeAside(newer, TAside::Complete);
  MakeAside(unfinished, TAside::Partial);
  const std::vector<TAsideBackupReturn> order = AsideBackupsToPutBack(dir);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0].Aside, newer);
  EXPECT_EQ(order[1].Aside, older);
  EXPECT_EQ(order[2].Aside, unfinished);
  EXPECT_EQ(order[0].Current, dir + kId);

  CleanWorkFolders({"", "", dir}, {});
  EXPECT_FALSE(PathExists(newer));
  EXPECT_TRUE(IsCompleteBackup(dir + kId));
  // The others stay where they are for now; nothing was renamed over anything.
  EXPECT_TRUE(IsBackupFolder(older));
  EXPECT_TRUE(IsBackupFolder(unfinished));
}

// The clean-up as the main window runs it at start-up (its job 6), over the default backup
// folder, after the program died at two points of a backup.
class ExitCleanupAtStartup : public VclTest {
 protected:
  void TearDown() override {
    DeviceBusy = false;
    VclTest::TearDown();
  }

  void RunStartupCleanup() {
    TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
    TWorkData job;
    job.Job = 6;
    form->JobWorker(nullptr, &job, nullptr);
  }

  ScopedTempFolder dir_{"tl_cleanup_"};
  ScopedEnv config_{"XDG_CONFIG_HOME", dir_.Path() + "config"};
};

TEST_F(ExitCleanupAtStartup, TheEarlierBackupOutlivesAProgramThatDiedWhileBackingUp) {
  const std::string backup_dir = GetDefaultBackupDir();
  ASSERT_FALSE(backup_dir.empty());
  const std::string current = backup_dir + kId;
  MakeBackup(current, true, "finished");
  WriteText(JoinPath(current, "which.txt"), "earlier");

  // Died while the device sent the fresh backup: the half-written one stays beside the earlier.
  std::string aside;
  ASSERT_TRUE(MoveBackupAside(backup_dir, kId, aside));
  ASSERT_FALSE(aside.empty());
  MakeBackup(current, true, "new");
  {
    TLogCapture log;
    RunStartupCleanup();
    EXPECT_TRUE(log.Contains("the earlier backup stays in \"" + aside + "\""));
  }
  EXPECT_EQ(Which(aside), "earlier");
  EXPECT_TRUE(IsBackupFolder(current));
  EXPECT_FALSE(IsCompleteBackup(current));

  // Died right after moving the earlier backup aside: it comes back, but not while a backup runs.
  ASSERT_TRUE(DeleteFolder(current));
  DeviceBusy = true;
  RunStartupCleanup();
  EXPECT_FALSE(PathExists(current));
  EXPECT_EQ(Which(aside), "earlier");
  DeviceBusy = false;
  {
    TLogCapture log;
    RunStartupCleanup();
    EXPECT_TRUE(log.Contains("the earlier backup \"" + aside + "\" is back in \"" + current + "\""));
  }
  EXPECT_FALSE(PathExists(aside));
  EXPECT_EQ(Which(current), "earlier");
  EXPECT_TRUE(IsCompleteBackup(current));

  // A backup that comes about: the earlier one goes at the next start.
  ASSERT_TRUE(MoveBackupAside(backup_dir, kId, aside));
  MakeBackup(current, true, "finished");
  RunStartupCleanup();
  EXPECT_FALSE(PathExists(aside));
  EXPECT_TRUE(IsCompleteBackup(current));
  EXPECT_EQ(Which(current), "");
}

TEST_F(ExitCleanupAtStartup, TheNewerBackupMovedAsideForAnOlderOneStays) {
  const std::string backup_dir = GetDefaultBackupDir();
  ASSERT_FALSE(backup_dir.empty());
  const std::string current = backup_dir + kId;
  MakeBackup(current, true, "finished", kLater);
  WriteText(JoinPath(current, "which.txt"), "newer");
  // The older backup takes the device's id again, the newer one goes aside.
  std::string aside;
  ASSERT_TRUE(MoveBackupAside(backup_dir, kId, aside));
  ASSERT_FALSE(aside.empty());
  MakeBackup(current, true, "finished", kDate);
  {
    TLogCapture log;
    RunStartupCleanup();
    EXPECT_TRUE(log.Contains("\"" + current + "\" is not known to be newer; the earlier backup stays in \"" + aside + "\""));
  }
  EXPECT_EQ(Which(aside), "newer");
  EXPECT_TRUE(IsCompleteBackup(aside));
  EXPECT_TRUE(IsCompleteBackup(current));
}

TEST(ExitCleanup, NeverFollowsLinks) {
  ScopedTempFolder temp;
  const std::string dir = temp.Path() + "Backup/";
  const std::string elsewhere = temp.Path() + "elsewhere";
  MakeBackup(dir + kId, true);
  MakeBackup(elsewhere, true);
  ASSERT_EQ(symlink(elsewhere.c_str(), (dir + kAside).c_str()), 0);
  // The backup folder itself given through a link is not walked either.
  ASSERT_EQ(symlink(dir.c_str(), (temp.Path() + "linked").c_str()), 0);
  // A linked earlier backup of a device with nothing under its id is not put back either.
  const std::string other_id(40, 'e');
  ASSERT_EQ(symlink(elsewhere.c_str(), (dir + other_id + "_20240131-235959").c_str()), 0);
  CleanWorkFolders({"", "", temp.Path() + "linked/"}, {});
  CleanWorkFolders({"", "", dir}, {});
  EXPECT_TRUE(FileExists(JoinPath(elsewhere, "Info.plist")));
  EXPECT_TRUE(DirectoryExists(dir + kId));
  EXPECT_FALSE(PathExists(dir + other_id));
  EXPECT_TRUE(PathExists(dir + other_id + "_20240131-235959"));
}

TEST(ExitCleanup, EmptiesTheRepairFolderOfFoldersAndRemovesThumbnails) {
  ScopedTempFolder temp;
  const std::string fixos = temp.Path() + "FixOS/";
  WriteText(fixos + "keep.txt", "x");
  WriteText(fixos + "firmware/part.bin", "x");
  WriteText(temp.Path() + "Thumb/a/b.jpg", "x");
  CleanWorkFolders({fixos, temp.Path() + "Thumb", ""}, [] { return true; });
  EXPECT_TRUE(FileExists(fixos + "keep.txt"));
  EXPECT_FALSE(DirectoryExists(fixos + "firmware"));
  EXPECT_FALSE(DirectoryExists(temp.Path() + "Thumb"));
}

TEST(ExitCleanup, AnEmptiedRepairFolderGoesWithTheWorkFolderAboveIt) {
  // A repair that was cut off left its folders; once they are gone nothing of the work folder
  // stays behind. A folder of another name above it, or anything else in them, stays.
  struct TCase {
    const char* name;
    std::string parent;      // below the temporary folder
    std::string other_file;  // below the temporary folder, "" for none
    bool fixos_left, parent_left;
  };
  const TCase cases[] = {
      {"only folders", "Tovalin_tmp_Do_not_store_any_files/", "", false, false},
      {"a file in the repair folder", "Tovalin_tmp_Do_not_store_any_files/", "Tovalin_tmp_Do_not_store_any_files/FixOS/keep.txt", true, true},
      {"a file beside it", "Tovalin_tmp_Do_not_store_any_files/", "Tovalin_tmp_Do_not_store_any_files/mine.txt", false, true},
      {"a folder of another name", "other/", "", false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempFolder temp;
    const std::string fixos = temp.Path() + c.parent + "FixOS/";
    WriteText(fixos + "firmware/part.bin", "x");
    if (!c.other_file.empty()) WriteText(temp.Path() + c.other_file, "x");
    CleanWorkFolders({fixos, "", ""}, {});
    EXPECT_EQ(PathExists(ExcludeTrailingPathDelimiter(fixos)), c.fixos_left);
    EXPECT_EQ(PathExists(temp.Path() + ExcludeTrailingPathDelimiter(c.parent)), c.parent_left);
  }
}

TEST(ExitCleanup, RecognisesTheNamesOfBackupsMovedAside) {
  const struct {
    std::string name;
    bool leftover;
  } cases[] = {
      {kAside, true},
      {"0123456789ABCDEF0123456789ABCDEF01234567_20240131-235959", true},
      {kId, false},
      {std::string(kId) + "_20240131-23595", false},
      {std::string(kId) + "_20240131_235959", false},
      {std::string(kId) + "_2024013a-235959", false},
      {"0123456789abcdef0123456789abcdef0123456g_20240131-235959", false},
      {"00008030-001122334455667788_20240131-235959", false},
      {std::string(kId) + "_20240131-235959x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLeftoverBackupName(c.name), c.leftover) << c.name;
}

}  // namespace
