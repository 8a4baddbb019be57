// Which folders the clean-up of work folders and leftover backups deletes, and which it keeps.
#include "ui/exit_cleanup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "device/backup_folder.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tools/backupbuilder/backup_builder.h"

namespace {

constexpr char kId[] = "0123456789abcdef0123456789abcdef01234567";
const std::string kAside = std::string(kId) + "_20240131-235959";

void WriteText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(ForceDirectories(ExtractFilePath(path)));
  WriteStringToFile(path, text);
}

// A complete backup; with `marker` its Info.plist carries the program's own key.
void MakeBackup(const std::string& folder, bool marker) {
  TBackupBuilder b(folder, TManifestKind::ManifestDb);
  if (marker) b.Device().ExtraInfo.push_back({GetBackupVersionKey(), "3.1.0.7"});
  b.AddFile("HomeDomain", "Library/Notes/notes.sqlite", "bytes");
  b.Write();
}

// A backup that never finished: Info.plist and Status.plist, no manifest.
void MakeUnfinished(const std::string& folder, bool marker) {
  MakeBackup(folder, marker);
  unlink(JoinPath(folder, "Manifest.db").c_str());
  WriteText(JoinPath(folder, "Status.plist"), "<plist/>");
}

struct TCleanupCase {
  const char* what;
  std::function<void(const std::string& dir)> make;
  const char* folder;  // the folder looked at afterwards
  bool backup_running;
  bool deleted;
};

TEST(ExitCleanup, DeletesOnlyOwnLeftoverBackupsBesideTheCurrentOne) {
  const std::string aside = kAside;
  const TCleanupCase cases[] = {
      {"an older own backup beside the current one", [&](const std::string& d) {
         MakeBackup(d + kId, true);
         MakeBackup(d + aside, true);
       }, kAside.c_str(), false, true},
      {"... but not while a backup runs", [&](const std::string& d) {
         MakeBackup(d + kId, true);
         MakeBackup(d + aside, true);
       }, kAside.c_str(), true, false},
      {"the current backup itself", [&](const std::string& d) {
         MakeBackup(d + kId, true);
         MakeBackup(d + aside, true);
       }, kId, false, false},
      {"an older own backup without a current one", [&](const std::string& d) { MakeBackup(d + aside, true); },
       kAside.c_str(), false, false},
      {"an older backup without the program's marker", [&](const std::string& d) {
         MakeBackup(d + kId, true);
         MakeBackup(d + aside, false);
       }, kAside.c_str(), false, false},
      {"an own backup under another name", [&](const std::string& d) {
         MakeBackup(d + kId, true);
         MakeBackup(d + kId + "_copy", true);
       }, "0123456789abcdef0123456789abcdef01234567_copy", false, false},
      {"an own unfinished backup", [&](const std::string& d) { MakeUnfinished(d + aside, true); },
       kAside.c_str(), false, true},
      {"an unfinished backup of another program", [&](const std::string& d) { MakeUnfinished(d + aside, false); },
       kAside.c_str(), false, false},
      {"any folder holding Status.plist", [&](const std::string& d) { WriteText(d + "scratch/Status.plist", "x"); },
       "scratch", false, false},
  };
  for (const TCleanupCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempFolder temp;
    const std::string dir = temp.Path() + "Backup/";
    ASSERT_TRUE(ForceDirectories(dir));
    c.make(dir);
    CleanWorkFolders({"", "", dir}, [&] { return c.backup_running; });
    EXPECT_EQ(!DirectoryExists(dir + c.folder), c.deleted);
  }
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
  CleanWorkFolders({"", "", temp.Path() + "linked/"}, {});
  CleanWorkFolders({"", "", dir}, {});
  EXPECT_TRUE(FileExists(JoinPath(elsewhere, "Info.plist")));
  EXPECT_TRUE(DirectoryExists(dir + kId));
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
