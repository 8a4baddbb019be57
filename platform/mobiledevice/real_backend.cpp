// Real devices: notifications from usbmuxd, lockdown, services and AFC through
// libimobiledevice, devices in DFU and recovery mode through libirecovery.
//
// - A device reachable both over USB and over Wi-Fi is announced once, by its USB connection;
//   its Wi-Fi twin is dropped while the USB one is there.
// - A device that arrives without a pair record for this computer is asked to trust it: a
//   helper retries the pairing every two seconds while the device shows its "Trust" question
//   (or is locked), until the user taps Trust (the device is then announced as paired), taps
//   "Don't Trust", or the device leaves.
// - Every lockdown call of one device runs under that device's lock.
// - When usbmuxd does not run, the subscription still succeeds and says so in one log line:
//   libusbmuxd waits for the daemon and devices show up once it runs (Debian starts it when a
//   device is plugged in). Calls on devices fail with codes; nothing waits for the daemon.
#include <libimobiledevice/afc.h>
#include <libimobiledevice/installation_proxy.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <libirecovery.h>
#include <plist/plist.h>
#include <usbmuxd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/mobiledevice/md_core.h"

namespace md {

namespace {

// Passed as the client label wherever this code opens a lockdown or installation proxy client.
constexpr char kLabel[] = "Tovalin";
constexpr auto kPairingRetry = std::chrono::seconds(2);

// Codes without a case of their own become MD_E_UNDEFINED, so a failure is never taken for
// success.
MDResult FromIdevice(idevice_error_t error) {
  switch (error) {
    case IDEVICE_E_SUCCESS: return MD_SUCCESS;
    case IDEVICE_E_NO_DEVICE: return MD_E_NOT_CONNECTED;
    case IDEVICE_E_TIMEOUT: return MD_E_TIMEOUT;
    case IDEVICE_E_INVALID_ARG: return MD_E_INVALID_ARGUMENT;
    default: return MD_E_UNDEFINED;
  }
}

// Several lockdown errors fold into one code: each kind of missing or invalid pairing becomes
// MD_E_NOT_PAIRED, each refusal to start a service MD_E_SERVICE_FAILED. A denied pairing keeps its
// own code because the pairing helper stops on it, while it retries on a pending one.
MDResult FromLockdown(lockdownd_error_t error) {
  switch (error) {
    case LOCKDOWN_E_SUCCESS: return MD_SUCCESS;
    case LOCKDOWN_E_INVALID_ARG: return MD_E_INVALID_ARGUMENT;
    case LOCKDOWN_E_RECEIVE_TIMEOUT: return MD_E_TIMEOUT;
    case LOCKDOWN_E_MUX_ERROR: return MD_E_NOT_CONNECTED;
    case LOCKDOWN_E_NO_RUNNING_SESSION:
    case LOCKDOWN_E_SESSION_INACTIVE: return MD_E_SESSION_INACTIVE;
    case LOCKDOWN_E_INVALID_RESPONSE: return MD_E_INVALID_RESPONSE;
    case LOCKDOWN_E_MISSING_VALUE: return MD_E_MISSING_VALUE;
    case LOCKDOWN_E_PASSWORD_PROTECTED: return MD_E_PASSWORD_PROTECTED;
    case LOCKDOWN_E_USER_DENIED_PAIRING: return MD_E_USER_DENIED_PAIRING;
    case LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING: return MD_E_PAIRING_PENDING;
    case LOCKDOWN_E_PAIRING_FAILED:
    case LOCKDOWN_E_INVALID_HOST_ID:
    case LOCKDOWN_E_MISSING_HOST_ID:
    case LOCKDOWN_E_MISSING_PAIR_RECORD:
    case LOCKDOWN_E_INVALID_PAIR_RECORD: return MD_E_NOT_PAIRED;
    case LOCKDOWN_E_INVALID_SERVICE:
    case LOCKDOWN_E_MISSING_SERVICE:
    case LOCKDOWN_E_SERVICE_LIMIT:
    case LOCKDOWN_E_SERVICE_PROHIBITED: return MD_E_SERVICE_FAILED;
    default: return MD_E_UNDEFINED;
  }
}

// AFC status numbers pass through unchanged, as the MD_AFC_E_* values use the same numbering: 8,
// object not found, stays 8. A negative library value has no counterpart and becomes 1.
MDResult FromAfc(afc_error_t error) { return error < 0 ? MD_AFC_E_UNKNOWN : static_cast<MDResult>(error); }

using TIdevice = std::shared_ptr<idevice_private>;

// Looks the device up over exactly one transport, either network or USB, and reports the outcome
// in result. The returned pointer is null whenever result is not MD_SUCCESS.
TIdevice OpenIdevice(const std::string& udid, bool network, MDResult& result) {
  idevice_t device = nullptr;
  const auto options = network ? IDEVICE_LOOKUP_NETWORK : IDEVICE_LOOKUP_USBMUX;
  result = FromIdevice(idevice_new_with_options(&device, udid.c_str(), options));
  if (result != MD_SUCCESS) return nullptr;
  // The handle is freed when its last holder lets go. A device, its services and their AFC
  // connections share it, so closing the device object does not pull the handle from under an open
  // AFC connection.
  return TIdevice(device, [](idevice_t d) { idevice_free(d); });
}

// Turns a null-terminated list of alternating keys and values into pairs. For {"st_size", "10",
// "st_nlink", "1", null} it takes indexes 0 and 2 and stops at 4. A null list gives no pairs, and
// a last key without a value is dropped.
TKeyValues PairsOf(char** list) {
  TKeyValues pairs;
  for (std::size_t i = 0; list != nullptr && list[i] != nullptr && list[i + 1] != nullptr; i += 2) {
    pairs.emplace_back(list[i], list[i + 1]);
  }
  return pairs;
}

// Owns one AFC client and forwards each call to it, translating the status codes. Lists that
// libimobiledevice allocates are copied into C++ containers and freed before the method returns.
class TRealAfc : public TAfcConnection {
 public:
  TRealAfc(TIdevice device, afc_client_t client) : device_(std::move(device)), client_(client) {}
  // The destructor body runs before the members are destroyed, so the client is freed while
  // device_ is still held.
  ~TRealAfc() override { afc_client_free(client_); }

