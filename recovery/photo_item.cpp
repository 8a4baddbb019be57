#include "recovery/photo_item.h"

#include <cerrno>

#include "device/backup_file.h"
#include "foundation/target_folder.h"
#include "platform/base/files.h"
#include "recovery/media_files.h"

int TRePhoto::SaveToFolder(const std::string& folder) const { return SaveToFolder(TTargetFolder::Open(folder)); }

int TRePhoto::SaveToFolder(const TTargetFolder& folder) const {
  const bool from_backup_file = FromBackupFile();
  TFileContentWriter write;
  // The backup's file is opened once, checked, and copied from that descriptor.
  TCheckedFile source;
  if (from_backup_file) {
    if (!BackupFile.empty()) source = OpenBackupFile(BackupFile, kMaxMediaFileBytes);
    write = [&source](int fd) { return source.CopyToDescriptor(fd); };
  } else {
    // A deleted photo whose bytes could not be read has nothing to save.
    write = [this](int fd) { return Data.empty() ? ENODATA : WriteAllToDescriptor(fd, Data.data(), Data.size()); };
  }
  return SaveUnderFreeName(folder, FileName, "photo", write) == TMediaSaveResult::Saved ? 0 : -1;
}
