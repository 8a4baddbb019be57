#pragma once
// The video finder of the video page: one walk over a backup's manifest collects the video
// files outside the message attachments, the small thumbnails the photo library keeps per
// video and Photos.sqlite; then each video gets its thumbnail, and the videos the database lists
// as deleted (trashed; below iOS 8 hidden) are marked. A movie of the camera roll kept beside a
// picture of the same name, with no asset of its own in the library, is that Live Photo's: it is
// named as such, and deleted when its picture is.
//
// The scan runs on the page's worker thread; OnProgress is called on that thread.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/tobject.h"
#include "recovery/database_damage.h"
#include "recovery/media_paths.h"
#include "recovery/scan_budget.h"

class TManifestFile;
class TTargetFolder;

// (Percent, device path): the video page's progress handler.
using TVideoScanProgressEvent = std::function<void(int percent, const std::string& path)>;

class TReVideo : public TObject {
 public:
  std::string FileName;
  std::string BackupFile;
  std::string DevicePath;
  int ImageIndex = 0;  // the page's image index of the row
  bool HasThumbnail = false;
  std::string ThumbnailFile;  // the backup file of its thumbnail picture
  bool Deleted = false;
  bool Checked = true;
  // The picture whose Live Photo movie this is (its file name); "" for other videos.
  std::string LivePhotoOf;
  // What the page shows for it in place of FileName ("" for FileName).
  std::string Caption;

  // Copies BackupFile into the folder under FileName (made a safe base name), or, while that is
  // taken, FileName_0, FileName_1 ... before the extension; an existing file is never replaced.
  // False when the folder or the backup file is missing, ScanAbortFlag stopped the name search,
  // or the copy failed.
  bool SaveToFolder(const TTargetFolder& folder) const;
  bool SaveToFolder(const std::string& folder) const;
};

// A V2 thumbnail of a video: the name of the folder that holds it (the video's file name) and
// the thumbnail's file in the backup.
struct TVideoThum {
  std::string Name;
  std::string BackupPath;
};

class TRecover_Video : public TObject {
 public:
  explicit TRecover_Video(TVideoScanProgressEvent on_progress = {});
  ~TRecover_Video() override;
  TRecover_Video(const TRecover_Video&) = delete;
  TRecover_Video& operator=(const TRecover_Video&) = delete;

  // Finds the videos of the backup in `folder` whose manifest is loaded: progress runs from 10
  // to 60 over the manifest and from 60 to 70 over the thumbnails. ScanAbortFlag ends the scan
  // at once (keeping what was found); a copy of Photos.sqlite that does not fit the scan's
  // budget leaves every video unmarked (Budget->Spent() tells). Always 0.
  int Scan(const TManifestFile& manifest, const std::string& folder);
  // Deleted videos first, existing ones after them.
  void SortItems();
  int GetCount() const { return static_cast<int>(Items.size()); }
  // The item, nullptr outside 0..count-1.
  TReVideo* GetItem(int index) const;

  std::vector<std::unique_ptr<TReVideo>> Items;
  std::vector<TVideoThum> Thumbs;
  TVideoScanProgressEvent OnProgress;
  int Percent = 0;
  int Total = 0;
  std::string CurrentPath;
  std::string BackupFolder;
  // The fixed device paths of the scanned manifest's kind.
  TVideoPaths Paths;
  // The video scan's part of the scan's budget (the copy of Photos.sqlite).
  std::shared_ptr<TBudgetAccount> Budget = TBudgetAccount::Standalone("Videos");
  // The parts not read (the library database could not be copied or read: which items are
  // deleted is then unknown), with the reason in the user's words.
  TDatabaseDamage Damage;
  // The videos the manifest lists that the backup's folder lacks.
  int MissingFiles = 0;

 private:
  void AttachThumbnails();
  // Names the movies of the camera roll that lie beside a picture of the same name as its Live
  // Photo's (LivePhotoOf).
  void FindLivePhotoMovies();
  // Marks the videos that a private copy of the database lists as deleted, and the Live Photo
  // movies whose picture it lists as deleted; a movie it lists as an asset of its own is no
  // Live Photo's.
  void MarkDeletedVideos(const std::string& database, const std::string& wal);

  std::string camera_roll_;  // the camera roll's device-path prefix
  // The camera-roll pictures by their Live Photo key (their device paths).
  std::unordered_map<std::string, std::string> roll_pictures_;
  // The Live Photo movies with the device path of their picture.
  std::vector<std::pair<TReVideo*, std::string>> live_movies_;
};
