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
std::atomic<std::int32_t> LastDeviceLibraryResult{0};

namespace {

// Guards both monitor variables and the gates' entry: a notification takes its monitor from
// the variable and enters its gate in one step.
std::recursive_mutex& DeliveryLock() {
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

std::uint32_t WordAt(const am_device* record, std::size_t offset) {
  std::uint32_t word = 0;
  std::memcpy(&word, reinterpret_cast<const std::uint8_t*>(record) + offset, sizeof word);
  return word;
}

std::string Hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%-8X", value);
  return text;
}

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
  try {
    body();
  } catch (const std::exception& e) {
    WriteLog(std::string(what) + " Exception:" + e.what());
  } catch (...) {
    WriteLog(std::string(what) + " Exception");
  }
}

template <typename T, typename Handle>
int IndexOfHandle(const std::vector<std::unique_ptr<T>>& list, Handle handle) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i]->Handle() == handle) return static_cast<int>(i);
  }
  return -1;
}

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

template class TMonitorVariable<TMobileDevice>;
template class TMonitorVariable<TRestoreModeDevice>;

bool TNotificationGate::TryEnter() {
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return false;
  ++inside_;
  tls_inside.push_back(this);
  return true;
}

void TNotificationGate::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  closed_ = true;
}

void TNotificationGate::Leave() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    --inside_;
    auto mine = std::find(tls_inside.rbegin(), tls_inside.rend(), this);
    if (mine != tls_inside.rend()) tls_inside.erase(std::next(mine).base());
  }
  idle_.notify_all();
}

void TNotificationGate::WaitIdle() {
  const auto own = static_cast<int>(std::count(tls_inside.begin(), tls_inside.end(), this));
  std::unique_lock<std::mutex> guard(lock_);
  while (inside_ > own) {
    if (IsMainThread()) {
      guard.unlock();
      WaitAndPumpMainThreadQueue(10);
      guard.lock();
    } else {
      idle_.wait(guard);
    }
  }
}

bool InitialModule() {
  const int result = LoadMobileDeviceLibrary();
  LastDeviceLibraryResult = result;
  if (result != 0) WriteLog("InitialModule:" + std::to_string(result));
  return result == 0;
}

void DeviceNotificationCallback(am_device_notification_callback_info* info, void* /*context*/) {
  if (info == nullptr) return;
  Guarded("device notify", [&] {
    WriteLog("device notify " + std::to_string(info->message) + " ");
    if (info->device != nullptr) LogDeviceRecord(info->device);
  });
  TMobileDevice* target = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(DeliveryLock());
    target = GlobalMobileDevice;
    if (target == nullptr || !target->gate_.TryEnter()) return;
  }
  TGateScope leave(target->gate_);
  Guarded("Device", [&] { target->HandleNotification(*info); });
}

// The restore-mode callbacks given to the library.
struct TRestoreDelivery {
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
    if (variable.Get() == monitor) variable = nullptr;
    gate.Close();
  }
};

// ---- TMobileDevice ----

TMobileDevice::TMobileDevice() = default;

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
  if (handle == nullptr || WordAt(handle, 16) == 0) {
    WriteLog("Invalid device.");
    return;
  }
  auto device = std::make_unique<TAMoblieDevice>(handle);
  TAMoblieDevice* raw = device.get();
  if (device->Connect(true)) {
    const std::string udid = device->DetailInfo().UniqueDeviceID;
    bool ignore = false;
    {
      std::lock_guard<TCriticalSection> guard(list_lock_);
      for (const auto& accepted : devices_) {
        if (SameText(accepted->DetailInfo().UniqueDeviceID, udid)) ignore = true;
      }
    }
    // The media area must open; it is closed again at once.
    if (!ignore) ignore = device->GetMediaDir() == nullptr;
    if (ignore) {
      WriteLog("Ignore device.");
      return;
    }
    {
      std::lock_guard<TCriticalSection> guard(list_lock_);
      devices_.push_back(std::move(device));
    }
    Fire(OnDeviceConnected, raw);
  } else if (device->LastResult() == 0 && message == MD_NOTIFY_ARRIVED) {
    {
      std::lock_guard<TCriticalSection> guard(list_lock_);
      not_ready_devices_.push_back(std::move(device));
    }
    Fire(OnDeviceNotReady, raw);
  }
}

void TMobileDevice::DeviceRemoved(am_device* handle) {
  std::unique_ptr<TAMoblieDevice> leaving;
  TAMoblieDevice* not_ready = nullptr;
  {
    std::lock_guard<TCriticalSection> guard(list_lock_);
    const int index = IndexOfHandle(devices_, handle);
    if (index >= 0) {
      leaving = std::move(devices_[static_cast<std::size_t>(index)]);
      devices_.erase(devices_.begin() + index);
    } else {
      const int waiting = IndexOfHandle(not_ready_devices_, handle);
      if (waiting >= 0) not_ready = not_ready_devices_[static_cast<std::size_t>(waiting)].get();
    }
  }
  if (leaving) {
    TAMoblieDevice* raw = leaving.get();
    // The object stays valid whatever the handler does: it joins the removed list in any case.
    struct TKeep {
      TMobileDevice& owner;
      std::unique_ptr<TAMoblieDevice>& device;
      ~TKeep() {
        std::lock_guard<TCriticalSection> guard(owner.list_lock_);
        owner.removed_devices_.push_back(std::move(device));
      }
    } keep{*this, leaving};
    Fire(OnDeviceDisconnected, raw);
  } else if (not_ready != nullptr) {
    Fire(OnNotReadyDeviceRemoved, not_ready);
  }
}

