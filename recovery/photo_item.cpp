#include "recovery/photo_item.h"

#include <cerrno>

#include "platform/base/files.h"
#include "recovery/media_files.h"

int TRePhoto::SaveToFolder(const std::string& folder) const {
  const bool from_backup_file = !Deleted || HasThumbnail;
  TNewFileWriter write;
  if (from_backup_file) {
    write = [this](const std::string& target) {
      return BackupFile.empty() ? ENOENT : CopyToNewFile(BackupFile, target);
    };
  } else {
    // A deleted photo whose bytes could not be read has nothing to save.
    write = [this](const std::string& target) { return Data.empty() ? ENODATA : WriteNewFile(target, Data); };
  }
  return SaveUnderFreeName(folder, FileName, "photo", write) == TMediaSaveResult::Saved ? 0 : -1;
}
