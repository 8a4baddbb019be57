#pragma once
// Types of the mobile-device library (libiTunesMobileDevice.so): devices in normal mode and in
// DFU or recovery mode, their notifications, lockdown values, services and the AFC file area.
//
// This header only describes the library: types, result codes, the shape of each exported
// call and the list of exported names in the order callers bind them. The program binds the
// library at run time by name; the library's sources include mobiledevice.h, which declares
// the exports.
//
// Rules every call keeps:
// - Results are 32-bit codes, 0 for success: device and lockdown calls answer MD_E_* codes,
//   AFC calls the AFC status codes (MD_AFC_E_*).
// - Every handle the library gives (device and restore-mode records, service handles, AFC
//   connections, directories, key/value dictionaries) is checked on each call: a handle the
//   library does not know, or one already closed, gets an error, never a crash.
// - Device records and restore-mode records live until the process ends, also after the
//   device left, so callers may keep them; calls on a device that left answer
//   MD_E_NOT_CONNECTED.
// - Notifications arrive on one thread of the library's own (the same for normal and restore
//   mode), in the order things happened; the thread is never the caller's.
// - Calls may come from any thread. Calls on one device are not serialised for the caller:
//   callers that share a device between threads serialise their session and value calls.
//   One AFC connection may be used from several threads; its calls run one at a time.
// - CoreFoundation objects that the library returns from Copy and Lookup calls belong to the
//   caller (CFRelease); a directory name from AFCDirectoryRead and the texts of
//   AFCKeyValueRead stay valid until the next read or the close of that handle.
#include <stdint.h>

#include "platform/mobiledevice/corefoundation/cf_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t MDResult;

// Result codes of device and lockdown calls.
#define MD_SUCCESS ((MDResult)0)
#define MD_E_UNDEFINED ((MDResult)0xE8000001)
#define MD_E_NO_RESOURCES ((MDResult)0xE8000003)
#define MD_E_READ ((MDResult)0xE8000004)
#define MD_E_WRITE ((MDResult)0xE8000005)
#define MD_E_INVALID_ARGUMENT ((MDResult)0xE8000007)
#define MD_E_NOT_FOUND ((MDResult)0xE8000008)
#define MD_E_NOT_CONNECTED ((MDResult)0xE800000B)
#define MD_E_TIMEOUT ((MDResult)0xE800000C)
#define MD_E_UNSUPPORTED ((MDResult)0xE800000F)
#define MD_E_BUSY ((MDResult)0xE8000011)
#define MD_E_INVALID_RESPONSE ((MDResult)0xE8000013)
#define MD_E_MISSING_VALUE ((MDResult)0xE8000015)
#define MD_E_SESSION_INACTIVE ((MDResult)0xE800001F)
#define MD_E_SERVICE_FAILED ((MDResult)0xE8000022)
#define MD_E_NOT_PAIRED ((MDResult)0xE8000025)
#define MD_E_PAIRING_PENDING ((MDResult)0xE8000026)
#define MD_E_USER_DENIED_PAIRING ((MDResult)0xE8000027)
#define MD_E_PASSWORD_PROTECTED ((MDResult)0xE8000028)
#define MD_E_NO_DEVICE_SERVICE ((MDResult)0xE8000030)  // usbmuxd does not run

// AFC status codes.
#define MD_AFC_SUCCESS 0
#define MD_AFC_E_UNKNOWN 1
#define MD_AFC_E_NO_RESOURCES 3
#define MD_AFC_E_READ 4
#define MD_AFC_E_WRITE 5
#define MD_AFC_E_INVALID_ARGUMENT 7
#define MD_AFC_E_NOT_FOUND 8
#define MD_AFC_E_IS_DIRECTORY 9
#define MD_AFC_E_PERMISSION 10
#define MD_AFC_E_NOT_CONNECTED 11
#define MD_AFC_E_TIMEOUT 12
#define MD_AFC_E_NOT_SUPPORTED 15
#define MD_AFC_E_EXISTS 16
#define MD_AFC_E_IO 20
#define MD_AFC_E_INTERNAL 23
#define MD_AFC_E_NOT_A_DIRECTORY 26

