#include "recovery/photo_database.h"

#include "foundation/flags.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "platform/base/files.h"
#include "platform/base/utf.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/database_copy.h"
#include "recovery/scan_database.h"
#include "recovery/unread_reason.h"

namespace {

std::string_view TrimSlashes(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

}  // namespace

bool IsPhotoLibraryVersion8OrLater(const std::string& version) { return CompareVersionParts(version, "8.0", 1) >= 0; }

bool IsPhotoLibraryVersionBelow7(const std::string& version) { return CompareVersionParts(version, "7.0", 1) < 0; }

TPhotoDbCopy::TPhotoDbCopy(const std::string& database, const std::string& wal, TBudgetAccount* budget) {
  if (database.empty() || !FileExists(database)) return;
  if (budget != nullptr) {
    // The copies take on disk what the files take in the backup (holes are kept).
    charge_ = budget->Charge(FileDiskBytes(database) + FileDiskBytes(wal), "a copy of Photos.sqlite");
  }
  try {
    folder_ = std::make_unique<ScopedTempFolder>("photos-");
  } catch (const Exception& e) {
    WriteLog(std::string("Photos.sqlite copy: ") + e.what());
    failure_ = CopyFailureOf(std::current_exception(), 0);
    return;
  }
  const std::string copy = folder_->Path() + "Photos.sqlite";
  if (const int error = CopyToPrivateFile(database, copy, kMaxDatabaseFileBytes); error != 0) {
    WriteLog("Photos.sqlite copy failed: " + SysErrorMessage(error));
    folder_.reset();
    failure_ = CopyFailureOfError(error, FileDiskBytes(database) + FileDiskBytes(wal));
    return;
  }
  if (!wal.empty() && FileExists(wal) && CopyToPrivateFile(wal, copy + "-wal", kMaxDatabaseFileBytes) != 0)
    WriteLog("Photos.sqlite-wal copy failed");
  path_ = copy;
}

std::string TAssetPaths::Key(std::string_view directory, std::string_view file_name) {
  const std::string_view file = TrimSlashes(file_name);
  if (file.empty()) return {};
  const std::string_view folder = TrimSlashes(directory);
  return AsciiLower(folder.empty() ? std::string(file) : std::string(folder) + "/" + std::string(file));
}

void TAssetPaths::Add(std::string_view directory, std::string_view file_name) {
  std::string key = Key(directory, file_name);
  if (!key.empty()) paths_.insert(std::move(key));
}

bool TAssetPaths::Matches(std::string_view device_path) const {
  if (paths_.empty()) return false;
  bool found = false;
  ForEachTrailingPart(device_path, [&](std::string_view part) {
    if (!found && paths_.count(std::string(part)) != 0) found = true;
  });
  return found;
}

bool ReadAssetPaths(const std::string& database_copy, const std::string& sql, TAssetPaths& paths) {
  TSQLiteDatabase db(database_copy, TSQLiteOpenMode::ReadOnlyWithWal, ScanInterrupt());
  for (auto rows = db.GetTable(sql); !rows->Eof(); rows->Next()) {
    if (ScanAborted()) return false;
    paths.Add(rows->FieldAsString(0), rows->FieldAsString(1));
  }
  return true;
}
