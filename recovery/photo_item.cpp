#include "recovery/photo_item.h"

#include <cerrno>

#include "device/backup_file.h"
#include "foundation/target_folder.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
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
  // A photo saved from the phone's JPEG thumbnail of it is named as the JPEG it is.
  std::string name = FileName;
  if (HasThumbnail && !EndsText(".jpg", name) && !EndsText(".jpeg", name))
    name = name.substr(0, name.size() - ExtractFileExt(name).size()) + ".JPG";
  std::string saved;
  if (SaveUnderFreeName(folder, name, "photo", write, &saved) != TMediaSaveResult::Saved) return -1;
  if (LiveMovieName.empty()) return 0;
  // The movie takes the name the picture got: IMG_0011_0.HEIC goes with IMG_0011_0.MOV.
  const std::string picture = ExtractFileName(saved);
  const std::string movie_name =
      picture.substr(0, picture.size() - ExtractFileExt(picture).size()) + ExtractFileExt(LiveMovieName);
  TCheckedFile movie;
  if (!LiveMovieFile.empty()) movie = OpenBackupFile(LiveMovieFile, kMaxMediaFileBytes);
  const auto copy = [&movie](int fd) { return movie.CopyToDescriptor(fd); };
  return SaveUnderFreeName(folder, movie_name, "video", copy) == TMediaSaveResult::Saved ? 0 : -1;
}
