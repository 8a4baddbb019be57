#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <map>
#include <set>

#include "foundation/flags.h"
#include "foundation/system_folders.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "recovery/photo_recovery.h"
#include "tests/recovery/support/media_backup.h"
#include "tools/mediagen/image_files.h"
#include "tools/mediagen/ithmb_files.h"

namespace {

struct TFound {
  bool deleted = false;
  bool from_cache = false;
  bool has_thumbnail = false;
  bool has_data = false;  // its bytes: a cache slot's picture in memory, or its own file
};

std::map<std::string, TFound> Found(const TRecover_Photo& finder) {
  std::map<std::string, TFound> found;
  for (int i = 0; i < finder.GetCount(); ++i) {
    const TRePhoto* p = finder.GetItem(i);
    EXPECT_EQ(found.count(p->FileName), 0u) << p->FileName << " listed twice";
    found[p->FileName] = {p->Deleted, p->FromThumbnailCache, p->HasThumbnail, !p->Data.empty() || p->HasOwnFile};
    // Only a cache slot's picture is held in memory; every other photo stays in its file.
    EXPECT_EQ(!p->Data.empty(), p->FromThumbnailCache) << p->FileName;
  }
  return found;
}

const TRePhoto* ItemNamed(const TRecover_Photo& finder, const std::string& name) {
  for (int i = 0; i < finder.GetCount(); ++i)
    if (finder.GetItem(i)->FileName == name) return finder.GetItem(i);
  return nullptr;
}

// Every file under a folder with its bytes.
void Snapshot(const std::string& folder, std::map<std::string, std::string>& files) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    if (DirectoryExists(path)) {
      Snapshot(path, files);
    } else {
      files[path] = ReadFileToString(path);
    }
  }
  closedir(dir);
}

std::vector<std::string> Listing(const std::string& folder) {
  std::map<std::string, std::string> files;
  Snapshot(ExcludeTrailingPathDelimiter(folder), files);
  std::vector<std::string> names;
  for (const auto& [path, bytes] : files) names.push_back(path.substr(folder.size()));
  return names;
}

TMediaAsset Photo(const char* name, std::int64_t index) {
  TMediaAsset asset;
  asset.FileName = name;
  asset.ThumbnailIndex = index;
  return asset;
}

}  // namespace

