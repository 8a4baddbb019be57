/*
 * Backs up a device through a separate tool process and reports percent and outcome in two
 * process-wide atomics and in queued events. BackupDevice starts a worker thread and waits on the
 * session both share. In the older mode the worker sends a request over a pipe and reads percent
 * messages; in the newer mode it passes arguments and derives the percent from elapsed time. Both
 * modes end in DoFinish, which looks for a manifest and writes Info.plist when no error stands,
 * and then Done is set.
 */
#include "device/device_backup.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "device/backup_folder.h"
#include "device/directory_access.h"
#include "device/mobile_device.h"
#include "device/mobile_device_library.h"
#include "device/plist_helpers.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "foundation/product_options.h"
#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/random.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/os/backup_location.h"
#include "platform/os/pipe_frames.h"
#include "platform/os/pipe_socket.h"
#include "platform/os/win_errors.h"
#include "platform/tools/backuptool/backup_protocol.h"

// Both values belong to the process, not to a session: a second backup started during a run would
// reset and overwrite the first one's result. 0 means no error so far.
std::atomic<std::int32_t> BackupError{0};
std::atomic<std::int32_t> BackupPercent{0};

namespace {

using Clock = std::chrono::steady_clock;

// The reads of the pipe and the newer mode's pacing wait in steps this long, so an abort or a
// cancel is seen at once.
constexpr int kPollStepMs = 50;

// Guards the limits, which the caller of BackupDevice and the worker thread both read. Get and Set
// copy the whole record under the lock, so nobody sees one half changed.
std::mutex timeouts_lock;
TBackupTimeouts timeouts;

// The device files Info.plist carries under "iTunes Files", in this order.
constexpr const char* kITunesFiles[] = {"ApertureAlbumPrefs", "IC-Info.sidb",         "IC-Info.sidv",
                                         "PhotosFolderAlbums", "PhotosFolderName",     "PhotosFolderPrefs",
                                         "iPhotoAlbumPrefs",   "iTunesApplicationIDs", "iTunesPrefs",
                                         "iTunesPrefs.plist"};

// Waits for the event up to timeout_ms (-1: without limit); on the main thread the main call
// queue is pumped meanwhile, since the worker's events run there.
bool WaitForEvent(TEvent& event, int timeout_ms) {
  // Other threads have no queue to pump and can simply block.
  if (!IsMainThread()) return event.WaitFor(timeout_ms) == wrSignaled;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (;;) {
    PumpMainThreadQueue();
    if (event.IsSet()) {
      // The worker queued its last events before it set the event.
      PumpMainThreadQueue();
      return true;
    }
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      // Rounded up, so that 0.4 ms left still waits 1 ms instead of counting as expired.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      wait_ms = static_cast<int>(left);
    }
    // Watching the queue's descriptor as well wakes the wait for each queued progress event, not
    // just at the end of the backup.
    pollfd fds[2] = {{event.Fd(), POLLIN, 0}, {MainThreadQueueFd(), POLLIN, 0}};
    poll(fds, 2, wait_ms);
  }
}

// The largest device file taken into Info.plist: these are small settings files, and all of
// them together stay far below what a property list may take to be read back.
constexpr std::int64_t kMaxInfoDeviceFileBytes = 8 << 20;

// A downloaded device file's bytes, or nothing when it does not exist, is larger than
// kMaxInfoDeviceFileBytes (a device's files are outside data) or does not download.
std::optional<std::string> DownloadDeviceFile(TMediaDirectory& media, const std::string& path) {
  if (!media.FileExists(path)) return std::nullopt;
  // A negative size is refused like one above the cap of 8,388,608 bytes, before anything is
  // downloaded.
  if (const std::int64_t size = media.GetFileSize(path); size < 0 || size > kMaxInfoDeviceFileBytes) {
    WriteLog(path + " is not taken into Info.plist: " + std::to_string(size) + " bytes");
    return std::nullopt;
  }
  // The temporary file lasts until this function returns, so its bytes are read into memory here.
  const ScopedTempFile local("tl_bk_", ".dat");
  if (media.DownloadFile(path, local.Path(), nullptr) != 0) return std::nullopt;
  try {
    return ReadFileToString(local.Path());
  } catch (const Exception&) {
    return std::nullopt;
  }
}

