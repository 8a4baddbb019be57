// The camera roll of a current phone (tools/mediagen CurrentCameraRollPlan): HEIC photos, Live
// Photos with their movies, pictures of every kind a phone keeps, some in Recently Deleted, a
// camera's HEIF picture only the library names, in the library layouts of iOS 11 to 17
// (ZGENERICASSET, then ZASSET). What the photo and video finders list, mark deleted, pair and
// save.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "recovery/photo_recovery.h"
#include "recovery/video_recovery.h"
#include "tests/recovery/support/media_backup.h"

namespace {

struct TPhotoFound {
  bool deleted = false;
  bool own_thumbnail = false;  // shown by the phone's V2 thumbnail of it
  std::string movie;           // its Live Photo movie
  bool from_v2 = false;        // its file gone, saved from its V2 thumbnail

  bool operator==(const TPhotoFound&) const = default;
};

std::map<std::string, TPhotoFound> PhotosFound(const TRecover_Photo& finder) {
  std::map<std::string, TPhotoFound> found;
  for (int i = 0; i < finder.GetCount(); ++i) {
    const TRePhoto* p = finder.GetItem(i);
    EXPECT_EQ(found.count(p->FileName), 0u) << p->FileName << " listed twice";
    found[p->FileName] = {p->Deleted, !p->ThumbnailFile.empty(), p->LiveMovieName, p->HasThumbnail};
  }
  return found;
}

const TRePhoto* PhotoNamed(const TRecover_Photo& finder, const std::string& name) {
  for (int i = 0; i < finder.GetCount(); ++i)
    if (finder.GetItem(i)->FileName == name) return finder.GetItem(i);
  return nullptr;
}

const TReVideo* VideoNamed(const TRecover_Video& finder, const std::string& name) {
  for (int i = 0; i < finder.GetCount(); ++i)
    if (finder.GetItem(i)->FileName == name) return finder.GetItem(i);
  return nullptr;
}

std::string BackupBytes(const TMediaBackup& backup, const std::string& relative) {
  const TMFFileNode* node = backup.Manifest().FindFile("CameraRollDomain", relative);
  return node == nullptr ? std::string() : ReadFileToString(std::string(node->BackupFileName));
}

// The layouts of the library of a current phone: ZGENERICASSET up to iOS 13, ZASSET from 14.
const char* const kVersions[] = {"11.4", "13.7", "14.3", "17.3"};

}  // namespace

