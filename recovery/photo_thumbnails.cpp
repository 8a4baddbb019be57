#include "recovery/photo_thumbnails.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "device/backup_file.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/mapped_file.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/database_copy.h"
#include "recovery/ithmb_cache.h"
#include "recovery/manifest_helpers.h"
#include "recovery/photo_database.h"
#include "recovery/scan_database.h"
#include "recovery/unread_reason.h"

namespace {

// What one slot record takes in memory, its strings' buffers counted roughly.
constexpr std::uint64_t kSlotRecordBytes = sizeof(TThumInfo) + 128;
// Slot records are charged to the budget this many at a time.
constexpr int kSlotRecordsPerCharge = 4096;

// The memory of a mapped cache is handed back after this many bytes were read.
constexpr std::uint64_t kReleaseBytes = std::uint64_t{16} << 20;

// Where a file holds data, asked of the file system stretch by stretch as a walk from its
// start to its end needs it.
class TDataStretches {
 public:
  explicit TDataStretches(int fd) : fd_(fd) {}
  // Whether [offset, offset + size) may hold data (false: it lies in a hole).
  bool HoldsData(std::uint64_t offset, std::uint64_t size) {
    if (offset >= end_) Find(offset);
    return offset + size > start_ && offset < end_;
  }

 private:
  void Find(std::uint64_t offset) {
    const off_t data = lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
    if (data < 0) {
      // ENXIO: only a hole is left; anything else: the file system tells no holes.
      start_ = errno == ENXIO ? kNever : offset;
      end_ = kNever;
      return;
    }
    start_ = static_cast<std::uint64_t>(data);
    const off_t hole = lseek(fd_, data, SEEK_HOLE);
    end_ = hole > data ? static_cast<std::uint64_t>(hole) : kNever;
  }
  static constexpr std::uint64_t kNever = ~std::uint64_t{0};
  int fd_;
  std::uint64_t start_ = 0;
  std::uint64_t end_ = 0;
};

// A slot of a cache copy: `size` bytes at `offset`, fewer where the file ends before.
std::vector<std::uint8_t> ReadSlot(const std::string& path, std::uint64_t offset, std::size_t size) {
  std::vector<std::uint8_t> bytes;
  const TCheckedFile file(path, kMaxThumbnailCacheFileBytes);
  if (!file.Ok() || offset >= file.Size()) return bytes;
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, file.Size() - offset)));
  std::size_t got = 0;
  if (ReadAllFromDescriptorAt(file.Descriptor(), bytes.data(), bytes.size(), offset, got) != 0) got = 0;
  bytes.resize(got);
  return bytes;
}

}  // namespace

TAnalys_PhotoThum::TAnalys_PhotoThum(std::shared_ptr<TBudgetAccount> budget)
    : budget_(budget != nullptr ? std::move(budget) : TBudgetAccount::Standalone("Thumbnail caches")) {}

TAnalys_PhotoThum::~TAnalys_PhotoThum() {
  Thumbs.clear();
  // The work folder goes with its ScopedTempFolder.
}

void TAnalys_PhotoThum::PrepareWorkDir(std::string& folder) {
  work_folder_ = std::make_unique<ScopedTempFolder>("ithmb-");
  folder = work_folder_->Path();
}

void TAnalys_PhotoThum::CopyIthmbFiles() {
  PrepareWorkDir(WorkDir);
  for (const TThmbInfo& info : IthmbFiles) {
    if (ScanAborted()) return;
    // Only the six cache files are ever read; a name from the backup never picks the path.
    const TIthmbGeometry* geometry = FindIthmbGeometry(info.Name);
    if (geometry == nullptr) continue;
    const std::string target = WorkDir + geometry->Name;
    unlink(target.c_str());  // a later file of the same name replaces an earlier one
    if (info.BackupPath.empty()) continue;
    const TCheckedFile cache = OpenBackupFile(info.BackupPath, kMaxThumbnailCacheFileBytes);
    if (!cache.Ok()) continue;
    // The copy keeps the cache's holes: it takes on disk what the cache takes in the backup.
    TBudgetCharge charge = budget_->Charge(cache.AllocatedBytes() + 4096, "a copy of " + std::string(geometry->Name));
    if (const int error = cache.CopyToNewFile(target, 0600); error == 0) {
      charges_.push_back(std::move(charge));
      WriteLog("Download ithmb: " + std::string(geometry->Name));
    } else {
      WriteLog("Copy of the thumbnail cache " + std::string(geometry->Name) + " failed: " + SysErrorMessage(error));
      CopyFailureOfError(error, cache.AllocatedBytes()).NoteIn(Damage);
    }
  }
}

int TAnalys_PhotoThum::ReadAllIthmb() {
  int count = 0;
  for (const TIthmbGeometry& geometry : IthmbGeometries()) {
    const std::string path = WorkDir + geometry.Name;
    if (!WorkDir.empty() && FileExists(path)) count += ParseIthmb(path, geometry.Slot, geometry.Width, geometry.Height);
  }
  NameThumbs();
  return count;
}