// Messages of a device notification.
enum {
  MD_NOTIFY_ARRIVED = 1,     // a device arrived
  MD_NOTIFY_LEFT = 2,        // it left
  MD_NOTIFY_UNSUBSCRIBED = 3,
  MD_NOTIFY_PAIRED = 4       // a device that arrived unpaired has been paired with this computer
};

// AFC file modes.
enum {
  MD_AFC_MODE_READ = 1,
  MD_AFC_MODE_READ_WRITE = 2,
  MD_AFC_MODE_WRITE_CREATE = 3,
  MD_AFC_MODE_READ_WRITE_CREATE = 4,
  MD_AFC_MODE_APPEND = 5,
  MD_AFC_MODE_READ_APPEND = 6
};

// Restore-mode kinds.
enum { MD_RESTORE_KIND_DFU = 1, MD_RESTORE_KIND_RECOVERY = 2 };

// The device record of a normal-mode device. Its first 76 bytes are laid out as callers read
// them (words little-endian); the library's own state is elsewhere.
struct am_device {
  uint8_t identifier[16];    // bytes 0-15
  uint32_t device_id;        // 16: the device number; 0 for a device that cannot be used
  uint32_t product_id;       // 20: USB product id
  uint32_t serial_reserved;  // 24
  uint32_t reserved1;        // 28
  uint32_t reserved2;        // 32
  uint32_t location_id;      // 36
  uint8_t reserved3[8];      // 40-47
  uint32_t reserved4;        // 48
  uint8_t reserved5[24];     // 52-75
};

struct am_device_notification;  // a subscription
struct am_device_notification_callback_info {
  struct am_device* device;
  uint32_t message;  // MD_NOTIFY_*
  struct am_device_notification* subscription;
};
typedef void (*am_device_notification_callback)(struct am_device_notification_callback_info* info, void* context);

struct am_restore_device;  // a device in DFU or recovery mode
typedef void (*am_restore_device_notification_callback)(struct am_restore_device* device, void* context);

struct am_service;       // a started service
struct afc_connection;   // an AFC connection over a started service
struct afc_directory;    // an open directory listing
struct afc_dictionary;   // a key/value dictionary (file or device information)
typedef uint64_t afc_file_ref;

// The shape of each exported call, in binding order.
typedef MDResult AMDeviceNotificationSubscribeProc(am_device_notification_callback callback, uint32_t unused0,
                                                   uint32_t unused1, void* context,
                                                   struct am_device_notification** subscription);
typedef MDResult AMDeviceNotificationUnsubscribeProc(struct am_device_notification* subscription);
typedef uint32_t AMDeviceGetConnectionIDProc(struct am_device* device);
typedef CFStringRef AMDeviceCopyDeviceIdentifierProc(struct am_device* device);
typedef MDResult AMDeviceConnectProc(struct am_device* device);
typedef int32_t AMDeviceIsPairedProc(struct am_device* device);
typedef MDResult AMDevicePairProc(struct am_device* device);
typedef MDResult AMDeviceValidatePairingProc(struct am_device* device);
typedef MDResult AMDeviceStartSessionProc(struct am_device* device);
typedef CFTypeRef AMDeviceCopyValueProc(struct am_device* device, CFStringRef domain, CFStringRef key);
typedef MDResult AMDeviceStartServiceProc(struct am_device* device, CFStringRef name, struct am_service** service);
typedef MDResult AMDeviceStopSessionProc(struct am_device* device);
typedef MDResult AFCConnectionOpenProc(struct am_service* service, uint32_t io_timeout,
                                       struct afc_connection** connection);
typedef MDResult AFCDeviceInfoOpenProc(struct afc_connection* connection, struct afc_dictionary** info);
typedef MDResult AFCDirectoryOpenProc(struct afc_connection* connection, const char* path,
                                      struct afc_directory** directory);
typedef MDResult AFCDirectoryReadProc(struct afc_connection* connection, struct afc_directory* directory,
                                      char** name);
typedef MDResult AFCDirectoryCloseProc(struct afc_connection* connection, struct afc_directory* directory);
typedef MDResult AFCDirectoryCreateProc(struct afc_connection* connection, const char* path);
typedef MDResult AFCRemovePathProc(struct afc_connection* connection, const char* path);
typedef MDResult AFCRenamePathProc(struct afc_connection* connection, const char* from, const char* to);
typedef MDResult AFCLinkPathProc(struct afc_connection* connection, uint64_t kind, const char* target,
                                 const char* link);
