#pragma once
// One device that the device library reported.
//
// TAMoblieDevice (the class name is spelled so) stands for a device in normal mode: it opens
// and keeps a lockdown session, reads the device's identity once into a TDeviceDetailInfo,
// answers single lockdown values as text, number or property list, lists the installed
// applications and opens the device's media file area. TARestoreModeDevice stands for a device
// in DFU or recovery mode and carries its identity only.
//
// Threads: the notification thread, workers and the main thread all use one device object.
// Connect, Disconnect, the value reads and the application list run one at a time per device
// (under its session lock), and the fields they change are read under the same lock; the AFC
// calls of the file area take the separate Lock(). Library failures never raise out of these
// operations: Connect logs and answers false with LastResult set, value reads answer "", 0 or
// no node.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/device_detail_info.h"
#include "platform/base/datetime.h"
#include "platform/base/sync_objects.h"
#include "platform/base/tobject.h"
#include "platform/devicebackup/cdlapi.h"
#include "platform/mobiledevice/corefoundation/cf_types.h"
#include "platform/mobiledevice/mobiledevice_types.h"

class TMediaDirectory;

// The text of a CF string; "" for null, for another object or when the conversion fails.
std::string CFStringToString(CFStringRef text);
// The value of a CF number, read with its own type code and size: codes 1 and 7 as one
// unsigned byte, 2 and 8 as two bytes, 3 and 10 as four bytes, 4 and 11 as eight bytes
// (signed); every other code (floats, 9 and codes above 11) gives 0, as does a failure.
std::int64_t CFNumberToInt64(CFNumberRef number);

class TAMoblieDevice : public TObject {
 public:
  // No library call; the handle is the library's device record (not owned).
  explicit TAMoblieDevice(am_device* handle);
  // Does not disconnect.
  ~TAMoblieDevice() override;
  TAMoblieDevice(const TAMoblieDevice&) = delete;
  TAMoblieDevice& operator=(const TAMoblieDevice&) = delete;

  am_device* Handle() const { return handle_; }
  // A copy of the identity values read so far.
  TDeviceDetailInfo DetailInfo() const;
  std::int32_t LastResult() const;
  bool SessionOpen() const;
  bool InfoRead() const;
  TDateTime SessionStart() const;
  // Serialises the AFC calls of the device's file area.
  TCriticalSection& Lock() { return lock_; }

  // Opens a session. Without force, a session younger than 30 whole seconds is reused. An
  // unpaired device logs "Paired failed:0", is disconnected and leaves LastResult 0.
  bool Connect(bool force);
  // Stops an open session and disconnects; false only when a step raised.
  bool Disconnect();
  // Fills DetailInfo once (InfoRead); a step that raises leaves InfoRead false for the next
  // Connect to try again.
  void ReadDeviceInfo();

  // A lockdown value (key and domain empty = none). Nothing while no session is open; a value
  // that comes back empty is asked for once more after Connect(false).
  std::string CopyValueAsString(const std::string& key, const std::string& domain);
  std::int64_t CopyValueAsInt64(const std::string& key, const std::string& domain);
  // A node of the device-backup helper library, freed by the caller; null when none.
  cdl_plist_t CopyValueAsPlist(const std::string& key, const std::string& domain);

  // Adds "bundle id=display name" per installed application (user applications only unless
  // all; "-" when an application has no display name; an existing name gets its value
  // replaced) and answers the list's count, earlier lines included.
  int GetApplications(std::vector<std::string>& list, bool all);
  // Adds the bundle ids only; the list's count.
  int GetApplicationIds(std::vector<std::string>& list, bool all);

  // The media file area, ready for use, or null (logged as "GetMediaDir failed 0x........").
  std::unique_ptr<TMediaDirectory> GetMediaDir();

  // The clock of the session age (the local time by default); tests inject their own.
  void SetClock(std::function<TDateTime()> clock);

 private:
  // Asks the library for the value, once more after Connect(false) when it comes back empty.
  // The caller holds the session lock. Null when no session is open.
  CFTypeRef CopyValue(const std::string& key, const std::string& domain);

  am_device* const handle_;
  TCriticalSection lock_;
  mutable TCriticalSection session_lock_;  // everything below
  TDeviceDetailInfo detail_info_;
  std::int32_t last_result_ = 0;
  bool session_open_ = false;
  bool info_read_ = false;
  TDateTime session_start_ = 0;
  std::function<TDateTime()> clock_;
};

class TARestoreModeDevice : public TObject {
 public:
  // Reads the identity: kind 1 (DFU) the ECID and product type; any other kind (recovery) also
  // the serial number. Raises EDeviceLibraryError when the library is not bound.
  TARestoreModeDevice(am_restore_device* handle, int kind);

  am_restore_device* const Handle;
  const int Kind;               // 1 DFU, 2 recovery
  std::string ECID;             // "0x" + upper-case hexadecimal, "" when the ECID is 0
  std::string SerialNumber;     // recovery mode only
  std::int32_t ProductType = 0;
};
