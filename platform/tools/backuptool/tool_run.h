#pragma once
// The backup tool's program: its command line (backup_protocol.h), the device chosen (the
// virtual device when TOVALIN_VIRTUAL_DEVICE is set, real devices otherwise), the backup
// folder (the default backup folder, MobileSyncBackupDir()) and the outcome.
#include <string>
#include <vector>

// Runs the tool with its arguments (without the program name): the exit code, 0 when the
// backup is complete.
int RunBackupTool(const std::vector<std::string>& args);