typedef MDResult AFCFileRefOpenProc(struct afc_connection* connection, const char* path, uint64_t mode,
                                    afc_file_ref* ref);
typedef MDResult AFCFileRefReadProc(struct afc_connection* connection, afc_file_ref ref, void* buffer,
                                    uint32_t* length);
typedef MDResult AFCFileRefWriteProc(struct afc_connection* connection, afc_file_ref ref, const void* buffer,
                                     uint32_t length);
typedef MDResult AFCFileRefSeekProc(struct afc_connection* connection, afc_file_ref ref, int64_t offset,
                                    uint64_t origin);
typedef MDResult AFCFileRefTellProc(struct afc_connection* connection, afc_file_ref ref, uint64_t* position);
typedef MDResult AFCFileRefSetFileSizeProc(struct afc_connection* connection, afc_file_ref ref, uint64_t size);
typedef MDResult AFCFileRefLockProc(struct afc_connection* connection, afc_file_ref ref, uint32_t mode);
typedef MDResult AFCFileRefUnlockProc(struct afc_connection* connection, afc_file_ref ref);
typedef MDResult AFCFileRefCloseProc(struct afc_connection* connection, afc_file_ref ref);
typedef MDResult AFCFileInfoOpenProc(struct afc_connection* connection, const char* path,
                                     struct afc_dictionary** info);
typedef MDResult AFCKeyValueReadProc(struct afc_dictionary* dictionary, char** key, char** value);
typedef MDResult AFCKeyValueCloseProc(struct afc_dictionary* dictionary);
typedef void* AFCConnectionGetContextProc(struct afc_connection* connection);
typedef uint32_t AFCConnectionGetFSBlockSizeProc(struct afc_connection* connection);
typedef uint32_t AFCConnectionGetIOTimeoutProc(struct afc_connection* connection);
typedef uint32_t AFCConnectionGetSocketBlockSizeProc(struct afc_connection* connection);
typedef MDResult AFCConnectionCloseProc(struct afc_connection* connection);
typedef MDResult AMRestoreRegisterForDeviceNotificationsProc(am_restore_device_notification_callback dfu_arrived,
                                                             am_restore_device_notification_callback recovery_arrived,
                                                             am_restore_device_notification_callback dfu_left,
                                                             am_restore_device_notification_callback recovery_left,
                                                             uint32_t unused, void* context);
typedef MDResult AMRestoreEnableFileLoggingProc(const char* path);
typedef CFMutableDictionaryRef AMRestoreCreateDefaultOptionsProc(CFAllocatorRef allocator);
typedef MDResult AMRestorePerformRecoveryModeRestoreProc(struct am_restore_device* device, CFDictionaryRef options,
                                                         void* callback, void* context);
typedef MDResult AMRestorePerformRestoreModeRestoreProc(struct am_restore_device* device, CFDictionaryRef options,
                                                        void* callback, void* context);
typedef struct am_restore_device* AMRestoreModeDeviceCreateProc(uint32_t unused0, uint32_t connection_id,
                                                                uint32_t unused1);
typedef MDResult AMRestoreCreatePathsForBundleProc(CFStringRef bundle_path, CFStringRef kernel_cache_type,
                                                   CFStringRef ramdisk_type, uint32_t unused0,
                                                   CFStringRef* ramdisk_path, CFStringRef* kernel_cache_path,
                                                   uint32_t unused1, CFStringRef* restore_path);
typedef MDResult AMRestoreModeDeviceRebootProc(struct am_restore_device* device);
typedef MDResult AMDeviceEnterRecoveryProc(struct am_device* device);
typedef MDResult AMDeviceDisconnectProc(struct am_device* device);
typedef MDResult AMDeviceStartServiceWithOptionsProc(struct am_device* device, CFStringRef name,
                                                     CFDictionaryRef options, struct am_service** service);
