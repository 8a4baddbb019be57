/*
 * Plugs and unplugs virtual devices and checks what the monitors report, which lists they keep and
 * which thread the events come on. MonitorTest subscribes a TMobileDevice whose events Record
 * writes into a TEventLog, and the tests compare those texts with the monitor's counts. Events
 * arrive on a notification thread, so records are locked and a test must let the notifications
 * finish before it checks them. Further tests build their own monitors to cover direct messages,
 * destruction during an event, restore-mode devices and, in a child process, real devices.
 */
#include "device/device_monitor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "device/directory_access.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/sync_objects.h"
#include "platform/base/temp_folder.h"
#include "platform/base/utf.h"
#include "tests/device/virtual_device_support.h"
#include "tests/support/hang_limit.h"
#include "tests/support/test_support.h"

namespace {

// What the handlers saw, and on which threads.
class TEventLog {
 public:
  // Called on the thread that raises the event while the test reads from another, so one lock
  // covers the texts, the thread ids and the flag.
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(what);
    threads_.insert(std::this_thread::get_id());
    if (IsMainThread()) on_main_ = true;
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> guard(lock_);
    // Returns a copy, so the caller can compare it after the lock is released.
    return events_;
  }
  bool AnyOnMainThread() {
    std::lock_guard<std::mutex> guard(lock_);
    return on_main_;
  }
  std::size_t ThreadCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return threads_.size();
  }

 private:
  std::mutex lock_;
  std::vector<std::string> events_;
  std::set<std::thread::id> threads_;
  bool on_main_ = false;
};

// Empty for a device whose identity was not read, which is why the texts for unpaired devices end
// right after "not ready ".
std::string Udid(TAMoblieDevice* device) { return device->DetailInfo().UniqueDeviceID; }

// The handlers hold the log by reference, so it must outlive every event the monitor can still
// raise.
void Record(TMobileDevice& monitor, TEventLog& log) {
  monitor.OnDeviceConnected = [&log](TObject*, TAMoblieDevice* d) { log.Add("connected " + Udid(d)); };
  monitor.OnDeviceDisconnected = [&log](TObject*, TAMoblieDevice* d) { log.Add("disconnected " + Udid(d)); };
  monitor.OnDeviceNotReady = [&log](TObject*, TAMoblieDevice* d) { log.Add("not ready " + Udid(d)); };
  monitor.OnNotReadyDeviceRemoved = [&log](TObject*, TAMoblieDevice* d) { log.Add("not ready removed " + Udid(d)); };
}

using TEvents = std::vector<std::string>;
const std::string kConnected = std::string("connected ");

class MonitorTest : public testing::Test {
 protected:
  void SetUp() override {
    VirtualControls();
    monitor_ = std::make_unique<TMobileDevice>();
    // The handlers are in place before Subscribe, because from then on another thread may call
    // them.
    Record(*monitor_, log_);
    GlobalMobileDevice = monitor_.get();
    ASSERT_TRUE(monitor_->Subscribe());
    EXPECT_EQ(LastDeviceLibraryResult, 0);
    WaitForNotifications();
  }

  void TearDown() override {
    // Devices leave while the monitor still listens, and then the monitor is freed. The check
    // shows that GlobalMobileDevice does not keep pointing at the freed object.
    plugged_.clear();
    monitor_.reset();
    EXPECT_EQ(GlobalMobileDevice.Get(), nullptr);
  }

  // Folders are numbered by the devices plugged so far: device0, device1 and so on. Tests read the
  // log right after this call, so they rely on TPluggedDevice having seen the arrival through. The
  // returned reference stays valid when the vector grows, since its elements are pointers.
  TPluggedDevice& Plug(const std::function<void(TVirtualDeviceBuilder&)>& edit = {}) {
    const std::string folder = MakeDeviceFolder(root_.Path(), "device" + std::to_string(plugged_.size()), edit);
    plugged_.push_back(std::make_unique<TPluggedDevice>(folder));
    return *plugged_.back();
  }

  ScopedTempFolder root_;
  TEventLog log_;
  std::unique_ptr<TMobileDevice> monitor_;
  std::vector<std::unique_ptr<TPluggedDevice>> plugged_;
};

}  // namespace

