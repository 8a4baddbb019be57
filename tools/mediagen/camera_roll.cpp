#include "tools/mediagen/camera_roll.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tools/mediagen/image_files.h"
#include "tools/mediagen/ithmb_files.h"
#include "tools/movclip/mov_clip.h"
#include "tools/picturegen/heif_shapes.h"
#include "tools/picturegen/jpeg_shapes.h"

namespace {

constexpr const char* kDomain = "CameraRollDomain";

TMediaAsset Asset(const char* name, int kind, std::int64_t index) {
  TMediaAsset asset;
  asset.FileName = name;
  asset.Kind = kind;
  asset.ThumbnailIndex = index;
  return asset;
}

// A camera's movie: a portrait movie stored on its side, or plain frames of `width` x `height`.
std::string CameraMovie(const TCameraRollPlan& plan, std::uint16_t width, std::uint16_t height) {
  return plan.PortraitMovies ? MakeDisplayedQuickTimeClip(60, 80, {90, false}) : MakeRawQuickTimeClip(width, height);
}

std::string AssetFile(const TCameraRollPlan& plan, const TMediaAsset& asset, std::uint32_t seed) {
  const std::string type = AssetTypeIdentifier(asset);
  if (asset.Kind != 0) return CameraMovie(plan, 8, 6);
  if (type == "public.png") return MakePatternPng(48, 36, seed);
  if (type == "com.compuserve.gif") return MakePatternGif(40, 30, seed);
  // A camera's size kept small: its own thumbnail (320 x 240) is what a grid cell takes.
  if (asset.Ios18Shape) {
    return MakePatternIos18Heic(640, 480, seed, asset.PictureThumbnail ? 320 : 0);
  }
  if (asset.CutAndTurned) return MakePatternCutTurnedHeic(640, 480, seed, 24);
  if (type == "public.heic" || type == "public.heif") {
    const std::string heic = MakePatternHeic(640, 480, seed, asset.PictureThumbnail ? 320 : 0, asset.StoredTurned);
    if (!asset.FileCut) return heic;
    const std::size_t data = heic.find("mdat");
    return heic.substr(0, data == std::string::npos ? heic.size() / 2 : data + 60);
  }
  return MakePatternJpeg(64, 48, seed);
}

// The name of a Live Photo's movie: the picture's name with ".MOV".
std::string LiveMovieName(const std::string& picture) {
  return picture.substr(0, picture.size() - ExtractFileExt(picture).size()) + ".MOV";
}

}  // namespace

TCameraRollPlan StandardCameraRollPlan(const std::string& version) {
  TCameraRollPlan plan;
  plan.Version = version;
  auto& a = plan.Assets;
  a.push_back(Asset("IMG_0001.JPG", 0, 0));  // a photo, with its V2 thumbnail
  a.back().V2Thumbnail = true;
  a.push_back(Asset("IMG_0002.JPG", 0, 1));  // a photo
  a.push_back(Asset("IMG_0003.PNG", 0, 2));  // a screenshot
  a.push_back(Asset("IMG_0004.JPG", 0, 3));  // deleted, its file still there
  a.back().Deleted = true;
  a.back().V2Thumbnail = true;
  a.push_back(Asset("IMG_0005.JPG", 0, 4));  // deleted, its file gone: its cache slot and V2 thumbnail stay
  a.back().Deleted = true;
  a.back().FileInBackup = false;
  a.back().V2Thumbnail = true;
  a.push_back(Asset("IMG_0006.JPG", 0, 5));  // deleted, its file and V2 thumbnail gone: its row names its cache slot
  a.back().Deleted = true;
  a.back().FileInBackup = false;
  a.push_back(Asset("IMG_0007.JPG", 0, 6));  // a photo whose cache slot is empty
  a.back().SlotFilled = false;
  a.push_back(Asset("IMG_0008.MOV", 1, 7));  // a video, with its V2 thumbnail
  a.back().V2Thumbnail = true;
  a.push_back(Asset("IMG_0009.MOV", 1, 8));  // a deleted video, with its V2 thumbnail
  a.back().Deleted = true;
  a.back().V2Thumbnail = true;
  a.push_back(Asset("IMG_0010.MP4", 1, 9));  // a video
  a.push_back(Asset("IMG_0011.JPG", 0, 10));  // a photo whose row is only in the -wal
  a.back().RowInWal = true;
  a.push_back(Asset("IMG_0012.JPG", 0, 11));  // a deleted photo whose row is only in the -wal
  a.back().RowInWal = true;
  a.back().Deleted = true;
  plan.ExtraThumbnails = {{"PhotoData/Sync/100SYNCD/IMG_0101.JPG", "5005.jpg"},
                          {"PhotoData/Sync/100SYNCD/IMG_0101.JPG", "5004.jpg"},
                          {"PhotoStreamsData/1234567/100APPLE/IMG_0201.JPG", "5003.jpg"}};
  plan.CacheFiles = {"3303.ithmb", "3309.ithmb", "3319.ithmb", "4031.ithmb"};
  plan.CacheSlots = 14;  // two more than the assets use: empty slots at the end
  return plan;
}

