/*
 * Lists the videos of a device backup and saves single ones to a folder. Scan goes through the
 * manifest once, collecting movies, thumbnails, camera roll pictures and the photo database's
 * backup names; it then pairs Live Photo movies with their pictures, attaches thumbnails and marks
 * deleted videos from a copy of the photo database. The pairing must come before the marking,
 * which reads live_movies_. That list holds plain pointers to objects owned by Items, so it is
 * valid only as long as they are.
 */
#include "recovery/video_recovery.h"

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "device/backup_file.h"
#include "device/manifest_file.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "foundation/target_folder.h"
#include "foundation/text_helpers.h"
#include "platform/base/files.h"
#include "platform/base/utf.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/camera_roll_files.h"
#include "recovery/manifest_helpers.h"
#include "recovery/media_files.h"
#include "recovery/photo_database.h"
#include "recovery/scan_database.h"
#include "recovery/unread_reason.h"

namespace {

}  // namespace

bool TReVideo::SaveToFolder(const std::string& folder) const { return SaveToFolder(TTargetFolder::Open(folder)); }

bool TReVideo::SaveToFolder(const TTargetFolder& folder) const {
  // The backup's file is opened once, checked, and copied from that descriptor.
  TCheckedFile source;
  if (!BackupFile.empty()) source = OpenBackupFile(BackupFile, kMaxMediaFileBytes);
  // Holds source by reference, so source has to outlive the SaveUnderFreeName call that uses it.
  const auto copy = [&source](int fd) { return source.CopyToDescriptor(fd); };
  return SaveUnderFreeName(folder, FileName, "video", copy) == TMediaSaveResult::Saved;
}

TRecover_Video::TRecover_Video(TVideoScanProgressEvent on_progress) : OnProgress(std::move(on_progress)) {}

TRecover_Video::~TRecover_Video() = default;

// The video stays owned by Items: the pointer is good until the next Scan clears the list. An
// index out of range gives null.
TReVideo* TRecover_Video::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return Items[static_cast<std::size_t>(index)].get();
}

// Puts deleted videos first and keeps the order inside both groups. Indexes given to GetItem
// before the call may name other videos after it, but pointers stay valid, since only the owning
// pointers move.
void TRecover_Video::SortItems() {
  std::stable_partition(Items.begin(), Items.end(), [](const auto& v) { return v->Deleted; });
}

// Returns 0 on every path, aborted or not; the result is in Items, which after an abort holds what
// was found until then.
int TRecover_Video::Scan(const TManifestFile& manifest, const std::string& folder) {
  BackupFolder = IncludeTrailingPathDelimiter(folder);
  Items.clear();
  Thumbs.clear();
  MissingFiles = 0;
  roll_pictures_.clear();
  // Its pointers led to the videos that Items has just released, so it must be emptied along with
  // Items.
  live_movies_.clear();
  Total = manifest.GetCount();
  Paths = VideoPaths(IsManifestDbKind(manifest));
  camera_roll_ = PhotoPrefixes(IsManifestDbKind(manifest)).CameraRoll;
  std::string database, wal;

  for (int i = 0; i < manifest.GetCount(); ++i) {
    if (ScanAborted()) return 0;
    const TMFFileNode* node = manifest.GetItem(i);
    const std::string_view path = node->DevicePath;
    if (!node->BackupFileName.empty()) {
      if (path.starts_with(Paths.Attachments)) continue;  // passed over, without a progress call
      const std::string name = DevicePathName(path);
      // A file that is there but no regular file (a link, a FIFO, a device) is not listed.
      if (path.starts_with(camera_roll_) && IsCameraRollPictureName(name))
        roll_pictures_.emplace(LivePhotoKey(path), std::string(path));
      // A movie whose backup file is not there gets no item; the check at the end of the loop
      // decides whether it counts as missing.
      if (IsMovieName(name) && IsBackupFilePresent(std::string(node->BackupFileName))) {
        auto video = std::make_unique<TReVideo>();
        video->FileName = name;
        video->BackupFile = node->BackupFileName;
        video->DevicePath = path;
        Items.push_back(std::move(video));
      }
      if (path.starts_with(Paths.Thumbnails)) {
        // A thumbnail lies in a folder named after its movie: for a path ending in
        // IMG_0001.MOV/1.JPG the holder ends in IMG_0001.MOV, and that name is what
        // AttachThumbnails looks up.
        const std::string holder = DevicePathFolder(path);
        if (SameText(ExtractFileExt(holder), ".mov")) Thumbs.push_back({DevicePathName(holder), std::string(node->BackupFileName)});
      }
      if (SameText(path, Paths.PhotoDatabase)) {
        database = node->BackupFileName;
      } else if (SameText(path, Paths.PhotoDatabase + "-wal")) {
        wal = node->BackupFileName;
      }
    }
    // A video the manifest names and the backup's folder lacks is counted.
    if (!path.starts_with(Paths.Attachments) && IsMovieName(DevicePathName(path)) &&
        IsListedFileMissing(*node))
      ++MissingFiles;
    // The manifest pass covers 10 to 60 percent: entry 100 of 200 gives 10 + 25 = 35.
    // AttachThumbnails goes on from 60.
    Percent = 10 + static_cast<int>(ScaleProgress(ProgressTotal{50}, ProgressPart{i + 1}, ProgressWhole{Total}));
    CurrentPath = path;
    if (OnProgress) OnProgress(Percent, CurrentPath);
  }
  if (MissingFiles > 0)
    WriteLog("Videos: " + std::to_string(MissingFiles) + " files listed by the manifest are missing from the backup");
  // Needs the whole manifest pass behind it, because a movie may be listed before its picture.
  FindLivePhotoMovies();
  AttachThumbnails();
  if (ScanAborted()) return 0;
  MarkDeletedVideos(database, wal);
  return 0;
}