  // Names are appended; what the caller already has in the vector stays. On an error the list is
  // usually null and nothing is added.
  MDResult ReadDirectory(const std::string& path, std::vector<std::string>& names) override {
    char** list = nullptr;
    const MDResult result = FromAfc(afc_read_directory(client_, path.c_str(), &list));
    for (std::size_t i = 0; list != nullptr && list[i] != nullptr; ++i) names.emplace_back(list[i]);
    if (list != nullptr) afc_dictionary_free(list);
    return result;
  }

  MDResult FileInfo(const std::string& path, TKeyValues& info) override {
    char** list = nullptr;
    const MDResult result = FromAfc(afc_get_file_info(client_, path.c_str(), &list));
    info = PairsOf(list);
    if (list != nullptr) afc_dictionary_free(list);
    // Freeing the list does not reset the pointer, so this test still tells whether a list came
    // back. Success without a list is reported as not found, so callers never get an empty
    // success.
    return result == MD_AFC_SUCCESS && list == nullptr ? MD_AFC_E_NOT_FOUND : result;
  }

  MDResult DeviceInfo(TKeyValues& info) override {
    char** list = nullptr;
    const MDResult result = FromAfc(afc_get_device_info(client_, &list));
    info = PairsOf(list);
    if (list != nullptr) afc_dictionary_free(list);
    return result;
  }

