#pragma once
// The clean-up of work folders and leftover backups, run at start-up and when the program ends.
//
// A leftover backup is an older backup of a device that the program moved aside before backing
// the device up again: its folder is named by the device's 40-digit hexadecimal id, an
// underscore and the date-time "yyyymmdd-hhnnss", and its Info.plist carries the program's own
// marker key. Only such a folder is deleted, and only while the device's current backup (the
// folder named by the id alone) exists beside it, or when the leftover never became a
// complete backup (it holds Status.plist but no manifest). Nothing is deleted while a backup
// runs, and links are removed, never followed.
#include <functional>
#include <string>
#include <vector>

// True for "<40 hexadecimal digits>_yyyymmdd-hhnnss".
bool IsLeftoverBackupName(const std::string& name);

// The folders in backup_dir that the clean-up deletes, sorted, as full paths without a
// trailing "/".
std::vector<std::string> LeftoverBackupFolders(const std::string& backup_dir);

struct TCleanupFolders {
  std::string FixOSDir;   // each sub-folder goes; files directly in it stay
  std::string ThumbDir;   // goes as a whole
  std::string BackupDir;  // leftover backups go (see above)
};

// Deletes what the clean-up deletes; failures are ignored. backup_running is asked before each
// leftover backup goes: while it answers true, nothing in the backup folder is touched.
void CleanWorkFolders(const TCleanupFolders& folders, const std::function<bool()>& backup_running);