TEST(CurrentCameraRoll, EveryPictureIsListedLivePhotosKeepTheirMoviesAndTrashedOnesAreDeleted) {
  for (const char* version : kVersions) {
    SCOPED_TRACE(version);
    TCameraRollPlan plan = CurrentCameraRollPlan(version);
    plan.MissingPhotos = 3;
    const TMediaBackup backup(TManifestKind::ManifestDb, plan);
    TRecover_Photo finder;
    finder.Scan(backup.Manifest(), backup.Folder());

    using F = TPhotoFound;
    const std::map<std::string, TPhotoFound> expected = {
        {"IMG_0001.HEIC", F{false, true, "IMG_0001.MOV", false}},  // a Live Photo shown by its V2 thumbnail
        {"IMG_0002.HEIC", F{}},                                    // decoded (its own thumbnail) when shown
        {"IMG_0003.PNG", F{}},
        {"IMG_0004.JPG", F{}},
        {"IMG_0005.GIF", F{}},
        {"IMG_0006.jpeg", F{}},
        {"IMG_0007.HEIC", F{true, false, "IMG_0007.MOV", false}},  // trashed, file and movie there
        {"IMG_0008.HEIC", F{true, true, "", false}},               // trashed, shown by its V2 thumbnail
        {"IMG_0009.HIF", F{}},                                     // named a photo by the library only
        {"IMG_0011.heif", F{}},
        {"IMG_0012.HEIC", F{}},                                    // cut short: listed all the same
        // Listed by the manifest, their files missing: counted (the photos page drops them).
        {"IMG_1000.HEIC", F{}},
        {"IMG_1001.HEIC", F{}},
        {"IMG_1002.HEIC", F{}},
    };
    EXPECT_EQ(PhotosFound(finder), expected);
    EXPECT_FALSE(finder.Damage.AnyUnread());
    // The three HEIC photos the manifest lists and the folder lacks are counted.
    EXPECT_EQ(finder.MissingFiles, 3);

    // RECOVER saves the originals byte for byte, a Live Photo's movie beside its picture under
    // the name the picture got; a photo whose file is gone, as the JPEG thumbnail it is.
    const ScopedTempFolder out;
    WriteStringToFile(out.Path() + "IMG_0001.HEIC", "taken");
    const TRePhoto* live = PhotoNamed(finder, "IMG_0001.HEIC");
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->SaveToFolder(out.Path()), 0);
    EXPECT_EQ(ReadFileToString(out.Path() + "IMG_0001_0.HEIC"), BackupBytes(backup, "Media/DCIM/100APPLE/IMG_0001.HEIC"));
    EXPECT_EQ(ReadFileToString(out.Path() + "IMG_0001_0.MOV"), BackupBytes(backup, "Media/DCIM/100APPLE/IMG_0001.MOV"));
    EXPECT_EQ(ReadFileToString(out.Path() + "IMG_0001.HEIC"), "taken");
    EXPECT_EQ(PhotoNamed(finder, "IMG_0009.HIF")->SaveToFolder(out.Path()), 0);
    EXPECT_EQ(ReadFileToString(out.Path() + "IMG_0009.HIF"), BackupBytes(backup, "Media/DCIM/100APPLE/IMG_0009.HIF"));
    EXPECT_EQ(PhotoNamed(finder, "IMG_0012.HEIC")->SaveToFolder(out.Path()), 0);
    EXPECT_EQ(ReadFileToString(out.Path() + "IMG_0012.HEIC"), BackupBytes(backup, "Media/DCIM/100APPLE/IMG_0012.HEIC"));
    EXPECT_EQ(PhotoNamed(finder, "IMG_0008.HEIC")->SaveToFolder(out.Path()), 0);
    EXPECT_EQ(ReadFileToString(out.Path() + "IMG_0008.HEIC"), BackupBytes(backup, "Media/DCIM/100APPLE/IMG_0008.HEIC"));
    EXPECT_EQ(PhotoNamed(finder, "IMG_0001.HEIC")->ThumbnailFile,
              backup.Manifest()
                  .FindFile("CameraRollDomain", "Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.HEIC/5005.jpg")
                  ->BackupFileName);
  }
}

// A HEIC photo whose file is gone while a thumbnail cache's slot and its V2 thumbnail stay is
// saved as the JPEG thumbnail it is, not under the name of a HEIC file.
TEST(CurrentCameraRoll, AHeicPhotoLeftOnlyAsItsThumbnailIsSavedAsAJpeg) {
  TCameraRollPlan plan = CurrentCameraRollPlan("14.3");
  TMediaAsset gone;
  gone.FileName = "IMG_0013.HEIC";
  gone.ThumbnailIndex = 0;
  gone.Deleted = true;
  gone.FileInBackup = false;
  gone.V2Thumbnail = true;
  plan.Assets.push_back(gone);
  plan.CacheFiles = {"3319.ithmb"};
  plan.CacheSlots = 2;
  const TMediaBackup backup(TManifestKind::ManifestDb, plan);
  TRecover_Photo finder;
  finder.Scan(backup.Manifest(), backup.Folder());
  const TRePhoto* photo = PhotoNamed(finder, "IMG_0013.HEIC");
  ASSERT_NE(photo, nullptr);
  EXPECT_TRUE(photo->Deleted);
  EXPECT_TRUE(photo->HasThumbnail);
  const ScopedTempFolder out;
  EXPECT_EQ(photo->SaveToFolder(out.Path()), 0);
  EXPECT_EQ(ReadFileToString(out.Path() + "IMG_0013.JPG"),
            BackupBytes(backup, "Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0013.HEIC/5005.jpg"));
  EXPECT_FALSE(FileExists(out.Path() + "IMG_0013.HEIC"));
}

