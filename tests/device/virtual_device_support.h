#pragma once
// The device tests run against the real library files, bound as the program binds them, with
// the virtual device backend (selected for the whole test program before the library is first
// used). Tests plug their own devices through the library's test controls.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/temp_folder.h"
#include "platform/mobiledevice/virtual_device.h"
#include "tools/devicebuilder/device_builder.h"

struct TVirtualControls {
#define TOVALIN_CONTROL_MEMBER(name) name##Proc* name = nullptr;
  TOVALIN_VIRTUAL_DEVICE_NAMES(TOVALIN_CONTROL_MEMBER)
#undef TOVALIN_CONTROL_MEMBER
};

// Binds the library (the first time) and answers its controls. Tests that bind other library
// files bind the real ones again when they end (InitialModule).
const TVirtualControls& VirtualControls();

// Waits until the notification thread has delivered everything queued so far.
void WaitForNotifications();

// A device folder under root with the usual identity, applications and media files; `edit`
// may change it before device.plist is written.
std::string MakeDeviceFolder(const std::string& root, const std::string& name,
                             const std::function<void(TVirtualDeviceBuilder&)>& edit = {});

// A device plugged in for one test; unplugged (and the departure delivered) when it goes.
class TPluggedDevice {
 public:
  explicit TPluggedDevice(const std::string& folder);
  ~TPluggedDevice();
  TPluggedDevice(const TPluggedDevice&) = delete;
  TPluggedDevice& operator=(const TPluggedDevice&) = delete;

  am_device* Handle() const { return handle_; }
  std::int64_t Calls(const char* operation) const;
  void Unplug();

 private:
  am_device* handle_ = nullptr;
  bool plugged_ = false;
};

// The program's log goes to a private file while the object lives.
class TLogCapture {
 public:
  TLogCapture();
  ~TLogCapture();
  TLogCapture(const TLogCapture&) = delete;
  TLogCapture& operator=(const TLogCapture&) = delete;

  std::string Text() const;
  bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }

 private:
  ScopedTempFolder folder_;
  std::string file_;
};

inline constexpr char kTestUdid[] = "00008030-0011223344556677889900aabbccddee";