  MDResult FileOpen(const std::string& path, uint64_t mode, afc_file_ref& ref) override {
    // The MD_AFC_MODE_* values 1 to 6 match those of afc_file_mode_t, which is what makes the cast
    // below valid. Anything outside that range is refused before it reaches the device.
    if (mode < MD_AFC_MODE_READ || mode > MD_AFC_MODE_READ_APPEND) return MD_AFC_E_INVALID_ARGUMENT;
    uint64_t handle = 0;
    const MDResult result = FromAfc(afc_file_open(client_, path.c_str(), static_cast<afc_file_mode_t>(mode), &handle));
    if (result == MD_AFC_SUCCESS) ref = handle;
    return result;
  }

  // On entry length is the room in the buffer, on return the bytes read. The loop is needed
  // because one AFC read may give less than asked: with 100 wanted and pieces of 60 and 40, the
  // second call writes at buffer + 60 and asks for 40.
  MDResult FileRead(afc_file_ref ref, char* buffer, uint32_t& length) override {
    const uint32_t wanted = length;
    length = 0;
    while (length < wanted) {
      uint32_t got = 0;
      const MDResult result = FromAfc(afc_file_read(client_, ref, buffer + length, wanted - length, &got));
      if (result != MD_AFC_SUCCESS) {
        // An error after some good pieces discards the count, so the caller sees either an error
        // with length 0 or a success with a valid length.
        length = 0;
        return result;
      }
      // Zero bytes without an error means end of file. The shorter length is then returned as a
      // success.
      if (got == 0) break;
      length += got;
    }
    return MD_AFC_SUCCESS;
  }

  // Repeats until all bytes are written or a call fails. After a failure the earlier pieces may
  // already be in the file, and the caller is not told how many bytes went through.
  MDResult FileWrite(afc_file_ref ref, const char* buffer, uint32_t length) override {
    uint32_t done = 0;
    while (done < length) {
      uint32_t put = 0;
      const MDResult result = FromAfc(afc_file_write(client_, ref, buffer + done, length - done, &put));
      if (result != MD_AFC_SUCCESS) return result;
      // A call that succeeds but writes nothing would otherwise keep this loop running forever.
      if (put == 0) return MD_AFC_E_WRITE;
      done += put;
    }
    return MD_AFC_SUCCESS;
  }

  MDResult FileSeek(afc_file_ref ref, int64_t offset, int origin) override {
    // Origin 0 counts from the start and 1 from the current position; every other value counts
    // from the end.
    return FromAfc(afc_file_seek(client_, ref, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END));
  }

  MDResult FileTell(afc_file_ref ref, uint64_t& position) override {
    return FromAfc(afc_file_tell(client_, ref, &position));
  }

  MDResult FileSetSize(afc_file_ref ref, uint64_t size) override {
    return FromAfc(afc_file_truncate(client_, ref, size));
  }

  MDResult FileClose(afc_file_ref ref) override { return FromAfc(afc_file_close(client_, ref)); }

 private:
  TIdevice device_;  // the AFC connection's device stays open as long as the connection
  afc_client_t client_;
};

// Holds the descriptor that lockdown returned for a started service and frees it at the end. It
// keeps its own share of the device handle, so the service can still be opened after the device
// object has closed.
class TRealService : public TService {
 public:
  TRealService(TIdevice device, lockdownd_service_descriptor_t descriptor)
      : device_(std::move(device)), descriptor_(descriptor) {}
  ~TRealService() override { lockdownd_service_descriptor_free(descriptor_); }

  MDResult OpenAfc(std::unique_ptr<TAfcConnection>& connection) override {
    afc_client_t client = nullptr;
    const afc_error_t error = afc_client_new(device_.get(), descriptor_, &client);
    // Failures here are translated to MD_E_* device codes, not to the AFC status codes that the
    // connection itself answers with.
    if (error != AFC_E_SUCCESS) return error == AFC_E_MUX_ERROR ? MD_E_NOT_CONNECTED : MD_E_SERVICE_FAILED;
    connection = std::make_unique<TRealAfc>(device_, client);
    return MD_SUCCESS;
  }

