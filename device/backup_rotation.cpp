/*
 * Renames a device's existing backup folder to a time-stamped name before a new run, and undoes
 * that when the run fails. MoveBackupAside hands back the new path, which the caller must keep and
 * pass to PutBackupBack; an empty path means there was nothing to move. Both go through
 * RenameNoReplace, so neither can overwrite a folder.
 */
#include "device/backup_rotation.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "foundation/file_helpers.h"
#include "foundation/log.h"
#include "platform/base/files.h"

namespace {

constexpr std::size_t kMaxFolderNameLength = 64;
// "_yyyymmdd-hhnnss"
constexpr std::size_t kAsideSuffixLength = 16;

// A folder (not a link to one) at the path.
bool IsRealFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathTaken(const std::string& path) {
  // lstat does not follow links, so a dangling link also counts as taken.
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool RenameNoReplace(const std::string& from, const std::string& to) {
  // The kernel tests the target and renames in one step, and MoveBackupAside reads the errno this
  // leaves.
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

std::optional<std::string> DeviceBackupFolderName(const std::string& udid) {
  if (udid.empty() || udid.size() > kMaxFolderNameLength) return std::nullopt;
  for (const char c : udid) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return std::nullopt;
  }
  return udid;
}

std::string AsideBackupName(const std::string& name, TDateTime created) {
  return name + "_" + FormatDateTime("yyyymmdd'-'hhnnss", created);
}

std::optional<std::string> AsideBackupBase(const std::string& folder_name) {
  // At least one character must remain before the suffix. "00ab_20240131-235959" has 20
  // characters, so the suffix starts at 4 and the result is "00ab". Only the shape is tested, not
  // whether the digits form a real date.
  if (folder_name.size() <= kAsideSuffixLength) return std::nullopt;
  const std::size_t at = folder_name.size() - kAsideSuffixLength;
  for (std::size_t i = 0; i < kAsideSuffixLength; ++i) {
    const char c = folder_name[at + i];
    const bool ok = i == 0 ? c == '_' : i == 9 ? c == '-' : std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (!ok) return std::nullopt;
  }
  return folder_name.substr(0, at);
}

bool MoveBackupAside(const std::string& backup_dir, const std::string& name, std::string& aside_path) {
  aside_path.clear();
  const std::string folder = IncludeTrailingPathDelimiter(backup_dir) + name;
  if (!PathTaken(folder)) return true;
  if (!IsRealFolder(folder)) {
    WriteLog("Backup: \"" + folder + "\" is no folder; it is left alone and no backup is made");
    return false;
  }
  TDateTime created = Now();
  try {
    created = GetFileDateTime(folder, 0);
  } catch (const std::exception&) {
  }
  // A name already taken (two backups within a second) moves on a second at a time.
  for (int i = 0; i < 60; ++i) {
    // A TDateTime counts days, so i / 86400.0 adds i seconds.
    const std::string target = IncludeTrailingPathDelimiter(backup_dir) +
                               AsideBackupName(name, created + i / 86400.0);
    if (RenameNoReplace(folder, target)) {
      aside_path = target;
      return true;
    }
    // Another second helps only against a taken name; other errors would just repeat.
    if (errno != EEXIST) break;
  }
  WriteLog("Backup: the earlier backup \"" + folder + "\" cannot be moved aside; no backup is made");
  return false;
}

bool PutBackupBack(const std::string& backup_dir, const std::string& name, const std::string& aside_path) {
  const std::string folder = IncludeTrailingPathDelimiter(backup_dir) + name;
  // The name must be free first, because RenameNoReplace refuses a taken target.
  if (PathTaken(folder)) {
    // Only a real folder is what the run made; anything else is removed as a file would be.
    const bool gone = IsRealFolder(folder) ? DeleteFolder(folder) : unlink(folder.c_str()) == 0;
    if (!gone) {
      WriteLog("Backup: \"" + folder + "\" cannot be deleted" +
               (aside_path.empty() ? std::string() : "; the earlier backup stays in \"" + aside_path + "\""));
      return false;
    }
  }
  if (aside_path.empty()) return true;
  if (RenameNoReplace(aside_path, folder)) return true;
  WriteLog("Backup: the earlier backup stays in \"" + aside_path + "\"");
  return false;
}