cdl_plist_t DataNode(const std::string& bytes) { return cdlapi_plist_new_data(bytes.data(), bytes.size()); }

void InsertString(cdl_plist_t dict, const char* key, const std::string& value) {
  cdlapi_plist_dict_insert_item(dict, key, cdlapi_plist_new_string(value.c_str()));
}

std::int32_t PipeErrorCode(TPipeFrameResult result) {
  switch (result) {
    case TPipeFrameResult::Ok: return 0;
    case TPipeFrameResult::TimedOut: return ERROR_SEM_TIMEOUT;
    case TPipeFrameResult::Malformed: return ERROR_INVALID_DATA;
    case TPipeFrameResult::Closed: return ERROR_NO_DATA;
    // WritePipeMessage filters Cancelled out before it asks for a code, so in practice the
    // fallback below serves Failed.
    case TPipeFrameResult::Cancelled:
    case TPipeFrameResult::Failed: break;
  }
  return ERROR_BROKEN_PIPE;
}

}  // namespace

TBackupTimeouts GetBackupTimeouts() {
  std::lock_guard guard(timeouts_lock);
  return timeouts;
}

void SetBackupTimeouts(const TBackupTimeouts& value) {
  std::lock_guard guard(timeouts_lock);
  timeouts = value;
}

void TBackupSession::KillTool() {
  // BackupDevice's thread and the worker can both get here. The lock keeps tool_ in place during
  // the kill, and before SetTool there is nothing to end.
  std::lock_guard guard(lock_);
  if (tool_ && tool_->Kill()) WriteLog("Backup tool ended (process " + std::to_string(tool_->Pid()) + ")");
}

void TBackupSession::SetTool(std::unique_ptr<TChildProcess> tool) {
  std::lock_guard guard(lock_);
  tool_ = std::move(tool);
}

TChildProcess* TBackupSession::Tool() {
  std::lock_guard guard(lock_);
  // The session keeps ownership. The pointer outlives the lock because StartBackupTool sets the
  // tool once per run and the worker holds the session until it ends.
  return tool_.get();
}

std::unique_ptr<TChildProcess> StartHiddenProcess(const std::vector<std::string>& argv) {
  return TChildProcess::Start(argv, {});
}

// Two random 64-bit numbers of 16 hex digits each give 32 digits without dashes.
std::string NewBackupGuid() { return IntToHex(RandomUInt64(), 16) + IntToHex(RandomUInt64(), 16); }