 private:
  TIdevice device_;
  lockdownd_service_descriptor_t descriptor_;
};

// The state goes from closed to connected (device_ and a plain lockdown client) to in session (a
// client made by the handshake, session_ true). Connect, Handshake, StopSession and Close move
// between these states, and the public methods that touch them take lock_ first.
class TRealDevice : public TDevice {
 public:
  TRealDevice(std::string udid, bool network) : udid_(std::move(udid)), network_(network) {}
  ~TRealDevice() override { Close(); }

  std::string Udid() const override { return udid_; }
  // Waits for a running call on this device to finish, then closes it for good: with gone_ set,
  // neither Connect nor Handshake opens it again.
  void MarkGone() {
    std::lock_guard<std::mutex> guard(lock_);
    gone_ = true;
    Close();
  }

  MDResult Connect() override {
    std::lock_guard<std::mutex> guard(lock_);
    if (gone_) return MD_E_NOT_CONNECTED;
    // A repeated Connect starts afresh: the old client and any session end before the new handle
    // is opened.
    Close();
    MDResult result = MD_SUCCESS;
    device_ = OpenIdevice(udid_, network_, result);
    if (!device_) return result;
    lockdownd_client_t client = nullptr;
    result = FromLockdown(lockdownd_client_new(device_.get(), &client, kLabel));
    if (result != MD_SUCCESS) {
      // Keeps a failed Connect from leaving a device handle without a lockdown client.
      device_.reset();
      return result;
    }
    lockdown_ = client;
    return MD_SUCCESS;
  }

  MDResult Disconnect() override {
    std::lock_guard<std::mutex> guard(lock_);
    Close();
    return MD_SUCCESS;
  }

  // Defined after TPairingHelper, whose pair record lookup it uses.
  bool IsPaired() override;

  // The handshake checks the pairing and starts the session in one go.
  MDResult ValidatePairing() override {
    std::lock_guard<std::mutex> guard(lock_);
    return Handshake();
  }

  MDResult StartSession() override {
    std::lock_guard<std::mutex> guard(lock_);
    // An open session is reused, so StartSession directly after a successful ValidatePairing does
    // no second handshake.
    return session_ ? MD_SUCCESS : Handshake();
  }

  MDResult StopSession() override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!session_) return MD_E_SESSION_INACTIVE;
    // Freeing the client ends its session; a plain client takes its place.
    lockdownd_client_free(lockdown_);
    lockdown_ = nullptr;
    session_ = false;
    lockdownd_client_t client = nullptr;
    const MDResult result = FromLockdown(lockdownd_client_new(device_.get(), &client, kLabel));
    // If the plain client cannot be made, lockdown_ stays null while device_ is kept. CopyValue
    // then gives null and StartService MD_E_NOT_CONNECTED, but a new StartSession can still
    // succeed, because the handshake needs only device_.
    if (result == MD_SUCCESS) lockdown_ = client;
    return result;
  }