// The sample photo library (tools/mediagen/camera_roll.cpp) in both manifest kinds, and in the
// library of iOS 14 and later (its table ZASSET).
TEST(PhotoRecovery, FindsExistingAndDeletedPhotosInBothLayouts) {
  const std::pair<TManifestKind, const char*> layouts[] = {
      {TManifestKind::Mbdb, ""}, {TManifestKind::ManifestDb, ""}, {TManifestKind::ManifestDb, "14.3"},
      {TManifestKind::ManifestDb, "17.3"}};
  for (const auto& [kind, version] : layouts) {
    SCOPED_TRACE(std::string(kind == TManifestKind::Mbdb ? "mbdb " : "db ") + version);
    // The prefixes follow the manifest, whatever the version flag says.
    IsIOS10OrLater = kind == TManifestKind::Mbdb;
    const TMediaBackup backup(kind, StandardCameraRollPlan(version));
    std::map<std::string, std::string> before;
    Snapshot(ExcludeTrailingPathDelimiter(backup.Folder()), before);

    std::vector<std::pair<int, std::string>> progress;
    TRecover_Photo finder([&](int percent, const std::string& path, bool flag) {
      EXPECT_FALSE(flag);
      progress.emplace_back(percent, path);
    });
    EXPECT_EQ(finder.Scan(backup.Manifest(), backup.Folder()), 0);

    // Slot 5 of 3319.ithmb is named by the row of its trashed photo, whose file is gone.
    const std::map<std::string, TFound> expected = {
        {"IMG_0001.JPG", {}},
        {"IMG_0002.JPG", {}},
        {"IMG_0003.PNG", {}},
        {"IMG_0004.JPG", {true, false, false, true}},  // trashed, read from its own file
        {"IMG_0005.JPG", {true, true, true, true}},    // trashed, file gone: cache slot + V2 thumbnail
        {"IMG_0006.JPG", {true, true, false, true}},   // trashed, file and V2 thumbnail gone: cache slot
        {"IMG_0007.JPG", {}},
        {"IMG_0011.JPG", {}},                          // its row is only in the -wal
        {"IMG_0012.JPG", {true, false, false, true}},  // trashed in the -wal
        {"IMG_0101.JPG", {}},                          // synced: its 5005.jpg thumbnail
        {"IMG_0201.JPG", {}},                          // photo stream: its 5003.jpg thumbnail
    };
    const std::map<std::string, TFound> found = Found(finder);
    // Every table and column the finder reads is there: nothing is said to be read in part.
    EXPECT_FALSE(finder.Damage.AnyUnread());
    ASSERT_EQ(found.size(), expected.size());
    for (const auto& [name, want] : expected) {
      ASSERT_EQ(found.count(name), 1u) << name;
      const TFound& got = found.at(name);
      EXPECT_EQ(got.deleted, want.deleted) << name;
      EXPECT_EQ(got.from_cache, want.from_cache) << name;
      EXPECT_EQ(got.has_thumbnail, want.has_thumbnail) << name;
      EXPECT_EQ(got.has_data, want.has_data) << name;
    }

    const TRePhoto* live = ItemNamed(finder, "IMG_0001.JPG");
    EXPECT_EQ(live->DevicePath, backup.DevicePath("Media/DCIM/100APPLE/IMG_0001.JPG"));
    EXPECT_EQ(live->BackupFile, backup.Manifest().FindFile("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.JPG")->BackupFileName);
    EXPECT_TRUE(live->Checked);
    const TRePhoto* thumb = ItemNamed(finder, "IMG_0005.JPG");
    EXPECT_EQ(thumb->BackupFile,
              backup.Manifest()
                  .FindFile("CameraRollDomain", "Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0005.JPG/5005.jpg")
                  ->BackupFileName);
    EXPECT_EQ(thumb->DevicePath, backup.DevicePath("Media/PhotoData/Thumbnails/3319.ithmb"));
    // Saved as the copy of its V2 thumbnail; a trashed photo whose file is there, as that file.
    const ScopedTempFolder out;
    EXPECT_EQ(thumb->SaveToFolder(out.Path()), 0);
    EXPECT_EQ(ReadFileToString(out.Path() + "IMG_0005.JPG"), ReadFileToString(thumb->BackupFile));
    const TRePhoto* trashed = ItemNamed(finder, "IMG_0004.JPG");
    EXPECT_EQ(trashed->SaveToFolder(out.Path()), 0);
    EXPECT_EQ(ReadFileToString(out.Path() + "IMG_0004.JPG"), ReadFileToString(trashed->BackupFile));
    const TRePhoto* slot = ItemNamed(finder, "IMG_0006.JPG");
    ASSERT_EQ(slot->Data.size(), 50240u + 54);
    EXPECT_EQ(DecodeIthmbPattern(std::span(slot->Data).subspan(54), 160, 157), 5);
    EXPECT_TRUE(ItemNamed(finder, "IMG_0004.JPG")->HasOwnFile);

    EXPECT_EQ(finder.IthmbFiles.size(), 4u);
    EXPECT_EQ(finder.V2Thumbs.size(), 7u);  // four of DCIM photos and videos, one synced, one streamed
    EXPECT_FALSE(finder.PhotoDbPath.empty());
    EXPECT_FALSE(finder.PhotoDbWalPath.empty());

    // One progress call per node but the passed-over 5004.jpg, rising from 10 to 50.
    EXPECT_EQ(static_cast<int>(progress.size()), backup.Manifest().GetCount() - 1);
    for (std::size_t i = 0; i < progress.size(); ++i) {
      EXPECT_EQ(progress[i].second.find("5004.jpg"), std::string::npos);
      if (i > 0) {
        EXPECT_GE(progress[i].first, progress[i - 1].first);
      }
    }
    EXPECT_EQ(progress.back().first, 50);

    finder.SortItems();
    bool seen_deleted = false;
    for (int i = 0; i < finder.GetCount(); ++i) {
      if (finder.GetItem(i)->Deleted) seen_deleted = true;
      EXPECT_EQ(finder.GetItem(i)->Deleted, seen_deleted) << "existing photos come first";
    }
    EXPECT_EQ(finder.GetItem(-1), nullptr);
    EXPECT_EQ(finder.GetItem(finder.GetCount()), nullptr);
    TRePhoto* first = finder.GetItem(0);
    finder.Remove(first);
    EXPECT_EQ(finder.GetCount(), static_cast<int>(expected.size()) - 1);

    // Scanning read the backup and wrote nothing into it.
    std::map<std::string, std::string> after;
    Snapshot(ExcludeTrailingPathDelimiter(backup.Folder()), after);
    EXPECT_EQ(after, before);
  }
  IsIOS10OrLater = false;
}