TEST_F(MonitorTest, DeviceArrivesIsAcceptedIsReadAndLeavesOnTheNotificationThread) {
  ScopedTempFolder local;
  TPluggedDevice& plugged = Plug();
  ASSERT_EQ(log_.Events(), TEvents{kConnected + kTestUdid});
  ASSERT_EQ(monitor_->GetCount(), 1);
  TAMoblieDevice* device = monitor_->GetDevice(0);
  ASSERT_NE(device, nullptr);
  // An index outside the list gives a null pointer on either side, not an error.
  EXPECT_EQ(monitor_->GetDevice(1), nullptr);
  EXPECT_EQ(monitor_->GetDevice(-1), nullptr);
  EXPECT_EQ(monitor_->IndexOf(device), 0);
  EXPECT_EQ(monitor_->IndexOfUDID(kTestUdid), 0);
  EXPECT_EQ(monitor_->IndexOfUDID(AsciiUpper(kTestUdid)), -1) << "exact comparison";
  EXPECT_EQ(monitor_->FindByHandle(plugged.Handle()), device);

  // Values and files of the accepted device, from the main thread.
  EXPECT_EQ(device->DetailInfo().DeviceName, "Anna's iPhone");
  EXPECT_EQ(device->CopyValueAsString("ProductVersion", ""), "14.2");
  std::unique_ptr<TMediaDirectory> media = device->GetMediaDir();
  ASSERT_NE(media, nullptr);
  ASSERT_EQ(media->DownloadFile("/DCIM/100APPLE/IMG_0001.JPG", local.Path() + "IMG_0001.JPG", nullptr), 0);
  EXPECT_EQ(ReadFileToString(local.Path() + "IMG_0001.JPG"), "jpeg bytes");
  // The connection to the media area is closed before the device goes.
  media.reset();

  plugged.Unplug();
  EXPECT_EQ(log_.Events(), (TEvents{kConnected + kTestUdid, "disconnected " + std::string(kTestUdid)}));
  EXPECT_EQ(monitor_->GetCount(), 0);
  EXPECT_EQ(monitor_->IndexOf(device), -1);
  EXPECT_EQ(monitor_->RemovedCount(), 1);
  // The pointer can still be read because a departed device is not freed but kept and counted in
  // RemovedCount.
  EXPECT_EQ(device->DetailInfo().DeviceName, "Anna's iPhone") << "a removed device stays valid";
  EXPECT_FALSE(log_.AnyOnMainThread());
  EXPECT_EQ(log_.ThreadCount(), 1u);
}

TEST_F(MonitorTest, DeviceLeavesWhenItsFolderSaysItWasUnplugged) {
  // Another process (a test driving the program) pulls the cable by leaving a file in the
  // device's folder; the library notices on its own.
  Plug();
  ASSERT_EQ(monitor_->GetCount(), 1);
  // The presence of the file is the signal; it has no content.
  WriteTestFile(root_.Path() + "device0/unplugged", "");
  // Nothing tells the test when the library will look at the folder, so it polls the count every
  // 50 ms up to the hang limit.
  for (const auto hung = std::chrono::steady_clock::now() + kHungAfter; monitor_->GetCount() != 0 && std::chrono::steady_clock::now() < hung;)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The count can drop before the handler has written its text, so the log is read only after this
  // wait.
  WaitForNotifications();
  EXPECT_EQ(log_.Events(), (TEvents{kConnected + kTestUdid, "disconnected " + std::string(kTestUdid)}));
  EXPECT_EQ(monitor_->GetCount(), 0);
  // Unplugged once more through the test controls: no second departure.
  plugged_.clear();
  WaitForNotifications();
  EXPECT_EQ(log_.Events().size(), 2u);
}

TEST_F(MonitorTest, UnpairedDeviceWaitsAsNotReadyUntilPaired) {
  TPluggedDevice& plugged = Plug([](TVirtualDeviceBuilder& b) { b.SetPaired(false); });
  EXPECT_EQ(log_.Events(), TEvents{"not ready " + std::string()});  // not connected: no identity read yet
  EXPECT_EQ(monitor_->GetCount(), 0);
  EXPECT_EQ(monitor_->NotReadyCount(), 1);

  // Pairing the plugged device brings a further notification, and this time it is accepted. It
  // then stands in both lists, which explains the count of 1 in each.
  ASSERT_EQ(VirtualControls().VirtualDevicePair(plugged.Handle()), 0);
  WaitForNotifications();
  EXPECT_EQ(log_.Events().back(), kConnected + kTestUdid);
  EXPECT_EQ(monitor_->GetCount(), 1);
  EXPECT_EQ(monitor_->NotReadyCount(), 1) << "a not-ready device never moves on";

  plugged.Unplug();
  // The departure is reported for the accepted entry, so the last event is "disconnected" and not
  // "not ready removed".
  EXPECT_EQ(log_.Events().back(), "disconnected " + std::string(kTestUdid));
  EXPECT_EQ(monitor_->GetCount(), 0);
}

