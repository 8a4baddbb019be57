#pragma once
// A device's earlier backup moved aside while a fresh one is written, and put back when the
// fresh one does not come about: nothing the user had is lost.
//
// In the default backup folder a device's backup lives in a folder named by its UDID. Before
// a backup, an existing one is renamed to <UDID>_<yyyymmdd-hhnnss> (its creation time); when
// the new backup fails, is stopped, or the tool dies, the folder the run left under the UDID is
// deleted and the earlier one renamed back.
#include <optional>
#include <string>

#include "platform/base/datetime.h"

// The folder name of a device's backup: the UDID when it is a plain name of ASCII letters,
// digits and "-" of at most 64 characters (the forms device identifiers take); nullopt for
// anything else, so that a device-given text never steers a path.
std::optional<std::string> DeviceBackupFolderName(const std::string& udid);

// name + "_" + the time as "yyyymmdd-hhnnss".
std::string AsideBackupName(const std::string& name, TDateTime created);
// The device folder name an aside name was made from ("<name>_yyyymmdd-hhnnss"), or nullopt
// when the name has no such ending.
std::optional<std::string> AsideBackupBase(const std::string& folder_name);

// Moves backup_dir/name aside under AsideBackupName with the folder's creation time (a later
// second when that name is taken). True with aside_path "" when there is nothing to move, true
// with aside_path the new path when it was moved, false when it is there but could not be moved
// (the backup must not start then).
bool MoveBackupAside(const std::string& backup_dir, const std::string& name, std::string& aside_path);

// After a run that did not succeed: deletes what the run left in backup_dir/name and renames
// aside_path (when given) back to it. True when the earlier backup is back under its name (or
// there was none); false leaves it under aside_path, still whole.
bool PutBackupBack(const std::string& backup_dir, const std::string& name, const std::string& aside_path);

// Renames a file or folder without ever replacing what is at the target: false when the
// target is taken or the rename fails.
bool RenameNoReplace(const std::string& from, const std::string& to);
