#pragma once
// The dated folder a recovery to the computer saves into.
#include <string>

#include "platform/base/datetime.h"

// The date and time as the folder names it: the short date and long time text with "\", "/",
// "*", "?", "|", "<", ">" and '"' made "-" and ":" made ".", so 2026/12/13 07:52:01 becomes
// "2026-12-13 07.52.01".
std::string RecoveryDateText(TDateTime when);

// base (the folder the user chose) + the device's name + "/" + the date text + "/". The name
// comes from the backup: it is reduced to one plain folder name ("Device" when nothing usable is
// left), so it never leaves the chosen folder.
std::string RecoveryFolderFor(const std::string& base, const std::string& device_name, TDateTime when);
