#pragma once
// The backup tool's virtual device: the backup is a copy of the device folder's fixture,
// steered by a script, so tests and the demo see every way a backup can go.
//
// In the virtual device's folder (platform/mobiledevice/virtual_device.h):
//   backup/             the device's backup as a backup folder holds it (tools/backupbuilder
//                       writes one): copied into the device's backup folder, Info.plist left
//                       out (the program writes its own), the manifest last
//   backuptool.plist    optional, a dictionary:
//     Progress          array of percentages sent before the copy (default 0, 25, 50, 75)
//     StepMs            pause after each message, milliseconds (default 0)
//     Hold              after the progress, hold (nothing new is said; the pipe's heartbeat
//                       repeats the last percentage) until a file named "release" lies in the
//                       device folder or the program ends the backup, ten minutes at most
//     ErrorCode         after the progress, fail with this code instead of copying
//     BothKeys          each progress message also carries errorCode (ErrorCode, or 1)
//     SkipManifest      copy everything but the manifest, and report success
//     Silent            say nothing at all for SilentMs (default 60000), then end
//     OversizedMessage  announce a message longer than the program accepts, then end
//     ExitCode          the tool's exit code (default 0, or 1 after a failure)
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/mobiledevice/virtualfolders/virtual_folders.h"

class TBackupTarget;
class TBackupReporter;

struct TVirtualBackupScript {
  std::vector<int> Progress{0, 25, 50, 75};
  int StepMs = 0;
  bool Hold = false;
  std::optional<std::uint32_t> ErrorCode;
  bool BothKeys = false;
  bool SkipManifest = false;
  bool Silent = false;
  int SilentMs = 60000;
  bool OversizedMessage = false;
  std::optional<int> ExitCode;
};

// The file in the device folder that ends a held backup's hold.
inline constexpr char kVirtualBackupReleaseFile[] = "release";

// The script of the device folder (defaults when backuptool.plist is missing or unreadable).
TVirtualBackupScript ReadVirtualBackupScript(const std::string& device_folder);

// How much of backup/ is walked: files in it and in folders at most MaxDepth below it (a
// backup keeps its files at most one folder deep: deeper folders are not entered), and at most
// MaxEntries entries in all, folders counted.
struct TVirtualBackupCaps {
  std::size_t MaxEntries = kMaxVirtualBackupEntries;
  int MaxDepth = kMaxVirtualBackupDepth;
};

// Copies the device folder's backup/ into the target: 0, or a failure code (also reported).
// The manifest is left held back for the caller's Commit. A backup/ of more entries than the
// caps allow is not copied at all: kBackupToolTooManyEntries, with a description that says so.
std::uint32_t RunVirtualBackup(const std::string& device_folder, const TVirtualBackupScript& script,
                               TBackupTarget& target, TBackupReporter& reporter, const TVirtualBackupCaps& caps = {});