TEST_F(MonitorTest, NotReadyDeviceThatLeavesStaysListed) {
  TPluggedDevice& plugged = Plug([](TVirtualDeviceBuilder& b) { b.SetPaired(false); });
  plugged.Unplug();
  EXPECT_EQ(log_.Events(), (TEvents{"not ready ", "not ready removed "}));
  // The removal raises an event but takes nothing off this list, so the count stays 1.
  EXPECT_EQ(monitor_->NotReadyCount(), 1);
}

TEST_F(MonitorTest, SameDeviceAnnouncedTwiceIsIgnoredTheSecondTime) {
  TLogCapture capture;
  Plug();
  // The second device has a folder and a handle of its own but the same UDID, and that makes it a
  // duplicate.
  Plug();
  EXPECT_EQ(log_.Events(), TEvents{kConnected + kTestUdid});
  EXPECT_EQ(monitor_->GetCount(), 1);
  EXPECT_TRUE(capture.Contains("Ignore device."));
}

TEST_F(MonitorTest, DeviceWhoseMediaAreaDoesNotOpenIsIgnored) {
  TLogCapture capture;
  // The session starts and only the service behind the media area fails, so the device is dropped
  // without an event; the log shows the fault's code.
  Plug([](TVirtualDeviceBuilder& b) { b.AddFault("StartService", static_cast<std::int32_t>(MD_E_SERVICE_FAILED), -1); });
  EXPECT_TRUE(log_.Events().empty());
  EXPECT_EQ(monitor_->GetCount(), 0);
  EXPECT_TRUE(capture.Contains("Ignore device."));
  EXPECT_TRUE(capture.Contains("GetMediaDir failed 0xE8000022"));
}

TEST_F(MonitorTest, UnusableAndFailingDevicesAreDroppedQuietly) {
  TLogCapture capture;
  Plug([](TVirtualDeviceBuilder& b) { b.SetDeviceId(0); });
  EXPECT_TRUE(capture.Contains("Invalid device."));
  // A failing session leaves the device in neither list. An unpaired device, in contrast, is set
  // aside as not ready.
  Plug([](TVirtualDeviceBuilder& b) { b.AddFault("StartSession", static_cast<std::int32_t>(MD_E_UNDEFINED), -1); });
  EXPECT_TRUE(log_.Events().empty());
  EXPECT_EQ(monitor_->GetCount(), 0);
  EXPECT_EQ(monitor_->NotReadyCount(), 0);
}

TEST_F(MonitorTest, DeviceNotificationCallbackLogsTheRecord) {
  TLogCapture capture;
  Plug();
  // The space after the 1 keeps a longer number such as 10 from matching.
  EXPECT_TRUE(capture.Contains("device notify 1 ")) << capture.Text();
  EXPECT_TRUE(capture.Contains(" devid:0x")) << capture.Text();
}

TEST(Monitor, PairedMessageForAnUnpairedDeviceFreesItWithoutAnEvent) {
  VirtualControls();
  ScopedTempFolder root;
  TPluggedDevice plugged(MakeDeviceFolder(root.Path(), "d", [](TVirtualDeviceBuilder& b) { b.SetPaired(false); }));
  TMobileDevice monitor;
  TEventLog log;
  Record(monitor, log);
  // This monitor has not subscribed; the message is handed to it directly and handled on this
  // thread, so no waiting is needed before the checks.
  monitor.HandleNotification({plugged.Handle(), MD_NOTIFY_PAIRED, nullptr});
  EXPECT_TRUE(log.Events().empty());
  EXPECT_EQ(monitor.NotReadyCount(), 0);
  EXPECT_EQ(monitor.GetCount(), 0);
  // A departure of a handle never accepted nor set aside does nothing either.
  monitor.HandleNotification({plugged.Handle(), MD_NOTIFY_LEFT, nullptr});
  // A message number the monitor does nothing for must pass without any effect.
  monitor.HandleNotification({plugged.Handle(), 9, nullptr});
  EXPECT_TRUE(log.Events().empty());
  EXPECT_EQ(monitor.RemovedCount(), 0);
}

