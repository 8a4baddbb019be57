#pragma once
// Where the device keeps its photos and videos, as device paths of the manifest nodes: the
// places the category registry gives for photos and videos (data_category.h), made whole for
// the manifest's kind. A Manifest.mbdb gives full device paths ("/var/mobile/Media/DCIM/..."),
// a Manifest.db the relative paths alone ("Media/DCIM/...").
#include <string>
#include <string_view>

class TManifestFile;

// True when the manifest was read from a Manifest.db (its device paths carry no
// "/var/mobile/"); false for a Manifest.mbdb or an empty manifest.
bool IsManifestDbKind(const TManifestFile& manifest);

struct TPhotoPrefixes {
  std::string CameraRoll;        // camera-roll photos
  std::string SyncThumbs;        // V2 thumbnails of synced photos
  std::string StreamThumbs;      // V2 thumbnails of photo-stream photos
  std::string CameraRollThumbs;  // V2 thumbnails of camera-roll photos and videos
  std::string Thumbnails;        // the thumbnail folder (the .ithmb caches)
  std::string PhotoDatabase;     // Photos.sqlite
};

struct TVideoPaths {
  std::string Attachments;  // message attachments (skipped)
  std::string Thumbnails;   // V2 thumbnails of camera-roll videos
  std::string PhotoDatabase;
};

TPhotoPrefixes PhotoPrefixes(bool manifest_db);
TVideoPaths VideoPaths(bool manifest_db);

// The last part of a device path (after its last "/").
std::string DevicePathName(std::string_view device_path);
// The device path up to its last "/" (without it); "" when it has none.
std::string DevicePathFolder(std::string_view device_path);
