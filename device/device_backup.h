#pragma once
// A fresh backup of the connected device, made by the backup tool.
//
// BackupDevice starts the tool (BackupToolPath()) as a child program and waits for the backup:
//  - for devices before iOS 10 it makes a pipe of its own (a random name in the private runtime
//    folder, only this user and only the started child may connect), passes the socket's path
//    with --pipe, sends the backup request and passes the tool's progress on;
//  - for iOS 10 and later (IsIOS10OrLater) it names the device with --backup --target, shows a
//    progress paced by time while the tool runs and takes the tool's exit code as its word.
// The tool writes the backup into the default backup folder (MobileSyncBackupDir(), which
// GetDefaultBackupDir also answers); when the backup's folder holds a manifest afterwards,
// Info.plist is written into it from the device's values.
//
// Only the tool that this driver started is ever ended (after the time-out without progress,
// on a protocol error, and when the user aborts through ScanAbortFlag).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/base/child_process.h"
#include "platform/base/sync_objects.h"
#include "platform/base/thread.h"

class TAMoblieDevice;
class TDeviceBackupRestore;
class TPipeListener;
class TPipeConnection;

// Result codes besides 0 (success), the tool's own "errorCode" values and Windows error codes
// (ERROR_BROKEN_PIPE, ERROR_SEM_TIMEOUT, ERROR_INVALID_DATA for a pipe that failed).
constexpr std::int32_t kBackupPipeUnavailable = 0x70000002;
constexpr std::int32_t kBackupToolMissing = 0x70000003;
constexpr std::int32_t kBackupNoProgress = 0x70000004;
constexpr std::int32_t kBackupNoManifest = static_cast<std::int32_t>(0xC0000004u);
// The backup was stopped (ScanAbortFlag or the caller's cancel) before it was complete: whatever
// the tool wrote is no backup.
constexpr std::int32_t kBackupStopped = 0x70000005;

// One backup at a time: the last result code and the last percentage reported (non-zero once
// progress has come). Both are set to 0 when a backup starts.
extern std::atomic<std::int32_t> BackupError;
extern std::atomic<std::int32_t> BackupPercent;

// The events run on the main thread, queued: the worker never waits for the main thread, which
// may itself be waiting for the backup to end. The sender is null when they run there (the
// worker may have gone by then); a caller that waits in BackupDevice on the main thread has
// heard every event when it returns.
using TBackupProgressEvent = std::function<void(TDeviceBackupRestore* sender, int percent)>;
using TBackupFinishedEvent = std::function<void(TDeviceBackupRestore* sender, int error_code)>;

// The waits of a backup, in milliseconds. Tests shorten them.
struct TBackupTimeouts {
  int NoProgressMs = 120000;     // no progress (or silence after it): the tool is ended
  int RequestSendMs = 10000;     // sending the request once the tool has connected
  int AfterKillMs = 5000;        // how long BackupDevice waits for the worker after ending the tool
  double SimulatedStepScale = 1; // the newer mode's pacing (1: 500 ms to 1000 ms per percent)
};
TBackupTimeouts GetBackupTimeouts();
void SetBackupTimeouts(const TBackupTimeouts& timeouts);

// What the waiting caller and the worker share: the worker holds it as long as it runs, so it
// never touches an event the caller has let go.
struct TBackupSession {
  TEvent Done{true, false};    // the worker has finished
  TEvent Cancel{true, false};  // the caller gave up: stop every wait
  // Ends the started tool, when there is one and it still runs.
  void KillTool();
  void SetTool(std::unique_ptr<TChildProcess> tool);
  TChildProcess* Tool();

 private:
  std::mutex lock_;
  std::unique_ptr<TChildProcess> tool_;
};

// Runs one backup and waits for it: the result code. On the main thread the main call queue is
// pumped while it waits (the progress and finish events run there). A backup stopped through
// ScanAbortFlag answers kBackupStopped unless the tool had already failed with a code of its own.
int BackupDevice(TAMoblieDevice* device, const std::string& backup_folder, TBackupProgressEvent on_progress,
                 TBackupFinishedEvent on_finished);

// Starts the tool (an argument vector, never through a shell), hidden: null when it did not start.
std::unique_ptr<TChildProcess> StartHiddenProcess(const std::vector<std::string>& argv);

// A new GUID as 32 upper-case hexadecimal digits.
std::string NewBackupGuid();

// The request the program sends over the pipe (lines ended by CR LF, no indentation).
std::string BackupRequestText(const std::string& udid);

// Writes the folder's Info.plist from the device's values (the device is connected if needed).
// Raises EOSError when the file cannot be written.
void WriteBackupInfoPlist(TAMoblieDevice* device, const std::string& folder);

// What a message of the tool says (the program's reading of it).
struct TBackupMessage {
  bool HasPercent = false;
  std::int32_t Percent = 0;   // 0 to 100
  bool HasError = false;
  std::int32_t Error = 0;
  std::string Description;    // the tool's errorDescription, when it gave one
};
// Parses a message: progress when it carries an unsigned AMSBackupPercentageKey (an errorCode
// beside it is ignored), else a failure when it carries an unsigned errorCode.
TBackupMessage ParseBackupMessage(std::span<const std::uint8_t> text);

// The worker thread of one backup; it frees itself when it ends.
class TDeviceBackupRestore : public TThread {
 public:
  // Suspended; no pipe yet. Sets BackupError and BackupPercent to 0.
  TDeviceBackupRestore(std::shared_ptr<TBackupSession> session, TAMoblieDevice* device);
  ~TDeviceBackupRestore() override;

  // Stores the UDID and the backup folder (without a trailing "/") and starts the thread.
  void Start(const std::string& udid, const std::string& backup_folder);

  const std::string& UDID() const { return udid_; }
  const std::string& BackupFolder() const { return backup_folder_; }
  TAMoblieDevice* Device() const { return device_; }

  TBackupProgressEvent OnProgress;
  TBackupFinishedEvent OnFinished;

 protected:
  void Execute() override;

 private:
  bool StartBackupTool();
  bool WritePipeMessage(const std::string& text);
  void ReadBackupMessages();
  bool HandleBackupMessage(std::span<const std::uint8_t> text);
  void SimulateProgress();
  void WaitForTool();
  void DoProgress();
  void DoFinish();
  bool Stopping() const;

  std::shared_ptr<TBackupSession> session_;
  TAMoblieDevice* const device_;
  std::string udid_;
  std::string backup_folder_;
  bool newer_mode_ = false;  // IsIOS10OrLater when the backup started
  std::unique_ptr<TPipeListener> listener_;
  std::unique_ptr<TPipeConnection> pipe_;
};