TEST(Monitor, FreedMonitorReceivesNothingMore) {
  VirtualControls();
  ScopedTempFolder root;
  auto monitor = std::make_unique<TMobileDevice>();
  TEventLog log;
  Record(*monitor, log);
  GlobalMobileDevice = monitor.get();
  ASSERT_TRUE(monitor->Subscribe());
  monitor.reset();
  EXPECT_EQ(GlobalMobileDevice.Get(), nullptr);
  // Plugged after the monitor is gone: an event arriving now would still show up in the log, which
  // outlives it.
  TPluggedDevice plugged(MakeDeviceFolder(root.Path(), "d"));
  EXPECT_TRUE(log.Events().empty());
}

TEST(Monitor, FreeingWaitsForAHandlerThatWaitsForTheMainThread) {
  VirtualControls();
  ScopedTempFolder root;
  auto monitor = std::make_unique<TMobileDevice>();
  TEvent entered(true, false);
  std::atomic<bool> ran_on_main{false};
  monitor->OnDeviceConnected = [&](TObject*, TAMoblieDevice*) {
    entered.SetEvent();
    // The handler cannot finish until the main thread serves its queue, while the main thread is
    // about to free the monitor. If freeing merely blocked, each would wait for the other for
    // good.
    RunOnMainThreadAndWait([&] { ran_on_main = IsMainThread(); });
  };
  GlobalMobileDevice = monitor.get();
  ASSERT_TRUE(monitor->Subscribe());
  // Plugged through the controls directly, because this thread must not wait here for a handler
  // that depends on it.
  am_device* handle = VirtualControls().VirtualDevicePlug(MakeDeviceFolder(root.Path(), "d").c_str());
  ASSERT_NE(handle, nullptr);
  // The handler signals before it starts to wait, so the monitor is freed in the middle of the
  // event.
  ASSERT_EQ(entered.WaitFor(kHungAfterMs), wrSignaled);
  monitor.reset();  // pumps the main thread's queue until the handler is done
  EXPECT_TRUE(ran_on_main);
  EXPECT_EQ(VirtualControls().VirtualDeviceUnplug(handle), 0);
  WaitForNotifications();
}

TEST_F(MonitorTest, ListsReadWhileNotificationsChangeThem) {
  std::atomic<bool> done{false};
  std::vector<std::string> folders;
  for (int i = 0; i < 6; ++i) {
    folders.push_back(MakeDeviceFolder(root_.Path(), "d" + std::to_string(i), [i](TVirtualDeviceBuilder& b) {
      // Each device needs its own UDID, or all but the first would be ignored as duplicates.
      b.SetValue("UniqueDeviceID", "udid-" + std::to_string(i));
    }));
  }
  std::thread changer([&] {
    for (int round = 0; round < 3; ++round) {
      std::vector<am_device*> handles;
      for (const std::string& folder : folders) handles.push_back(VirtualControls().VirtualDevicePlug(folder.c_str()));
      // Arrivals are handled before the devices are unplugged again, so every round adds six
      // departures.
      VirtualControls().VirtualDeviceWaitIdle(kHungAfterMs);
      for (am_device* handle : handles) VirtualControls().VirtualDeviceUnplug(handle);
    }
    VirtualControls().VirtualDeviceWaitIdle(kHungAfterMs);
    done = true;
  });
  std::int64_t reads = 0;
  while (!done) {
    const int count = monitor_->GetCount();
    // Goes one index past the count on purpose, and the list may also shrink between the two
    // calls; GetDevice has to answer both with a null pointer. A device that leaves after it was
    // fetched is still readable, as removed ones are kept.
    for (int i = 0; i < count + 1; ++i) {
      if (TAMoblieDevice* d = monitor_->GetDevice(i)) reads += d->DetailInfo().DeviceName.size();
    }
    monitor_->IndexOfUDID("udid-3");
  }
  changer.join();
  EXPECT_EQ(monitor_->GetCount(), 0);
  // Six devices in three rounds make 18 departures.
  EXPECT_EQ(monitor_->RemovedCount(), 18);
  // The sum depends on how the threads interleave, so no exact value can be expected.
  EXPECT_GE(reads, 0);
}

