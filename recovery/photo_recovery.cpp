#include "recovery/photo_recovery.h"

#include <algorithm>
#include <unordered_map>

#include "device/backup_file.h"
#include "device/manifest_file.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/camera_roll_files.h"
#include "recovery/manifest_helpers.h"
#include "recovery/photo_database.h"
#include "recovery/scan_database.h"
#include "recovery/unread_reason.h"

namespace {

bool IsV2ThumbnailName(const std::string& name) { return SameText(name, "5003.jpg") || SameText(name, "5005.jpg"); }

}  // namespace

TRecover_Photo::TRecover_Photo(TPhotoScanProgressEvent on_progress)
    : OnProgress(std::move(on_progress)), thumbnail_work_(std::make_unique<TThread_Thumbnail>()) {}

TRecover_Photo::~TRecover_Photo() = default;

TRePhoto* TRecover_Photo::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return Items[static_cast<std::size_t>(index)].get();
}

void TRecover_Photo::Remove(TRePhoto* item) {
  const auto it = std::find_if(Items.begin(), Items.end(), [item](const auto& p) { return p.get() == item; });
  if (it != Items.end()) Items.erase(it);
}

void TRecover_Photo::SortItems() {
  std::stable_partition(Items.begin(), Items.end(), [](const auto& p) { return !p->Deleted; });
}

std::int64_t TRecover_Photo::Scan(const TManifestFile& manifest, const std::string& folder) {
  Items.clear();
  IthmbFiles.clear();
  V2Thumbs.clear();
  BackupFolder = IncludeTrailingPathDelimiter(folder);
  Manifest = &manifest;
  PhotoDbPath.clear();
  PhotoDbWalPath.clear();
  PhotoDbShmPath.clear();
  MissingFiles = 0;
  roll_files_.clear();
  Total = manifest.GetCount();
  Prefixes = PhotoPrefixes(IsManifestDbKind(manifest));
  const TPhotoPrefixes& p = Prefixes;

  for (int i = 0; i < manifest.GetCount(); ++i) {
    if (ScanAborted()) return 0;
    const TMFFileNode* node = manifest.GetItem(i);
    const std::string_view path = node->DevicePath;
    const std::string name = DevicePathName(path);
    const bool has_file = !node->BackupFileName.empty();
    const bool in_stream_or_sync = path.starts_with(p.StreamThumbs) || path.starts_with(p.SyncThumbs);
    const bool in_roll = path.starts_with(p.CameraRoll);
    // Every kind of picture the phone keeps in its camera roll, by its name; the roll's other
    // files wait for the library's word on what they are (and the movies of Live Photos).
    const bool roll_picture = in_roll && IsCameraRollPictureName(name);
    if (has_file && roll_picture) {
      auto photo = std::make_unique<TRePhoto>();
      photo->FileName = name;
      photo->BackupFile = node->BackupFileName;
      photo->DevicePath = path;
      Items.push_back(std::move(photo));
    } else if (in_roll && !roll_picture && !name.empty()) {
      roll_files_.push_back({name, std::string(node->BackupFileName), std::string(path), IsListedFileMissing(*node)});
    }
    if (has_file && in_stream_or_sync) {
      if (!IsV2ThumbnailName(name)) continue;  // passed over, without a progress call
      auto photo = std::make_unique<TRePhoto>();
      photo->FileName = DevicePathName(DevicePathFolder(path));
      photo->BackupFile = node->BackupFileName;
      photo->DevicePath = path;
      Items.push_back(std::move(photo));
    }
    if (has_file && (path.starts_with(p.CameraRollThumbs) || in_stream_or_sync)) {
      if (!IsV2ThumbnailName(name)) continue;
      V2Thumbs.push_back({std::string(node->BackupFileName), DevicePathName(DevicePathFolder(path)), std::string(path)});
    }
    if (path.starts_with(p.Thumbnails) && path.find(".ithmb", 1) != std::string::npos)
      IthmbFiles.push_back({std::string(node->BackupFileName), name, std::string(path)});
    if (SameText(path, p.PhotoDatabase)) {
      PhotoDbPath = node->BackupFileName;
    } else if (SameText(path, p.PhotoDatabase + "-wal")) {
      PhotoDbWalPath = node->BackupFileName;
    } else if (SameText(path, p.PhotoDatabase + "-shm")) {
      PhotoDbShmPath = node->BackupFileName;
    }
    // A file of the photos that the manifest names and the backup's folder lacks is counted.
    const bool wanted = roll_picture ||
                        ((path.starts_with(p.CameraRollThumbs) || in_stream_or_sync) && IsV2ThumbnailName(name)) ||
                        (path.starts_with(p.Thumbnails) && path.find(".ithmb", 1) != std::string::npos) ||
                        SameText(path, p.PhotoDatabase);
    if (wanted && IsListedFileMissing(*node)) ++MissingFiles;
    Percent = 10 + static_cast<int>(ScaleProgress(ProgressTotal{40}, ProgressPart{i + 1}, ProgressWhole{Total}));
    CurrentPath = path;
    if (OnProgress) OnProgress(Percent, CurrentPath, false);
  }
  WriteLog("not Delete photo: " + std::to_string(Items.size()));
  if (MissingFiles > 0)
    WriteLog("Photos: " + std::to_string(MissingFiles) + " files listed by the manifest are missing from the backup");

  // Photos.sqlite is read from a private copy with its -wal, never in place; the copy goes on
  // every path when `database` does.
  try {
    const TPhotoDbCopy database(PhotoDbPath, PhotoDbWalPath, Budget.get());
    database.Failure().NoteIn(Damage);
    MarkDeletedPhotos(database.Path());
    if (ScanAborted()) return 0;
    WriteLog("ScanDeletePta... ");
    ScanDeletePta(database.Path());
    WriteLog("End ScanDeletePta... ");
  } catch (const EScanBudgetSpent& e) {
    // The photos found so far stay; the page tells the user that the rest was not read.
    WriteLog(std::string("Photo scan: ") + e.what());
  }
  return 0;
}

