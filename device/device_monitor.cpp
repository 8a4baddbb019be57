/*
 * Turns the device library's callbacks into lists of device objects and events for the program. A
 * callback looks up the current monitor in its global variable and enters that monitor's gate
 * under DeliveryLock, then runs the handler with the lock released. A notification that finds no
 * monitor, or a closed gate, is dropped, so a monitor must be in its variable to hear anything. A
 * monitor's destructor leaves the variable, closes the gate and waits for deliveries still running
 * on other threads. Devices that leave move to a removed list, so pointers handed out earlier stay
 * valid.
 */
#include "device/device_monitor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "device/directory_access.h"
#include "device/mobile_device_library.h"
#include "foundation/log.h"
#include "platform/base/main_queue.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/os/win_errors.h"

TMonitorVariable<TMobileDevice> GlobalMobileDevice;
TMonitorVariable<TRestoreModeDevice> GlobalRestoreModeDevice;
// Holds the code of the latest library load or subscription; a subscription that raised
// EDeviceLibraryError stores ERROR_MOD_NOT_FOUND.
std::atomic<std::int32_t> LastDeviceLibraryResult{0};

namespace {

// Guards both monitor variables and the gates' entry: a notification takes its monitor from
// the variable and enters its gate in one step.
std::recursive_mutex& DeliveryLock() {
  // Never deleted, so a callback during program exit still finds a live mutex. It is recursive
  // because reading or assigning a monitor variable locks it again while the callbacks and Close
  // already hold it.
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

// The gates the current thread is delivering into (a handler may free its own monitor).
thread_local std::vector<const TNotificationGate*> tls_inside;

std::string HexBytes(const std::uint8_t* bytes, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += IntToHex(bytes[i], 2);
  return out;
}

// The offset is in bytes, and the caller must know that four bytes follow it. Copying avoids an
// unaligned or wrongly typed read.
std::uint32_t WordAt(const am_device* record, std::size_t offset) {
  std::uint32_t word = 0;
  std::memcpy(&word, reinterpret_cast<const std::uint8_t*>(record) + offset, sizeof word);
  return word;
}

// Pads with spaces on the right, not with zeros: 0x1A gives "1A" and six spaces.
std::string Hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%-8X", value);
  return text;
}

// Reads the record by fixed offsets up to byte 76 (52 + 24), so it must be at least that long. The
// word at 16 is the one DeviceArrived tests for zero.
void LogDeviceRecord(const am_device* record) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(record);
  WriteLog("device info un:" + HexBytes(bytes, 16) + " devid:0x" + Hex8(WordAt(record, 16)) + " pid:0x" +
           Hex8(WordAt(record, 20)) + " sn: un1:0x" + Hex8(WordAt(record, 28)) + " un2:0x" + Hex8(WordAt(record, 32)) +
           " lcid:0x" + Hex8(WordAt(record, 36)) + " un3:" + HexBytes(bytes + 40, 8) + " un4:0x" +
           Hex8(WordAt(record, 48)) + " un5:" + HexBytes(bytes + 52, 24));
}

// Leaves the gate on every path.
class TGateScope {
 public:
  // Make one only after TryEnter answered true, since the destructor takes back exactly that
  // entry.
  explicit TGateScope(TNotificationGate& gate) : gate_(gate) {}
  ~TGateScope() { gate_.Leave(); }
  TGateScope(const TGateScope&) = delete;
  TGateScope& operator=(const TGateScope&) = delete;

 private:
  TNotificationGate& gate_;
};

// Runs a handler at the library's callback boundary, where nothing may escape.
template <typename F>
void Guarded(const char* what, F body) {
  // Whatever is thrown ends here, so the caller goes on with its next step.
  try {
    body();
  } catch (const std::exception& e) {
    WriteLog(std::string(what) + " Exception:" + e.what());
  } catch (...) {
    WriteLog(std::string(what) + " Exception");
  }
}

// Moves a leaving device into the removed list when it goes, whatever its event handler does,
// so the object stays valid for whoever still holds it.
template <typename T>
class TMoveToRemoved {
 public:
  // Holds references only: declare it after the unique_ptr it refers to, so that it is destroyed
  // first and can still move the device.
  TMoveToRemoved(std::unique_ptr<T>& device, TLockedDeviceList<T>& removed) : device_(device), removed_(removed) {}
  ~TMoveToRemoved() { removed_.Add(std::move(device_)); }
  TMoveToRemoved(const TMoveToRemoved&) = delete;
  TMoveToRemoved& operator=(const TMoveToRemoved&) = delete;

