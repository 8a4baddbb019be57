#include "ui/exit_cleanup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "device/backup_folder.h"
#include "device/backup_rotation.h"
#include "foundation/file_helpers.h"
#include "foundation/log.h"
#include "foundation/work_folders.h"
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

// A device's earlier backup that the program moved aside itself (a folder of its own).
bool IsOwnAside(const std::string& folder) {
  return IsRealFolder(folder) && IsLeftoverBackupName(ExtractFileName(folder)) && CarriesOwnMarker(folder);
}

// The earlier backups in backup_dir that the program moved aside itself, sorted.
std::vector<std::string> OwnAsideBackups(const std::string& backup_dir) {
  std::vector<std::string> out;
  if (backup_dir.empty() || !IsRealFolder(ExcludeTrailingPathDelimiter(backup_dir))) return out;
  for (const std::string& folder : SubFolders(backup_dir)) {
    if (IsOwnAside(folder)) out.push_back(folder);
  }
  std::sort(out.begin(), out.end());
  return out;
}

enum class TCurrentBackup { Missing, Complete, Other };

// The device's current backup beside an earlier one (the folder named by the id alone).
std::string CurrentBackupBeside(const std::string& aside) {
  // The name has the form of an aside backup's; only such folders come here.
  return ExtractFilePath(aside) + AsideBackupBase(ExtractFileName(aside)).value_or(std::string());
}

// The state of the device's current backup beside an earlier one: nothing under the id, a
// complete backup there (a folder of its own, not a link), or anything else.
TCurrentBackup CurrentBackupOf(const std::string& aside) {
  const std::string current = CurrentBackupBeside(aside);
  if (!PathExists(current)) return TCurrentBackup::Missing;
  return IsRealFolder(current) && IsCompleteBackup(current) ? TCurrentBackup::Complete : TCurrentBackup::Other;
}

// What becomes of a folder in the backup folder at the clean-up.
enum class TLeftoverFate {
  NoLeftover,       // no earlier backup of ours: never touched
  Goes,             // a complete current backup at least as new stands in its place
  NothingUnderId,   // it may come back under the id
  CurrentUnfinished,
  CurrentNotNewer,  // the current one is older, or one of the two has no date of its own
};

// The fate of a folder that IsOwnAside holds for.
TLeftoverFate FateOfOwnAside(const std::string& folder) {
  // An unfinished leftover is told by its Status.plist; a folder with neither that nor a
  // manifest is no backup of the device at all.
  if (!IsBackupFolder(folder) && !IsRegularFile(JoinPath(folder, "Status.plist"))) return TLeftoverFate::NoLeftover;
  switch (CurrentBackupOf(folder)) {
    case TCurrentBackup::Missing:
      return TLeftoverFate::NothingUnderId;
    case TCurrentBackup::Other:
      return TLeftoverFate::CurrentUnfinished;
    case TCurrentBackup::Complete:
      break;
  }
  // The program also swaps an earlier backup back in (and the newer one aside), so the one
  // under the id is not always the newer: the dates the backups carry decide.
  const std::optional<std::int64_t> earlier = ReadLastBackupSeconds(folder);
  const std::optional<std::int64_t> current = ReadLastBackupSeconds(CurrentBackupBeside(folder));
  if (!earlier || !current || *current < *earlier) return TLeftoverFate::CurrentNotNewer;
  return TLeftoverFate::Goes;
}

TLeftoverFate FateOf(const std::string& folder) {
  return IsOwnAside(folder) ? FateOfOwnAside(folder) : TLeftoverFate::NoLeftover;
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

bool IsLeftoverBackup(const std::string& folder) {
  return FateOf(ExcludeTrailingPathDelimiter(folder)) == TLeftoverFate::Goes;
}

std::vector<std::string> LeftoverBackupFolders(const std::string& backup_dir) {
  std::vector<std::string> out;
  for (const std::string& folder : OwnAsideBackups(backup_dir)) {
    // An earlier backup, finished or not, goes only once a complete current backup at least as
    // new stands in its place: otherwise it may be all the user has, or the newer of the two.
    switch (FateOfOwnAside(folder)) {
      case TLeftoverFate::Goes:
        out.push_back(folder);
        break;
      case TLeftoverFate::CurrentUnfinished:
        WriteLog("Clean-up: \"" + CurrentBackupBeside(folder) + "\" is no complete backup; the earlier backup stays in \"" +
                 folder + "\"");
        break;
      case TLeftoverFate::CurrentNotNewer:
        WriteLog("Clean-up: \"" + CurrentBackupBeside(folder) + "\" is not known to be newer; the earlier backup stays in \"" +
                 folder + "\"");
        break;
      case TLeftoverFate::NoLeftover:
      case TLeftoverFate::NothingUnderId:
        break;
    }
  }
  return out;
}

std::vector<TAsideBackupReturn> AsideBackupsToPutBack(const std::string& backup_dir) {
  std::vector<std::pair<bool, std::string>> asides;  // (complete, folder)
  for (const std::string& folder : OwnAsideBackups(backup_dir)) {
    if (CurrentBackupOf(folder) == TCurrentBackup::Missing)
      asides.emplace_back(IsCompleteBackup(folder), folder);
  }
  // Of several earlier backups of one device, a complete one before an unfinished one, and the
  // newer before the older: the first that can be put back wins.
  std::sort(asides.begin(), asides.end(), std::greater<>());
  std::vector<TAsideBackupReturn> out;
  for (const auto& [complete, folder] : asides) {
    out.push_back({folder, CurrentBackupBeside(folder)});
  }
  return out;
}

void CleanWorkFolders(const TCleanupFolders& folders, const std::function<bool()>& backup_running) {
  if (!folders.FixOSDir.empty() && IsRealFolder(ExcludeTrailingPathDelimiter(folders.FixOSDir))) {
    for (const std::string& sub : SubFolders(folders.FixOSDir)) DeleteFolder(sub);
    RemoveEmptyWorkFolders(folders.FixOSDir);
  }
  if (!folders.ThumbDir.empty()) DeleteFolder(folders.ThumbDir);
  const auto running = [&] { return backup_running && backup_running(); };
  for (const std::string& folder : LeftoverBackupFolders(folders.BackupDir)) {
    if (running()) return;
    DeleteLeftover(folder);
  }
  // A backup that the program could not put back (it died while the fresh one was written)
  // returns under the device's id once nothing holds that name.
  for (const TAsideBackupReturn& aside : AsideBackupsToPutBack(folders.BackupDir)) {
    if (running()) return;
    if (RenameNoReplace(aside.Aside, aside.Current)) {
      WriteLog("Clean-up: the earlier backup \"" + aside.Aside + "\" is back in \"" + aside.Current + "\"");
    } else if (errno != EEXIST) {
      WriteLog("Clean-up: the earlier backup \"" + aside.Aside + "\" cannot be put back: " + std::strerror(errno));
    }
  }
}