void TRecover_Photo::MarkDeletedPhotos(const std::string& database_copy) {
  TAssetPaths deleted;
  TAssetPaths photos;  // the assets the library names as photos
  TAssetPaths assets;  // every asset it lists
  bool read = false;
  if (!database_copy.empty()) {
    const std::string version = GetManifestProductVersion(BackupFolder + "Manifest.plist");
    // iOS 8 and later keep a deleted photo in Recently Deleted (trashed state 1); before, a
    // deleted photo is one of saved asset type 0.
    const bool trash = IsPhotoLibraryVersion8OrLater(version);
    try {
      TSQLiteDatabase database(database_copy, TSQLiteOpenMode::ReadOnlyWithWal, ScanInterrupt());
      using C = TPhotoAssetColumn;
      read = ReadPhotoAssets(database, {C::Directory, C::FileName, C::Kind, trash ? C::TrashedState : C::SavedAssetType},
                             Damage, [&](const TPhotoAsset& asset) {
                               assets.Add(asset.Directory, asset.FileName);
                               if (!IsPhotoAsset(asset)) return;
                               photos.Add(asset.Directory, asset.FileName);
                               if (trash ? asset.TrashedState == 1 : asset.SavedAssetType == 0)
                                 deleted.Add(asset.Directory, asset.FileName);
                             });
    } catch (const Exception& e) {
      WriteLog(std::string("MarkDeletedPhotos: ") + e.what());
      Damage.NoteUnread(UnreadReasonOf(std::current_exception()));
    }
  }
  // A camera-roll file that the library names as a photo is one, whatever its name says.
  if (photos.Count() != 0) {
    for (const TRollFile& file : roll_files_) {
      if (ScanAborted()) return;
      if (IsMovieName(file.Name) || !photos.Matches(file.DevicePath)) continue;
      if (file.Missing) ++MissingFiles;
      if (file.BackupFile.empty()) continue;
      auto photo = std::make_unique<TRePhoto>();
      photo->FileName = file.Name;
      photo->BackupFile = file.BackupFile;
      photo->DevicePath = file.DevicePath;
      Items.push_back(std::move(photo));
    }
  }
  for (const auto& photo : Items) {
    if (ScanAborted()) return;
    if (!deleted.Matches(photo->DevicePath)) continue;
    photo->Deleted = true;
    // Its bytes stay in the backup until it is shown or saved (a photo's size at most, never
    // through a link, a FIFO or a device); a file gone or refused leaves the place to a V2
    // thumbnail.
    const TCheckedFile file = OpenBackupFile(photo->BackupFile, kMaxPhotoFileBytes);
    photo->HasOwnFile = file.Ok() && file.Size() > 0;
  }
  PairLiveMovies(read ? &assets : nullptr);
}

