#include "recovery/photo_item.h"

#include <cerrno>

#include "device/backup_file.h"
#include "platform/base/files.h"
#include "recovery/media_files.h"

int TRePhoto::SaveToFolder(const std::string& folder) const {
  const bool from_backup_file = !Deleted || HasThumbnail;
  TNewFileWriter write;
  // The backup's file is opened once, checked, and every name tried is copied from it.
  TCheckedFile source;
  if (from_backup_file) {
    if (!BackupFile.empty()) source = OpenBackupFile(BackupFile, kMaxMediaFileBytes);
    write = [&source](const std::string& target) { return source.CopyToNewFile(target, 0644); };
  } else {
    // A deleted photo whose bytes could not be read has nothing to save.
    write = [this](const std::string& target) { return Data.empty() ? ENODATA : WriteNewFile(target, Data); };
  }
  return SaveUnderFreeName(folder, FileName, "photo", write) == TMediaSaveResult::Saved ? 0 : -1;
}
