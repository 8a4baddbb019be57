// The library's state, its notification thread and its handle tables.
#include "platform/mobiledevice/md_core.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/mobiledevice/virtual_device.h"

namespace md {

namespace {

// Keeps the library's shared state and delivers its events in order on one background thread.
// Backends add device records and announce them; an announcement becomes a task in a queue, and
// the thread runs the tasks one by one, calling subscribers without holding the state lock. A new
// subscription joins through the same queue, which keeps its first arrivals in step with later
// ones. Waiting for idle compares the counts of queued and finished tasks.
std::mutex& LogLock() {
  // On the heap and never deleted, so a thread that logs while the process ends still finds a live
  // mutex.
  static auto* lock = new std::mutex;
  return *lock;
}

MDLogHandler& LogHandler() {
  static MDLogHandler handler = nullptr;
  return handler;
}

}  // namespace

void Log(const std::string& line) {
  // The handler is copied under the lock and called outside it, so a handler may itself log or set
  // another handler without blocking on the lock.
  MDLogHandler handler;
  {
    std::lock_guard<std::mutex> guard(LogLock());
    handler = LogHandler();
  }
  if (handler != nullptr) {
    handler(line.c_str());
  } else {
    std::fprintf(stderr, "iTunesMobileDevice: %s\n", line.c_str());
  }
}

void SetLogHandler(MDLogHandler handler) {
  std::lock_guard<std::mutex> guard(LogLock());
  LogHandler() = handler;
}

TCore& TCore::Get() {
  // Never freed: the notification thread and callers on other threads may still use it while
  // the process ends.
  static TCore* core = new TCore();
  return *core;
}

TCore::TCore() {
  const char* root = std::getenv(TOVALIN_VIRTUAL_DEVICE_ENV);
  // The variable being set at all selects the virtual backend.
  if (root != nullptr) {
    backend_ = CreateVirtualBackend(root);
  } else {
    backend_ = CreateRealBackend();
  }
  std::thread worker([this] { RunNotifications(); });
  notification_thread_id_ = worker.get_id();
  // Detached because the loop never returns and could not be joined.
  worker.detach();
}

void TCore::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> guard(queue_lock_);
    queue_.push_back(std::move(task));
    ++queued_;
  }
  // The worker and the WaitIdle callers share this condition, so all are woken; waking just one
  // could pick a WaitIdle caller and leave the task lying.
  queue_changed_.notify_all();
}

void TCore::RunNotifications() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> guard(queue_lock_);
      queue_changed_.wait(guard, [this] { return !queue_.empty(); });
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // A callback that raises must not end the thread (nor the process).
    try {
      task();
    } catch (const std::exception& e) {
      Log(std::string("notification callback raised: ") + e.what());
    } catch (...) {
      Log("notification callback raised");
    }
    {
      // Counted after a raising task too, or WaitIdle would wait for it until the timeout.
      std::lock_guard<std::mutex> guard(queue_lock_);
      ++delivered_;
    }
    queue_changed_.notify_all();
  }
}

bool TCore::OnNotificationThread() const { return std::this_thread::get_id() == notification_thread_id_; }

// On the notification thread the running task is not yet counted as delivered, so waiting could
// only time out; it answers true at once. Elsewhere the target is fixed at entry: with 5 queued
// and 3 delivered it waits for 5, even if two more tasks arrive meanwhile.
bool TCore::WaitIdle(uint32_t timeout_ms) {
  if (OnNotificationThread()) return true;
  std::unique_lock<std::mutex> guard(queue_lock_);
  const uint64_t target = queued_;
  return queue_changed_.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                                 [&] { return delivered_ >= target; });
}

am_device* TCore::AddDevice(std::shared_ptr<TDevice> device, uint32_t device_id, uint32_t product_id,
                            uint32_t location_id) {
  auto record = std::make_unique<am_device>();
  std::memset(record.get(), 0, sizeof(am_device));
  record->device_id = device_id;
  record->product_id = product_id;
  record->location_id = location_id;
  // The identifier bytes: the first 16 characters of the UDID, for the log.
  const std::string udid = device->Udid();
  std::memcpy(record->identifier, udid.data(), std::min<std::size_t>(udid.size(), sizeof(record->identifier)));
  am_device* handle = record.get();
  std::lock_guard<std::mutex> guard(lock_);
  // Moving the unique_ptr leaves the record where it is, so the handle stays valid when the map
  // grows.
  devices_[handle] = TDeviceSlot{std::move(record), std::move(device)};
  return handle;
}

std::shared_ptr<TDevice> TCore::FindDevice(const am_device* record) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = devices_.find(record);
  return found != devices_.end() ? found->second.device : nullptr;
}