TEST(RestoreMonitor, DevicesInDfuAndRecoveryModeArriveAndLeave) {
  const TVirtualControls& c = VirtualControls();
  TRestoreModeDevice monitor;
  // Guards the event list, which the notification thread fills.
  std::mutex lock;
  std::vector<std::string> events;
  std::atomic<bool> on_main{false};
  monitor.OnDeviceConnected = [&](TObject*, TARestoreModeDevice* d) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back("connected " + d->ECID + " " + std::to_string(d->Kind));
    if (IsMainThread()) on_main = true;
  };
  monitor.OnDeviceDisconnected = [&](TObject*, TARestoreModeDevice* d) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back("disconnected " + d->ECID);
  };
  GlobalRestoreModeDevice = &monitor;
  ASSERT_TRUE(monitor.Subscribe());
  EXPECT_TRUE(monitor.Subscribe()) << "registered once";

  am_restore_device* dfu = c.VirtualRestoreDeviceArrive(1, 0xABCDEF0123ULL, 0x80150008, nullptr);
  am_restore_device* recovery = c.VirtualRestoreDeviceArrive(2, 0x42ULL, 0x80100008, "F2LREC");
  WaitForNotifications();
  ASSERT_EQ(monitor.GetCount(), 2);
  EXPECT_EQ(monitor.GetDevice(1)->SerialNumber, "F2LREC");
  // A device is found by handle and kind together: the same handle under kind 2 gives nothing.
  EXPECT_EQ(monitor.FindDevice(dfu, 1), monitor.GetDevice(0));
  EXPECT_EQ(monitor.FindDevice(dfu, 2), nullptr);
  EXPECT_EQ(monitor.IndexOf(monitor.GetDevice(1)), 1);

  // A DFU departure of a handle known only in recovery mode does nothing.
  monitor.DeviceRemoved(recovery, 1);
  EXPECT_EQ(monitor.GetCount(), 2);

  ASSERT_EQ(c.VirtualRestoreDeviceLeave(dfu), 0);
  ASSERT_EQ(c.VirtualRestoreDeviceLeave(recovery), 0);
  WaitForNotifications();
  EXPECT_EQ(monitor.GetCount(), 0);
  EXPECT_EQ(monitor.RemovedCount(), 2);
  {
    std::lock_guard<std::mutex> guard(lock);
    // The ECID is written in hexadecimal without leading zeros, and the number after it is the
    // kind: 1 for the DFU device, 2 for recovery.
    EXPECT_EQ(events, (std::vector<std::string>{"connected 0xABCDEF0123 1", "connected 0x42 2",
                                                 "disconnected 0xABCDEF0123", "disconnected 0x42"}));
  }
  EXPECT_FALSE(on_main);
}

namespace {

// In a child process of its own, where the library starts with real devices.
[[noreturn]] void SubscribeToRealDevices() {
  // Removed before InitialModule runs, so that the library starts without the virtual devices.
  unsetenv(TOVALIN_VIRTUAL_DEVICE_ENV);
  // If a call hangs, the alarm signal ends the child after 30 seconds, and the parent sees a
  // signal instead of exit code 0.
  alarm(30);
  TLogCapture log;
  // Each failing step has its own exit code, 2, 3 or 4, which tells the parent where the child
  // stopped.
  if (!InitialModule()) std::_Exit(2);
  TMobileDevice monitor;
  GlobalMobileDevice = &monitor;
  if (!monitor.Subscribe()) std::_Exit(3);
  TRestoreModeDevice restore;
  GlobalRestoreModeDevice = &restore;
  restore.Subscribe();
  // The log line is demanded only where the socket is missing, so the test also passes on a
  // machine that runs usbmuxd.
  const bool usbmuxd = access("/var/run/usbmuxd", F_OK) == 0;
  if (!usbmuxd && !log.Contains("iTunesMobileDevice: usbmuxd is not running")) std::_Exit(4);
  // Unlike _Exit, this runs the destructors of static objects, while the local monitors are not
  // destroyed, so the process ends with both still subscribed.
  std::exit(0);
}

}  // namespace

TEST(Monitor, RealDevicesWithoutUsbmuxdSubscribeAtOnceAndSaySoInTheLog) {
  // In this style the child runs the test program afresh instead of going on from a fork, so it
  // does not inherit a library already started with virtual devices or locks held by other
  // threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SubscribeToRealDevices(), testing::ExitedWithCode(0), "");
}
