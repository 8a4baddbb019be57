#pragma once
// The photo finder of the photo page: one walk over a backup's manifest collects the
// camera-roll photos (every kind of picture a phone keeps there, by its name), the small V2
// thumbnails the photo library keeps per photo, the thumbnail cache files and Photos.sqlite;
// then the camera-roll files the database names as photos are added whatever their names, the
// photos it lists as deleted are marked, each Live Photo takes its movie, one deleted photo is
// added per thumbnail-cache slot that stands for a deleted photo, deleted photos without their
// own file take a V2 thumbnail of the same name when there is one, and HEIC photos are shown by
// their own V2 thumbnail.
//
// The scan runs on the page's worker thread; OnProgress is called on that thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/tobject.h"
#include "recovery/database_damage.h"
#include "recovery/media_paths.h"
#include "recovery/photo_item.h"
#include "recovery/photo_thumbnails.h"
#include "recovery/scan_budget.h"

class TAssetPaths;
class TManifestFile;

// (Percent, device path, flag): the photo page's progress handler; the finder always passes
// the flag False.
using TPhotoScanProgressEvent = std::function<void(int percent, const std::string& path, bool flag)>;

class TRecover_Photo : public TObject {
 public:
  explicit TRecover_Photo(TPhotoScanProgressEvent on_progress = {});
  ~TRecover_Photo() override;
  TRecover_Photo(const TRecover_Photo&) = delete;
  TRecover_Photo& operator=(const TRecover_Photo&) = delete;

  // Finds the photos of the backup in `folder` whose manifest is loaded; progress runs from 10
  // to 50. ScanAbortFlag ends the walk at once (keeping what was found); so does the scan's
  // budget (Budget->Spent() tells). Always 0.
  std::int64_t Scan(const TManifestFile& manifest, const std::string& folder);
  // Existing photos first, deleted ones after them.
  void SortItems();
  int GetCount() const { return static_cast<int>(Items.size()); }
  // The item, nullptr outside 0..count-1.
  TRePhoto* GetItem(int index) const;
  // Takes the item out of the list and frees it.
  void Remove(TRePhoto* item);

  std::vector<std::unique_ptr<TRePhoto>> Items;
  const TManifestFile* Manifest = nullptr;
  TPhotoScanProgressEvent OnProgress;
  std::vector<TThmbInfo> IthmbFiles;
  std::vector<TThmbInfo> V2Thumbs;  // Name: the name of the folder that holds the thumbnail
  std::string PhotoDbPath;
  std::string PhotoDbWalPath;
  std::string PhotoDbShmPath;
  int Percent = 0;
  int Total = 0;
  std::string CurrentPath;
  std::string BackupFolder;
  // The device-path prefixes of the scanned manifest's kind.
  TPhotoPrefixes Prefixes;
  // The photo scan's part of the scan's budget: the copies of Photos.sqlite and of the thumbnail
  // caches, the slots and their pictures.
  std::shared_ptr<TBudgetAccount> Budget = TBudgetAccount::Standalone("Photos");
  // The parts not read (the library database could not be copied or read: which items are
  // deleted is then unknown), with the reason in the user's words.
  TDatabaseDamage Damage;
  // The files the scan took from the manifest (photos, thumbnails, thumbnail caches, the photo
  // library's database) that the backup's folder lacks.
  int MissingFiles = 0;

 private:
  // A camera-roll file that is no picture by its name (a movie, or a file whose kind only the
  // photo library tells).
  struct TRollFile {
    std::string Name;
    std::string BackupFile;  // "" when the manifest names none
    std::string DevicePath;
    bool Missing = false;  // the manifest lists it with content the backup's folder lacks
  };
  // Adds the camera-roll files the database copy names as photos, marks the items it lists as
  // deleted and notes which of them still have their own file (read only when shown or saved),
  // then gives each Live Photo its movie.
  void MarkDeletedPhotos(const std::string& database_copy);
  // Each camera-roll picture takes the movie beside it of the same name, unless the library (when
  // `assets` were read from it) lists that movie as an asset of its own.
  void PairLiveMovies(const TAssetPaths* assets);
  // Runs the thumbnail work item over the caches, then MatchV2Thumbnails.
  void ScanDeletePta(const std::string& database_copy);
  void MatchV2Thumbnails();
  // A HEIC or HEIF photo of the camera roll is shown by the phone's own V2 thumbnail of it
  // (ThumbnailFile) where there is one: decoding the picture takes far longer.
  void ShowHeifPhotosByTheirThumbnails();

  std::vector<TRollFile> roll_files_;

  // Created with the finder: keeps the analyser of the latest scan (the work copies of the
  // caches) until the next scan or the finder's end.
  std::unique_ptr<TThread_Thumbnail> thumbnail_work_;
};
