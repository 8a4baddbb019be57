#pragma once
// A backup of a real device over usbmuxd: the sync lock (notification proxy and the lock file
// of the device's media area), the mobilebackup2 service, its version exchange and the backup
// request, then the device-link session (mobilebackup2_session.h).
#include <string>

#include "platform/tools/backuptool/mobilebackup2_session.h"

class TBackupTarget;
class TBackupReporter;

TSessionResult RunRealDeviceBackup(const std::string& udid, TBackupTarget& target, TBackupReporter& reporter);
