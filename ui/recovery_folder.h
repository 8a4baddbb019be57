#pragma once
// The dated folder a recovery to the computer saves into.
#include <string>

#include "foundation/target_folder.h"
#include "platform/base/datetime.h"

// The date and time as the folder names it: the short date and long time text with "\", "/",
// "*", "?", "|", "<", ">" and '"' made "-" and ":" made ".", so 2026/12/13 07:52:01 becomes
// "2026-12-13 07.52.01".
std::string RecoveryDateText(TDateTime when);

// The name of the device's folder: the device's name, which comes from the backup, reduced to
// one plain folder name ("Device" when nothing usable is left), so it never leaves the chosen
// folder.
std::string RecoveryDeviceFolderName(const std::string& device_name);

// Opens the folder the user chose (made first when it is missing) and makes the recovery's
// folder in it: the device's folder
// (one of this user's that is there is used; a link, a file or another user's folder at its
// name is passed over for "<name> (2)" ...), and in it a new folder named by the date (a name
// that is taken, by a recovery in the same second or by anything planted there, gives
// "<date> (2)" ...). Every step goes through the open folders, so nothing planted in the chosen
// folder meanwhile leads the recovery out of it. Not Ok() when a folder could not be opened
// or made (logged).
TTargetFolder MakeRecoveryFolder(const std::string& chosen, const std::string& device_name, TDateTime when);
