// Devices coming and going reach the main window in order, pick the current device and set the
// abort flag when the device in use leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "controls/image_note.h"
#include "controls/page_note.h"
#include "device/device_monitor.h"
#include "foundation/flags.h"
#include "platform/base/temp_folder.h"
#include "tests/device/virtual_device_support.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/support/hang_limit.h"
#include "tools/devicebuilder/device_builder.h"
#include "ui/main_form.h"

namespace {

// Drives a real main window with simulated phones and checks which device it treats as current.
// Tests plug and unplug devices through the fixture, which pumps window messages until an expected
// log line appears, and then read the window's two current-device pointers and the global
// ScanAbortFlag. The log is the synchronisation point, because device events are posted from
// another thread. DeviceBusy, also global, holds events back while set. The last test drives the
// subscription retry by advancing time instead of plugging anything in.
constexpr char kUdidA[] = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
constexpr char kUdidB[] = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
constexpr char kUdidC[] = "cccccccccccccccccccccccccccccccccccccccc";

// Owns the window, the simulated devices and the log capture for one test. Both device sources are
// subscribed before a test body runs, so a later arrival reaches the window as an event.
class DeviceEventsTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    VirtualControls();
    ScanAbortFlag = 0;
    form_ = MakeOwned<TFormTovalinMain>(TMainFormStart::Devices);
    form_->HandleNeeded();
    ASSERT_TRUE(form_->MobileDevice()->Subscribe());
    ASSERT_TRUE(form_->RestoreModeDevice()->Subscribe());
    WaitForNotifications();
  }

  void TearDown() override {
    // Order matters: the busy flag is cleared first so that held events can be handled, then the
    // devices leave and their notifications are drained while the window still exists to receive
    // them.
    DeviceBusy = false;
    for (am_restore_device* r : restore_) VirtualControls().VirtualRestoreDeviceLeave(r);
    plugged_.clear();
    WaitForNotifications();
    form_.reset();
    ScanAbortFlag = 0;
    VclTest::TearDown();
  }

  TPluggedDevice& Plug(const char* udid, bool paired = true) {
    // The current size of plugged_ is part of the folder name, so a udid plugged twice gets
    // separate folders, ending in 0 and 1 for instance. Numbering restarts at 0 once plugged_ is
    // cleared.
    TVirtualDeviceBuilder b(folder_.Path() + udid + std::to_string(plugged_.size()), udid);
    b.SetValue("DeviceName", std::string("Phone ") + udid[0]);
    b.SetValue("ProductType", "iPhone12,1");
    b.SetPaired(paired);
    b.Write();
    plugged_.push_back(std::make_unique<TPluggedDevice>(b.Folder()));
    // The reference points at the heap object, not into the vector, so it survives later Plug
    // calls. It dangles after plugged_.clear().
    return *plugged_.back();
  }

  am_restore_device* RestoreArrives(std::uint64_t ecid) {
    am_restore_device* r = VirtualControls().VirtualRestoreDeviceArrive(2, ecid, 0x80100008, "F2LREC");
    EXPECT_NE(r, nullptr);
    restore_.push_back(r);
    WaitForNotifications();
    return r;
  }

  void RestoreLeaves(am_restore_device* r) {
    // Erased before the departure is reported, so TearDown does not report the same device again
    // even if the assertion ends this helper early.
    std::erase(restore_, r);
    ASSERT_EQ(VirtualControls().VirtualRestoreDeviceLeave(r), 0);
    WaitForNotifications();
  }

  // Handles the window's messages until the log holds `part` `count` times (the device pool
  // posts from its own thread).
  void WaitForLog(const std::string& part, int count = 1) {
    // The log accumulates over the whole test, so a line that was logged before satisfies the
    // default count at once; pass a higher count to wait for a repeat. On timeout the ASSERT ends
    // only this helper and the test body carries on.
    const auto deadline = std::chrono::steady_clock::now() + kHungAfter;
    while (Count(part) < count) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "never logged: " << part;
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  int Count(const std::string& part) const {
    const std::string text = log_.Text();
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  std::string Current() const {
    // A dash stands for no current device, so tests can compare strings without checking for null.
    return form_->FCurDevice == nullptr ? "-" : form_->FCurDevice->DetailInfo().UniqueDeviceID;
  }
  std::string CurrentRestore() const {
    return form_->FCurRestoreDevice == nullptr ? "-" : form_->FCurRestoreDevice->ECID;
  }

  TLogCapture log_;
  ScopedTempFolder folder_;
  TComponentPtr<TFormTovalinMain> form_;
  std::vector<std::unique_ptr<TPluggedDevice>> plugged_;
  std::vector<am_restore_device*> restore_;
};

TEST_F(DeviceEventsTest, TheCurrentDeviceFollowsArrivalsAndDeparturesInOrder) {
  TPluggedDevice& a = Plug(kUdidA);
  WaitForLog(std::string("do conn normal dev ") + kUdidA);
  EXPECT_EQ(Current(), kUdidA);

  // Devices arriving while one is current are only logged.
  TPluggedDevice& b = Plug(kUdidB);
  WaitForLog(std::string("normal dev connected ") + kUdidB);
  am_restore_device* r = RestoreArrives(0x42);
  // The awaited line names A, the device in use, not the restore-mode device that has just
  // arrived.
  WaitForLog(std::string("normal dev connected ") + kUdidA);
  EXPECT_EQ(Current(), kUdidA);
  EXPECT_EQ(CurrentRestore(), "-");

  // A device that is not the current one leaves: nothing changes.
  b.Unplug();
  WaitForLog(std::string("do disconn normal dev ") + kUdidB);
  EXPECT_EQ(Current(), kUdidA);
  EXPECT_EQ(CurrentRestore(), "-");
  EXPECT_EQ(ScanAbortFlag, 0);

  // The current one leaves: the restore-mode device is the only one left.
  a.Unplug();
  WaitForLog(std::string("do disconn normal dev ") + kUdidA);
  EXPECT_EQ(ScanAbortFlag, 3);
  EXPECT_EQ(Current(), "-");
  EXPECT_EQ(CurrentRestore(), "0x42");

  // Cleared so that the 2 expected below must come from the restore-mode departure and cannot be
  // confused with the 3 left by A.
  ScanAbortFlag = 0;
  TPluggedDevice& c = Plug(kUdidC);
  WaitForLog("restore dev connected F2LREC");
  EXPECT_EQ(CurrentRestore(), "0x42");
  EXPECT_EQ(Current(), "-");

  // The restore-mode device leaves: the normal-mode device takes over.
  RestoreLeaves(r);
  WaitForLog("do disconn restore dev 0x42");
  EXPECT_EQ(ScanAbortFlag, 2);
  EXPECT_EQ(Current(), kUdidC);
  EXPECT_EQ(CurrentRestore(), "-");

  c.Unplug();
  WaitForLog(std::string("do disconn normal dev ") + kUdidC);
  EXPECT_EQ(Current(), "-");
  EXPECT_EQ(CurrentRestore(), "-");
}

TEST_F(DeviceEventsTest, TheLastConnectedDeviceTakesOverAndUntrustedDevicesAreNotTaken) {
  TPluggedDevice& a = Plug(kUdidA);
  WaitForLog(std::string("do conn normal dev ") + kUdidA);
  TPluggedDevice& b = Plug(kUdidB);
  Plug(kUdidC);
  WaitForLog(std::string("normal dev connected ") + kUdidC);
  // Another one leaving keeps the current device, though it is not the last connected.
  b.Unplug();
  WaitForLog(std::string("do disconn normal dev ") + kUdidB);
  EXPECT_EQ(Current(), kUdidA);
  a.Unplug();
  WaitForLog(std::string("do disconn normal dev ") + kUdidA);
  EXPECT_EQ(Current(), kUdidC);

  // Destroying the objects is what makes C leave here; a and b must not be used from this point
  // on.
  plugged_.clear();
  WaitForLog(std::string("do disconn normal dev ") + kUdidC);
  EXPECT_EQ(Current(), "-");
  Plug(kUdidA, false);
  Pump();
  EXPECT_EQ(Current(), "-");
  // The unpaired phone is known to the device source but counted as not ready, so the window has
  // no current device.
  EXPECT_EQ(form_->MobileDevice()->NotReadyCount(), 1);
}

TEST_F(DeviceEventsTest, EventsWaitWhileTheDeviceIsBusy) {
  DeviceBusy = true;
  Plug(kUdidA);
  Pump();
  EXPECT_EQ(Current(), "-");
  // A message that reaches the window meanwhile goes back to the queue as well.
  TAMoblieDevice* a = form_->MobileDevice()->GetDevice(0);
  ASSERT_NE(a, nullptr);
  // Perform calls the window procedure directly instead of going through the message queue, so the
  // handler itself has to respect DeviceBusy.
  form_->Perform(WM_DEVICE_CHANGE, 1, reinterpret_cast<LPARAM>(a));
  EXPECT_EQ(Current(), "-");
  DeviceBusy = false;
  WaitForLog(std::string("do conn normal dev ") + kUdidA);
  EXPECT_EQ(Current(), kUdidA);
}

TEST_F(DeviceEventsTest, ADeviceLeavingSetsTheAbortFlagOnlyWhereItIsInUse) {
  struct {
    const char* page;
    int flag;
  } cases[] = {{"home", 3}, {"results", 0}, {"repair", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    ScanAbortFlag = 0;
    const std::string connected = std::string("do conn normal dev ") + kUdidA;
    // Each pass logs the same lines for the same udid. The second pass starts with one match and
    // therefore waits for two; without the offset it would return before the new event was
    // handled.
    const int before = Count(connected);
    TPluggedDevice& a = Plug(kUdidA);
    WaitForLog(connected, before + 1);
    ASSERT_EQ(Current(), kUdidA);
    TPageTab* page = std::string(c.page) == "home"      ? form_->ptHomePage
                     : std::string(c.page) == "results" ? form_->ptHoardexShow
                                                        : form_->ptFixOS;
    form_->PageNoteFrame->SetActivePage(page);
    const int left = Count(std::string("do disconn normal dev ") + kUdidA);
    a.Unplug();
    WaitForLog(std::string("do disconn normal dev ") + kUdidA, left + 1);
    EXPECT_EQ(ScanAbortFlag, c.flag);
    EXPECT_EQ(Current(), "-");
    // Returns to the home page so the next pass connects its device from the same starting page as
    // the first.
    form_->BackHome();
    plugged_.clear();
  }
}

TEST_F(DeviceEventsTest, PagesSwitchWithTheirTitlePictures) {
  EXPECT_EQ(form_->PageNoteFrame->ActivePage(), form_->ptHomePage);
  form_->ShowRepairPage("0x42", 0x1234, "");
  EXPECT_EQ(form_->PageNoteFrame->ActivePage(), form_->ptFixOS);
  EXPECT_EQ(form_->ImgBGTop->ImageIndex(), 1);
  form_->BackHome();
  EXPECT_EQ(form_->PageNoteFrame->ActivePage(), form_->ptHomePage);
  EXPECT_EQ(form_->ImgBGTop->ImageIndex(), 0);
  form_->ShowResults(folder_.Path(), false);
  EXPECT_EQ(form_->PageNoteFrame->ActivePage(), form_->ptHoardexShow);
  EXPECT_EQ(form_->ImgBGTop->ImageIndex(), 2);
  form_->BackHome();
  EXPECT_EQ(form_->PageNoteFrame->ActivePage(), form_->ptHomePage);
}

TEST_F(DeviceEventsTest, GoingHomeForgetsACurrentDeviceThatHasLeft) {
  TPluggedDevice& a = Plug(kUdidA);
  WaitForLog(std::string("do conn normal dev ") + kUdidA);
  // The departure is held back, as during a backup; going home sees the device gone.
  DeviceBusy = true;
  a.Unplug();
  form_->BackHome();
  EXPECT_EQ(Current(), "-");
  // The held departure is still delivered now, for a device the window has already forgotten, and
  // must leave the current device empty.
  DeviceBusy = false;
  WaitForLog(std::string("do disconn normal dev ") + kUdidA);
  EXPECT_EQ(Current(), "-");
}

}  // namespace

#include "foundation/flags.h"
#include "platform/os/registry.h"

namespace {

// Without the device support the window retries every second; once the support is there, the
// subscription succeeds and the retries stop for good.
TEST_F(DeviceEventsTest, TheDeviceSupportIsRetriedEverySecondUntilItIsThere) {
  ScopedTempFolder machine;
  // Points the machine registry at a file in a fresh temporary folder, so the device support is
  // not found. The checks in the loop are EXPECTs, so a failure there still reaches
  // RegResetHiveFiles.
  RegSetHiveFile(HKEY_LOCAL_MACHINE, machine.Path() + "HKLM.reg", true);
  ITunesReady = false;
  form_->CheckiTunes->SetEnabled(true);
  for (int tick = 1; tick <= 3; ++tick) {
    Advance(1000);
    EXPECT_EQ(Count("InitialModule..."), tick);
    EXPECT_TRUE(form_->CheckiTunes->Enabled());
    EXPECT_FALSE(ITunesReady);
  }
  RegResetHiveFiles();
  Advance(1000);
  EXPECT_TRUE(ITunesReady);
  EXPECT_FALSE(form_->CheckiTunes->Enabled());
  // The two leading spaces matter: "Restore Subscribe ok." has just one space before "Subscribe",
  // so it is not counted here.
  EXPECT_EQ(Count("  Subscribe ok."), 1);
  EXPECT_EQ(Count("Restore Subscribe ok."), 1);
  Advance(5000);
  // Three failed ticks and one successful one make 4. A timer still running would have added five
  // more during the last 5000 ms.
  EXPECT_EQ(Count("InitialModule..."), 4);
}

}  // namespace
