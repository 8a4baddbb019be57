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
  mutable TCriticalSection list_lock_;
  std::vector<std::unique_ptr<TAMoblieDevice>> devices_;
  std::vector<std::unique_ptr<TAMoblieDevice>> not_ready_devices_;
  std::vector<std::unique_ptr<TAMoblieDevice>> removed_devices_;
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
  mutable TCriticalSection list_lock_;
  std::vector<std::unique_ptr<TARestoreModeDevice>> devices_;
  std::vector<std::unique_ptr<TARestoreModeDevice>> removed_devices_;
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