// Builds the request as an XML property list with CR LF line ends, which WritePipeMessage sends as
// one frame. The identifier is the one variable part and is escaped, since a "<" or "&" in it
// would break the XML.
std::string BackupRequestText(const std::string& udid) {
  const char* eol = "\r\n";
  std::string text;
  text += std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + eol;
  text += std::string("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">") + eol;
  text += std::string("<plist version=\"1.0\">") + eol;
  text += std::string("<dict>") + eol;
  text += std::string("<key>") + kAMSDeviceIdentifierKey + "</key>" + eol;
  text += std::string("<string>-1</string>") + eol;
  text += std::string("<key>") + kAMSMessageSignatureKey + "</key>" + eol;
  text += std::string("<array>") + eol;
  text += std::string("<string>AMSDeviceIdentifierKey</string>") + eol;
  text += std::string("<string>AMSTargetIdentifierKey</string>") + eol;
  text += std::string("<string>AMSBackupOptionsKey</string>") + eol;
  text += std::string("</array>") + eol;
  text += std::string("<key>") + kAMSRequestKey + "</key>" + eol;
  text += std::string("<string>") + kAMSBackupRequest + "</string>" + eol;
  text += std::string("<key>") + kAMSTargetIdentifierKey + "</key>" + eol;
  text += "<string>" + XmlEscape(udid) + "</string>" + eol;
  text += std::string("</dict>") + eol;
  text += std::string("</plist>") + eol;
  return text;
}

TBackupMessage ParseBackupMessage(std::span<const std::uint8_t> text) {
  TBackupMessage message;
  // Empty or oversized input gives a message with neither flag set, which HandleBackupMessage
  // treats as the end of the conversation.
  if (text.empty() || text.size() > kBackupMessageMaxBytes) return message;
  cdl_plist_t root = nullptr;
  cdlapi_plist_from_xml(reinterpret_cast<const char*>(text.data()), static_cast<uint32_t>(text.size()), &root);
  // Owns the parsed tree on every return below; percent and error merely point into it.
  const TPlistPtr owned(root);
  if (cdl_plist_t percent = cdlapi_plist_dict_get_item(root, kAMSBackupPercentageKey);
      percent != nullptr && cdlapi_plist_get_node_type(percent) == CDL_PLIST_UINT) {
    uint64_t value = 0;
    cdlapi_plist_get_uint_val(percent, &value);
    message.HasPercent = true;
    // Capped before the narrowing: 250 becomes 100, and a huge 64-bit value cannot turn negative.
    message.Percent = static_cast<std::int32_t>(std::min<uint64_t>(value, 100));
    return message;
  }
  if (cdl_plist_t error = cdlapi_plist_dict_get_item(root, kBackupErrorCodeKey);
      error != nullptr && cdlapi_plist_get_node_type(error) == CDL_PLIST_UINT) {
    uint64_t value = 0;
    cdlapi_plist_get_uint_val(error, &value);
    message.HasError = true;
    // Keeps the low 32 bits as they are, so 0xFFFFFFFF becomes -1 in the signed code.
    message.Error = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    // The description is looked up only beside an error code, and it is "" when the tool sends
    // none.
    PlistDictGetString(root, kBackupErrorDescriptionKey, "", message.Description);
  }
  return message;
}

// Collects the device's details, application list and settings files into one dictionary and saves
// it as Info.plist. It runs on the worker after the manifest was found. An exception leaves it to
// DoFinish, which turns it into a failed backup.
void WriteBackupInfoPlist(TAMoblieDevice* device, const std::string& folder) {
  device->Connect(false);
  const TDeviceDetailInfo info = device->DetailInfo();
  const TPlistPtr root(cdlapi_plist_new_dict());
  const cdl_plist_t dict = root.get();

  InsertString(dict, "Build Version", info.BuildVersion);
  InsertString(dict, "Device Name", info.DeviceName);
  InsertString(dict, "Display Name", info.DeviceName);
  InsertString(dict, "GUID", NewBackupGuid());
  if (!info.ICCID.empty()) InsertString(dict, "ICCID", info.ICCID);
  if (!info.IMEI.empty()) InsertString(dict, "IMEI", info.IMEI);
  std::vector<std::string> applications;
  device->GetApplicationIds(applications, false);
  if (!applications.empty()) {
    const cdl_plist_t array = cdlapi_plist_new_array();
    for (const std::string& id : applications) cdlapi_plist_array_append_item(array, cdlapi_plist_new_string(id.c_str()));
    cdlapi_plist_dict_insert_item(dict, "Installed Applications", array);
  }
  // Now, counted as a property list's dates count: seconds since 2001-01-01 UTC.
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr)) - kAppleEpochUnixSeconds;
  cdlapi_plist_dict_insert_item(dict, "Last Backup Date", cdlapi_plist_new_date(now, 0));
  if (!info.PhoneNumber.empty()) InsertString(dict, "Phone Number", info.PhoneNumber);
  InsertString(dict, "Product Type", info.ProductType);
  InsertString(dict, "Product Version", info.ProductVersion);
  InsertString(dict, "Serial Number", info.SerialNumber);
  InsertString(dict, "Target Identifier", AsciiLower(info.UniqueDeviceID));
  InsertString(dict, "Target Type", "Device");
  InsertString(dict, "Unique Identifier", AsciiUpper(info.UniqueDeviceID));

  // Without a media folder both "iBooks Data 2" and "iTunes Files" are left out; with one, "iTunes
  // Files" is written even when no file could be read.
  const std::unique_ptr<TMediaDirectory> media = device->GetMediaDir();
  if (media) {
    if (const std::optional<std::string> books = DownloadDeviceFile(*media, "/Books/iBooksData2.plist"))
      cdlapi_plist_dict_insert_item(dict, "iBooks Data 2", DataNode(*books));
    const cdl_plist_t files = cdlapi_plist_new_dict();
    for (const char* name : kITunesFiles) {
      if (const std::optional<std::string> bytes = DownloadDeviceFile(*media, std::string("/iTunes_Control/iTunes/") + name))
        cdlapi_plist_dict_insert_item(files, name, DataNode(*bytes));
    }
    cdlapi_plist_dict_insert_item(dict, "iTunes Files", files);
  }
  cdl_plist_t settings = device->CopyValueAsPlist("", "com.apple.iTunes");
  // An empty dictionary stands in, so the key is present even when the device gives no settings.
  if (settings == nullptr) settings = cdlapi_plist_new_dict();
  cdlapi_plist_dict_insert_item(dict, "iTunes Settings", settings);
  InsertString(dict, "iTunes Version", "10.0.1");
  // This is the key ReadBackupSummary tests for its own_marker. Without a known program version it
  // is not written, and the backup is then not recognised as this program's own.
  if (!ExeVersion.empty() && !SameText(ExeVersion, "Unknown")) InsertString(dict, GetBackupVersionKey().c_str(), ExeVersion);

  PlistSaveToXmlFile(dict, JoinPath(folder, "Info.plist"));
}

