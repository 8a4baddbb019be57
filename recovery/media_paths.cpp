/*
 * Builds the device paths of photos and videos for one kind of manifest, and splits device paths
 * into folder and name. The category registry supplies the parts below the home folder and the
 * kind decides what stands before them, so the flag passed in must fit the manifest being
 * searched.
 */
#include "recovery/media_paths.h"

#include "device/manifest_file.h"
#include "recovery/data_category.h"

bool IsManifestDbKind(const TManifestFile& manifest) {
  // The first record's flag stands for the whole manifest.
  const TMFFileNode* first = manifest.GetItem(0);
  return first != nullptr && first->FromManifestDb;
}

namespace {

// The root of the device paths below the home folder in a manifest of this kind.
std::string HomeRoot(bool manifest_db) {
  return manifest_db ? "" : "/var/mobile/";
}

}  // namespace

TPhotoPrefixes PhotoPrefixes(bool manifest_db) {
  const std::string root = HomeRoot(manifest_db);
  const TMediaLocation& media = SourceOf(dcPhoto).Media;
  TPhotoPrefixes p;
  p.CameraRoll = root + media.Files;
  p.SyncThumbs = root + media.SyncThumbs;
  p.StreamThumbs = root + media.StreamThumbs;
  p.CameraRollThumbs = root + media.CameraRollThumbs;
  p.Thumbnails = root + media.ThumbnailCaches;
  p.PhotoDatabase = root + media.Database;
  return p;
}

TVideoPaths VideoPaths(bool manifest_db) {
  const std::string root = HomeRoot(manifest_db);
  const TMediaLocation& media = SourceOf(dcVideo).Media;
  // Filled by position, so the order must follow the fields of TVideoPaths: PassedOver becomes
  // Attachments.
  return {root + media.PassedOver, root + media.CameraRollThumbs, root + media.Database};
}

std::string DevicePathName(std::string_view device_path) {
  const std::size_t slash = device_path.rfind('/');
  return std::string(slash == std::string_view::npos ? device_path : device_path.substr(slash + 1));
}

std::string DevicePathFolder(std::string_view device_path) {
  // "/name" gives "" just as "name" does, so an empty result does not tell the two apart.
  const std::size_t slash = device_path.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view() : device_path.substr(0, slash));
}
