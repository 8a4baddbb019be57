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
    if (has_file && path.starts_with(p.CameraRoll) && (EndsText(".jpg", name) || EndsText(".png", name))) {
      auto photo = std::make_unique<TRePhoto>();
      photo->FileName = name;
      photo->BackupFile = node->BackupFileName;
      photo->DevicePath = path;
      Items.push_back(std::move(photo));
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
    const bool wanted = (path.starts_with(p.CameraRoll) && (EndsText(".jpg", name) || EndsText(".png", name))) ||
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
  if (database_copy.empty()) return;
  const std::string version = GetManifestProductVersion(BackupFolder + "Manifest.plist");
  // iOS 8 and later keep a deleted photo in Recently Deleted (trashed state 1); before, a
  // deleted photo is one of saved asset type 0.
  const bool trash = IsPhotoLibraryVersion8OrLater(version);
  TAssetPaths deleted;
  try {
    TSQLiteDatabase database(database_copy, TSQLiteOpenMode::ReadOnlyWithWal, ScanInterrupt());
    using C = TPhotoAssetColumn;
    ReadPhotoAssets(database, {C::Directory, C::FileName, C::Kind, trash ? C::TrashedState : C::SavedAssetType}, Damage,
                    [&](const TPhotoAsset& asset) {
                      if (asset.Kind != 0) return;
                      if (trash ? asset.TrashedState == 1 : asset.SavedAssetType == 0)
                        deleted.Add(asset.Directory, asset.FileName);
                    });
  } catch (const Exception& e) {
    WriteLog(std::string("MarkDeletedPhotos: ") + e.what());
    Damage.NoteUnread(UnreadReasonOf(std::current_exception()));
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