  // The caller owns the returned plist and frees it. Null stands for both a device that is not
  // connected and a value that could not be read.
  plist_t CopyValue(const char* domain, const char* key) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (lockdown_ == nullptr) return nullptr;
    plist_t value = nullptr;
    if (lockdownd_get_value(lockdown_, domain, key, &value) != LOCKDOWN_E_SUCCESS) {
      if (value != nullptr) plist_free(value);
      return nullptr;
    }
    return value;
  }

  MDResult StartService(const std::string& name, std::unique_ptr<TService>& service) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (lockdown_ == nullptr) return MD_E_NOT_CONNECTED;
    // A plain client is enough for CopyValue to ask for values, but starting a service is refused
    // until a handshake has opened a session.
    if (!session_) return MD_E_SESSION_INACTIVE;
    lockdownd_service_descriptor_t descriptor = nullptr;
    const MDResult result = FromLockdown(lockdownd_start_service(lockdown_, name.c_str(), &descriptor));
    if (result != MD_SUCCESS) return result;
    service = std::make_unique<TRealService>(device_, descriptor);
    return MD_SUCCESS;
  }

  // Browses the installed applications and turns the array into a dictionary keyed by bundle id.
  // On success the caller owns result; on failure it stays null. The installation proxy is started
  // from the device handle itself, so session_ is not consulted.
  MDResult LookupApplications(plist_t options, plist_t& result) override {
    result = nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    if (!device_) return MD_E_NOT_CONNECTED;
    instproxy_client_t proxy = nullptr;
    if (instproxy_client_start_service(device_.get(), &proxy, kLabel) != INSTPROXY_E_SUCCESS) return MD_E_SERVICE_FAILED;
    plist_t list = nullptr;
    const instproxy_error_t error = instproxy_browse(proxy, options, &list);
    instproxy_client_free(proxy);
    if (error != INSTPROXY_E_SUCCESS || list == nullptr || plist_get_node_type(list) != PLIST_ARRAY) {
      if (list != nullptr) plist_free(list);
      return MD_E_INVALID_RESPONSE;
    }
    result = plist_new_dict();
    for (uint32_t i = 0; i < plist_array_get_size(list); ++i) {
      plist_t app = plist_array_get_item(list, i);
      plist_t id = plist_dict_get_item(app, "CFBundleIdentifier");
      // Entries without a text bundle id have no key to be stored under and are left out.
      if (id == nullptr || plist_get_node_type(id) != PLIST_STRING) continue;
      char* bundle = nullptr;
      plist_get_string_val(id, &bundle);
      // The item belongs to list, which is freed below, so the dictionary needs a copy of its own.
      // If a bundle id occurs twice, the later entry replaces the earlier one.
      if (bundle != nullptr) plist_dict_set_item(result, bundle, plist_copy(app));
      std::free(bundle);
    }
    plist_free(list);
    return MD_SUCCESS;
  }

 private:
  // Called with lock_ held. The new client is made before the old one is freed, so a failed
  // handshake leaves the previous client and session as they were.
  MDResult Handshake() {
    if (gone_) return MD_E_NOT_CONNECTED;
    if (!device_) return MD_E_NOT_CONNECTED;
    lockdownd_client_t client = nullptr;
    const MDResult result = FromLockdown(lockdownd_client_new_with_handshake(device_.get(), &client, kLabel));
    if (result != MD_SUCCESS) return result;
    if (lockdown_ != nullptr) lockdownd_client_free(lockdown_);
    lockdown_ = client;
    session_ = true;
    return MD_SUCCESS;
  }

  // Takes no lock itself, as Connect, Disconnect and MarkGone already hold lock_ and std::mutex is
  // not recursive. It may be called repeatedly. The client goes before the device handle it was
  // made from.
  void Close() {
    if (lockdown_ != nullptr) lockdownd_client_free(lockdown_);
    lockdown_ = nullptr;
    session_ = false;
    device_.reset();
  }

  const std::string udid_;
  const bool network_;
  std::mutex lock_;  // every lockdown call of this device
  bool gone_ = false;
  TIdevice device_;
  lockdownd_client_t lockdown_ = nullptr;
  bool session_ = false;
};