int TAnalys_PhotoThum::ParseIthmb(const std::string& path, int slot, int width, int height) {
  const std::optional<std::int64_t> size = FileSizeOf(path);
  if (!size || *size < static_cast<std::int64_t>(kIthmbMinFileSize) || slot <= 0) return 0;
  WriteLog("The PhotoShared Size:" + std::to_string(*size));
  WriteLog("The aTotalByte : " + std::to_string(slot));
  const TCheckedFile cache(path, kMaxThumbnailCacheFileBytes);
  TMappedFile file;
  try {
    file = TMappedFile(cache);
  } catch (const Exception& e) {
    WriteLog(std::string("Cannot map ") + path + ": " + e.what());
    return 0;
  }
  TDataStretches stretches(cache.Descriptor());
  std::uint64_t released = 0;
  const std::string name = ExtractFileName(path);
  const auto record_size = static_cast<std::uint32_t>(slot + kIthmbTrailerSize);
  int count = 0;
  bool spent = false;
  ForEachIthmbRecord(file.Bytes(), static_cast<std::size_t>(slot), [&](const TIthmbRecord& record) {
    if (ScanAborted()) return false;
    if (count % kSlotRecordsPerCharge == 0) {
      try {
        charges_.push_back(budget_->Charge(kSlotRecordBytes * kSlotRecordsPerCharge, "the slots of " + name));
      } catch (const EScanBudgetSpent&) {
        spent = true;
        return false;
      }
    }
    auto info = std::make_unique<TThumInfo>();
    info->IthmbPath = path;
    info->IthmbName = name;
    info->Offset = record.Offset;
    info->RecordSize = record_size;
    info->Width = width;
    info->Height = height;
    info->Index = record.Index;
    // A slot that lies in a hole of the copy is empty without a byte read; the pages read are
    // handed back as the parse goes on, so a large cache never stays in memory.
    info->Empty = !stretches.HoldsData(record.Offset, record.Slot.size()) || IsIthmbSlotEmpty(record.Slot);
    if (record.Offset - released >= kReleaseBytes) {
      file.ReleaseRange(released, static_cast<std::size_t>(record.Offset - released));
      released = record.Offset;
    }
    Thumbs.push_back(std::move(info));
    ++count;
    return true;
  });
  WriteLog("Start while0---");
  WriteLog("End while1---");
  WriteLog("End while2---");
  if (spent) throw EScanBudgetSpent("The slots of " + name + " do not fit the scan's budget");
  return count;
}

void TAnalys_PhotoThum::NameThumbs() {
  if (!PhotoDbPath.empty() && FileExists(PhotoDbPath)) {
    try {
      TSQLiteDatabase database(PhotoDbPath, TSQLiteOpenMode::ReadOnlyWithWal, ScanInterrupt());
      WriteLog("Start GetdbInfo1---");
      MatchThumbnailIndexes(database);
    } catch (const Exception& e) {
      WriteLog(std::string("Photo_Thumbnails: ") + e.what());
    }
  } else {
    WriteLog("Start GetdbInfo0---");
    for (std::size_t i = 0; i < Thumbs.size(); ++i) {
      if (ScanAborted()) break;
      TThumInfo& info = *Thumbs[i];
      if (!info.Empty) info.Matched = true;
      info.FileName = std::to_string(i) + ".jpg";
      info.Named = true;
    }
  }
  if (!PhotoDbPath.empty()) {
    for (const char* suffix : {"", "-shm", "-wal"}) unlink((PhotoDbPath + suffix).c_str());
  }
}

