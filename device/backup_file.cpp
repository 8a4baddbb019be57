/*
 * Opens backup files under a size cap and tells absent paths from refused ones.
 */
#include "device/backup_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "foundation/log.h"

TCheckedFile OpenBackupFile(const std::string& path, std::uint64_t max_bytes) {
  TCheckedFile file(path, max_bytes);
  // A missing file is an ordinary case, so ENOENT stays out of the log.
  if (!file.Ok() && file.ErrorCode() != ENOENT) WriteLog(file.Error());
  return file;
}

bool IsBackupFilePresent(const std::string& path, std::uint64_t max_bytes) {
  return !path.empty() && OpenBackupFile(path, max_bytes).Ok();
}

bool IsBackupFileMissing(std::string_view path) {
  struct stat info {};
  return path.empty() || (lstat(std::string(path).c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR));
}