TEST(PhotoRecovery, DeletedMarksFollowTheVersionsColumns) {
  struct Case {
    const char* version;
    TManifestKind kind;
    std::set<std::string> deleted;
  };
  const Case cases[] = {
      {"7.1.2", TManifestKind::Mbdb, {"A.JPG", "SAVED0.JPG"}},  // below 8: saved asset type 0
      {"9.3.5", TManifestKind::Mbdb, {"A.JPG", "TRASHED.JPG"}},  // 8 and later: trashed state 1
      {"12.4", TManifestKind::ManifestDb, {"A.JPG", "TRASHED.JPG"}},
      {"14.3", TManifestKind::ManifestDb, {"A.JPG", "TRASHED.JPG"}},  // the table ZASSET
      {"17.3", TManifestKind::ManifestDb, {"A.JPG", "TRASHED.JPG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    TCameraRollPlan plan;
    plan.Version = c.version;
    plan.WithOtherVideos = false;
    plan.Assets = {Photo("A.JPG", -1), Photo("SAVED0.JPG", -1), Photo("TRASHED.JPG", -1), Photo("LIVE.JPG", -1),
                   Photo("", -1), Photo("B.MOV", -1)};
    plan.Assets[0].Deleted = true;
    plan.Assets[1].SavedAssetType = 0;
    plan.Assets[1].TrashedState = 0;
    plan.Assets[2].TrashedState = 1;
    plan.Assets[2].SavedAssetType = 3;
    // A deleted row without a file name must not mark its whole folder.
    plan.Assets[4].Deleted = true;
    plan.Assets[4].FileInBackup = false;
    plan.Assets[5].Kind = 1;
    plan.Assets[5].Deleted = true;
    const TMediaBackup backup(c.kind, plan);
    TRecover_Photo finder;
    finder.Scan(backup.Manifest(), backup.Folder());
    std::set<std::string> deleted;
    for (int i = 0; i < finder.GetCount(); ++i)
      if (finder.GetItem(i)->Deleted) deleted.insert(finder.GetItem(i)->FileName);
    EXPECT_EQ(deleted, c.deleted);
    EXPECT_EQ(finder.GetCount(), 4);
    EXPECT_FALSE(finder.Damage.AnyUnread());
  }
}

// Files the manifest lists for the photos that the backup's folder lacks are counted, each once;
// what is there is found as ever.
TEST(PhotoRecovery, FilesTheManifestListsButTheFolderLacksAreCounted) {
  for (const TManifestKind kind : {TManifestKind::Mbdb, TManifestKind::ManifestDb}) {
    SCOPED_TRACE(kind == TManifestKind::Mbdb ? "mbdb" : "db");
    IsIOS10OrLater = kind == TManifestKind::Mbdb;
    TCameraRollPlan plan = StandardCameraRollPlan("");
    plan.MissingPhotos = 3;
    const TMediaBackup backup(kind, plan);
    // A V2 thumbnail (its photo's file is there) and a thumbnail cache are gone as well.
    for (const char* gone : {"Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.JPG/5005.jpg",
                             "Media/PhotoData/Thumbnails/4031.ithmb"}) {
      const TMFFileNode* node = backup.Manifest().FindFile("CameraRollDomain", gone);
      ASSERT_NE(node, nullptr) << gone;
      ASSERT_EQ(unlink(std::string(node->BackupFileName).c_str()), 0) << gone;
    }
    TRecover_Photo finder;
    finder.Scan(backup.Manifest(), backup.Folder());
    EXPECT_EQ(finder.MissingFiles, 5);
    const std::map<std::string, TFound> found = Found(finder);
    for (const char* name : {"IMG_0001.JPG", "IMG_0004.JPG", "IMG_0005.JPG", "IMG_0012.JPG"})
      EXPECT_EQ(found.count(name), 1u) << name;
    EXPECT_FALSE(finder.Damage.AnyUnread());
  }
  IsIOS10OrLater = false;

  // A backup that lacks nothing counts nothing.
  const TMediaBackup whole(TManifestKind::ManifestDb, StandardCameraRollPlan(""));
  TRecover_Photo finder;
  finder.Scan(whole.Manifest(), whole.Folder());
  EXPECT_EQ(finder.MissingFiles, 0);
}

TEST(PhotoRecovery, SavingNeverOverwritesAndKeepsNamesInsideTheFolder) {
  TCameraRollPlan plan;
  plan.Version = "9.3.5";
  plan.WithOtherVideos = false;
  plan.CacheFiles = {"3319.ithmb"};
  plan.CacheSlots = 4;
  plan.Assets = {Photo("IMG_0001.JPG", 0), Photo("../../evil.jpg", 1), Photo("..", 2), Photo("a/b\\c.jpg", 3)};
  for (std::size_t i = 1; i < plan.Assets.size(); ++i) {
    plan.Assets[i].Deleted = true;
    plan.Assets[i].FileInBackup = false;
  }
  const TMediaBackup backup(TManifestKind::Mbdb, plan);
  TRecover_Photo finder;
  finder.Scan(backup.Manifest(), backup.Folder());
  ASSERT_EQ(finder.GetCount(), 4);

  const ScopedTempFolder root;
  const std::string out = root.Path() + "out/";
  ForceDirectories(out);
  WriteStringToFile(out + "IMG_0001.JPG", "mine");
  WriteStringToFile(out + "IMG_0001_0.JPG", "mine too");
  for (int i = 0; i < finder.GetCount(); ++i) EXPECT_EQ(finder.GetItem(i)->SaveToFolder(out), 0);
  const TRePhoto* live = ItemNamed(finder, "IMG_0001.JPG");
  EXPECT_EQ(ReadFileToString(out + "IMG_0001.JPG"), "mine");
  EXPECT_EQ(ReadFileToString(out + "IMG_0001_0.JPG"), "mine too");
  EXPECT_EQ(ReadFileToString(out + "IMG_0001_1.JPG"), ReadFileToString(live->BackupFile));
  // Names from the database are cut to their last part; one that is none gets a name of ours.
  // A slot is saved as its BMP picture under the photo's own name, extension and all.
  const std::string evil = ReadFileToString(out + "evil.jpg");
  EXPECT_EQ(evil.substr(0, 2), "BM");
  EXPECT_TRUE(FileExists(out + "photo"));
  EXPECT_TRUE(FileExists(out + "c.jpg"));
  EXPECT_EQ(Listing(root.Path()), (std::vector<std::string>{"out/IMG_0001.JPG", "out/IMG_0001_0.JPG",
                                                            "out/IMG_0001_1.JPG", "out/c.jpg", "out/evil.jpg",
                                                            "out/photo"}));

  // A second save of the same photos takes the next free names.
  EXPECT_EQ(ItemNamed(finder, "../../evil.jpg")->SaveToFolder(out), 0);
  EXPECT_EQ(ReadFileToString(out + "evil_0.jpg"), evil);
  // A missing folder, a missing source and an abort in the name search are failures.
  EXPECT_EQ(live->SaveToFolder(root.Path() + "missing/"), -1);
  TRePhoto gone;
  gone.FileName = "gone.jpg";
  gone.BackupFile = root.Path() + "no-such-file";
  EXPECT_EQ(gone.SaveToFolder(out), -1);
  EXPECT_FALSE(PathExists(out + "gone.jpg"));
  TRePhoto empty;
  empty.FileName = "empty.jpg";
  empty.Deleted = true;
  EXPECT_EQ(empty.SaveToFolder(out), -1);
  EXPECT_FALSE(PathExists(out + "empty.jpg"));
  ScanAbortFlag = 1;
  EXPECT_EQ(live->SaveToFolder(out), -1);
  ScanAbortFlag = 0;
  EXPECT_FALSE(PathExists(out + "IMG_0001_2.JPG"));
}

TEST(PhotoRecovery, WithoutPhotoDatabaseEverySlotIsNamedByPosition) {
  TCameraRollPlan plan;
  plan.Version = "12.4";
  plan.WithOtherVideos = false;
  plan.WithPhotoDatabase = false;
  plan.CacheFiles = {"3309.ithmb"};
  plan.CacheSlots = 3;
  plan.Assets = {Photo("IMG_0001.JPG", 0), Photo("IMG_0002.JPG", 1)};
  plan.Assets[1].Deleted = true;
  plan.Assets[1].SlotFilled = false;
  const TMediaBackup backup(TManifestKind::ManifestDb, plan);
  TRecover_Photo finder;
  finder.Scan(backup.Manifest(), backup.Folder());
  std::map<std::string, TFound> found = Found(finder);
  EXPECT_EQ(found.size(), 3u);  // two files, and slot 0 (slots 1 and 2 are empty)
  EXPECT_FALSE(found["IMG_0002.JPG"].deleted);
  EXPECT_TRUE(found["0.jpg"].deleted);
}

TEST(PhotoRecovery, AbortKeepsWhatWasFoundAndLeavesNothingBehind) {
  const TMediaBackup backup(TManifestKind::ManifestDb, StandardCameraRollPlan(""));
  std::string slots;
  {
    TRecover_Photo finder([&](int percent, const std::string&, bool) {
      if (percent >= 30) ScanAbortFlag = 1;
    });
    finder.Scan(backup.Manifest(), backup.Folder());
    ScanAbortFlag = 0;
    EXPECT_GT(finder.GetCount(), 0);
    for (int i = 0; i < finder.GetCount(); ++i) EXPECT_FALSE(finder.GetItem(i)->FromThumbnailCache);
  }
  // A full scan leaves its work copies until the finder goes; then nothing of it is left (the
  // log the scan writes goes to the test's program folder, which is no work copy).
  const auto work_files = [] {
    std::size_t count = 0;
    for (const auto& name : Listing(PrivateTempDir()))
      if (std::string_view(name).rfind("program/", 0) != 0) ++count;
    return count;
  };
  const std::size_t before = work_files();
  {
    TRecover_Photo finder;
    finder.Scan(backup.Manifest(), backup.Folder());
    EXPECT_GT(work_files(), before);
  }
  EXPECT_EQ(work_files(), before);
}
