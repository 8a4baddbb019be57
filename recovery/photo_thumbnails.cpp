#include "recovery/photo_thumbnails.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "foundation/flags.h"
#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/base/mapped_file.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/database_copy.h"
#include "recovery/ithmb_cache.h"
#include "recovery/manifest_helpers.h"
#include "recovery/photo_database.h"
#include "recovery/scan_database.h"

namespace {

bool Aborted() { return ScanAbortFlag.load(std::memory_order_relaxed) != 0; }

// The chosen cache file's copy is read back slot by slot, never more than a record.
std::vector<std::uint8_t> ReadSlotFile(const std::string& path, std::size_t limit) {
  std::vector<std::uint8_t> bytes;
  try {
    const TMappedFile file(path);
    const auto span = file.Bytes().first(std::min(file.Size(), limit));
    bytes.assign(span.begin(), span.end());
  } catch (const Exception&) {
  }
  return bytes;
}

}  // namespace

TAnalys_PhotoThum::TAnalys_PhotoThum() {
  // Decoded thumbnails are personal data: they live in the private temporary folder, which goes
  // on every way the process ends, never beside the program.
  slot_folder_owner_ = std::make_unique<ScopedTempFolder>("Thumb-");
  slot_folder_ = slot_folder_owner_->Path();
}

TAnalys_PhotoThum::~TAnalys_PhotoThum() {
  Thumbs.clear();
  // The work folder and the slot folder go with their ScopedTempFolder.
}

std::string TAnalys_PhotoThum::SlotFilePath(std::uint64_t slot_file) const {
  return slot_folder_ + std::to_string(slot_file);
}

void TAnalys_PhotoThum::PrepareWorkDir(std::string& folder) {
  work_folder_ = std::make_unique<ScopedTempFolder>("ithmb-");
  folder = work_folder_->Path();
}

