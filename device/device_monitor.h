#pragma once
// The device lists: the device library's arrival and departure notifications turned into lists
// of device objects and their events.
//
// TMobileDevice keeps the devices in normal mode: it connects each arriving device and accepts
// it, or sets it aside as not ready (not yet paired with this computer); a device that leaves
// moves to a list of removed devices and stays valid until the monitor goes. TRestoreModeDevice
// keeps the devices in DFU or recovery mode the same way. InitialModule binds the library.
//
// Threads: every event of both monitors runs on the device library's notification thread,
// never on the main thread (handlers hand work to the main thread themselves). The lists
// change on that thread and are read from any thread: every list operation takes the
// monitor's lock, and the events run outside it. Set the events before Subscribe.
//
// Lifetime: the notification callbacks deliver to GlobalMobileDevice / GlobalRestoreModeDevice.
// A monitor that goes unsubscribes, takes itself out of its variable, and waits for a delivery
// still running on it (pumping the main thread's call queue meanwhile when it goes on the main
// thread, so a handler that waits for the main thread can finish).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/mobile_device.h"
#include "platform/base/sync_objects.h"
#include "platform/base/tobject.h"
#include "platform/mobiledevice/mobiledevice_types.h"

using TMobileDeviceEvent = std::function<void(TObject* sender, TAMoblieDevice* device)>;
using TRestoreModeDeviceEvent = std::function<void(TObject* sender, TARestoreModeDevice* device)>;

// Lets notifications into a monitor until it closes, and lets it wait for the ones inside.
class TNotificationGate {
 public:
  // TryEnter and Close are called with the delivery lock held (device_monitor.cpp).
  bool TryEnter();
  void Close();
  void Leave();
  // Waits until no notification runs in the monitor (the calling thread's own excepted).
  void WaitIdle();

 private:
  std::mutex lock_;
  std::condition_variable idle_;
  int inside_ = 0;
  bool closed_ = false;
};

// A list of device objects that notifications change and any thread reads: every operation
// takes the list's lock. The list owns its objects.
template <typename T>
class TLockedDeviceList {
 public:
  int Count() const {
    std::lock_guard<TCriticalSection> guard(lock_);
    return static_cast<int>(items_.size());
  }
  // nullptr outside 0..count-1.
  T* Get(int index) const {
    std::lock_guard<TCriticalSection> guard(lock_);
    return index >= 0 && index < static_cast<int>(items_.size()) ? items_[static_cast<std::size_t>(index)].get()
                                                                  : nullptr;
  }
  // The position of the first object for which matches(object) holds, or -1.
  template <typename P>
  int IndexIf(P matches) const {
    std::lock_guard<TCriticalSection> guard(lock_);
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (matches(*items_[i])) return static_cast<int>(i);
    }
    return -1;
  }
  int IndexOf(const T* item) const {
    return IndexIf([item](const T& candidate) { return &candidate == item; });
  }
  template <typename P>
  T* FindIf(P matches) const {
    return Get(IndexIf(matches));
  }
  T* Add(std::unique_ptr<T> item) {
    T* raw = item.get();
    std::lock_guard<TCriticalSection> guard(lock_);
    items_.push_back(std::move(item));
    return raw;
  }
  // Takes the first matching object out of the list (null when none).
  template <typename P>
  std::unique_ptr<T> TakeIf(P matches) {
    std::lock_guard<TCriticalSection> guard(lock_);
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      if (matches(**it)) {
        std::unique_ptr<T> taken = std::move(*it);
        items_.erase(it);
        return taken;
      }
    }
    return nullptr;
  }

 private:
  mutable TCriticalSection lock_;
  std::vector<std::unique_ptr<T>> items_;
};

class TMobileDevice : public TObject {
 public:
  TMobileDevice();
  ~TMobileDevice() override;
  TMobileDevice(const TMobileDevice&) = delete;
  TMobileDevice& operator=(const TMobileDevice&) = delete;

