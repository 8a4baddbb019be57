/*
 * Runs a backup of a connected device from lookup to outcome. The steps build on each other: find
 * the device, take its sync lock, start the backup service, agree on a version, send the request,
 * then hand control to the session, which talks through the link adapter defined here. A failing
 * step skips the later ones and gives a result of its own. Cleanup goes the other way round: the
 * backup client first, then the lock, and the device handle last.
 */
#include "platform/tools/backuptool/real_backup.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/mobilebackup2.h>
#include <libimobiledevice/notification_proxy.h>

#include <chrono>
#include <thread>

#include "platform/tools/backuptool/backup_protocol.h"
#include "platform/tools/backuptool/backup_target.h"
#include "platform/tools/backuptool/tool_reporter.h"

namespace {

constexpr char kLabel[] = "AppleMobileBackup";
constexpr char kSyncLockFile[] = "/com.apple.itunes.lock_sync";
// With the pause below, the lock is tried for about 10 seconds (50 times 200 ms) before giving up.
constexpr int kSyncLockAttempts = 50;
constexpr int kSyncLockPauseMs = 200;

// mobilebackup2 as the session's device end.
class TRealDeviceLink : public IBackupDeviceLink {
 public:
  // The client is borrowed: RunRealDeviceBackup frees it after the session has ended.
  explicit TRealDeviceLink(mobilebackup2_client_t client) : client_(client) {}

  // A timeout is passed on as Again rather than as a failure, which lets the session check for
  // cancelling while the device is busy.
  TLinkResult ReceiveMessage(TToolPlist& message) override {
    plist_t node = nullptr;
    char* name = nullptr;
    const mobilebackup2_error_t error = mobilebackup2_receive_message(client_, &node, &name);
    // The session reads the name from the message itself, so this copy is dropped at once.
    free(name);
    // Taken over before the error is looked at, so a tree delivered along with an error is
    // released too.
    message.reset(node);
    if (error == MOBILEBACKUP2_E_RECEIVE_TIMEOUT) return TLinkResult::Again;
    return error == MOBILEBACKUP2_E_SUCCESS && node != nullptr ? TLinkResult::Ok : TLinkResult::Failed;
  }

  bool SendStatus(int code, const std::string& text, plist_t status2) override {
    return mobilebackup2_send_status_response(client_, code, text.empty() ? nullptr : text.c_str(), status2) ==
           MOBILEBACKUP2_E_SUCCESS;
  }

  // One call may send less than asked, so the loop continues after the bytes that were accepted.
  // Pieces are at most 1 MiB, and a call that sends nothing counts as a failure, as the loop could
  // otherwise run forever.
  bool SendRaw(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      uint32_t sent = 0;
      const auto chunk = static_cast<uint32_t>(std::min<std::size_t>(bytes.size(), 1u << 20));
      if (mobilebackup2_send_raw(client_, reinterpret_cast<const char*>(bytes.data()), chunk, &sent) !=
              MOBILEBACKUP2_E_SUCCESS ||
          sent == 0)
        return false;
      bytes = bytes.subspan(sent);
    }
    return true;
  }

  // Fills the span completely or fails; on failure part of it may already be overwritten.
  bool ReceiveRaw(std::span<std::uint8_t> bytes) override {
    int idle = 0;
    while (!bytes.empty()) {
      uint32_t got = 0;
      const auto chunk = static_cast<uint32_t>(std::min<std::size_t>(bytes.size(), 1u << 20));
      if (mobilebackup2_receive_raw(client_, reinterpret_cast<char*>(bytes.data()), chunk, &got) !=
          MOBILEBACKUP2_E_SUCCESS)
        return false;
      if (got == 0) {
        // Nothing yet: the device sends its file blocks at its own pace; give up only when it
        // stays silent for a long time.
        if (++idle > 600) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      // Any arriving byte restarts the count, so the limit of 600 pauses (about a minute of
      // sleeping) applies to one silence, not to the whole transfer.
      idle = 0;
      bytes = bytes.subspan(got);
    }
    return true;
  }

 private:
  mobilebackup2_client_t client_;
};

// Holds the device's sync lock for the time of the backup, as any syncing computer does, so
// that no other sync runs meanwhile.
class TSyncLock {
 public:
  explicit TSyncLock(idevice_t device) : device_(device) {}
  ~TSyncLock() { Release(); }

