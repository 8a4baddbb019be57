#pragma once
// The computer's side of a mobilebackup2 backup: once the backup request is sent, the device
// drives the session with device-link messages (arrays whose first item names the request) and
// the computer carries them out on the backup folder:
//
//   DLMessageDownloadFiles       send these files of an earlier backup (when there is one)
//   DLMessageUploadFiles         receive files (a raw stream of names and data blocks)
//   DLMessageGetFreeDiskSpace    answer the free bytes of the backup folder's disk
//   DLMessageCreateDirectory     make a folder
//   DLMessageMoveItems / -Files  rename files or folders
//   DLMessageRemoveItems / -Files remove files or folders
//   DLMessageCopyItem            copy a file or folder
//   DLContentsOfDirectory        list a folder
//   DLMessageProcessMessage      the outcome: ErrorCode 0 means the backup is complete
//   DLMessageDisconnect          the device goes
//
// Every path the device names goes through TBackupTarget, so it stays inside the device's
// own folder, and the manifest is held back until the backup is complete.
#include <cstdint>
#include <span>
#include <string>

#include "platform/tools/backuptool/tool_plist.h"

class TBackupTarget;
class TBackupReporter;

enum class TLinkResult { Ok, Again, Failed };

// The device end of the session (libimobiledevice's mobilebackup2 client, or a test's script).
class IBackupDeviceLink {
 public:
  virtual ~IBackupDeviceLink() = default;
  // The next message (Again: nothing arrived within the link's own wait, ask again).
  virtual TLinkResult ReceiveMessage(TToolPlist& message) = 0;
  // A status response; status2 may be null and stays the caller's.
  virtual bool SendStatus(int code, const std::string& text, plist_t status2) = 0;
  // All of the bytes.
  virtual bool SendRaw(std::span<const std::uint8_t> bytes) = 0;
  // Exactly bytes.size() bytes.
  virtual bool ReceiveRaw(std::span<std::uint8_t> bytes) = 0;
};

struct TSessionResult {
  std::uint32_t Code = 0;  // 0, or one of the tool's codes (backup_protocol.h)
  std::string Description;
};

// Status codes of the device-link protocol for failed file operations.
int DeviceLinkErrorCode(int error_number);

class TMobileBackup2Session {
 public:
  TMobileBackup2Session(IBackupDeviceLink& link, TBackupTarget& target, TBackupReporter& reporter);

  // Serves the device's messages until it reports the outcome, disconnects or the link fails.
  // Code 0 only when the device reported success and every file it sent was stored.
  TSessionResult Run();

  // The longest file name the device may announce in an upload.
  static constexpr std::uint32_t kMaxNameBytes = 4096;

 private:
  bool HandleDownloadFiles(plist_t message);
  bool HandleUploadFiles();
  bool HandleFreeDiskSpace();
  bool HandleCreateDirectory(plist_t message);
  bool HandleMoveItems(plist_t message);
  bool HandleRemoveItems(plist_t message);
  bool HandleCopyItem(plist_t message);
  bool HandleContentsOfDirectory(plist_t message);
  void ReportProgress(plist_t message);

  bool ReceiveUInt32(std::uint32_t& value);
  bool ReceiveText(std::uint32_t length, std::string& text);
  bool SkipBytes(std::uint64_t count);
  bool SendUInt32(std::uint32_t value);

  IBackupDeviceLink& link_;
  TBackupTarget& target_;
  TBackupReporter& reporter_;
  std::string local_failure_;  // the first file that could not be stored
  int last_percent_ = -1;
};