void TRecover_Photo::PairLiveMovies(const TAssetPaths* assets) {
  std::unordered_map<std::string, const TRollFile*> movies;
  for (const TRollFile& file : roll_files_) {
    // A movie the backup lacks goes with no photo (the video finder counts it missing).
    if (file.BackupFile.empty() || file.Missing || !IsLivePhotoMovieName(file.Name)) continue;
    // A movie the library lists as an asset of its own is a video, not a Live Photo's.
    if (assets != nullptr && assets->Matches(file.DevicePath)) continue;
    movies.emplace(LivePhotoKey(file.DevicePath), &file);
  }
  if (movies.empty()) return;
  for (const auto& photo : Items) {
    if (ScanAborted()) return;
    if (photo->FromThumbnailCache || !photo->DevicePath.starts_with(Prefixes.CameraRoll)) continue;
    const auto found = movies.find(LivePhotoKey(photo->DevicePath));
    if (found == movies.end()) continue;
    photo->LiveMovieFile = found->second->BackupFile;
    photo->LiveMovieName = found->second->Name;
  }
}

void TRecover_Photo::ScanDeletePta(const std::string& database_copy) {
  TThread_Thumbnail& work = *thumbnail_work_;
  work.IthmbFiles = IthmbFiles;
  work.Photos = &Items;
  work.PhotoDbPath = database_copy;
  work.ManifestPath = BackupFolder + "Manifest.plist";
  work.ThumbnailsPrefix = Prefixes.Thumbnails;
  work.Mode = 1;
  work.Budget = Budget;
  try {
    work.Run();
  } catch (const Exception& e) {
    WriteLog(std::string("Thumbnail caches: ") + e.what());
  }
  if (work.PhotoThum != nullptr) Damage.Merge(work.PhotoThum->Damage);
  MatchV2Thumbnails();
  WriteLog("CheckIthmbIsExisit end");
}

void TRecover_Photo::MatchV2Thumbnails() {
  // The last V2 thumbnail of each folder name, by name without regard to case.
  std::unordered_map<std::string, const TThmbInfo*> by_name;
  for (const TThmbInfo& thumb : V2Thumbs) by_name[AsciiLower(thumb.Name)] = &thumb;
  if (by_name.empty()) return;
  ShowHeifPhotosByTheirThumbnails();
  for (const auto& photo : Items) {
    if (ScanAborted()) return;
    // A deleted photo whose own file is there keeps it: its thumbnail would be a smaller
    // picture of the same photo.
    if (!photo->Deleted || (!photo->FromThumbnailCache && photo->HasOwnFile)) continue;
    const auto found = by_name.find(AsciiLower(photo->FileName));
    if (found == by_name.end()) continue;
    photo->HasThumbnail = true;
    photo->BackupFile = found->second->BackupPath;
  }
}

void TRecover_Photo::ShowHeifPhotosByTheirThumbnails() {
  // The camera roll's V2 thumbnails by the place of their photo below DCIM ("100apple/img_0011.heic"),
  // the larger 5005 before a 5003.
  std::unordered_map<std::string, const TThmbInfo*> by_place;
  for (const TThmbInfo& thumb : V2Thumbs) {
    if (!thumb.DevicePath.starts_with(Prefixes.CameraRollThumbs)) continue;
    const std::string place = AsciiLower(DevicePathFolder(thumb.DevicePath).substr(Prefixes.CameraRollThumbs.size()));
    auto [at, added] = by_place.emplace(place, &thumb);
    if (!added && SameText(DevicePathName(thumb.DevicePath), "5005.jpg")) at->second = &thumb;
  }
  for (const auto& photo : Items) {
    if (ScanAborted()) return;
    if (photo->FromThumbnailCache || !photo->FromBackupFile() || photo->HasThumbnail ||
        !IsHeifPictureName(photo->FileName) || !photo->DevicePath.starts_with(Prefixes.CameraRoll))
      continue;
    const auto found = by_place.find(AsciiLower(photo->DevicePath.substr(Prefixes.CameraRoll.size())));
    if (found != by_place.end()) photo->ThumbnailFile = found->second->BackupPath;
  }
}