// Asks a device to trust this computer until the user answers or the device leaves.
class TPairingHelper {
 public:
  // Runs at most one registered helper per UDID; a second Start meanwhile does nothing. The paired
  // callback runs on the helper's thread, and only if this helper did the pairing: a device that
  // already has a pair record ends the helper silently.
  void Start(const std::string& udid, bool network, std::function<void()> paired) {
    auto state = std::make_shared<TState>();
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (running_.count(udid) != 0) return;
      // Registered before the thread starts, so a Stop that follows at once finds the state to
      // signal.
      running_[udid] = state;
    }
    std::thread([this, udid, network, state, paired = std::move(paired)] {
      if (HasPairRecord(udid)) {
        Forget(udid, state);
        return;
      }
      Log("asking device " + udid + " to trust this computer");
      for (;;) {
        MDResult result = MD_SUCCESS;
        TIdevice device = OpenIdevice(udid, network, result);
        lockdownd_client_t client = nullptr;
        if (device && lockdownd_client_new(device.get(), &client, kLabel) == LOCKDOWN_E_SUCCESS) {
          result = FromLockdown(lockdownd_pair(client, nullptr));
          lockdownd_client_free(client);
        } else if (result == MD_SUCCESS) {
          // OpenIdevice succeeded but the lockdown client did not, so result still says success.
          // Without this change the check below would take the device for paired.
          result = MD_E_NOT_CONNECTED;
        }
        if (result == MD_SUCCESS) {
          Log("device " + udid + " trusts this computer");
          paired();
          break;
        }
        if (result == MD_E_USER_DENIED_PAIRING) {
          Log("the user of device " + udid + " does not trust this computer");
          break;
        }
        std::unique_lock<std::mutex> guard(state->lock);
        // Stop wakes this wait at once; otherwise it times out after two seconds and the loop
        // tries again. The condition is also checked before waiting, so a Stop that came during
        // the pairing attempt is not missed.
        if (state->changed.wait_for(guard, kPairingRetry, [&] { return state->stop; })) break;
      }
      Forget(udid, state);
    }).detach();
  }

  // Signals the helper and returns without waiting for its thread. The shared pointer keeps the
  // state alive after the map entry is gone, and the two locks are taken one after the other,
  // never nested.
  void Stop(const std::string& udid) {
    std::shared_ptr<TState> state;
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto found = running_.find(udid);
      if (found == running_.end()) return;
      state = found->second;
      running_.erase(found);
    }
    {
      std::lock_guard<std::mutex> guard(state->lock);
      state->stop = true;
    }
    state->changed.notify_all();
  }

  // True only if usbmuxd hands over a record for this UDID. A failed query, for instance when the
  // daemon does not run, also counts as no record.
  static bool HasPairRecord(const std::string& udid) {
    char* record = nullptr;
    uint32_t size = 0;
    const bool found = usbmuxd_read_pair_record(udid.c_str(), &record, &size) == 0 && record != nullptr;
    std::free(record);
    return found;
  }

 private:
  // One helper's stop signal, shared between its thread and Stop.
  struct TState {
    std::mutex lock;
    std::condition_variable changed;
    bool stop = false;
  };

  void Forget(const std::string& udid, const std::shared_ptr<TState>& state) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = running_.find(udid);
    // After Stop and a new Start for the same UDID, the map holds the newer helper's state.
    // Comparing the states keeps the old thread from removing that entry as it ends.
    if (found != running_.end() && found->second == state) running_.erase(found);
  }
  std::mutex lock_;
  std::map<std::string, std::shared_ptr<TState>> running_;
};

// Turns usbmuxd and libirecovery events into records and announcements of TCore. Usbmuxd events
// update the connections known for a UDID, then Reannounce picks the one to present. Restore-mode
// events are tracked separately by ECID. Event callbacks and the pairing callback come from
// different threads and meet at lock_.
class TRealBackend : public TBackend {
 public:
  bool IsVirtual() const override { return false; }

  MDResult StartDeviceEvents() override {
    usbmuxd_device_info_t* list = nullptr;
    // The list serves only to find out whether the daemon answers, and it is freed unread: devices
    // already attached are reported as add events after the subscription. A count of 0 means a
    // running daemon with no devices.
    const int count = usbmuxd_get_device_list(&list);
    if (count < 0) {
      Log("usbmuxd is not running (no answer at /var/run/usbmuxd): no device is seen until it runs; "
          "devices show up as soon as it starts");
    } else {
      usbmuxd_device_list_free(&list);
    }
    const int error = usbmuxd_events_subscribe(&subscription_, &TRealBackend::OnUsbmuxEvent, this);
    if (error != 0) {
      // The error is handled as a negated errno value, so the sign is turned back for strerror.
      Log(std::string("cannot follow usbmuxd device events (") + std::strerror(-error) + ")");
      return MD_E_NO_DEVICE_SERVICE;
    }
    return MD_SUCCESS;
  }