void TAnalys_PhotoThum::CopyIthmbFiles() {
  PrepareWorkDir(WorkDir);
  for (const TThmbInfo& info : IthmbFiles) {
    if (Aborted()) return;
    // Only the six cache files are ever read; a name from the backup never picks the path.
    const TIthmbGeometry* geometry = FindIthmbGeometry(info.Name);
    if (geometry == nullptr) continue;
    const std::string target = WorkDir + geometry->Name;
    unlink(target.c_str());  // a later file of the same name replaces an earlier one
    if (!info.BackupPath.empty() && CopyToPrivateFile(info.BackupPath, target, kMaxThumbnailCacheFileBytes) == 0)
      WriteLog("Download ithmb: " + std::string(geometry->Name));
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
  TMappedFile file;
  try {
    file = TMappedFile(path);
  } catch (const Exception& e) {
    WriteLog(std::string("Cannot map ") + path + ": " + e.what());
    return 0;
  }
  WriteLog("Start while---");
  const std::string name = ExtractFileName(path);
  const auto record_size = static_cast<std::uint32_t>(slot + kIthmbTrailerSize);
  // The slot file holds the slot followed by 28 zero bytes.
  std::vector<std::uint8_t> buffer(record_size, 0);
  int count = 0;
  bool logged_failure = false;
  ForEachIthmbRecord(file.Bytes(), static_cast<std::size_t>(slot), [&](const TIthmbRecord& record) {
    if (Aborted()) return false;
    auto info = std::make_unique<TThumInfo>();
    info->IthmbPath = path;
    info->IthmbName = name;
    info->Offset = record.Offset;
    info->RecordSize = record_size;
    info->Width = width;
    info->Height = height;
    info->Index = record.Index;
    info->Empty = IsIthmbSlotEmpty(record.Slot);
    std::copy(record.Slot.begin(), record.Slot.end(), buffer.begin());
    info->SlotFile = ++SlotFileCounter;
    const std::string slot_path = SlotFilePath(info->SlotFile);
    unlink(slot_path.c_str());
    if (WriteNewFile(slot_path, buffer, 0600) != 0) {
      // The slot is kept in memory instead, so it can still be converted.
      if (!logged_failure) WriteLog("Cannot write the slot file " + slot_path);
      logged_failure = true;
      info->Data = buffer;
    }
    Thumbs.push_back(std::move(info));
    ++count;
    return true;
  });
  WriteLog("Start while0---");
  WriteLog("End while1---");
  WriteLog("End while2---");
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
      if (Aborted()) break;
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
  // Each row: the thumbnail index, the photo's folder and name, its kind (0 photo) and the
  // column that tells a deleted asset for this version.
  std::string sql;
  bool deleted_when_one = true;  // iOS 8 and later: ZTRASHEDSTATE = 1; iOS 7: ZSAVEDASSETTYPE = 0
  if (IsPhotoLibraryVersion8OrLater(version)) {
    WriteLog("Photo Shared IOS Version UP 8.0");
    sql = "select ZTHUMBNAILINDEX, ZDIRECTORY, ZFILENAME, ZKIND, ZTRASHEDSTATE from ZGENERICASSET";
  } else if (IsPhotoLibraryVersionBelow7(version)) {
    WriteLog("Photo Shared IOS Version: " + version);
    return;
  } else {
    sql = "select ZTHUMBNAILINDEX, ZDIRECTORY, ZFILENAME, ZKIND, ZSAVEDASSETTYPE from ZGENERICASSET";
    deleted_when_one = false;
  }
  if (Aborted()) return;

  struct TDeletedPhoto {
    std::string Directory, FileName;
  };
  std::unordered_set<std::int64_t> in_use;                    // indexes of assets that still exist
  std::unordered_map<std::int64_t, TDeletedPhoto> deleted;    // indexes of deleted photos
  bool database_gives_indexes = false;
  int rows_read = 0;
  try {
    for (auto rows = database.GetTable(sql); !rows->Eof(); rows->Next()) {
      if (Aborted()) return;
      ++rows_read;
      if (rows->FieldType(0) != TSQLiteFieldType::Integer) continue;
      const std::int64_t index = rows->FieldAsInteger(0);
      if (index < 0) continue;
      database_gives_indexes = true;
      const bool is_photo = !rows->FieldIsNull(3) && rows->FieldAsInteger(3) == 0;
      const bool is_deleted = !rows->FieldIsNull(4) && rows->FieldAsInteger(4) == (deleted_when_one ? 1 : 0);
      if (is_photo && is_deleted) {
        deleted[index] = {rows->FieldAsString(1), rows->FieldAsString(2)};
      } else {
        in_use.insert(index);
      }
    }
  } catch (const Exception& e) {
    WriteLog(std::string("Photo_Thumbnails ZGENERICASSET: ") + e.what());
  }
  if (rows_read == 0) {
    WriteLog("Photo_Thumbnails ZGENERICASSET RowCount=0");
    return;
  }
  WriteLog("Photo_Thumbnails ZGENERICASSET RowCount: " + std::to_string(rows_read));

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
    } else if (database_gives_indexes && !info.Empty) {
      info.FileName = std::to_string(i) + ".jpg";
      info.Named = true;
      info.Matched = true;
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
    if (info.Data.empty()) info.Data = ReadSlotFile(SlotFilePath(info.SlotFile), info.RecordSize);
    const int slot = static_cast<int>(info.RecordSize - kIthmbTrailerSize);
    BuildBmp(info.Data, info.Bitmap, info.Width, info.Height, slot);
    info.Data.clear();
    info.Data.shrink_to_fit();
  }
  return 1;
}

void TThread_Thumbnail::Run() {
  Done = false;
  if (Mode == 1) {
    PrepareThumbnails();
    CollectDeletedPhotos();
  }
  Done = true;
}

void TThread_Thumbnail::PrepareThumbnails() {
  PhotoThum.reset();
  PhotoThum = std::make_unique<TAnalys_PhotoThum>();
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
    if (Aborted()) return;
    const TThumInfo& info = *thumb;
    if (!info.Matched || info.Bitmap.empty()) continue;
    if (info.NamedByDatabase && listed.count(TAssetPaths::Key(info.Directory, info.FileName)) != 0) continue;
    auto photo = std::make_unique<TRePhoto>();
    photo->FileName = info.FileName;
    photo->Data = info.Bitmap;
    photo->BackupFile = info.IthmbPath;
    photo->DevicePath = ThumbnailsPrefix + info.IthmbName;
    photo->Deleted = true;
    photo->FromThumbnailCache = true;
    Photos->push_back(std::move(photo));
    ++added;
  }
  WriteLog("delete photo count: " + std::to_string(added));
}
