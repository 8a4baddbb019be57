#pragma once
// The library's state: the backend, the records of every device seen, the subscriptions and
// the notification thread, and the tables of open handles. One instance for the process, made
// on first use and never freed (notifications may still run while the process ends).
// Private to libiTunesMobileDevice.so.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/mobiledevice/md_backend.h"

// The opaque handle types of the exported calls.
struct am_service {
  std::unique_ptr<md::TService> impl;
};

struct afc_connection {
  std::unique_ptr<md::TAfcConnection> impl;
  std::mutex lock;  // one call at a time
  void* context = nullptr;
  uint32_t io_timeout = 0;
};

struct afc_directory {
  std::vector<std::string> names;
  std::size_t next = 0;
  std::string current;
};

struct afc_dictionary {
  md::TKeyValues pairs;
  std::size_t next = 0;
  std::string key, value;
};

struct am_restore_device {
  md::TRestoreDeviceInfo info;
};

struct am_device_notification {
  am_device_notification_callback callback = nullptr;
  void* context = nullptr;
  std::atomic<bool> active{true};
  bool joined = false;  // touched on the notification thread only
};

namespace md {

// Open handles of one kind: registered when made, looked up (and kept alive while used) for
// each call, taken out when closed. A handle that is not in the table is refused.
template <typename T>
class THandleTable {
 public:
  T* Add(std::shared_ptr<T> object) {
    T* handle = object.get();
    std::lock_guard<std::mutex> guard(lock_);
    objects_[handle] = std::move(object);
    return handle;
  }
  std::shared_ptr<T> Find(T* handle) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = objects_.find(handle);
    return found != objects_.end() ? found->second : nullptr;
  }
  std::shared_ptr<T> Take(T* handle) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = objects_.find(handle);
    if (found == objects_.end()) return nullptr;
    std::shared_ptr<T> object = std::move(found->second);
    objects_.erase(found);
    return object;
  }

 private:
  std::mutex lock_;
  std::unordered_map<T*, std::shared_ptr<T>> objects_;
};

class TCore {
 public:
  static TCore& Get();

  TBackend& Backend() { return *backend_; }

  // Devices in normal mode. A record lives for the rest of the process.
  am_device* AddDevice(std::shared_ptr<TDevice> device, uint32_t device_id, uint32_t product_id,
                       uint32_t location_id);
  std::shared_ptr<TDevice> FindDevice(const am_device* record);
  // Queues a notification (MD_NOTIFY_ARRIVED, _LEFT or _PAIRED) for every subscription. Which
  // devices are present follows the notifications in the order they are delivered, so a new
  // subscription hears of each present device exactly once.
  void Announce(am_device* record, uint32_t message);

  MDResult Subscribe(am_device_notification_callback callback, void* context, am_device_notification** subscription);
  MDResult Unsubscribe(am_device_notification* subscription);

  // Devices in DFU or recovery mode.
  am_restore_device* AddRestoreDevice(const TRestoreDeviceInfo& info);
  bool IsRestoreDevice(const am_restore_device* record);
  void AnnounceRestore(am_restore_device* record, bool arrived);
  MDResult RegisterRestore(am_restore_device_notification_callback dfu_arrived,
                           am_restore_device_notification_callback recovery_arrived,
                           am_restore_device_notification_callback dfu_left,
                           am_restore_device_notification_callback recovery_left, void* context);

  // Waits until every notification queued so far has been delivered (true), or the time ran out.
  bool WaitIdle(uint32_t timeout_ms);
  bool OnNotificationThread() const;

  // Open handles.
  THandleTable<am_service>& Services() { return services_; }
  THandleTable<afc_connection>& Connections() { return connections_; }
  THandleTable<afc_directory>& Directories() { return directories_; }
  THandleTable<afc_dictionary>& Dictionaries() { return dictionaries_; }

 private:
  TCore();
  void Post(std::function<void()> task);
  void RunNotifications();

  struct TDeviceSlot {
    std::unique_ptr<am_device> record;
    std::shared_ptr<TDevice> device;
  };
  struct TRestoreRegistration {
    am_restore_device_notification_callback dfu_arrived, recovery_arrived, dfu_left, recovery_left;
    void* context;
  };

  std::unique_ptr<TBackend> backend_;

  std::mutex lock_;  // the devices, subscriptions and registrations
  std::unordered_map<const am_device*, TDeviceSlot> devices_;
  std::unordered_map<const am_restore_device*, std::unique_ptr<am_restore_device>> restore_devices_;
  std::vector<std::shared_ptr<am_device_notification>> subscriptions_;
  std::vector<TRestoreRegistration> restore_registrations_;
  bool device_events_started_ = false;
  bool restore_events_started_ = false;
  THandleTable<am_service> services_;
  THandleTable<afc_connection> connections_;
  THandleTable<afc_directory> directories_;
  THandleTable<afc_dictionary> dictionaries_;

  // The notification thread and its queue. Only that thread touches present_.
  std::mutex queue_lock_;
  std::condition_variable queue_changed_;
  std::deque<std::function<void()>> queue_;
  uint64_t queued_ = 0, delivered_ = 0;
  std::thread::id notification_thread_id_;
  std::vector<am_device*> present_;
};

}  // namespace md
