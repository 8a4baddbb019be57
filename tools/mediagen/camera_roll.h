#pragma once
// The photo library of a generated backup: camera-roll photos and videos in Media/DCIM, the V2
// thumbnails of the photo library (camera roll, synced photos, photo stream), the thumbnail
// caches and Photos.sqlite, all in the CameraRollDomain; a video among the message attachments
// (MediaDomain) and one in an app's documents, which a video finder must tell apart.
#include <string>
#include <vector>

#include "tools/backupbuilder/backup_builder.h"
#include "tools/mediagen/photos_db.h"

struct TV2Thumbnail {
  std::string Folder;  // below the V2 folder: "PhotoData/Sync/100SYNCD/IMG_0101.JPG"
  std::string Name;    // "5005.jpg"
};

struct TCameraRollPlan {
  std::string Version;  // the system version the database's layout follows
  std::vector<TMediaAsset> Assets;
  std::vector<TV2Thumbnail> ExtraThumbnails;  // synced and photo-stream thumbnails, odd names
  std::vector<std::string> CacheFiles;        // "3319.ithmb" ...
  int CacheSlots = 0;                         // records per cache file
  bool WithPhotoDatabase = true;
  bool WithOtherVideos = true;  // a video among the message attachments and one in an app
  // The camera's movies (videos and Live Photos' movies) as a phone held upright writes them:
  // stored on their side with a display matrix that turns them upright, each showing the movie
  // generator's four coloured quarters (red top left, green top right, blue bottom left, yellow
  // bottom right) 60 x 80 as a player shows it. Otherwise plain frames, stored as shown.
  bool PortraitMovies = false;
  // Camera-roll photos the manifest lists whose files the backup's folder lacks (a backup
  // copied in part): IMG_1000.JPG, IMG_1001.JPG ... in DCIM/100APPLE (with this extension).
  int MissingPhotos = 0;
  std::string MissingPhotoExtension = ".JPG";
  // Files of the camera roll that are neither pictures nor movies nor assets (the edits' side
  // files a phone keeps, "IMG_0012.AAE"), by name in DCIM/100APPLE.
  std::vector<std::string> SideFiles;
  // Camera-roll photos that are slow to decode: IMG_2000.JPG, IMG_2001.JPG ... in DCIM/100APPLE,
  // each a progressive JPEG of 8000 x 4000 followed by 30,000 empty scans (about 330 kB; a
  // decoder that reads every scan passes over its 500,000 luma blocks 30,000 times).
  int SlowPhotos = 0;
  // Plain camera-roll photos beyond the plan's assets, without rows in the library:
  // IMG_3000.JPG, IMG_3001.JPG ... in DCIM/100APPLE (a camera roll of thousands).
  int ExtraPhotos = 0;
  // Crafted grids in the camera roll, without rows in the library: IMG_4000.HEIC, IMG_4001.HEIC
  // ... in DCIM/100APPLE, each a grid of 28 x 28 noise tiles of 256 (7168 x 7168) cut and turned
  // (the seven of MakeCraftedNoiseGrids, in turn).
  int CraftedGrids = 0;
};

// The plan of the sample backup (see camera_roll.cpp for what each asset stands for).
TCameraRollPlan StandardCameraRollPlan(const std::string& version);
// The camera roll of a current phone (iOS 11 and later): HEIC photos (Live Photos with their
// movies, some in Recently Deleted), pictures saved from elsewhere in every kind a phone keeps
// (JPEG, PNG, GIF, names in either case), a camera's HEIF picture named only by the library, a
// video; its movies are portrait movies; see camera_roll.cpp.
TCameraRollPlan CurrentCameraRollPlan(const std::string& version);

// The camera roll of an iPhone on iOS 18: six HEIC photos of the shape it writes (a grid of
// tiles, a gain map, a depth map; two with their own thumbnail), a Live Photo (its movie a
// portrait movie) and a deleted one among them, and a seventh cut and turned on the phone (a grid
// with its 'clap' and 'irot').
TCameraRollPlan Ios18CameraRollPlan(const std::string& version);

// Adds the plan's files to the builder (the device paths as a device of the builder's kind keeps
// them).
void AddCameraRoll(TBackupBuilder& builder, const TCameraRollPlan& plan);