void TCore::Announce(am_device* record, uint32_t message) {
  Post([this, record, message] {
    // A repeated arrival, or a departure without an arrival, stops here and reaches nobody.
    auto at = std::find(present_.begin(), present_.end(), record);
    if (message == MD_NOTIFY_LEFT) {
      if (at == present_.end()) return;
      present_.erase(at);
    } else if (message == MD_NOTIFY_ARRIVED) {
      if (at != present_.end()) return;
      present_.push_back(record);
    } else if (at == present_.end()) {
      return;  // paired, but gone already
    }
    std::vector<std::shared_ptr<am_device_notification>> targets;
    {
      std::lock_guard<std::mutex> guard(lock_);
      targets = subscriptions_;
    }
    for (const auto& subscription : targets) {
      // A subscription whose join task is still queued is skipped: the join will report the device
      // from present_, and telling it here too would make two arrivals. active is read for each
      // target, since an earlier callback may have unsubscribed it.
      if (!subscription->joined || !subscription->active) continue;
      am_device_notification_callback_info info{record, message, subscription.get()};
      subscription->callback(&info, subscription->context);
    }
  });
}

MDResult TCore::Subscribe(am_device_notification_callback callback, void* context,
                          am_device_notification** subscription) {
  if (callback == nullptr || subscription == nullptr) return MD_E_INVALID_ARGUMENT;
  *subscription = nullptr;
  auto created = std::make_shared<am_device_notification>();
  created->callback = callback;
  created->context = context;
  bool start = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    subscriptions_.push_back(created);
    start = !device_events_started_;
    device_events_started_ = true;
  }
  // Joins on the notification thread, where it hears of the devices present at that point;
  // notifications queued before it are not its own.
  Post([this, created] {
    created->joined = true;
    // A callback cannot change present_ during this loop, because Announce only queues a task.
    for (am_device* record : present_) {
      if (!created->active) break;
      am_device_notification_callback_info info{record, MD_NOTIFY_ARRIVED, created.get()};
      created->callback(&info, created->context);
    }
  });
  if (start) {
    // Called without holding lock_, so that a backend adding devices during the call can take it.
    const MDResult result = backend_->StartDeviceEvents();
    if (result != MD_SUCCESS) {
      std::lock_guard<std::mutex> guard(lock_);
      device_events_started_ = false;
      // The join task is posted already and holds its own reference; clearing active keeps it from
      // calling back if it has yet to run.
      created->active = false;
      subscriptions_.erase(std::find(subscriptions_.begin(), subscriptions_.end(), created));
      return result;
    }
  }
  *subscription = created.get();
  return MD_SUCCESS;
}

// Compares pointers only, so an unknown handle is refused without being read. A callback already
// running is not waited for.
MDResult TCore::Unsubscribe(am_device_notification* subscription) {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = subscriptions_.begin(); it != subscriptions_.end(); ++it) {
    if (it->get() == subscription) {
      (*it)->active = false;
      subscriptions_.erase(it);
      return MD_SUCCESS;
    }
  }
  return MD_E_INVALID_ARGUMENT;
}

am_restore_device* TCore::AddRestoreDevice(const TRestoreDeviceInfo& info) {
  auto record = std::make_unique<am_restore_device>();
  record->info = info;
  am_restore_device* handle = record.get();
  std::lock_guard<std::mutex> guard(lock_);
  restore_devices_[handle] = std::move(record);
  return handle;
}

bool TCore::IsRestoreDevice(const am_restore_device* record) {
  std::lock_guard<std::mutex> guard(lock_);
  return restore_devices_.count(record) != 0;
}

void TCore::AnnounceRestore(am_restore_device* record, bool arrived) {
  // No list of present devices is kept here, so a later registration does not hear of arrivals
  // already delivered.
  Post([this, record, arrived] {
    std::vector<TRestoreRegistration> targets;
    {
      std::lock_guard<std::mutex> guard(lock_);
      targets = restore_registrations_;
    }
    const bool dfu = record->info.Kind == MD_RESTORE_KIND_DFU;
    for (const auto& r : targets) {
      am_restore_device_notification_callback callback =
          arrived ? (dfu ? r.dfu_arrived : r.recovery_arrived) : (dfu ? r.dfu_left : r.recovery_left);
      if (callback != nullptr) callback(record, r.context);
    }
  });
}

MDResult TCore::RegisterRestore(am_restore_device_notification_callback dfu_arrived,
                                am_restore_device_notification_callback recovery_arrived,
                                am_restore_device_notification_callback dfu_left,
                                am_restore_device_notification_callback recovery_left, void* context) {
  bool start = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    restore_registrations_.push_back({dfu_arrived, recovery_arrived, dfu_left, recovery_left, context});
    start = !restore_events_started_;
    restore_events_started_ = true;
  }
  if (!start) return MD_SUCCESS;
  const MDResult result = backend_->StartRestoreEvents();
  if (result != MD_SUCCESS) {
    std::lock_guard<std::mutex> guard(lock_);
    restore_events_started_ = false;
    restore_registrations_.pop_back();
  }
  return result;
}

}  // namespace md