// Blocks until the worker is done or given up on, and returns the error code, 0 for success. On
// the main thread the events are delivered during this wait, so the handlers can run before the
// function returns.
int BackupDevice(TAMoblieDevice* device, const std::string& backup_folder, TBackupProgressEvent on_progress,
                 TBackupFinishedEvent on_finished) {
  BackupPercent = 0;
  BackupError = 0;
  const TBackupTimeouts limits = GetBackupTimeouts();
  auto session = std::make_shared<TBackupSession>();
  // Frees itself when it ends; it keeps the session for as long as it runs.
  auto* worker = new TDeviceBackupRestore(session, device);
  // The handlers must be in place before Start, because the worker reads them without a lock.
  worker->OnProgress = std::move(on_progress);
  worker->OnFinished = std::move(on_finished);
  worker->Start(device->DetailInfo().UniqueDeviceID, backup_folder);

  if (!WaitForEvent(session->Done, limits.NoProgressMs)) {
    // The first limit covers only a run that has shown no percent at all. Once one has arrived,
    // the wait has no limit here, and the worker itself watches for silence in the older mode.
    if (BackupPercent != 0) {
      WaitForEvent(session->Done, -1);
    } else {
      // The code is stored before the tool is ended, because WaitForTool and DoFinish fill in
      // theirs only where 0 still stands. Cancel comes before the kill so that WritePipeMessage,
      // which checks for a stop first, does not take the dead tool for a broken pipe.
      BackupError = kBackupNoProgress;
      WriteLog("Backup: no progress within " + std::to_string(limits.NoProgressMs) + " ms, the backup tool is ended");
      session->Cancel.SetEvent();
      session->KillTool();
      // This wait is limited too. If the worker is still busy afterwards, its shared pointer keeps
      // the session alive.
      WaitForEvent(session->Done, limits.AfterKillMs);
    }
  }
  return BackupError;
}

// The thread is created suspended, so that BackupDevice can set the handlers before Start lets it
// run.
TDeviceBackupRestore::TDeviceBackupRestore(std::shared_ptr<TBackupSession> session, TAMoblieDevice* device)
    : TThread(true), session_(std::move(session)), device_(device) {
  SetFreeOnTerminate(true);
  BackupError = 0;
  BackupPercent = 0;
}

TDeviceBackupRestore::~TDeviceBackupRestore() = default;

void TDeviceBackupRestore::Start(const std::string& udid, const std::string& backup_folder) {
  udid_ = udid;
  backup_folder_ = ExcludeTrailingPathDelimiter(backup_folder);
  // Taken once per run: StartBackupTool, Execute and the final wait must agree on the mode, even
  // if the global flag changes meanwhile.
  newer_mode_ = IsIOS10OrLater;
  TThread::Start();
}