void TAnalys_PhotoThum::MatchThumbnailIndexes(TSQLiteDatabase& database) {
  const std::string version = GetManifestProductVersion(ManifestPath);
  // iOS 8 and later keep a deleted photo in Recently Deleted (trashed state 1); iOS 7 marks it
  // with saved asset type 0.
  bool trash = true;
  if (IsPhotoLibraryVersion8OrLater(version)) {
    WriteLog("Photo Shared IOS Version UP 8.0");
  } else if (IsPhotoLibraryVersionBelow7(version)) {
    WriteLog("Photo Shared IOS Version: " + version);
    return;
  } else {
    trash = false;
  }
  if (ScanAborted()) return;

  struct TDeletedPhoto {
    std::string Directory, FileName;
  };
  std::unordered_set<std::int64_t> in_use;                  // indexes of assets that still exist
  std::unordered_map<std::int64_t, TDeletedPhoto> deleted;  // indexes of deleted photos
  int rows_read = 0;
  try {
    using C = TPhotoAssetColumn;
    const bool complete = ReadPhotoAssets(
        database, {C::Directory, C::FileName, C::ThumbnailIndex, C::Kind, trash ? C::TrashedState : C::SavedAssetType},
        Damage, [&](const TPhotoAsset& asset) {
          ++rows_read;
          if (!asset.ThumbnailIndex || *asset.ThumbnailIndex < 0) return;
          const std::int64_t index = *asset.ThumbnailIndex;
          // A row whose kind or state cannot be read keeps its slot from being called deleted.
          const bool is_photo = asset.Kind == 0;
          const bool is_deleted = trash ? asset.TrashedState == 1 : asset.SavedAssetType == 0;
          if (is_photo && is_deleted) {
            deleted[index] = {asset.Directory, asset.FileName};
          } else {
            in_use.insert(index);
          }
        });
    if (!complete) return;
  } catch (const Exception& e) {
    WriteLog(std::string("Photo_Thumbnails asset table: ") + e.what());
  }
  if (rows_read == 0) {
    WriteLog("Photo_Thumbnails asset table RowCount=0");
    return;
  }
  WriteLog("Photo_Thumbnails asset table RowCount: " + std::to_string(rows_read));

  for (std::size_t i = 0; i < Thumbs.size(); ++i) {
    TThumInfo& info = *Thumbs[i];
    if (in_use.count(info.Index) != 0) continue;
    const auto found = deleted.find(info.Index);
    if (found != deleted.end()) {
      info.Directory = found->second.Directory;
      info.FileName = found->second.FileName;
      info.NamedByDatabase = !info.FileName.empty();
      if (info.FileName.empty()) info.FileName = std::to_string(i) + ".jpg";
      info.Named = true;
      info.Matched = !info.Empty;
    }
  }
}

int TAnalys_PhotoThum::ConvertThumbs() {
  std::string chosen;
  for (const char* name : {"3319.ithmb", "3309.ithmb", "4031.ithmb"}) {
    if (!WorkDir.empty() && FileExists(WorkDir + name)) {
      chosen = name;
      break;
    }
  }
  WriteLog("read ithmb: " + chosen);
  for (const auto& thumb : Thumbs) {
    TThumInfo& info = *thumb;
    if (!info.Matched) continue;
    info.Bitmap.clear();
    if (chosen.empty() || info.IthmbName != chosen) continue;
    const int slot = static_cast<int>(info.RecordSize - kIthmbTrailerSize);
    // The picture stays with the deleted photo made of it; the slot read for it goes below.
    TBudgetCharge charge =
        budget_->Charge(kThumbBmpHeaderSize + static_cast<std::size_t>(slot), "the picture of a slot of " + chosen);
    info.Data = ReadSlot(info.IthmbPath, info.Offset, static_cast<std::size_t>(slot));
    if (BuildBmp(info.Data, info.Bitmap, info.Width, info.Height, slot)) charges_.push_back(std::move(charge));
    info.Data.clear();
    info.Data.shrink_to_fit();
  }
  return 1;
}

void TThread_Thumbnail::Run() {
  Done = false;
  if (Mode == 1) {
    try {
      PrepareThumbnails();
    } catch (const EScanBudgetSpent&) {
      // What was converted before the budget was spent still counts.
      CollectDeletedPhotos();
      Done = true;
      throw;
    }
    CollectDeletedPhotos();
  }
  Done = true;
}

void TThread_Thumbnail::PrepareThumbnails() {
  PhotoThum.reset();
  PhotoThum = std::make_unique<TAnalys_PhotoThum>(Budget);
  PhotoThum->IthmbFiles = IthmbFiles;
  PhotoThum->PhotoDbPath = PhotoDbPath;
  PhotoThum->ManifestPath = ManifestPath;
  PhotoThum->CopyIthmbFiles();
  PhotoThum->ReadAllIthmb();
  PhotoThum->ConvertThumbs();
}

void TThread_Thumbnail::CollectDeletedPhotos() {
  if (PhotoThum == nullptr || Photos == nullptr) return;
  // A slot of a photo that is listed already (its file is still in the backup) is not listed
  // twice: the trailing parts of the listed device paths, to look the slots' paths up in.
  std::unordered_set<std::string> listed;
  for (const auto& photo : *Photos)
    TAssetPaths::ForEachTrailingPart(photo->DevicePath, [&](std::string_view part) { listed.emplace(part); });
  int added = 0;
  for (const auto& thumb : PhotoThum->Thumbs) {
    if (ScanAborted()) return;
    TThumInfo& info = *thumb;
    if (!info.Matched || info.Bitmap.empty()) continue;
    if (info.NamedByDatabase && listed.count(TAssetPaths::Key(info.Directory, info.FileName)) != 0) continue;
    auto photo = std::make_unique<TRePhoto>();
    photo->FileName = info.FileName;
    photo->Data = std::move(info.Bitmap);  // the analyser has no more use for it
    photo->BackupFile = info.IthmbPath;
    photo->DevicePath = ThumbnailsPrefix + info.IthmbName;
    photo->Deleted = true;
    photo->FromThumbnailCache = true;
    Photos->push_back(std::move(photo));
    ++added;
  }
  WriteLog("delete photo count: " + std::to_string(added));
}