  MDResult StartRestoreEvents() override {
    const irecv_error_t error = irecv_device_event_subscribe(&restore_subscription_, &TRealBackend::OnRecoveryEvent, this);
    if (error != IRECV_E_SUCCESS) {
      Log(std::string("cannot follow devices in DFU or recovery mode (") + irecv_strerror(error) + ")");
      return MD_E_NO_DEVICE_SERVICE;
    }
    return MD_SUCCESS;
  }

 private:
  struct TUdidState {
    std::map<uint32_t, bool> handles;  // usbmuxd handle -> over the network
    // The record last announced as arrived and not yet as left, or null.
    am_device* announced = nullptr;
    // The usbmuxd handle behind that record; 0 stands for none.
    uint32_t announced_handle = 0;
    // Limits the paired message to one per announced record, as both usbmuxd and the pairing
    // helper can report the same pairing.
    bool paired_announced = false;
  };

  struct TKnown {
    std::shared_ptr<TRealDevice> device;
    std::string udid;
  };

  static void OnUsbmuxEvent(const usbmuxd_event_t* event, void* context) {
    static_cast<TRealBackend*>(context)->HandleUsbmux(*event);
  }

  static void OnRecoveryEvent(const irecv_device_event_t* event, void* context) {
    static_cast<TRealBackend*>(context)->HandleRecovery(*event);
  }

  void HandleUsbmux(const usbmuxd_event_t& event) {
    const usbmuxd_device_info_t& info = event.device;
    std::lock_guard<std::mutex> guard(lock_);
    switch (event.event) {
      case UE_DEVICE_ADD: {
        // Bounded by the array size, so a UDID that fills the array without a terminator is not
        // read past its end.
        const std::string udid(info.udid, strnlen(info.udid, sizeof(info.udid)));
        handle_udid_[info.handle] = udid;
        udids_[udid].handles[info.handle] = info.conn_type == CONNECTION_TYPE_NETWORK;
        Reannounce(udid, info.product_id);
        break;
      }
      case UE_DEVICE_REMOVE: {
        auto found = handle_udid_.find(info.handle);
        if (found == handle_udid_.end()) return;
        // A copy, because erasing the entry on the next line destroys the string it came from.
        const std::string udid = found->second;
        handle_udid_.erase(found);
        udids_[udid].handles.erase(info.handle);
        // No product id is taken from a remove event. If another connection of the device takes
        // over, its new record gets 0.
        Reannounce(udid, 0);
        break;
      }
      case UE_DEVICE_PAIRED: {
        auto found = handle_udid_.find(info.handle);
        if (found != handle_udid_.end()) AnnouncePaired(found->second);
        break;
      }
      default:
        break;
    }
  }

  // The device of a UDID is its USB connection when there is one, else its network one.
  void Reannounce(const std::string& udid, uint32_t product_id) {
    // Called with lock_ held. Creates the entry if needed; it is erased again below once no
    // connection is left.
    TUdidState& state = udids_[udid];
    uint32_t best = 0;
    bool best_network = true;
    for (const auto& [handle, network] : state.handles) {
      // The first handle is taken, and a USB one later replaces a network one. With 5 on the
      // network and 9 on USB, 5 is chosen first and then gives way to 9; of two USB handles the
      // lower one stays.
      if (best == 0 || (best_network && !network)) {
        best = handle;
        best_network = network;
      }
    }
    // Nothing changes for callers when the preferred connection is still the announced one, as
    // when a Wi-Fi twin comes or goes beside USB.
    if (state.announced != nullptr && state.announced_handle == best) return;
    if (state.announced != nullptr) {
      // Stop does not wait for the helper thread, so calling it under lock_ cannot deadlock with a
      // paired callback that is waiting for the same lock.
      pairing_.Stop(udid);
      auto known = known_.find(state.announced);
      // Done before the announcement, so whoever hears that the device left finds it already
      // closed.
      if (known != known_.end()) known->second.device->MarkGone();
      TCore::Get().Announce(state.announced, MD_NOTIFY_LEFT);
      state.announced = nullptr;
      state.announced_handle = 0;
      state.paired_announced = false;
    }
    if (best == 0) {
      // This destroys the entry that state refers to, so state must not be used afterwards.
      udids_.erase(udid);
      return;
    }
    // A change of connection gets a new device object and record. When USB joins Wi-Fi, callers
    // see the Wi-Fi record leave and then a USB record arrive.
    auto device = std::make_shared<TRealDevice>(udid, best_network);
    am_device* record = TCore::Get().AddDevice(device, best, product_id, 0);
    known_[record] = TKnown{device, udid};
    state.announced = record;
    state.announced_handle = best;
    TCore::Get().Announce(record, MD_NOTIFY_ARRIVED);
    // The helper looks for a pair record itself, off usbmuxd's event thread.
    pairing_.Start(udid, best_network, [this, udid] {
      std::lock_guard<std::mutex> guard(lock_);
      AnnouncePaired(udid);
    });
  }