void TRecover_Video::FindLivePhotoMovies() {
  if (roll_pictures_.empty()) return;
  for (const auto& video : Items) {
    if (!video->DevicePath.starts_with(camera_roll_) || !IsLivePhotoMovieName(video->FileName)) continue;
    // Movie and picture belong together when LivePhotoKey gives the same key for both paths.
    const auto found = roll_pictures_.find(LivePhotoKey(video->DevicePath));
    if (found == roll_pictures_.end()) continue;
    // Provisional: MarkDeletedVideos clears it again if the photo library lists the movie as an
    // asset of its own.
    video->LivePhotoOf = DevicePathName(found->second);
    live_movies_.emplace_back(video.get(), found->second);
  }
}

void TRecover_Video::AttachThumbnails() {
  // From here Total counts thumbnails, no longer manifest entries, as the whole for the progress
  // below.
  Total = static_cast<int>(Thumbs.size());
  // The first video of each file name, by name without regard to case.
  std::unordered_map<std::string, TReVideo*> by_name;
  for (const auto& video : Items) by_name.emplace(AsciiLower(video->FileName), video.get());
  for (std::size_t i = 0; i < Thumbs.size(); ++i) {
    if (ScanAborted()) return;
    const TVideoThum& thumb = Thumbs[i];
    const auto found = by_name.find(AsciiLower(thumb.Name));
    if (found != by_name.end()) {
      // With several thumbnails for one name the last one stays. Of two videos with the same name
      // in different folders, only the first in Items gets it.
      found->second->ThumbnailFile = thumb.BackupPath;
      found->second->HasThumbnail = true;
      CurrentPath = found->second->DevicePath;
    } else {
      // A thumbnail without a video still moves the progress on, shown with the last video's path.
      CurrentPath = Items.empty() ? std::string() : Items.back()->DevicePath;
    }
    Percent = 60 + static_cast<int>(ScaleProgress(ProgressTotal{10}, ProgressPart{static_cast<std::int64_t>(i) + 1},
                                                  ProgressWhole{Total}));
    if (OnProgress) OnProgress(Percent, CurrentPath);
  }
}

void TRecover_Video::MarkDeletedVideos(const std::string& database, const std::string& wal) {
  // A private copy, read with its -wal and removed on every path (an abort included).
  TPhotoDbCopy copy;
  try {
    copy = TPhotoDbCopy(database, wal, Budget.get());
  } catch (const EScanBudgetSpent& e) {
    WriteLog(std::string("MarkDeletedVideos: ") + e.what());
    return;
  }
  // Does nothing if the copy succeeded, so it needs no check; it has to come before the return
  // below, or a failed copy would leave no trace in Damage.
  copy.Failure().NoteIn(Damage);
  if (copy.Path().empty()) return;
  const std::string version = GetManifestProductVersion(BackupFolder + "Manifest.plist");
  // iOS 8 and later keep a deleted video in Recently Deleted (trashed state 1); before, a
  // deleted video is a hidden one (visibility state 1).
  const bool trash = IsPhotoLibraryVersion8OrLater(version);
  TAssetPaths deleted;
  TAssetPaths assets;  // every asset the library lists
  try {
    // Inside this block the name means the open connection and hides the parameter, which the copy
    // has already used.
    TSQLiteDatabase database(copy.Path(), TSQLiteOpenMode::ReadOnlyWithWal, ScanInterrupt());
    using C = TPhotoAssetColumn;
    const bool complete =
        ReadPhotoAssets(database, {C::Directory, C::FileName, trash ? C::TrashedState : C::VisibilityState}, Damage,
                        [&](const TPhotoAsset& asset) {
                          // Only the Live Photo loop at the end reads assets, so without such
                          // movies the paths are not collected.
                          if (!live_movies_.empty()) assets.Add(asset.Directory, asset.FileName);
                          if (trash ? asset.TrashedState == 1 : asset.VisibilityState == 1)
                            deleted.Add(asset.Directory, asset.FileName);
                        });
    // Here nothing is marked at all, whereas after an exception the rows gathered so far are still
    // applied.
    if (!complete) return;
  } catch (const Exception& e) {
    WriteLog(std::string("MarkDeletedVideos: ") + e.what());  // the rows read before it still count
    Damage.NoteUnread(UnreadReasonOf(std::current_exception()));
  }
  for (const auto& video : Items)
    if (deleted.Matches(video->DevicePath)) video->Deleted = true;
  // A Live Photo's movie has no asset of its own: it goes where its picture went.
  for (const auto& [video, picture] : live_movies_) {
    // A movie with its own asset is an ordinary video that merely shares a picture's key; its own
    // state, applied above, decides. Otherwise, if IMG_0001.JPG is among the deleted, its movie
    // IMG_0001.MOV is marked deleted too.
    if (assets.Matches(video->DevicePath)) {
      video->LivePhotoOf.clear();
    } else if (deleted.Matches(picture)) {
      video->Deleted = true;
    }
  }
}