TCameraRollPlan CurrentCameraRollPlan(const std::string& version) {
  TCameraRollPlan plan;
  plan.Version = version;
  auto& a = plan.Assets;
  a.push_back(Asset("IMG_0001.HEIC", 0, -1));  // a Live Photo with its V2 thumbnail
  a.back().LiveMovie = true;
  a.back().V2Thumbnail = true;
  a.push_back(Asset("IMG_0002.HEIC", 0, -1));  // a photo taken upright, shown by its own thumbnail
  a.back().StoredTurned = true;
  a.push_back(Asset("IMG_0003.PNG", 0, -1));  // a screenshot
  a.push_back(Asset("IMG_0004.JPG", 0, -1));  // saved from a message
  a.push_back(Asset("IMG_0005.GIF", 0, -1));  // saved from the web
  a.push_back(Asset("IMG_0006.jpeg", 0, -1));  // saved by an app, its name in lower case
  a.push_back(Asset("IMG_0007.HEIC", 0, -1));  // a Live Photo in Recently Deleted, file and movie there
  a.back().LiveMovie = true;
  a.back().Deleted = true;
  a.push_back(Asset("IMG_0008.HEIC", 0, -1));  // in Recently Deleted, shown by its V2 thumbnail
  a.back().Deleted = true;
  a.back().V2Thumbnail = true;
  a.push_back(Asset("IMG_0009.HIF", 0, -1));  // a camera's HEIF picture: only the library says it is one
  a.push_back(Asset("IMG_0010.MOV", 1, -1));  // a video of its own, taken upright
  a.push_back(Asset("IMG_0011.heif", 0, -1));  // a HEIF picture without a thumbnail of its own
  a.back().PictureThumbnail = false;
  a.push_back(Asset("IMG_0012.HEIC", 0, -1));  // a copy cut short: listed, and said it cannot be shown
  a.back().FileCut = true;
  plan.SideFiles = {"IMG_0002.AAE"};
  plan.MissingPhotoExtension = ".HEIC";
  plan.PortraitMovies = true;
  return plan;
}

TCameraRollPlan Ios18CameraRollPlan(const std::string& version) {
  TCameraRollPlan plan;
  plan.Version = version;
  auto& a = plan.Assets;
  for (int i = 1; i <= 6; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.HEIC", i);
    a.push_back(Asset(name, 0, -1));
    a.back().Ios18Shape = true;
    // The first two with their own thumbnail, the others decoded from their tiles.
    a.back().PictureThumbnail = i <= 2;
  }
  a[1].LiveMovie = true;  // a Live Photo
  a[4].Deleted = true;    // in Recently Deleted
  plan.PortraitMovies = true;
  // One cut and turned on the phone after it was taken.
  a.push_back(Asset("IMG_0007.HEIC", 0, -1));
  a.back().CutAndTurned = true;
  return plan;
}