// Without the library nothing is deleted and only names tell: the camera's .HIF picture is not
// known for one; a movie beside a picture of its name is that Live Photo's.
TEST(CurrentCameraRoll, WithoutTheLibraryNamesAloneTell) {
  TCameraRollPlan plan = CurrentCameraRollPlan("14.3");
  plan.WithPhotoDatabase = false;
  const TMediaBackup backup(TManifestKind::ManifestDb, plan);
  TRecover_Photo finder;
  finder.Scan(backup.Manifest(), backup.Folder());
  std::set<std::string> names;
  for (int i = 0; i < finder.GetCount(); ++i) {
    names.insert(finder.GetItem(i)->FileName);
    EXPECT_FALSE(finder.GetItem(i)->Deleted);
  }
  EXPECT_EQ(names, (std::set<std::string>{"IMG_0001.HEIC", "IMG_0002.HEIC", "IMG_0003.PNG", "IMG_0004.JPG",
                                          "IMG_0005.GIF", "IMG_0006.jpeg", "IMG_0007.HEIC", "IMG_0008.HEIC",
                                          "IMG_0011.heif", "IMG_0012.HEIC"}));
  EXPECT_EQ(PhotoNamed(finder, "IMG_0001.HEIC")->LiveMovieName, "IMG_0001.MOV");
  EXPECT_EQ(PhotoNamed(finder, "IMG_0007.HEIC")->LiveMovieName, "IMG_0007.MOV");
}

// A movie that the library lists as an asset of its own is a video, even beside a picture of its
// name; one without is the Live Photo's, on the videos page too, and deleted with its picture.
TEST(CurrentCameraRoll, LivePhotoMoviesAreNamedAsTheirsOnTheVideosPage) {
  for (const char* version : kVersions) {
    SCOPED_TRACE(version);
    TCameraRollPlan plan = CurrentCameraRollPlan(version);
    TMediaAsset picture;
    picture.FileName = "IMG_0012.JPG";
    plan.Assets.push_back(picture);
    TMediaAsset video;
    video.FileName = "IMG_0012.MOV";
    video.Kind = 1;
    plan.Assets.push_back(video);
    // A Live Photo whose movie the backup lacks: the photo goes alone, the movie is counted.
    TMediaAsset alone;
    alone.FileName = "IMG_0013.HEIC";
    alone.LiveMovie = true;
    alone.LiveMovieInBackup = false;
    plan.Assets.push_back(alone);
    const TMediaBackup backup(TManifestKind::ManifestDb, plan);

    TRecover_Video videos;
    videos.Scan(backup.Manifest(), backup.Folder());
    std::map<std::string, std::pair<std::string, bool>> found;  // name: the Live Photo's picture, deleted
    for (int i = 0; i < videos.GetCount(); ++i)
      found[videos.GetItem(i)->FileName] = {videos.GetItem(i)->LivePhotoOf, videos.GetItem(i)->Deleted};
    const std::map<std::string, std::pair<std::string, bool>> expected = {
        {"IMG_0001.MOV", {"IMG_0001.HEIC", false}},
        {"IMG_0007.MOV", {"IMG_0007.HEIC", true}},  // its picture is in Recently Deleted
        {"IMG_0010.MOV", {"", false}},
        {"IMG_0012.MOV", {"", false}},  // a video of its own beside IMG_0012.JPG
        {"trip.m4v", {"", false}},
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(videos.MissingFiles, 1);
    // Saved as the movie it is, under its own name.
    const ScopedTempFolder out;
    EXPECT_TRUE(VideoNamed(videos, "IMG_0007.MOV")->SaveToFolder(out.Path()));
    EXPECT_EQ(ReadFileToString(out.Path() + "IMG_0007.MOV"), BackupBytes(backup, "Media/DCIM/100APPLE/IMG_0007.MOV"));

    TRecover_Photo photos;
    photos.Scan(backup.Manifest(), backup.Folder());
    EXPECT_EQ(PhotoNamed(photos, "IMG_0012.JPG")->LiveMovieName, "");
    EXPECT_EQ(PhotoNamed(photos, "IMG_0013.HEIC")->LiveMovieName, "");
    const ScopedTempFolder saved;
    EXPECT_EQ(PhotoNamed(photos, "IMG_0013.HEIC")->SaveToFolder(saved.Path()), 0);
    EXPECT_EQ(PhotoNamed(photos, "IMG_0001.HEIC")->LiveMovieName, "IMG_0001.MOV");
  }
}