 private:
  std::unique_ptr<T>& device_;
  TLockedDeviceList<T>& removed_;
};

}  // namespace

template <typename T>
TMonitorVariable<T>& TMonitorVariable<T>::operator=(T* monitor) {
  std::lock_guard<std::recursive_mutex> guard(DeliveryLock());
  monitor_ = monitor;
  return *this;
}

template <typename T>
TMonitorVariable<T>::operator T*() const {
  std::lock_guard<std::recursive_mutex> guard(DeliveryLock());
  return monitor_;
}

// The operators are defined in this file, so the two variable types must be instantiated here for
// other files to link.
template class TMonitorVariable<TMobileDevice>;
template class TMonitorVariable<TRestoreModeDevice>;

bool TNotificationGate::TryEnter() {
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return false;
  ++inside_;
  // One mark for each entry, so nested deliveries on a thread are counted separately by WaitIdle.
  tls_inside.push_back(this);
  return true;
}

void TNotificationGate::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  // Refuses new entries only; deliveries already inside run on until they leave.
  closed_ = true;
}

void TNotificationGate::Leave() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    --inside_;
    // Searches from the back to remove the innermost mark. A reverse iterator's base() is one past
    // its element, hence std::next: with marks A, B, A, leaving A gives A, B.
    auto mine = std::find(tls_inside.rbegin(), tls_inside.rend(), this);
    if (mine != tls_inside.rend()) tls_inside.erase(std::next(mine).base());
  }
  idle_.notify_all();
}

void TNotificationGate::WaitIdle() {
  // The thread's own entries cannot end while it waits here, so they are left out: with 2 inside
  // and 1 of them its own, it waits for the other one.
  const auto own = static_cast<int>(std::count(tls_inside.begin(), tls_inside.end(), this));
  std::unique_lock<std::mutex> guard(lock_);
  while (inside_ > own) {
    // The main thread keeps its queue running, with the gate unlocked, because a delivery on
    // another thread may be waiting for queued work and must be able to call Leave.
    if (IsMainThread()) {
      guard.unlock();
      WaitAndPumpMainThreadQueue(10);
      guard.lock();
    } else {
      idle_.wait(guard);
    }
  }
}

// Keeps the load result for later callers and logs it only on failure.
bool InitialModule() {
  const int result = LoadMobileDeviceLibrary();
  LastDeviceLibraryResult = result;
  if (result != 0) WriteLog("InitialModule:" + std::to_string(result));
  return result == 0;
}

void DeviceNotificationCallback(am_device_notification_callback_info* info, void* /*context*/) {
  if (info == nullptr) return;
  // Logging has a guard of its own, so a failure in it does not lose the notification.
  Guarded("device notify", [&] {
    WriteLog("device notify " + std::to_string(info->message) + " ");
    if (info->device != nullptr) LogDeviceRecord(info->device);
  });
  TMobileDevice* target = nullptr;
  {
    // Lookup and entry form one step against Close: either the gate counts this delivery and the
    // destructor waits for it, or the delivery finds nothing. The handler runs after the lock is
    // released, so it does not hold up other users of the variables.
    std::lock_guard<std::recursive_mutex> guard(DeliveryLock());
    target = GlobalMobileDevice;
    if (target == nullptr || !target->gate_.TryEnter()) return;
  }
  TGateScope leave(target->gate_);
  Guarded("Device", [&] { target->HandleNotification(*info); });
}

// The restore-mode callbacks given to the library.
struct TRestoreDelivery {
  // The four callbacks differ only in kind (1 for DFU, 2 for recovery) and direction; the monitor
  // comes from the global variable, not from the context argument.
  static void Deliver(am_restore_device* handle, int kind, bool arrived) {
    TRestoreModeDevice* target = nullptr;
    {
      std::lock_guard<std::recursive_mutex> guard(DeliveryLock());
      target = GlobalRestoreModeDevice;
      if (target == nullptr || !target->gate_.TryEnter()) return;
    }
    TGateScope leave(target->gate_);
    Guarded("Restore device", [&] {
      if (arrived) {
        target->DeviceArrived(handle, kind);
      } else {
        target->DeviceRemoved(handle, kind);
      }
    });
  }
  static void DfuArrived(am_restore_device* handle, void*) { Deliver(handle, 1, true); }
  static void RecoveryArrived(am_restore_device* handle, void*) { Deliver(handle, 2, true); }
  static void DfuLeft(am_restore_device* handle, void*) { Deliver(handle, 1, false); }
  static void RecoveryLeft(am_restore_device* handle, void*) { Deliver(handle, 2, false); }