void AddCameraRoll(TBackupBuilder& b, const TCameraRollPlan& plan) {
  b.AddFolder(kDomain, "Media");
  b.AddFolder(kDomain, "Media/DCIM");
  b.AddFolder(kDomain, "Media/DCIM/100APPLE");
  std::uint32_t seed = 1;
  for (const TMediaAsset& asset : plan.Assets) {
    ++seed;
    const std::string file = "Media/" + asset.Directory + "/" + asset.FileName;
    if (asset.FileInBackup) b.AddFile(kDomain, file, AssetFile(plan, asset, seed));
    if (asset.LiveMovie && asset.LiveMovieInBackup) {
      b.AddFile(kDomain, "Media/" + asset.Directory + "/" + LiveMovieName(asset.FileName), CameraMovie(plan, 6, 8));
    } else if (asset.LiveMovie) {
      // Listed with content the backup's folder lacks.
      TBackupRecord missing;
      missing.Domain = kDomain;
      missing.RelativePath = "Media/" + asset.Directory + "/" + LiveMovieName(asset.FileName);
      missing.Size = 2400000;
      b.AddRecord(std::move(missing));
    }
    // The V2 thumbnail of a current phone's HEIC photo is larger (it fills a grid's cell).
    const bool heif = AssetTypeIdentifier(asset) == "public.heic" || AssetTypeIdentifier(asset) == "public.heif";
    if (asset.V2Thumbnail)
      b.AddFile(kDomain, "Media/PhotoData/Thumbnails/V2/" + asset.Directory + "/" + asset.FileName + "/5005.jpg",
                heif ? MakePatternJpeg(256, 192, seed + 100) : MakePatternJpeg(32, 24, seed));
  }
  for (int k = 0; k < plan.MissingPhotos; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d%s", 1000 + k, plan.MissingPhotoExtension.c_str());
    TBackupRecord missing;
    missing.Domain = kDomain;
    missing.RelativePath = std::string("Media/DCIM/100APPLE/") + name;
    missing.Size = 1843200 + static_cast<std::uint64_t>(k) * 4096;  // a photo's size: its record says it has content
    b.AddRecord(std::move(missing));
  }
  for (const std::string& side : plan.SideFiles)
    b.AddFile(kDomain, "Media/DCIM/100APPLE/" + side, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>\n");
  for (int k = 0; k < plan.ExtraPhotos; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.JPG", 3000 + k);
    b.AddFile(kDomain, std::string("Media/DCIM/100APPLE/") + name, MakePatternJpeg(64, 48, 500 + static_cast<std::uint32_t>(k)));
  }
  if (plan.CraftedGrids > 0) {
    std::vector<THostileHeic> grids = MakeCraftedNoiseGrids();
    std::erase_if(grids, [](const THostileHeic& grid) { return !grid.Name.starts_with("cut_turned_grid_"); });
    for (int k = 0; k < plan.CraftedGrids; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "IMG_%04d.HEIC", 4000 + k);
      const TBytes& bytes = grids[static_cast<std::size_t>(k) % grids.size()].Bytes;
      b.AddFile(kDomain, std::string("Media/DCIM/100APPLE/") + name, std::string(bytes.begin(), bytes.end()));
    }
  }
  if (plan.SlowPhotos > 0) {
    const std::string slow = MakeManyScanJpeg(8000, 4000, 30000);
    for (int k = 0; k < plan.SlowPhotos; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "IMG_%04d.JPG", 2000 + k);
      b.AddFile(kDomain, std::string("Media/DCIM/100APPLE/") + name, slow);
    }
  }
  for (const TV2Thumbnail& thumb : plan.ExtraThumbnails)
    b.AddFile(kDomain, "Media/PhotoData/Thumbnails/V2/" + thumb.Folder + "/" + thumb.Name,
              MakePatternJpeg(32, 24, ++seed));

  if (!plan.CacheFiles.empty()) {
    for (const std::string& name : plan.CacheFiles) {
      TIthmbFileLayout layout = IthmbLayoutFor(name, plan.CacheSlots);
      for (int k = 0; k < plan.CacheSlots; ++k) {
        const auto asset = std::find_if(plan.Assets.begin(), plan.Assets.end(),
                                        [k](const TMediaAsset& x) { return x.ThumbnailIndex == k; });
        if (asset == plan.Assets.end() || !asset->SlotFilled) layout.Empty.insert(k);
      }
      b.AddFile(kDomain, "Media/PhotoData/Thumbnails/" + name, MakeIthmbFile(layout));
    }
  }

  if (plan.WithPhotoDatabase) {
    const ScopedTempFolder work("photosdb-");
    const std::string path = work.Path() + "Photos.sqlite";
    WritePhotosDb(path, plan.Version, plan.Assets);
    b.AddFileFrom(kDomain, "Media/PhotoData/Photos.sqlite", path);
    if (FileExists(path + "-wal")) b.AddFileFrom(kDomain, "Media/PhotoData/Photos.sqlite-wal", path + "-wal");
  }

  if (plan.WithOtherVideos) {
    b.AddFile("MediaDomain", "Library/SMS/Attachments/ab/11/2F9A0C1E-0000-4000-8000-000000000001/clip.MOV",
              MakeRawQuickTimeClip(4, 4));
    b.AddFile("AppDomain-com.example.videos", "Documents/trip.m4v", MakeRawQuickTimeClip(6, 4));
  }
}