// Joins the two reasons to stop: the user's abort, and the Cancel event that BackupDevice sets on
// a time-out.
bool TDeviceBackupRestore::Stopping() const { return ScanAborted() || session_->Cancel.IsSet(); }

void TDeviceBackupRestore::Execute() {
  try {
    if (StartBackupTool()) {
      if (newer_mode_) {
        SimulateProgress();
      } else if (WritePipeMessage(BackupRequestText(udid_))) {
        ReadBackupMessages();
      }
    }
  } catch (const std::exception& e) {
    WriteLog(std::string("Backup: ") + e.what());
  }
  // Whatever happened above, the backup finishes: the tool is waited for (newer mode), the
  // result is checked and the caller hears of it.
  try {
    // The tool must have exited before DoFinish looks for the manifest, or it could judge a folder
    // that is still being written.
    if (newer_mode_) WaitForTool();
    DoFinish();
  } catch (const std::exception& e) {
    WriteLog(std::string("Backup: ") + e.what());
  }
  pipe_.reset();
  listener_.reset();
  // Set last and outside both try blocks: a failure above must not leave BackupDevice waiting, and
  // the final events are already queued when it wakes.
  session_->Done.SetEvent();
}

bool TDeviceBackupRestore::StartBackupTool() {
  const std::string tool = BackupToolPath();
  if (tool.empty() || !FileExists(tool)) {
    BackupError = kBackupToolMissing;
    WriteLog("Backup tool not found: \"" + tool + "\"");
    return false;
  }
  std::vector<std::string> argv;
  if (newer_mode_) {
    argv = {tool, kBackupToolBackupOption, kBackupToolTargetOption, udid_};
  } else {
    // A name nobody can guess; the socket lies in this user's private runtime folder, and
    // only the tool started below may connect.
    const std::string name = "MobileBackUpRestore_" + IntToHex(RandomUInt64(), 16);
    if (TPipeListener::Listen(name, TPeerRule::CurrentUser(), listener_) != TPipeListenResult::Listening) {
      BackupError = kBackupPipeUnavailable;
      WriteLog("Backup: the pipe " + name + " cannot be made");
      return false;
    }
    argv = {tool, kBackupToolPipeOption, listener_->Path()};
  }
  std::unique_ptr<TChildProcess> child = StartHiddenProcess(argv);
  // One more attempt is made before the start counts as failed.
  if (!child) child = StartHiddenProcess(argv);
  if (!child) {
    WriteLog("Backup: the backup tool did not start");
    return false;
  }
  // The process number is known only after the start, so the listener begins with the user rule
  // and is narrowed here, before WritePipeMessage accepts its first client. The number has to be
  // read before child is moved into the session.
  if (listener_) listener_->SetPeerRule(TPeerRule{geteuid(), child->Pid()});
  session_->SetTool(std::move(child));
  return true;
}

bool TDeviceBackupRestore::WritePipeMessage(const std::string& text) {
  TChildProcess* tool = session_->Tool();
  const int cancel_fd = session_->Cancel.Fd();
  // Accept waits 50 ms at a time, so each round can notice a stop or a tool that has exited. A
  // refused client leaves pipe_ empty and the loop goes on waiting for the right one.
  while (!pipe_) {
    if (Stopping()) return false;
    if (!tool->Running()) {
      BackupError = ERROR_BROKEN_PIPE;
      WriteLog("Backup: the backup tool ended before it took the request");
      return false;
    }
    TPeerCredential peer;
    switch (listener_->Accept(pipe_, peer, cancel_fd, TPipeClock::now() + std::chrono::milliseconds(kPollStepMs))) {
      case TPipeAcceptResult::Accepted:
        break;
      case TPipeAcceptResult::Refused:
        WriteLog("Backup: refused a client on the backup pipe (process " + std::to_string(peer.pid) + ", user " +
                 std::to_string(peer.uid) + ")");
        break;
      case TPipeAcceptResult::TimedOut:
      case TPipeAcceptResult::Cancelled:
        break;
      case TPipeAcceptResult::Failed:
        BackupError = ERROR_PIPE_NOT_CONNECTED;
        return false;
    }
  }
  // Nobody else can connect from now on.
  listener_->RemoveName();
  const TPipeFrameResult sent = SendPipeFrame(
      *pipe_, text, TPipeClock::now() + std::chrono::milliseconds(GetBackupTimeouts().RequestSendMs), cancel_fd);
  if (sent == TPipeFrameResult::Ok) return true;
  // A cancel is no pipe fault: BackupDevice has already stored the reason for it.
  if (sent != TPipeFrameResult::Cancelled) BackupError = PipeErrorCode(sent);
  return false;
}