typedef int32_t AFCConnectionIsValidProc(struct afc_connection* connection);
typedef MDResult AFCConnectionSetContextProc(struct afc_connection* connection, void* context);
typedef MDResult AFCConnectionSetFSBlockSizeProc(struct afc_connection* connection, uint32_t size);
typedef MDResult AFCConnectionSetIOTimeoutProc(struct afc_connection* connection, uint32_t timeout);
typedef MDResult AFCConnectionSetSocketBlockSizeProc(struct afc_connection* connection, uint32_t size);
typedef MDResult AFCConnectionInvalidateProc(struct afc_connection* connection);
typedef MDResult AFCFlushDataProc(struct afc_connection* connection, afc_file_ref ref);
typedef MDResult AMDeviceLookupApplicationsProc(struct am_device* device, CFDictionaryRef options,
                                                CFDictionaryRef* applications);
typedef MDResult AMDPostNotificationProc(struct am_service* service, CFStringRef notification, CFStringRef user_info);
typedef MDResult AMDObserveNotificationProc(struct am_service* service, CFStringRef notification);
typedef MDResult AMDListenForNotificationsProc(struct am_service* service, void* callback, void* context);
typedef MDResult AMDShutdownNotificationProxyProc(struct am_service* service);
typedef MDResult AMDeviceActivateProc(struct am_device* device, CFDictionaryRef record);
typedef MDResult AMDeviceDeactivateProc(struct am_device* device);
typedef MDResult AMDeviceRemoveValueProc(struct am_device* device, CFStringRef domain, CFStringRef key);
typedef MDResult AMDeviceSecureInstallApplicationProc(int32_t unused, struct am_device* device, CFURLRef url,
                                                      CFDictionaryRef options, void* callback, void* context);
typedef MDResult AMDeviceArchiveApplicationProc(struct am_device* device, CFStringRef bundle_id,
                                                CFDictionaryRef options, void* callback, void* context);
typedef MDResult AMDeviceSecureTransferPathProc(int32_t unused, struct am_device* device, CFURLRef url,
                                                CFDictionaryRef options, void* callback, void* context);
typedef uint64_t AMRecoveryModeDeviceGetECIDProc(struct am_restore_device* device);
typedef uint32_t AMRecoveryModeDeviceGetBoardIDProc(struct am_restore_device* device);
typedef uint32_t AMRecoveryModeDeviceGetChipIDProc(struct am_restore_device* device);
typedef uint64_t AMDFUModeDeviceGetECIDProc(struct am_restore_device* device);
typedef uint32_t AMDFUModeDeviceGetBoardIDProc(struct am_restore_device* device);
typedef uint32_t AMDFUModeDeviceGetLocationIDProc(struct am_restore_device* device);
typedef uint32_t AMDFUModeDeviceGetProductIDProc(struct am_restore_device* device);
typedef uint32_t AMDFUModeDeviceGetChipIDProc(struct am_restore_device* device);
typedef MDResult AMRecoveryModeDeviceRebootProc(struct am_restore_device* device);
typedef CFStringRef AMRecoveryModeDeviceCopySerialNumberProc(struct am_restore_device* device);
typedef CFStringRef AMRecoveryModeGetSoftwareBuildVersionProc(struct am_restore_device* device);
typedef uint32_t AMRecoveryModeDeviceGetProductIDProc(struct am_restore_device* device);
typedef int32_t AMRecoveryModeDeviceGetProductTypeProc(struct am_restore_device* device);
typedef CFTypeID AMRecoveryModeDeviceGetTypeIDProc(void);
typedef int32_t AMDFUModeDeviceGetProductTypeProc(struct am_restore_device* device);
typedef MDResult AMRecoveryModeDeviceSetAutoBootProc(struct am_restore_device* device, uint8_t auto_boot);
typedef CFTypeID AMDFUModeDeviceGetTypeIDProc(void);
typedef MDResult AMDeviceSecureUninstallApplicationProc(int32_t unused, struct am_device* device,
                                                        CFStringRef bundle_id, CFDictionaryRef options,
                                                        void* callback, void* context);

