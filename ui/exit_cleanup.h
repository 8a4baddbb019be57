#pragma once
// The clean-up of work folders and leftover backups, run at start-up and when the program ends.
//
// A leftover backup is an older backup of a device that the program moved aside before backing
// the device up again: its folder is named by the device's 40-digit hexadecimal id, an
// underscore and the date-time "yyyymmdd-hhnnss", and its Info.plist carries the program's own
// marker key. Only such a folder is deleted (a backup, or an unfinished one that holds
// Status.plist), and only while the device's current backup (the folder named by the id alone)
// is a complete backup at least as new: both carry a "Last Backup Date" in their Info.plist and
// the current one's is not the earlier. Beside a current backup that a run left half-way (the
// program died while writing it), an older one (an earlier backup swapped back in) or one of
// the two without a date, both stay. When nothing is under the id at all, the earlier backup is
// put back there. Nothing is touched while a backup runs, and links are never followed.
#include <functional>
#include <string>
#include <vector>

// True for "<40 hexadecimal digits>_yyyymmdd-hhnnss".
bool IsLeftoverBackupName(const std::string& name);

// The clean-up deletes this folder (a path with or without a trailing "/") when it runs over
// the folder that holds it. The backup list leaves out exactly these, so that every backup
// that is kept can be picked.
bool IsLeftoverBackup(const std::string& folder);

// The folders in backup_dir that the clean-up deletes, sorted, as full paths without a
// trailing "/".
std::vector<std::string> LeftoverBackupFolders(const std::string& backup_dir);

// An earlier backup and the name it goes back to.
struct TAsideBackupReturn {
  std::string Aside;    // full path, no trailing "/"
  std::string Current;  // backup_dir + the device's id
};
// The earlier backups in backup_dir whose device has nothing under its id, in the order they
// are tried: for each device a complete one before an unfinished one, the newer first. Only
// the first of a device gets its name back; the others stay where they are.
std::vector<TAsideBackupReturn> AsideBackupsToPutBack(const std::string& backup_dir);

struct TCleanupFolders {
  std::string FixOSDir;   // each sub-folder goes; files directly in it stay
  std::string ThumbDir;   // goes as a whole
  std::string BackupDir;  // leftover backups go (see above)
};

// Deletes what the clean-up deletes, then puts earlier backups back (renamed, never over
// anything); failures are ignored. backup_running is asked before each leftover backup goes
// and each earlier one comes back: while it answers true, nothing in the backup folder is
// touched.
void CleanWorkFolders(const TCleanupFolders& folders, const std::function<bool()>& backup_running);
