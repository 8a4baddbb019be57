#pragma once
// The virtual device: a folder that stands for a device, for tests and the demo.
//
// The library uses the virtual backend instead of real devices when the environment variable
// TOVALIN_VIRTUAL_DEVICE is set when the library is first used (it is read once). Its value is
// a folder: when that folder holds a device.plist it is one device, otherwise every subfolder
// that holds one is a device (in name order); these devices arrive when the first notification
// subscription is made. An empty value starts with no device; tests plug their own through
// the controls below.
//
// A device folder:
//
//   device.plist   XML or binary property list, a dictionary:
//     UniqueDeviceID  string, required: the device's UDID
//     Paired          Boolean, default true: paired with this computer (trusted)
//     DeviceID        integer, default a new number per plug from 1: the device number of the
//                     record; 0 makes a device that cannot be used
//     ProductID       integer, default 0x12A8; LocationID integer, default 0
//     Values          dictionary: the lockdown values without a domain (DeviceName,
//                     ProductType, ProductVersion, UniqueChipID ...); "UniqueDeviceID" answers
//                     the UDID above when it is not given here
//     Domains         dictionary: domain name -> dictionary of that domain's values
//     Applications    dictionary: bundle id -> application dictionary (CFBundleDisplayName,
//                     ApplicationType "User" or "System", ...)
//     Faults          array of dictionaries, each one scripted fault with the keys Operation,
//                     Code, Times, Path and AfterBytes (as VirtualDeviceAddFault below)
//   unplugged      made while the device is plugged (by another process, at the moment it
//                  chooses): the device leaves as if its cable had been pulled; the library
//                  looks for the file every 200 ms
//   media/         the AFC file area: "/" is this folder. Files, folders and symbolic links;
//                  links resolve inside media/ (an absolute target counts from media/, ".."
//                  stops at media/), so nothing outside the folder is ever reached.
//   anything else  belongs to the tools that work with the device (the backup tool's fixture).
//
// The device's values are read when it is plugged; AFC works on media/ as it is at each call.
//
// Scripted faults (device.plist or VirtualDeviceAddFault): the named operation fails with
// Code for its next Times calls (-1: always). Operations:
//   Connect, ValidatePairing, StartSession, StopSession, Disconnect  the lockdown call fails
//   CopyValue          no value (Path: only for that key)
//   StartService       the service does not start (Path: only for that service name)
//   LookupApplications the lookup fails
//   AFCConnectionOpen  the AFC connection does not open
//   DirectoryOpen, FileInfo, FileOpen  the AFC call fails (Path: only for that device path)
//   FileRead           a read that reaches past byte AfterBytes of the file fails
//                      (Path: only for that file)
//   ShortRead          the file reads as if it ended after AfterBytes bytes (reads there
//                      answer 0 bytes and success)
//
// Notifications of the virtual device come on the library's notification thread, as those of
// real devices do.
#include <stdint.h>

#include "platform/mobiledevice/mobiledevice_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TOVALIN_VIRTUAL_DEVICE_ENV "TOVALIN_VIRTUAL_DEVICE"

// The test controls, exported by libiTunesMobileDevice.so beside the device calls. Each answers
// MD_E_UNSUPPORTED (or null, or 0) when the real backend is in use.

// Non-zero when the virtual backend is in use.
typedef int32_t VirtualDeviceIsActiveProc(void);
// Plugs the device of that folder in: a new record (also for a folder plugged before: the
// same device announced twice), announced as arrived. Null when the folder's device.plist does
// not read or has no UniqueDeviceID.
typedef struct am_device* VirtualDevicePlugProc(const char* folder);
// The device leaves (announced as left); calls on it fail from now on.
typedef MDResult VirtualDeviceUnplugProc(struct am_device* device);
// The user trusted this computer: the device is paired and announced with MD_NOTIFY_PAIRED.
typedef MDResult VirtualDevicePairProc(struct am_device* device);
// One more scripted fault (see above); path may be null, after_bytes is used by FileRead and
// ShortRead only.
typedef MDResult VirtualDeviceAddFaultProc(struct am_device* device, const char* operation, MDResult code,
                                           int32_t times, const char* path, int64_t after_bytes);
// Every lockdown call on the device (connect, pairing, session, value, service and application
// calls) takes this long, so tests can see calls that overlap.
typedef MDResult VirtualDeviceSetCallDelayProc(struct am_device* device, uint32_t milliseconds);
// How many times the operation (the names above, plus IsPaired and FileClose) was called on
// the device.
typedef int64_t VirtualDeviceCallCountProc(struct am_device* device, const char* operation);
// How many lockdown calls on the device began while another one on it was still running.
typedef int64_t VirtualDeviceOverlapCountProc(struct am_device* device);
// A device in DFU (kind 1) or recovery (kind 2) mode arrives / leaves.
typedef struct am_restore_device* VirtualRestoreDeviceArriveProc(int32_t kind, uint64_t ecid, int32_t product_type,
                                                                 const char* serial_number);
typedef MDResult VirtualRestoreDeviceLeaveProc(struct am_restore_device* device);
// Waits until every notification queued so far has been delivered: MD_SUCCESS, or MD_E_TIMEOUT.
// Answers at once on the notification thread itself.
typedef MDResult VirtualDeviceWaitIdleProc(uint32_t timeout_ms);

#define TOVALIN_VIRTUAL_DEVICE_NAMES(FN)                                                                   \
  FN(VirtualDeviceIsActive) FN(VirtualDevicePlug) FN(VirtualDeviceUnplug) FN(VirtualDevicePair)           \
  FN(VirtualDeviceAddFault) FN(VirtualDeviceSetCallDelay) FN(VirtualDeviceCallCount)                      \
  FN(VirtualDeviceOverlapCount) FN(VirtualRestoreDeviceArrive) FN(VirtualRestoreDeviceLeave)              \
  FN(VirtualDeviceWaitIdle)

#ifdef __cplusplus
}
#endif
