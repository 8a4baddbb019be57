/*
 * Builds phone backups on disk, runs TRecover_Video over them and compares what it lists, marks as
 * deleted and saves with what was put in. In the tests a manifest is loaded from the built folder,
 * Scan gets that manifest and the folder, and the results are read back through GetCount and
 * GetItem. The small helpers look items up by name, so the checks before SortItems do not depend
 * on list order. ScanAbortFlag is shared by the whole process, so the test that raises it has to
 * lower it again.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "foundation/flags.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "recovery/video_recovery.h"
#include "tests/recovery/support/media_backup.h"

namespace {

// Other fields keep their defaults, so a test spells out just the flags it is about.
TMediaAsset Video(const char* name) {
  TMediaAsset asset;
  asset.FileName = name;
  asset.Kind = 1;
  return asset;
}

// A set ignores order but also merges equal names, so a video listed twice would not show here;
// the item count is what reveals it.
std::set<std::string> DeletedNames(const TRecover_Video& finder) {
  std::set<std::string> names;
  for (int i = 0; i < finder.GetCount(); ++i)
    if (finder.GetItem(i)->Deleted) names.insert(finder.GetItem(i)->FileName);
  return names;
}

// Gives the first match in list order, or nullptr when no item has the name, which is how a test
// checks that a file was left out.
const TReVideo* ItemNamed(const TRecover_Video& finder, const std::string& name) {
  for (int i = 0; i < finder.GetCount(); ++i)
    if (finder.GetItem(i)->FileName == name) return finder.GetItem(i);
  return nullptr;
}

}  // namespace

TEST(VideoRecovery, FindsVideosThumbnailsAndDeletedMarksInBothLayouts) {
  for (const TManifestKind kind : {TManifestKind::Mbdb, TManifestKind::ManifestDb}) {
    SCOPED_TRACE(kind == TManifestKind::Mbdb ? "mbdb" : "db");
    const TMediaBackup backup(kind, StandardCameraRollPlan(""));
    std::vector<std::pair<int, std::string>> progress;
    // The callback holds a reference to progress, so that vector is declared first and outlives
    // the finder.
    TRecover_Video finder([&](int percent, const std::string& path) { progress.emplace_back(percent, path); });
    EXPECT_EQ(finder.Scan(backup.Manifest(), backup.Folder()), 0);

    // The clip among the message attachments is not a video of the library; the app's is.
    std::set<std::string> names;
    for (int i = 0; i < finder.GetCount(); ++i) names.insert(finder.GetItem(i)->FileName);
    EXPECT_EQ(names, (std::set<std::string>{"IMG_0008.MOV", "IMG_0009.MOV", "IMG_0010.MP4", "trip.m4v"}));
    EXPECT_EQ(DeletedNames(finder), std::set<std::string>{"IMG_0009.MOV"});

    const TReVideo* video = ItemNamed(finder, "IMG_0008.MOV");
    EXPECT_EQ(video->DevicePath, backup.DevicePath("Media/DCIM/100APPLE/IMG_0008.MOV"));
    EXPECT_TRUE(video->HasThumbnail);
    // The expected name is looked up in the manifest instead of being written out, so the check
    // holds for both layouts. It is the stored name in the backup, not the path on the device.
    EXPECT_EQ(video->ThumbnailFile,
              backup.Manifest()
                  .FindFile("CameraRollDomain", "Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0008.MOV/5005.jpg")
                  ->BackupFileName);
    EXPECT_TRUE(ItemNamed(finder, "IMG_0009.MOV")->HasThumbnail);
    EXPECT_FALSE(ItemNamed(finder, "IMG_0010.MP4")->HasThumbnail);
    EXPECT_TRUE(video->Checked);

    // Progress: 10 to 60 over the manifest (no call for the attachment), 60 to 70 over the
    // two thumbnails.
    ASSERT_EQ(static_cast<int>(progress.size()), backup.Manifest().GetCount() - 1 + 2);
    for (std::size_t i = 0; i < progress.size(); ++i) {
      EXPECT_EQ(progress[i].second.find("Attachments"), std::string::npos);
      if (i > 0) {
        // Percentages may repeat but must not fall.
        EXPECT_GE(progress[i].first, progress[i - 1].first);
      }
    }
    // The last three calls are the end of the manifest walk, at 60, and then one for each of the
    // two thumbnails. The size check above is an ASSERT because this index would wrap round on a
    // shorter list.
    EXPECT_EQ(progress[progress.size() - 3].first, 60);
    EXPECT_EQ(progress.back().first, 70);
    // A thumbnail step reports the path of its video, not that of the thumbnail.
    EXPECT_EQ(progress.back().second, backup.DevicePath("Media/DCIM/100APPLE/IMG_0009.MOV"));

    // Sorting brings deleted items to the front: of the four videos the single deleted one moves
    // to index 0, and 1 to 3 are live.
    finder.SortItems();
    EXPECT_TRUE(finder.GetItem(0)->Deleted);
    for (int i = 1; i < finder.GetCount(); ++i) EXPECT_FALSE(finder.GetItem(i)->Deleted);
    // Index 4 equals the count, so it is one past the end.
    EXPECT_EQ(finder.GetItem(4), nullptr);
  }
}

TEST(VideoRecovery, DeletedMarksFollowTheVersionsColumns) {
  struct Case {
    const char* version;
    TManifestKind kind;
    std::set<std::string> deleted;
  };
  const Case cases[] = {
      {"7.1.2", TManifestKind::Mbdb, {"A.MOV", "HIDDEN.MOV"}},  // below 8: visibility state 1
      {"9.3.5", TManifestKind::Mbdb, {"A.MOV", "TRASHED.MOV"}},  // 8 and later: trashed state 1
      {"12.4", TManifestKind::ManifestDb, {"A.MOV", "TRASHED.MOV"}},
      {"14.3", TManifestKind::ManifestDb, {"A.MOV", "TRASHED.MOV"}},  // the table ZASSET
      {"16.1", TManifestKind::ManifestDb, {"A.MOV", "TRASHED.MOV"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    TCameraRollPlan plan;
    plan.Version = c.version;
    // Leaves the plan's own assets as the source of videos, so the count below can be exact.
    plan.WithOtherVideos = false;
    plan.Assets = {Video("A.MOV"), Video("HIDDEN.MOV"), Video("TRASHED.MOV"), Video("LIVE.MP4"), Video("")};
    plan.Assets[0].Deleted = true;
    // HIDDEN.MOV and TRASHED.MOV set the two columns in opposite ways, so reading the wrong column
    // swaps them in the result. For 7.1.2 visibility 1 marks HIDDEN.MOV; for 9.3.5 its trashed
    // state 0 leaves it live and TRASHED.MOV is marked instead.
    plan.Assets[1].VisibilityState = 1;
    plan.Assets[1].TrashedState = 0;
    plan.Assets[2].TrashedState = 1;
    plan.Assets[2].VisibilityState = 0;
    plan.Assets[4].Deleted = true;  // no file name: must not mark the whole folder
    plan.Assets[4].FileInBackup = false;
    const TMediaBackup backup(c.kind, plan);
    TRecover_Video finder;
    finder.Scan(backup.Manifest(), backup.Folder());
    // Five assets give four items, as the nameless one has no file in the backup.
    EXPECT_EQ(finder.GetCount(), 4);
    EXPECT_EQ(DeletedNames(finder), c.deleted);
    EXPECT_FALSE(finder.Damage.AnyUnread());
  }
}

TEST(VideoRecovery, MissingFilesAreNotListedAndSavingNeverOverwrites) {
  for (const TManifestKind kind : {TManifestKind::Mbdb, TManifestKind::ManifestDb}) {
    const ScopedTempFolder dir;
    TBackupBuilder builder(dir.Path() + "backup", kind);
    builder.AddFile("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0003.MOV", "movie bytes");
    builder.AddFile("CameraRollDomain", "Media/DCIM/100APPLE/../../../evil.mov", "evil bytes");
    // A record added without content: the manifest promises 100 bytes, but no file is stored for
    // it.
    TBackupRecord missing;
    missing.Domain = "CameraRollDomain";
    missing.RelativePath = "Media/DCIM/100APPLE/IMG_0004.MOV";
    missing.Size = 100;
    builder.AddRecord(missing);
    // The manifest has to be on disk before it can be loaded below.
    builder.Write();
    TManifestFile manifest;
    if (kind == TManifestKind::Mbdb) {
      manifest.LoadFromMbdb(builder.Folder() + "Manifest.mbdb");
    } else {
      manifest.LoadFromManifestDb(builder.Folder() + "Manifest.db");
    }
    TRecover_Video finder;
    finder.Scan(manifest, builder.Folder());
    // Three entries less the one without a file. The items are dereferenced by name further down,
    // so a wrong count ends the test here.
    ASSERT_EQ(finder.GetCount(), 2);
    EXPECT_EQ(ItemNamed(finder, "IMG_0004.MOV"), nullptr);
    // The video the manifest lists and the folder lacks is counted.
    EXPECT_EQ(finder.MissingFiles, 1);

    const std::string out = dir.Path() + "out/";
    ForceDirectories(out);
    const TReVideo* video = ItemNamed(finder, "IMG_0003.MOV");
    EXPECT_TRUE(video->SaveToFolder(out));
    // Saving again succeeds under a new name: the first copy takes IMG_0003.MOV, the second gets
    // _0 before the extension.
    EXPECT_TRUE(video->SaveToFolder(out));
    EXPECT_EQ(ReadFileToString(out + "IMG_0003.MOV"), "movie bytes");
    EXPECT_EQ(ReadFileToString(out + "IMG_0003_0.MOV"), "movie bytes");
    EXPECT_TRUE(ItemNamed(finder, "evil.mov")->SaveToFolder(out));
    EXPECT_EQ(ReadFileToString(out + "evil.mov"), "evil bytes");
    EXPECT_FALSE(PathExists(dir.Path() + "evil.mov"));

    EXPECT_FALSE(video->SaveToFolder(dir.Path() + "missing/"));
    // An item made by hand whose source does not exist: the save must fail without leaving an
    // empty file behind.
    TReVideo gone;
    gone.FileName = "gone.mov";
    gone.BackupFile = dir.Path() + "no-such-file";
    EXPECT_FALSE(gone.SaveToFolder(out));
    EXPECT_FALSE(PathExists(out + "gone.mov"));
    // A raised flag makes the save fail. The check is an EXPECT, which does not leave the test, so
    // the reset below is still reached.
    ScanAbortFlag = 1;
    EXPECT_FALSE(video->SaveToFolder(out));
    ScanAbortFlag = 0;
    // With the plain name and _0 taken, _1 would be the next one, so its absence shows the aborted
    // save left nothing.
    EXPECT_FALSE(PathExists(out + "IMG_0003_1.MOV"));
  }
}