  TMobileDeviceEvent OnDeviceConnected;
  TMobileDeviceEvent OnDeviceDisconnected;
  TMobileDeviceEvent OnDeviceNotReady;
  TMobileDeviceEvent OnNotReadyDeviceRemoved;

  // Subscribes to the library's notifications (once; a second call answers the first's
  // success). The result goes to LastDeviceLibraryResult.
  bool Subscribe();
  am_device_notification* Subscription() const { return subscription_; }

  // Messages 1 and 4: arrived; 2 and 3: left; others are ignored.
  void HandleNotification(const am_device_notification_callback_info& info);

  int GetCount() const;
  // nullptr outside 0..count-1.
  TAMoblieDevice* GetDevice(int index) const;
  int IndexOf(const TAMoblieDevice* device) const;
  // Exact comparison (case included); -1 when none.
  int IndexOfUDID(const std::string& udid) const;
  TAMoblieDevice* FindByHandle(const am_device* handle) const;
  // The devices set aside as not ready / those that left (for status and tests).
  int NotReadyCount() const;
  int RemovedCount() const;

 private:
  friend void DeviceNotificationCallback(am_device_notification_callback_info* info, void* context);
  void DeviceArrived(std::uint32_t message, am_device* handle);
  void DeviceRemoved(am_device* handle);
  void Fire(const TMobileDeviceEvent& event, TAMoblieDevice* device);

  TNotificationGate gate_;
  TLockedDeviceList<TAMoblieDevice> devices_;
  TLockedDeviceList<TAMoblieDevice> not_ready_devices_;
  TLockedDeviceList<TAMoblieDevice> removed_devices_;
  am_device_notification* subscription_ = nullptr;
};

class TRestoreModeDevice : public TObject {
 public:
  TRestoreModeDevice();
  ~TRestoreModeDevice() override;
  TRestoreModeDevice(const TRestoreModeDevice&) = delete;
  TRestoreModeDevice& operator=(const TRestoreModeDevice&) = delete;

  TRestoreModeDeviceEvent OnDeviceConnected;
  TRestoreModeDeviceEvent OnDeviceDisconnected;

  // Registers for DFU and recovery arrivals and departures (once); the result goes to
  // LastDeviceLibraryResult.
  bool Subscribe();

  // kind: 1 DFU, 2 recovery.
  void DeviceArrived(am_restore_device* handle, int kind);
  void DeviceRemoved(am_restore_device* handle, int kind);

  int GetCount() const;
  TARestoreModeDevice* GetDevice(int index) const;
  int IndexOf(const TARestoreModeDevice* device) const;
  // The present device with both the handle and the kind.
  TARestoreModeDevice* FindDevice(const am_restore_device* handle, int kind) const;
  int RemovedCount() const;

 private:
  friend struct TRestoreDelivery;
  void Fire(const TRestoreModeDeviceEvent& event, TARestoreModeDevice* device);

  TNotificationGate gate_;
  TLockedDeviceList<TARestoreModeDevice> devices_;
  TLockedDeviceList<TARestoreModeDevice> removed_devices_;
  bool subscribed_ = false;
};

// A process-wide monitor variable that the notification callbacks deliver to. Assigning and
// reading take the delivery lock, so a monitor never receives a notification after it left
// its variable.
template <typename T>
class TMonitorVariable {
 public:
  TMonitorVariable& operator=(T* monitor);
  operator T*() const;
  T* Get() const { return *this; }

 private:
  T* monitor_ = nullptr;
};

extern TMonitorVariable<TMobileDevice> GlobalMobileDevice;
extern TMonitorVariable<TRestoreModeDevice> GlobalRestoreModeDevice;
// The result of the last binding or subscription.
extern std::atomic<std::int32_t> LastDeviceLibraryResult;

// Binds the device library; a failure is logged as "InitialModule:" and the code. True on
// success.
bool InitialModule();

// The callback given to the library's device notifications: logs and forwards to
// GlobalMobileDevice.
void DeviceNotificationCallback(am_device_notification_callback_info* info, void* context);