// Reads frames until the tool closes the pipe, reports something other than a percent, breaks the
// protocol or stays silent too long. Short read steps let the loop check for the user's abort in
// between.
void TDeviceBackupRestore::ReadBackupMessages() {
  const int silence_ms = GetBackupTimeouts().NoProgressMs;
  TPipeFrameReader reader(kBackupMessageMaxBytes);
  bool first = true;
  auto last_message = Clock::now();
  for (;;) {
    if (ScanAborted()) {
      WriteLog("Backup stopped by the user");
      session_->KillTool();
      return;
    }
    const TPipeFrameResult result =
        reader.Read(*pipe_, TPipeClock::now() + std::chrono::milliseconds(kPollStepMs), session_->Cancel.Fd());
    switch (result) {
      case TPipeFrameResult::Ok: {
        last_message = Clock::now();
        const std::vector<std::uint8_t>& frame = reader.Frame();
        if (frame.empty() && !first) return;
        first = false;
        if (!HandleBackupMessage(frame)) return;
        break;
      }
      case TPipeFrameResult::TimedOut:
        // Silence is measured from the last whole message, not from the start of the run. With a
        // limit of 60,000 ms, a message every 50 seconds keeps the backup going however long it
        // takes.
        if (Clock::now() - last_message > std::chrono::milliseconds(silence_ms)) {
          // Progress had come, then the tool fell silent: it hangs.
          BackupError = kBackupNoProgress;
          WriteLog("Backup: the backup tool fell silent, it is ended");
          session_->KillTool();
          return;
        }
        break;
      case TPipeFrameResult::Malformed:
        BackupError = ERROR_INVALID_DATA;
        WriteLog("Backup: the backup tool sent a message that breaks the protocol; it is ended");
        session_->KillTool();
        return;
      case TPipeFrameResult::Closed:
      // A closed pipe sets no error by itself; DoFinish decides by the manifest whether the backup
      // came about.
      case TPipeFrameResult::Cancelled:
        return;
      case TPipeFrameResult::Failed:
        BackupError = ERROR_BROKEN_PIPE;
        return;
    }
  }
}

// Returns true while more messages are expected. A percent keeps the reading going; an error, or a
// message with neither, ends it.
bool TDeviceBackupRestore::HandleBackupMessage(std::span<const std::uint8_t> text) {
  const TBackupMessage message = ParseBackupMessage(text);
  if (message.HasPercent) {
    BackupPercent = message.Percent;
    DoProgress();
    return true;
  }
  if (message.HasError) {
    BackupError = message.Error;
    WriteLog("Backup tool error 0x" + IntToHex(static_cast<std::uint32_t>(message.Error), 8) +
             (message.Description.empty() ? std::string() : ": " + message.Description));
  }
  return false;
}