// The exported names in the order callers bind them; FN(name) for a call of type nameProc.
#define TOVALIN_MOBILEDEVICE_NAMES(FN)                                                                          \
  FN(AMDeviceNotificationSubscribe) FN(AMDeviceNotificationUnsubscribe) FN(AMDeviceGetConnectionID)            \
  FN(AMDeviceCopyDeviceIdentifier) FN(AMDeviceConnect) FN(AMDeviceIsPaired) FN(AMDevicePair)                   \
  FN(AMDeviceValidatePairing) FN(AMDeviceStartSession) FN(AMDeviceCopyValue) FN(AMDeviceStartService)          \
  FN(AMDeviceStopSession) FN(AFCConnectionOpen) FN(AFCDeviceInfoOpen) FN(AFCDirectoryOpen) FN(AFCDirectoryRead) \
  FN(AFCDirectoryClose) FN(AFCDirectoryCreate) FN(AFCRemovePath) FN(AFCRenamePath) FN(AFCLinkPath)             \
  FN(AFCFileRefOpen) FN(AFCFileRefRead) FN(AFCFileRefWrite) FN(AFCFileRefSeek) FN(AFCFileRefTell)              \
  FN(AFCFileRefSetFileSize) FN(AFCFileRefLock) FN(AFCFileRefUnlock) FN(AFCFileRefClose) FN(AFCFileInfoOpen)    \
  FN(AFCKeyValueRead) FN(AFCKeyValueClose) FN(AFCConnectionGetContext) FN(AFCConnectionGetFSBlockSize)         \
  FN(AFCConnectionGetIOTimeout) FN(AFCConnectionGetSocketBlockSize) FN(AFCConnectionClose)                     \
  FN(AMRestoreRegisterForDeviceNotifications) FN(AMRestoreEnableFileLogging) FN(AMRestoreCreateDefaultOptions) \
  FN(AMRestorePerformRecoveryModeRestore) FN(AMRestorePerformRestoreModeRestore) FN(AMRestoreModeDeviceCreate) \
  FN(AMRestoreCreatePathsForBundle) FN(AMRestoreModeDeviceReboot) FN(AMDeviceEnterRecovery)                    \
  FN(AMDeviceDisconnect) FN(AMDeviceStartServiceWithOptions) FN(AFCConnectionIsValid)                          \
  FN(AFCConnectionSetContext) FN(AFCConnectionSetFSBlockSize) FN(AFCConnectionSetIOTimeout)                    \
  FN(AFCConnectionSetSocketBlockSize) FN(AFCConnectionInvalidate) FN(AFCFlushData) FN(AMDeviceLookupApplications) \
  FN(AMDPostNotification) FN(AMDObserveNotification) FN(AMDListenForNotifications)                             \
  FN(AMDShutdownNotificationProxy) FN(AMDeviceActivate) FN(AMDeviceDeactivate) FN(AMDeviceRemoveValue)         \
  FN(AMDeviceSecureInstallApplication) FN(AMDeviceArchiveApplication) FN(AMDeviceSecureTransferPath)           \
  FN(AMRecoveryModeDeviceGetECID) FN(AMRecoveryModeDeviceGetBoardID) FN(AMRecoveryModeDeviceGetChipID)         \
  FN(AMDFUModeDeviceGetECID) FN(AMDFUModeDeviceGetBoardID) FN(AMDFUModeDeviceGetLocationID)                    \
  FN(AMDFUModeDeviceGetProductID) FN(AMDFUModeDeviceGetChipID) FN(AMRecoveryModeDeviceReboot)                  \
  FN(AMRecoveryModeDeviceCopySerialNumber) FN(AMRecoveryModeGetSoftwareBuildVersion)                           \
  FN(AMRecoveryModeDeviceGetProductID) FN(AMRecoveryModeDeviceGetProductType) FN(AMRecoveryModeDeviceGetTypeID) \
  FN(AMDFUModeDeviceGetProductType) FN(AMRecoveryModeDeviceSetAutoBoot) FN(AMDFUModeDeviceGetTypeID)           \
  FN(AMDeviceSecureUninstallApplication)

// The library's diagnostics (one line each, no line end). Without a handler they go to stderr.
// Optional for callers: looked up after the binding, not part of it.
typedef void (*MDLogHandler)(const char* line);
typedef void MDSetLogHandlerProc(MDLogHandler handler);

#ifdef __cplusplus
}
#endif
