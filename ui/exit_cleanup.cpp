#include "ui/exit_cleanup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "device/backup_folder.h"
#include "foundation/file_helpers.h"
#include "platform/base/files.h"

namespace {

constexpr std::size_t kIdLength = 40;

bool IsDigits(const std::string& text, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return false;
  }
  return true;
}

// A folder of its own, not a link to one.
bool IsRealFolder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CarriesOwnMarker(const std::string& folder) {
  std::string device_name;
  bool marker = false;
  ReadBackupSummary(folder, device_name, nullptr, &marker, nullptr);
  return marker;
}

// Deletes the folder; when that fails, its files one by one, and the folder once more when at
// most one file is left.
void DeleteLeftover(const std::string& folder) {
  if (DeleteFolder(folder)) return;
  std::vector<std::string> files;
  ListFiles(folder, files, 0, true, "");
  std::size_t left = 0;
  for (const std::string& file : files) {
    if (unlink(file.c_str()) != 0) ++left;
  }
  if (left <= 1) DeleteFolder(folder);
}

std::vector<std::string> SubFolders(const std::string& folder) {
  std::vector<std::string> list;
  ListFiles(folder, list, 1, false, "");
  std::vector<std::string> out;
  for (std::string& entry : list) {
    while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
    if (IsRealFolder(entry)) out.push_back(entry);
  }
  return out;
}

}  // namespace

bool IsLeftoverBackupName(const std::string& name) {
  // 40 hex digits, "_", 8 digits, "-", 6 digits.
  if (name.size() != kIdLength + 1 + 8 + 1 + 6) return false;
  for (std::size_t i = 0; i < kIdLength; ++i) {
    if (std::isxdigit(static_cast<unsigned char>(name[i])) == 0) return false;
  }
  return name[kIdLength] == '_' && IsDigits(name, kIdLength + 1, 8) && name[kIdLength + 9] == '-' &&
         IsDigits(name, kIdLength + 10, 6);
}

std::vector<std::string> LeftoverBackupFolders(const std::string& backup_dir) {
  std::vector<std::string> out;
  if (backup_dir.empty() || !IsRealFolder(ExcludeTrailingPathDelimiter(backup_dir))) return out;
  for (const std::string& folder : SubFolders(backup_dir)) {
    const std::string name = ExtractFileName(folder);
    if (!IsLeftoverBackupName(name) || !CarriesOwnMarker(folder)) continue;
    if (IsBackupFolder(folder)) {
      // An older complete backup goes only while the device's current backup is there.
      if (!IsRealFolder(JoinPath(backup_dir, name.substr(0, kIdLength)))) continue;
    } else if (!IsRegularFile(JoinPath(folder, "Status.plist"))) {
      continue;
    }
    out.push_back(folder);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void CleanWorkFolders(const TCleanupFolders& folders, const std::function<bool()>& backup_running) {
  if (!folders.FixOSDir.empty() && IsRealFolder(ExcludeTrailingPathDelimiter(folders.FixOSDir))) {
    for (const std::string& sub : SubFolders(folders.FixOSDir)) DeleteFolder(sub);
  }
  if (!folders.ThumbDir.empty()) DeleteFolder(folders.ThumbDir);
  for (const std::string& folder : LeftoverBackupFolders(folders.BackupDir)) {
    if (backup_running && backup_running()) return;
    DeleteLeftover(folder);
  }
}