  // Announces the sync, opens the lock file, asks for the lock and then tries to get it. On false,
  // whatever was opened stays in the fields and is cleaned up by Release in the destructor.
  bool Take() {
    if (np_client_start_service(device_, &np_, kLabel) != NP_E_SUCCESS) return false;
    np_post_notification(np_, NP_SYNC_WILL_START);
    if (afc_client_start_service(device_, &afc_, kLabel) != AFC_E_SUCCESS) return false;
    if (afc_file_open(afc_, kSyncLockFile, AFC_FOPEN_RW, &lock_file_) != AFC_E_SUCCESS) return false;
    np_post_notification(np_, NP_SYNC_LOCK_REQUEST);
    for (int attempt = 0; attempt < kSyncLockAttempts; ++attempt) {
      // Any error counts as "not yet" and leads to another try, since another sync may be holding
      // the lock.
      if (afc_file_lock(afc_, lock_file_, AFC_LOCK_EX) == AFC_E_SUCCESS) {
        locked_ = true;
        np_post_notification(np_, NP_SYNC_DID_START);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(kSyncLockPauseMs));
    }
    return false;
  }

  // Works after a partial Take and when called twice, because each part is checked and then reset.
  // Unlocking and closing need afc_, so that client is freed last.
  void Release() {
    if (locked_) {
      afc_file_lock(afc_, lock_file_, AFC_LOCK_UN);
      locked_ = false;
    }
    if (lock_file_ != 0) {
      afc_file_close(afc_, lock_file_);
      lock_file_ = 0;
    }
    if (np_ != nullptr) {
      // Sent even when the lock was not obtained, as Take has announced a sync by the time np_ is
      // set.
      np_post_notification(np_, NP_SYNC_DID_FINISH);
      np_client_free(np_);
      np_ = nullptr;
    }
    if (afc_ != nullptr) {
      afc_client_free(afc_);
      afc_ = nullptr;
    }
  }

 private:
  // Borrowed; it must outlive this object, which the inner block in RunRealDeviceBackup ensures.
  idevice_t device_;
  np_client_t np_ = nullptr;
  afc_client_t afc_ = nullptr;
  uint64_t lock_file_ = 0;
  bool locked_ = false;
};

}  // namespace

TSessionResult RunRealDeviceBackup(const std::string& udid, TBackupTarget& target, TBackupReporter& reporter) {
  idevice_t device = nullptr;
  // Looks for the device both on USB and on the network.
  if (idevice_new_with_options(&device, udid.c_str(),
                               static_cast<idevice_options>(IDEVICE_LOOKUP_USBMUX | IDEVICE_LOOKUP_NETWORK)) !=
          IDEVICE_E_SUCCESS ||
      device == nullptr)
    return {kBackupToolDeviceNotFound, "no device " + udid};
  TSessionResult result;
  {
    // Lives in a block of its own so that its destructor runs before idevice_free.
    TSyncLock lock(device);
    mobilebackup2_client_t client = nullptr;
    if (!lock.Take()) {
      result = {kBackupToolSyncLocked, "the device's sync lock could not be taken"};
    } else if (mobilebackup2_client_start_service(device, &client, kLabel) != MOBILEBACKUP2_E_SUCCESS ||
               client == nullptr) {
      result = {kBackupToolDeviceFailed, "the backup service did not start"};
    } else {
      double versions[] = {2.0, 2.1};
      double remote = 0;
      const mobilebackup2_error_t exchanged = mobilebackup2_version_exchange(client, versions, 2, &remote);
      if (exchanged == MOBILEBACKUP2_E_NO_COMMON_VERSION) {
        result = {kBackupToolNoCommonVersion, "no common protocol version"};
      } else if (exchanged != MOBILEBACKUP2_E_SUCCESS) {
        result = {kBackupToolDeviceFailed, "the version exchange failed"};
      } else if (mobilebackup2_send_request(client, "Backup", udid.c_str(), udid.c_str(), nullptr) !=
                 MOBILEBACKUP2_E_SUCCESS) {
        result = {kBackupToolDeviceFailed, "the backup request was not accepted"};
      } else {
        // Reports 0 once the request is accepted; the session raises it to at least 1 with the
        // device's first message.
        reporter.Progress(0);
        TRealDeviceLink link(client);
        result = TMobileBackup2Session(link, target, reporter).Run();
      }
    }
    // The client is still null when the lock was not taken. It is freed inside the block, while
    // the sync lock is still held.
    if (client != nullptr) mobilebackup2_client_free(client);
  }
  idevice_free(device);
  return result;
}