// Moves the percent on by time, since the newer mode opens no pipe to read it from. It returns
// when the tool exits or a stop is seen, and WaitForTool then collects the exit code.
void TDeviceBackupRestore::SimulateProgress() {
  TChildProcess* tool = session_->Tool();
  const double scale = GetBackupTimeouts().SimulatedStepScale;
  int i = 0;
  auto t = Clock::now();
  while (tool->Running()) {
    if (ScanAborted()) {
      WriteLog("Backup stopped by the user");
      session_->KillTool();
      return;
    }
    if (session_->Cancel.IsSet()) return;
    // The steps grow longer towards the end. At scale 1, reaching 99 takes at least 20 x 0.5 + 20
    // x 0.6 + 30 x 0.7 + 18 x 0.8 + 11 x 1 = 68.4 seconds.
    const int base = i < 20 ? 500 : i < 40 ? 600 : i < 70 ? 700 : i < 88 ? 800 : 1000;
    const auto step = std::chrono::microseconds(static_cast<std::int64_t>(base * 1000 * scale));
    if (Clock::now() - t > step) {
      t = Clock::now();
      // The count stops short of 100 while the tool still works; 100 comes with its end.
      i = std::min(i + 1, 99);
    }
    // The loop turns far more often than the count moves, so an event is queued only on a change.
    if (BackupPercent != i) {
      BackupPercent = i;
      DoProgress();
    }
    // Either the tool's exit or a cancel ends the pause early. The extra millisecond carries the
    // wait past a short step, because the test above asks for more than the step.
    pollfd fds[2] = {{tool->Fd(), POLLIN, 0}, {session_->Cancel.Fd(), POLLIN, 0}};
    poll(fds, 2, std::min<int>(kPollStepMs, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(step).count()) + 1));
  }
}

void TDeviceBackupRestore::WaitForTool() {
  TChildProcess* tool = session_->Tool();
  // No tool was started, so there is no exit code to collect.
  if (tool == nullptr) return;
  // Our own child only: waited for until it ends (an abort or a time-out has ended it already).
  while (!tool->Wait(kPollStepMs)) {
    if (ScanAborted() || session_->Cancel.IsSet()) session_->KillTool();
  }
  const int status = *tool->ExitStatus();
  if (status != 0) {
    WriteLog("Backup tool ended with exit code " + std::to_string(status));
    std::int32_t expected = 0;
    // The exit code is stored only where no error stands, so a time-out recorded by BackupDevice
    // is not replaced by the code of the tool it ended.
    BackupError.compare_exchange_strong(expected, status);
  } else if (BackupError == 0 && BackupPercent != 100) {
    // SimulateProgress stops at 99, so the last step is reported here, after a clean exit.
    BackupPercent = 100;
    DoProgress();
  }
}

void TDeviceBackupRestore::DoProgress() {
  // The percent and the handler are copied into the queued call, because the worker may have freed
  // itself by the time it runs.
  const int percent = BackupPercent;
  // Queued, never waited for: the main thread may be waiting for this backup to end.
  if (OnProgress) QueueOnMainThread([event = OnProgress, percent] { event(nullptr, percent); });
}

void TDeviceBackupRestore::DoFinish() {
  // A stop ends the tool at any point: what it wrote by then is no backup, even where a
  // manifest already lies in the folder.
  if (Stopping()) {
    std::int32_t expected = 0;
    // An earlier error is the more exact reason and is kept; kBackupStopped is stored only over 0.
    if (BackupError.compare_exchange_strong(expected, kBackupStopped)) WriteLog("Backup stopped before it was complete.");
  }
  // The check and Info.plist (device reads and downloads) run here on the worker; only the
  // event goes to the main thread.
  if (BackupError == 0 && !backup_folder_.empty()) {
    const std::optional<std::string> name = SafeBaseName(udid_);
    const std::string folder = name ? JoinPath(backup_folder_, *name) : std::string();
    if (!HasBackupManifest(folder)) {
      BackupError = kBackupNoManifest;
      WriteLog("Backup Failed.");
    } else {
      try {
        WriteBackupInfoPlist(device_, folder);
      } catch (const std::exception& e) {
        // Without Info.plist the folder is no usable backup: that is a failure, not a success.
        BackupError = ERROR_WRITE_FAULT;
        WriteLog(std::string("Backup: Info.plist: ") + e.what());
      }
    }
  }
  // Copied now, since the next backup sets BackupError to 0 and the queued event may run later
  // than that.
  const int code = BackupError;
  if (OnFinished) QueueOnMainThread([event = OnFinished, code] { event(nullptr, code); });
}