int TMobileDevice::GetCount() const {
  std::lock_guard<TCriticalSection> guard(list_lock_);
  return static_cast<int>(devices_.size());
}

TAMoblieDevice* TMobileDevice::GetDevice(int index) const {
  std::lock_guard<TCriticalSection> guard(list_lock_);
  if (index < 0 || index >= static_cast<int>(devices_.size())) return nullptr;
  return devices_[static_cast<std::size_t>(index)].get();
}

int TMobileDevice::IndexOf(const TAMoblieDevice* device) const {
  std::lock_guard<TCriticalSection> guard(list_lock_);
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i].get() == device) return static_cast<int>(i);
  }
  return -1;
}

int TMobileDevice::IndexOfUDID(const std::string& udid) const {
  std::lock_guard<TCriticalSection> guard(list_lock_);
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i]->DetailInfo().UniqueDeviceID == udid) return static_cast<int>(i);
  }
  return -1;
}

TAMoblieDevice* TMobileDevice::FindByHandle(const am_device* handle) const {
  std::lock_guard<TCriticalSection> guard(list_lock_);
  const int index = IndexOfHandle(devices_, handle);
  return index >= 0 ? devices_[static_cast<std::size_t>(index)].get() : nullptr;
}

int TMobileDevice::NotReadyCount() const {
  std::lock_guard<TCriticalSection> guard(list_lock_);
  return static_cast<int>(not_ready_devices_.size());
}

int TMobileDevice::RemovedCount() const {
  std::lock_guard<TCriticalSection> guard(list_lock_);
  return static_cast<int>(removed_devices_.size());
}

// ---- TRestoreModeDevice ----

TRestoreModeDevice::TRestoreModeDevice() = default;

TRestoreModeDevice::~TRestoreModeDevice() {
  // The library has no way to end a registration: leaving the variable is the unsubscription.
  TRestoreDelivery::Close(GlobalRestoreModeDevice, this, gate_);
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
  subscribed_ = result == 0;
  return subscribed_;
}

void TRestoreModeDevice::Fire(const TRestoreModeDeviceEvent& event, TARestoreModeDevice* device) {
  if (event) event(this, device);
}

void TRestoreModeDevice::DeviceArrived(am_restore_device* handle, int kind) {
  auto device = std::make_unique<TARestoreModeDevice>(handle, kind);
  TARestoreModeDevice* raw = device.get();
  {
    std::lock_guard<TCriticalSection> guard(list_lock_);
    devices_.push_back(std::move(device));
  }
  Fire(OnDeviceConnected, raw);
}

void TRestoreModeDevice::DeviceRemoved(am_restore_device* handle, int kind) {
  std::unique_ptr<TARestoreModeDevice> leaving;
  {
    std::lock_guard<TCriticalSection> guard(list_lock_);
    for (auto it = devices_.begin(); it != devices_.end(); ++it) {
      if ((*it)->Handle == handle && (*it)->Kind == kind) {
        leaving = std::move(*it);
        devices_.erase(it);
        break;
      }
    }
  }
  if (!leaving) return;
  TARestoreModeDevice* raw = leaving.get();
  struct TKeep {
    TRestoreModeDevice& owner;
    std::unique_ptr<TARestoreModeDevice>& device;
    ~TKeep() {
      std::lock_guard<TCriticalSection> guard(owner.list_lock_);
      owner.removed_devices_.push_back(std::move(device));
    }
  } keep{*this, leaving};
  Fire(OnDeviceDisconnected, raw);
}

int TRestoreModeDevice::GetCount() const {
  std::lock_guard<TCriticalSection> guard(list_lock_);
  return static_cast<int>(devices_.size());
}

TARestoreModeDevice* TRestoreModeDevice::GetDevice(int index) const {
  std::lock_guard<TCriticalSection> guard(list_lock_);
  if (index < 0 || index >= static_cast<int>(devices_.size())) return nullptr;
  return devices_[static_cast<std::size_t>(index)].get();
}

int TRestoreModeDevice::IndexOf(const TARestoreModeDevice* device) const {
  std::lock_guard<TCriticalSection> guard(list_lock_);
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i].get() == device) return static_cast<int>(i);
  }
  return -1;
}

TARestoreModeDevice* TRestoreModeDevice::FindDevice(const am_restore_device* handle, int kind) const {
  std::lock_guard<TCriticalSection> guard(list_lock_);
  for (const auto& device : devices_) {
    if (device->Handle == handle && device->Kind == kind) return device.get();
  }
  return nullptr;
}

int TRestoreModeDevice::RemovedCount() const {
  std::lock_guard<TCriticalSection> guard(list_lock_);
  return static_cast<int>(removed_devices_.size());
}
