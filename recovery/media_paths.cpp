#include "recovery/media_paths.h"

#include "device/manifest_file.h"

bool IsManifestDbKind(const TManifestFile& manifest) {
  const TMFFileNode* first = manifest.GetItem(0);
  return first != nullptr && first->FromManifestDb;
}

TPhotoPrefixes PhotoPrefixes(bool manifest_db) {
  const std::string root = manifest_db ? "" : "/var/mobile/";
  TPhotoPrefixes p;
  p.CameraRoll = root + "Media/DCIM/";
  p.SyncThumbs = root + "Media/PhotoData/Thumbnails/V2/PhotoData/Sync/";
  p.StreamThumbs = root + "Media/PhotoData/Thumbnails/V2/PhotoStreamsData/";
  p.CameraRollThumbs = root + "Media/PhotoData/Thumbnails/V2/DCIM/";
  p.Thumbnails = root + "Media/PhotoData/Thumbnails/";
  p.PhotoDatabase = root + "Media/PhotoData/Photos.sqlite";
  return p;
}

TVideoPaths VideoPaths(bool manifest_db) {
  const std::string root = manifest_db ? "" : "/var/mobile/";
  return {root + "Library/SMS/Attachments/", root + "Media/PhotoData/Thumbnails/V2/DCIM/",
          root + "Media/PhotoData/Photos.sqlite"};
}

std::string DevicePathName(std::string_view device_path) {
  const std::size_t slash = device_path.rfind('/');
  return std::string(slash == std::string_view::npos ? device_path : device_path.substr(slash + 1));
}

std::string DevicePathFolder(std::string_view device_path) {
  const std::size_t slash = device_path.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view() : device_path.substr(0, slash));
}