  // Takes a monitor out of its variable and closes its gate in one step.
  template <typename T>
  static void Close(TMonitorVariable<T>& variable, T* monitor, TNotificationGate& gate) {
    std::lock_guard<std::recursive_mutex> guard(DeliveryLock());
    // Only this monitor is taken out; a newer one already stored in the variable stays.
    if (variable.Get() == monitor) variable = nullptr;
    gate.Close();
  }
};

// ---- TMobileDevice ----

TMobileDevice::TMobileDevice() = default;

// The order matters: first no new delivery can enter, then the subscription ends, and last the
// running handlers finish, because they use the lists that are destroyed next.
TMobileDevice::~TMobileDevice() {
  TRestoreDelivery::Close(GlobalMobileDevice, this, gate_);
  if (subscription_ != nullptr) {
    try {
      AMDeviceNotificationUnsubscribe(subscription_);
    } catch (const Exception&) {
      // Not bound: there is nothing to unsubscribe from.
    }
    subscription_ = nullptr;
  }
  gate_.WaitIdle();
}

// A repeated call answers true without subscribing twice, and after a failure it may be tried
// again. Notifications go to whatever GlobalMobileDevice holds, not to the object that subscribed.
bool TMobileDevice::Subscribe() {
  if (subscription_ != nullptr) return true;
  am_device_notification* subscription = nullptr;
  std::int32_t result = 0;
  try {
    result = AMDeviceNotificationSubscribe(&DeviceNotificationCallback, 0, 0, nullptr, &subscription);
  } catch (const EDeviceLibraryError& e) {
    WriteLog(e.Message());
    result = static_cast<std::int32_t>(ERROR_MOD_NOT_FOUND);
  }
  LastDeviceLibraryResult = result;
  if (result != 0) return false;
  subscription_ = subscription;
  return true;
}

void TMobileDevice::HandleNotification(const am_device_notification_callback_info& info) {
  switch (info.message) {
    case MD_NOTIFY_ARRIVED:
    // Pairing is handled as an arrival, so a device that could not be connected when plugged in
    // gets another try.
    case MD_NOTIFY_PAIRED:
      DeviceArrived(info.message, info.device);
      break;
    case MD_NOTIFY_LEFT:
    case MD_NOTIFY_UNSUBSCRIBED:
      DeviceRemoved(info.device);
      break;
    default:
      break;
  }
}

void TMobileDevice::Fire(const TMobileDeviceEvent& event, TAMoblieDevice* device) {
  if (event) event(this, device);
}

void TMobileDevice::DeviceArrived(std::uint32_t message, am_device* handle) {
  // The null test comes first because WordAt reads through the handle.
  if (handle == nullptr || WordAt(handle, 16) == 0) {
    WriteLog("Invalid device.");
    return;
  }
  auto device = std::make_unique<TAMoblieDevice>(handle);
  // A device that connects is listed if it is new and its media area opens. One that does not
  // connect is kept as not ready only when LastResult is 0 and the message is an arrival, so a
  // failed try after pairing adds no second entry.
  if (device->Connect(true)) {
    const std::string udid = device->DetailInfo().UniqueDeviceID;
    // UDIDs are compared without regard to case, so a device already listed is dropped even under
    // a new handle, before its media area is opened.
    bool ignore = devices_.IndexIf([&](const TAMoblieDevice& d) { return SameText(d.DetailInfo().UniqueDeviceID, udid); }) >= 0;
    // The media area must open; it is closed again at once.
    if (!ignore) ignore = device->GetMediaDir() == nullptr;
    if (ignore) {
      WriteLog("Ignore device.");
      return;
    }
    // The list takes the device before the event fires, so the handler can already find it there.
    Fire(OnDeviceConnected, devices_.Add(std::move(device)));
  } else if (device->LastResult() == 0 && message == MD_NOTIFY_ARRIVED) {
    Fire(OnDeviceNotReady, not_ready_devices_.Add(std::move(device)));
  }
}

