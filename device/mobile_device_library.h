#pragma once
// The device maker's mobile-device library and its CoreFoundation library, bound at run time.
//
// The program does not link them: LoadMobileDeviceLibrary finds them through the installation's
// HKEY_LOCAL_MACHINE values (read-only to the program), loads both and fills one entry-point
// variable per exported name, in the order of the two name tables. Every call into the
// libraries goes through these variables, which are named as the exports are
// (AMDeviceConnect(device), CFRelease(object), kCFBooleanTrue.Value()). A variable that is not
// bound raises EDeviceLibraryError when called, instead of jumping nowhere. Once loaded, the
// libraries stay loaded for the life of the process.
//
// On this system the files are libiTunesMobileDevice.so in the support folder and
// libCoreFoundation.so in the "Apple Application Support" folder beside it; the backup tool is
// "AppleMobileBackup" in the support folder. The device library finds its CoreFoundation
// library through its own run path, so nothing like a process-wide library search folder is
// changed.
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "platform/base/errors.h"
#include "platform/mobiledevice/corefoundation/cf_types.h"
#include "platform/mobiledevice/mobiledevice_types.h"

class EDeviceLibraryError : public Exception {
 public:
  using Exception::Exception;
};

// One bound name: its address, null until bound.
class TEntryPointBase {
 public:
  explicit TEntryPointBase(const char* name) : name_(name) {}
  TEntryPointBase(const TEntryPointBase&) = delete;
  TEntryPointBase& operator=(const TEntryPointBase&) = delete;

  const char* Name() const { return name_; }
  bool Bound() const { return address_.load(std::memory_order_acquire) != nullptr; }
  void* Address() const { return address_.load(std::memory_order_acquire); }
  void Bind(void* address) { address_.store(address, std::memory_order_release); }

 protected:
  // The address; raises EDeviceLibraryError when the name is not bound.
  void* Require() const;

 private:
  const char* name_;
  std::atomic<void*> address_{nullptr};
};

template <typename F>
class TEntryPoint;

// A bound call: called like the function itself.
template <typename R, typename... A>
class TEntryPoint<R(A...)> : public TEntryPointBase {
 public:
  using TEntryPointBase::TEntryPointBase;
  R operator()(A... args) const { return reinterpret_cast<R (*)(A...)>(Require())(args...); }
};

// A bound variable of the library: Value() reads it.
template <typename T>
class TDataEntryPoint : public TEntryPointBase {
 public:
  using TEntryPointBase::TEntryPointBase;
  T Value() const { return *static_cast<const T*>(Require()); }
};

#define TOVALIN_DECLARE_ENTRY(name) extern TEntryPoint<name##Proc> name;
#define TOVALIN_DECLARE_DATA_ENTRY(name, type) extern TDataEntryPoint<type> name;
TOVALIN_MOBILEDEVICE_NAMES(TOVALIN_DECLARE_ENTRY)
TOVALIN_COREFOUNDATION_NAMES(TOVALIN_DECLARE_ENTRY, TOVALIN_DECLARE_DATA_ENTRY)
#undef TOVALIN_DECLARE_ENTRY
#undef TOVALIN_DECLARE_DATA_ENTRY

// The two name tables, in binding order (85 and 38 entries).
std::span<TEntryPointBase* const> MobileDeviceEntryPoints();
std::span<TEntryPointBase* const> CoreFoundationEntryPoints();

inline constexpr char kMobileDeviceLibraryFile[] = "libiTunesMobileDevice.so";
inline constexpr char kCoreFoundationLibraryFile[] = "libCoreFoundation.so";
inline constexpr char kBackupToolFile[] = "AppleMobileBackup";

// The installation's keys of HKEY_LOCAL_MACHINE: "InstallDir" (the support folder) in the first,
// "iTunesMobileDeviceDLL" (the library file) in the second.
inline constexpr char kDeviceSupportKey[] = "SOFTWARE\\Apple Inc.\\Apple Mobile Device Support";
inline constexpr char kDeviceSupportSharedKey[] = "SOFTWARE\\Apple Inc.\\Apple Mobile Device Support\\Shared";

// A text value of HKEY_LOCAL_MACHINE, "" when the key or the value is missing or cannot be read.
std::string ReadMachineValue(const std::string& key, const std::string& name);

// Binds both libraries (every call repeats every step): 0 on success, 3 when a folder or a
// library file is missing, 126 (ERROR_MOD_NOT_FOUND) when a library does not load, 127
// (ERROR_PROC_NOT_FOUND) when a name is missing. Never raises; failures are logged.
int LoadMobileDeviceLibrary();

// The shell folder of a CSIDL number without a trailing "/" ("" for a number this system has
// no folder for): 43, the common program-files folder, is /usr/lib.
void GetCsidlFolder(int csidl, std::string& path);

// The full path of the backup tool in the support folder; empty until a binding got as far as
// finding that folder.
std::string BackupToolPath();

// The device library file the last binding loaded ("" before), for the virtual device's test
// controls, which it exports beside the device calls.
std::string BoundMobileDeviceLibraryPath();

// Owns one CoreFoundation object and releases it through the bound CFRelease.
class TCFHolder {
 public:
  TCFHolder() = default;
  explicit TCFHolder(CFTypeRef object) : object_(object) {}
  ~TCFHolder() { Reset(); }
  TCFHolder(const TCFHolder&) = delete;
  TCFHolder& operator=(const TCFHolder&) = delete;

  CFTypeRef Get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void Reset(CFTypeRef object = nullptr);

 private:
  CFTypeRef object_ = nullptr;
};
