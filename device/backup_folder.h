#pragma once
// Routines around backup folders: a backup's Info.plist read into a summary or into the
// device-detail record, the key by which the program marks backups it made, the default
// backup folder and the tests whether a folder is a backup and whether it is a complete one.
//
// (They belong with the application foundation by purpose, but they read property lists, so
// they live here beside the property-list helpers: device builds on foundation, never the
// reverse. The work-folder routines that need no property list are in foundation/work_folders.h.)
#include <cstdint>
#include <optional>
#include <string>

#include "device/device_detail_info.h"
#include "platform/base/datetime.h"

// The program's executable file name without its extension, followed by " Version". A backup
// whose Info.plist holds a non-empty text under this key was made by this program.
std::string GetBackupVersionKey();

// The backup date of an Info.plist's "Last Backup Date" (seconds since 2001-01-01 UTC): 0 gives
// the current local time; any other value is shifted by the time zone's standard bias (the
// same all year), which gives local time.
TDateTime BackupDateFromAppleSeconds(std::int64_t seconds);

// device_name := ""; then, when the folder's Info.plist reads, device_name := "Device Name",
// and each output that is given: *date := the backup date, *own_marker := the marker key holds
// a non-empty text, *version := "Product Version". Missing keys give "". When Info.plist does
// not read, the outputs other than device_name are left as they were.
void ReadBackupSummary(const std::string& folder, std::string& device_name, TDateTime* date, bool* own_marker,
                       std::string* version);

// Why the folder's Info.plist gives no summary (ReadBackupSummary finds no device name), as a
// sentence for the log: the file's refusal or failure ("The file \"<path>\" is a symbolic
// link; it is not read.", "... larger than ..."), that it is no property list that can be read
// (damaged, cut short, or declaring more than it holds), or that it names no device. "" when
// it reads and names a device.
std::string BackupSummaryProblem(const std::string& folder);

// The backup's own date, the "Last Backup Date" of the folder's Info.plist, in seconds since
// 2001-01-01 UTC: nullopt when Info.plist does not read or holds no such date (the key missing,
// a value of another kind, or 0, which ReadBackupSummary shows as the current time). The order
// of these seconds is the order of the dates ReadBackupSummary gives.
std::optional<std::int64_t> ReadLastBackupSeconds(const std::string& folder);

// False when the folder's Info.plist does not read (the record is left untouched); otherwise
// fills the record from it (fields Info.plist does not carry are emptied), *date (when given)
// := the backup date, and true.
bool ReadBackupDeviceInfo(const std::string& folder, TDeviceDetailInfo& info, TDateTime* date);

// The folder exists and holds "Info.plist" and either "Manifest.mbdb" or "Manifest.db".
bool IsBackupFolder(const std::string& folder);

// A backup that came about in full, not one a run left half-way: IsBackupFolder, and where the
// folder holds "Status.plist", it reads and its "SnapshotState" is "finished". The backup tool
// puts the manifest in place last and the device marks its snapshot finished last, so a run
// that stopped (or a program that died) leaves a folder that fails one or the other.
bool IsCompleteBackup(const std::string& folder);

// "Apple Computer/MobileSync/Backup/" under the user's application-data folder
// ($XDG_CONFIG_HOME, ~/.config), with a trailing "/"; created when missing. "" when the user
// has no home folder.
std::string GetDefaultBackupDir();