void TMobileDevice::DeviceRemoved(am_device* handle) {
  const auto has_handle = [handle](const TAMoblieDevice& d) { return d.Handle() == handle; };
  // Taken out of the list before the event, so the handler no longer finds the device by index or
  // handle. If the handle is also among the not-ready devices, only OnDeviceDisconnected fires.
  std::unique_ptr<TAMoblieDevice> leaving = devices_.TakeIf(has_handle);
  if (leaving) {
    TAMoblieDevice* raw = leaving.get();
    TMoveToRemoved<TAMoblieDevice> keep(leaving, removed_devices_);
    Fire(OnDeviceDisconnected, raw);
  } else if (TAMoblieDevice* not_ready = not_ready_devices_.FindIf(has_handle)) {
    Fire(OnNotReadyDeviceRemoved, not_ready);
  }
}

int TMobileDevice::GetCount() const { return devices_.Count(); }

TAMoblieDevice* TMobileDevice::GetDevice(int index) const { return devices_.Get(index); }

int TMobileDevice::IndexOf(const TAMoblieDevice* device) const { return devices_.IndexOf(device); }

int TMobileDevice::IndexOfUDID(const std::string& udid) const {
  // This match is exact, unlike the one in DeviceArrived: a UDID in another letter case is not
  // found.
  return devices_.IndexIf([&](const TAMoblieDevice& d) { return d.DetailInfo().UniqueDeviceID == udid; });
}

// Searches connected devices only, not the not-ready or removed ones.
TAMoblieDevice* TMobileDevice::FindByHandle(const am_device* handle) const {
  return devices_.FindIf([handle](const TAMoblieDevice& d) { return d.Handle() == handle; });
}

int TMobileDevice::NotReadyCount() const { return not_ready_devices_.Count(); }

int TMobileDevice::RemovedCount() const { return removed_devices_.Count(); }

// ---- TRestoreModeDevice ----

TRestoreModeDevice::TRestoreModeDevice() = default;

TRestoreModeDevice::~TRestoreModeDevice() {
  // The library has no way to end a registration: leaving the variable is the unsubscription.
  TRestoreDelivery::Close(GlobalRestoreModeDevice, this, gate_);
  // The library may still call the static callbacks later; they no longer find this monitor and
  // return.
  gate_.WaitIdle();
}

bool TRestoreModeDevice::Subscribe() {
  if (subscribed_) return true;
  std::int32_t result = 0;
  try {
    result = AMRestoreRegisterForDeviceNotifications(&TRestoreDelivery::DfuArrived, &TRestoreDelivery::RecoveryArrived,
                                                     &TRestoreDelivery::DfuLeft, &TRestoreDelivery::RecoveryLeft, 0,
                                                     nullptr);
  } catch (const EDeviceLibraryError& e) {
    WriteLog(e.Message());
    result = static_cast<std::int32_t>(ERROR_MOD_NOT_FOUND);
  }
  LastDeviceLibraryResult = result;
  // Stays false after a failure, so a later call registers again.
  subscribed_ = result == 0;
  return subscribed_;
}

void TRestoreModeDevice::Fire(const TRestoreModeDeviceEvent& event, TARestoreModeDevice* device) {
  if (event) event(this, device);
}

void TRestoreModeDevice::DeviceArrived(am_restore_device* handle, int kind) {
  // No connection or duplicate check is made here: each arrival adds an entry.
  Fire(OnDeviceConnected, devices_.Add(std::make_unique<TARestoreModeDevice>(handle, kind)));
}

void TRestoreModeDevice::DeviceRemoved(am_restore_device* handle, int kind) {
  std::unique_ptr<TARestoreModeDevice> leaving =
      devices_.TakeIf([&](const TARestoreModeDevice& d) { return d.Handle == handle && d.Kind == kind; });
  if (!leaving) return;
  TARestoreModeDevice* raw = leaving.get();
  TMoveToRemoved<TARestoreModeDevice> keep(leaving, removed_devices_);
  Fire(OnDeviceDisconnected, raw);
}

int TRestoreModeDevice::GetCount() const { return devices_.Count(); }

TARestoreModeDevice* TRestoreModeDevice::GetDevice(int index) const { return devices_.Get(index); }

int TRestoreModeDevice::IndexOf(const TARestoreModeDevice* device) const { return devices_.IndexOf(device); }

TARestoreModeDevice* TRestoreModeDevice::FindDevice(const am_restore_device* handle, int kind) const {
  return devices_.FindIf([&](const TARestoreModeDevice& d) { return d.Handle == handle && d.Kind == kind; });
}

int TRestoreModeDevice::RemovedCount() const { return removed_devices_.Count(); }
