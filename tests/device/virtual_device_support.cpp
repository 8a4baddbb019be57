/*
 * Lets device tests describe a device as a folder, plug it into the library's virtual backend and
 * read what the program logs. VirtualControls binds the control functions into one shared table,
 * which the device helpers call through. Plugging and unplugging both end in WaitForNotifications,
 * so a test goes on only after the queued notifications are delivered or the wait has failed.
 */
#include "tests/device/virtual_device_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "device/device_monitor.h"
#include "device/mobile_device_library.h"
#include "foundation/log.h"
#include "platform/base/dynamic_library.h"
#include "platform/base/files.h"
#include "platform/base/utf.h"
#include "tests/support/hang_limit.h"

namespace {

// Chosen before main, so the library never starts with real devices in this program.
[[maybe_unused]] const int kVirtualBackend = setenv(TOVALIN_VIRTUAL_DEVICE_ENV, "", 0);

}  // namespace

const TVirtualControls& VirtualControls() {
  static TVirtualControls controls;
  // VirtualDevicePlug doubles as the bound flag: it stays null after a failed open, so the next
  // call tries again.
  if (controls.VirtualDevicePlug == nullptr) {
    if (!InitialModule()) ADD_FAILURE() << "InitialModule failed: " << LastDeviceLibraryResult;
    const std::unique_ptr<TDynamicLibrary> library = TDynamicLibrary::Open(BoundMobileDeviceLibraryPath());
    if (!library) {
      ADD_FAILURE() << "the device library does not open: " << BoundMobileDeviceLibraryPath();
      return controls;
    }
// The member's name is also the symbol's name: VirtualDevicePlug is looked up under that text and
// cast to VirtualDevicePlugProc*.
#define TOVALIN_CONTROL_BIND(name) controls.name = reinterpret_cast<name##Proc*>(library->Symbol(#name));
    TOVALIN_VIRTUAL_DEVICE_NAMES(TOVALIN_CONTROL_BIND)
#undef TOVALIN_CONTROL_BIND
    // Closing this handle leaves the library loaded: the binding holds it for the process.
  }
  EXPECT_EQ(controls.VirtualDeviceIsActive(), 1);
  return controls;
}

void WaitForNotifications() {
  ASSERT_EQ(VirtualControls().VirtualDeviceWaitIdle(static_cast<std::uint32_t>(std::chrono::milliseconds(kHungAfter).count())), 0)
      << "the virtual device's notifications never went quiet";
}

std::string MakeDeviceFolder(const std::string& root, const std::string& name,
                             const std::function<void(TVirtualDeviceBuilder&)>& edit) {
  TVirtualDeviceBuilder b(JoinPath(root, name), kTestUdid);
  b.SetValue("DeviceName", "Anna's iPhone");
  b.SetValue("DeviceClass", "iPhone");
  b.SetValue("ProductType", "iPhone12,1");
  b.SetValue("ProductVersion", "14.2");
  b.SetValue("SerialNumber", "F2LTEST0001");
  b.SetIntegerValue("UniqueChipID", 0x00000A1B2C3D4E5F);
  b.SetBoolValue("WillEncrypt", false, "com.apple.mobile.backup");
  b.AddApplication("com.example.notes", "Notes Plus", "User");
  // The defaults include an application without a name, a file of zero bytes and a folder with no
  // file in it, so tests that count entries must allow for them.
  b.AddApplication("com.example.nameless", std::nullopt, "User");
  b.AddApplication("com.apple.mobilesafari", "Safari", "System");
  b.AddMediaFile("/DCIM/100APPLE/IMG_0001.JPG", "jpeg bytes");
  b.AddMediaFile("/Books/empty.epub", "");
  b.AddMediaFolder("/Podcasts");
  if (edit) edit(b);
  b.Write();
  return b.Folder();
}

TPluggedDevice::TPluggedDevice(const std::string& folder) {
  handle_ = VirtualControls().VirtualDevicePlug(folder.c_str());
  EXPECT_NE(handle_, nullptr) << folder;
  // A failed plug leaves this false, so the destructor has nothing to unplug.
  plugged_ = handle_ != nullptr;
  WaitForNotifications();
}

TPluggedDevice::~TPluggedDevice() { Unplug(); }

void TPluggedDevice::Unplug() {
  if (!plugged_) return;
  // Cleared first, so the destructor does nothing after an explicit Unplug.
  plugged_ = false;
  EXPECT_EQ(VirtualControls().VirtualDeviceUnplug(handle_), 0);
  WaitForNotifications();
}

std::int64_t TPluggedDevice::Calls(const char* operation) const {
  return VirtualControls().VirtualDeviceCallCount(handle_, operation);
}

TLogCapture::TLogCapture() : file_(folder_.Path() + "test.log") { TLogManage::Instance().SetFileName(file_); }

// The body runs before the members are destroyed, so the log's file name changes while folder_
// still exists.
TLogCapture::~TLogCapture() { TLogManage::Instance().SetFileName(""); }

std::string TLogCapture::Text() const {
  if (!FileExists(file_)) return {};
  const std::string bytes = ReadFileToString(file_);
  if (bytes.size() < 2) return {};
  // Skips the two-byte mark at the start without checking it: of FF FE 41 00 only 41 00 is
  // converted, giving "A".
  return Utf16LeBytesToUtf8({reinterpret_cast<const std::uint8_t*>(bytes.data()) + 2, bytes.size() - 2});
}
