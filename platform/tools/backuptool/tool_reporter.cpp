/*
 * Builds the backup's XML messages and sends them as frames over one pipe connection, which the
 * backup's thread and a heartbeat thread share. Each send holds send_lock_, which also guards
 * last_percent_ and last_sent_, so frames cannot interleave. A frame that fails to go out sets
 * cancelled_; after that SendLocked refuses to send and Cancelled() tells the backup to stop.
 */
#include "platform/tools/backuptool/tool_reporter.h"

#include <algorithm>

#include "platform/os/pipe_frames.h"
#include "platform/tools/backuptool/backup_protocol.h"
#include "platform/tools/backuptool/tool_plist.h"

namespace {

// How long one message may take to reach the program.
constexpr int kSendTimeoutMs = 30000;
// How long the program may take to send its request after the connection.
constexpr int kRequestTimeoutMs = 30000;

TPipeDeadline DeadlineIn(int ms) { return TPipeClock::now() + std::chrono::milliseconds(ms); }

}  // namespace

std::string BackupProgressMessage(int percent) {
  TToolPlist dict(plist_new_dict());
  // The dictionary takes over the value node, so freeing the root frees both. Clamping comes
  // before the cast: -5 is sent as 0, not as a huge unsigned number.
  plist_dict_set_item(Node(dict), kAMSBackupPercentageKey,
                      plist_new_uint(static_cast<uint64_t>(std::clamp(percent, 0, 100))));
  return PlistToXml(Node(dict));
}

std::string BackupFailureMessage(std::uint32_t code, const std::string& description) {
  TToolPlist dict(plist_new_dict());
  plist_dict_set_item(Node(dict), kBackupErrorCodeKey, plist_new_uint(code));
  if (!description.empty()) plist_dict_set_item(Node(dict), kBackupErrorDescriptionKey, plist_new_string(description.c_str()));
  return PlistToXml(Node(dict));
}

std::string BackupBothKeysMessage(int percent, std::uint32_t code) {
  TToolPlist dict(plist_new_dict());
  plist_dict_set_item(Node(dict), kAMSBackupPercentageKey,
                      plist_new_uint(static_cast<uint64_t>(std::clamp(percent, 0, 100))));
  plist_dict_set_item(Node(dict), kBackupErrorCodeKey, plist_new_uint(code));
  return PlistToXml(Node(dict));
}

std::unique_ptr<TPipeReporter> TPipeReporter::Connect(const std::string& socket_path, int timeout_ms) {
  std::unique_ptr<TPipeConnection> connection;
  if (ConnectPipeAt(socket_path, DeadlineIn(timeout_ms), connection) != TPipeConnectResult::Connected) return nullptr;
  return std::unique_ptr<TPipeReporter>(new TPipeReporter(std::move(connection)));
}

TPipeReporter::TPipeReporter(std::unique_ptr<TPipeConnection> connection) : connection_(std::move(connection)) {}

TPipeReporter::~TPipeReporter() { StopHeartbeat(); }

bool TPipeReporter::ReadRequest(std::string& udid, std::uint32_t& error) {
  // Set first so that each early return carries it; cleared only once the request and a non-empty
  // UDID are accepted.
  error = kBackupToolBadRequest;
  TPipeFrameReader reader(kBackupMessageMaxBytes);
  if (reader.Read(*connection_, DeadlineIn(kRequestTimeoutMs)) != TPipeFrameResult::Ok) return false;
  const std::vector<std::uint8_t>& frame = reader.Frame();
  const TToolPlist request = ParseXmlPlist({reinterpret_cast<const char*>(frame.data()), frame.size()});
  if (DictString(Node(request), kAMSRequestKey).value_or("") != kAMSBackupRequest) return false;
  udid = DictString(Node(request), kAMSTargetIdentifierKey).value_or("");
  if (udid.empty()) return false;
  error = 0;
  return true;
}

// The caller must already hold send_lock_, which is not recursive.
bool TPipeReporter::SendLocked(const std::string& xml) {
  if (cancelled_) return false;
  const TPipeFrameResult result = SendPipeFrame(*connection_, xml, DeadlineIn(kSendTimeoutMs));
  last_sent_ = std::chrono::steady_clock::now();
  if (result != TPipeFrameResult::Ok) cancelled_ = true;
  return result == TPipeFrameResult::Ok;
}

bool TPipeReporter::SendMessage(const std::string& xml) {
  std::lock_guard guard(send_lock_);
  return SendLocked(xml);
}

bool TPipeReporter::SendOversizedMessage() {
  std::lock_guard guard(send_lock_);
  const std::uint32_t length = kBackupMessageMaxBytes + 1;
  const std::uint8_t header[4] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                  static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
  return connection_->Send(header, DeadlineIn(kSendTimeoutMs)) == TPipeIoResult::Ok;
}

void TPipeReporter::Progress(int percent) {
  std::lock_guard guard(send_lock_);
  // Clamped before the comparison, so 100 followed by 120 sends one message.
  percent = std::clamp(percent, 0, 100);
  if (percent == last_percent_) return;
  last_percent_ = percent;
  SendLocked(BackupProgressMessage(percent));
}

void TPipeReporter::Failure(std::uint32_t code, const std::string& description) {
  // Joined before send_lock_ is taken: the heartbeat thread may need that lock to finish its
  // round, so joining while holding it could deadlock.
  StopHeartbeat();
  std::lock_guard guard(send_lock_);
  SendLocked(BackupFailureMessage(code, description));
}

void TPipeReporter::StartHeartbeat(int interval_ms) {
  if (heartbeat_.joinable()) return;
  heartbeat_ = std::thread([this, interval_ms] {
    std::unique_lock lock(heartbeat_lock_);
    while (!heartbeat_stop_) {
      // An early wake-up does no harm, since the last message's age is checked below. With an
      // interval of 1000 ms and a message sent at 300, the round at 1000 finds it 700 ms old and
      // skips; the round at 2000 repeats it.
      heartbeat_wake_.wait_for(lock, std::chrono::milliseconds(interval_ms));
      if (heartbeat_stop_) break;
      std::lock_guard guard(send_lock_);
      if (last_percent_ >= 0 &&
          std::chrono::steady_clock::now() - last_sent_ >= std::chrono::milliseconds(interval_ms)) {
        SendLocked(BackupProgressMessage(last_percent_));
      }
    }
  });
}

void TPipeReporter::StopHeartbeat() {
  {
    // Setting the flag under the lock keeps the wake-up from falling between the thread's check
    // and its wait. The flag is never cleared, so a stopped heartbeat cannot be started again.
    std::lock_guard lock(heartbeat_lock_);
    heartbeat_stop_ = true;
  }
  heartbeat_wake_.notify_all();
  if (heartbeat_.joinable()) heartbeat_.join();
}