  // Called with lock_ held. Does nothing if the device has left meanwhile or this record's pairing
  // was already announced.
  void AnnouncePaired(const std::string& udid) {
    auto found = udids_.find(udid);
    if (found == udids_.end() || found->second.announced == nullptr || found->second.paired_announced) return;
    found->second.paired_announced = true;
    TCore::Get().Announce(found->second.announced, MD_NOTIFY_PAIRED);
  }

  void HandleRecovery(const irecv_device_event_t& event) {
    if (event.device_info == nullptr) return;
    const irecv_device_info& info = *event.device_info;
    std::lock_guard<std::mutex> guard(lock_);
    if (event.type == IRECV_DEVICE_ADD) {
      TRestoreDeviceInfo device;
      // WTF mode counts as DFU; every other mode is reported as recovery.
      device.Kind = event.mode == IRECV_K_DFU_MODE || event.mode == IRECV_K_WTF_MODE ? MD_RESTORE_KIND_DFU
                                                                                    : MD_RESTORE_KIND_RECOVERY;
      device.Ecid = info.ecid;
      device.ChipId = info.cpid;
      device.BoardId = info.bdid;
      // The product type as firmware manifests list the device: chip id and board id.
      device.ProductType = static_cast<int32_t>((info.cpid << 16) | (info.bdid & 0xFFFF));
      // The mode constants of libirecovery are the USB product ids of those modes.
      device.ProductId = static_cast<uint32_t>(event.mode);
      if (info.srnm != nullptr) device.SerialNumber = info.srnm;
      am_restore_device* record = TCore::Get().AddRestoreDevice(device);
      // Remembered by ECID so that the remove event can find the record that was announced.
      restore_by_ecid_[info.ecid] = record;
      TCore::Get().AnnounceRestore(record, true);
    } else if (event.type == IRECV_DEVICE_REMOVE) {
      auto found = restore_by_ecid_.find(info.ecid);
      if (found == restore_by_ecid_.end()) return;
      TCore::Get().AnnounceRestore(found->second, false);
      restore_by_ecid_.erase(found);
    }
  }

  std::mutex lock_;  // the maps below
  std::map<uint32_t, std::string> handle_udid_;
  std::map<std::string, TUdidState> udids_;
  // Entries stay after a device has left, in line with records that live until the process ends.
  std::map<am_device*, TKnown> known_;
  std::map<uint64_t, am_restore_device*> restore_by_ecid_;
  TPairingHelper pairing_;
  usbmuxd_subscription_context_t subscription_ = nullptr;
  irecv_device_event_context_t restore_subscription_ = nullptr;
};

// Needs no lock and no connection: udid_ never changes, and the answer comes from usbmuxd, not
// from the device.
bool TRealDevice::IsPaired() { return TPairingHelper::HasPairRecord(udid_); }

}  // namespace

// Nothing is subscribed yet; events begin with StartDeviceEvents and StartRestoreEvents.
std::unique_ptr<TBackend> CreateRealBackend() { return std::make_unique<TRealBackend>(); }

}  // namespace md
