// The exported calls of the device library: handle checks and conversions around the backend.
// Calls that the program never makes answer MD_E_UNSUPPORTED (or null, or 0).
#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/mobiledevice/corefoundation/cf_plist_bridge.h"
#include "platform/mobiledevice/md_core.h"
#include "platform/mobiledevice/mobiledevice.h"

namespace md {
// Implements the library's C interface on top of the shared core. A typical supported call looks
// its handle up in the core, converts CF arguments to text or plists, runs the backend object
// behind the handle and converts the result back. Handles form a chain: a device starts a service,
// opening an AFC connection uses up that service, and the connection yields directory listings,
// key-value dictionaries and file references. Listings and dictionaries are snapshots with a read
// cursor, held in the core until they are closed.
void SetLogHandler(MDLogHandler handler);
}

namespace {

md::TCore& Core() { return md::TCore::Get(); }

std::shared_ptr<afc_directory> NewDirectory(std::vector<std::string> names) {
  auto directory = std::make_shared<afc_directory>();
  directory->names = std::move(names);
  return directory;
}

std::shared_ptr<afc_dictionary> NewDictionary(md::TKeyValues pairs) {
  auto dictionary = std::make_shared<afc_dictionary>();
  dictionary->pairs = std::move(pairs);
  return dictionary;
}

// A value of a restore-mode device's identity; zero (or empty) for a handle the library does
// not know.
template <typename T>
T RestoreValue(am_restore_device* device, T md::TRestoreDeviceInfo::*field) {
  // The lookup comes first, so an unknown pointer is never read. Reading after the lookup has
  // released its lock works because the core never removes a restore record.
  return device != nullptr && Core().IsRestoreDevice(device) ? device->info.*field : T{};
}

// The text of a CF string; nullopt for null or any other object.
std::optional<std::string> TextOf(CFTypeRef object) {
  if (object == nullptr) return std::nullopt;
  plist_t node = TovalinCFCopyPlist(object);
  if (node == nullptr) return std::nullopt;
  std::optional<std::string> text;
  if (plist_get_node_type(node) == PLIST_STRING) {
    // The pointer from libplist belongs to the node, so the bytes are copied into text before
    // plist_free. The length is passed along, which keeps a zero byte inside the string.
    uint64_t length = 0;
    const char* bytes = plist_get_string_ptr(node, &length);
    text = std::string(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
  }
  plist_free(node);
  return text;
}

CFStringRef NewCFString(const std::string& text) {
  // plist_new_string takes a C string, so the text ends at its first zero byte.
  return static_cast<CFStringRef>(TovalinCFCreateFromPlist(plist_new_string(text.c_str())));
}

// Runs an AFC call on a known connection, one call at a time.
template <typename F>
MDResult WithConnection(afc_connection* handle, F call) {
  // The shared_ptr keeps the connection alive if another thread closes it during the call. It is
  // declared before the guard, so the mutex is unlocked before the last reference can go.
  std::shared_ptr<afc_connection> connection = Core().Connections().Find(handle);
  if (!connection) return MD_AFC_E_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> guard(connection->lock);
  return call(*connection->impl);
}

// Both exports that start a service end here. The output is cleared first and set only on success,
// so a caller sees null after any failure past the first check.
MDResult StartService(am_device* device, CFStringRef name, am_service** service) {
  if (service == nullptr) return MD_E_INVALID_ARGUMENT;
  *service = nullptr;
  std::shared_ptr<md::TDevice> target = Core().FindDevice(device);
  const std::optional<std::string> text = TextOf(name);
  if (!target || !text) return MD_E_INVALID_ARGUMENT;
  std::unique_ptr<md::TService> started;
  const MDResult result = target->StartService(*text, started);
  if (result != MD_SUCCESS) return result;
  auto handle = std::make_shared<am_service>();
  handle->impl = std::move(started);
  *service = Core().Services().Add(std::move(handle));
  return MD_SUCCESS;
}

}  // namespace

extern "C" {

// The two unnamed numbers are ignored. Callbacks come on the notification thread and may start
// before this returns.
MDResult AMDeviceNotificationSubscribe(am_device_notification_callback callback, uint32_t, uint32_t, void* context,
                                       am_device_notification** subscription) {
  return Core().Subscribe(callback, context, subscription);
}

MDResult AMDeviceNotificationUnsubscribe(am_device_notification* subscription) {
  return Core().Unsubscribe(subscription);
}

// The record is read directly after the lookup, which works because device records are never
// removed.
uint32_t AMDeviceGetConnectionID(am_device* device) { return Core().FindDevice(device) ? device->device_id : 0; }

CFStringRef AMDeviceCopyDeviceIdentifier(am_device* device) {
  // The UDID is taken from the backend device, as the record's identifier holds only its first
  // characters.
  std::shared_ptr<md::TDevice> target = Core().FindDevice(device);
  return target ? NewCFString(target->Udid()) : nullptr;
}

MDResult AMDeviceConnect(am_device* device) {
  // A record is still found after its device has left, so the backend object has to answer for a
  // departed device itself.
  std::shared_ptr<md::TDevice> target = Core().FindDevice(device);
  return target ? target->Connect() : MD_E_INVALID_ARGUMENT;
}

int32_t AMDeviceIsPaired(am_device* device) {
  std::shared_ptr<md::TDevice> target = Core().FindDevice(device);
  return target && target->IsPaired() ? 1 : 0;
}

MDResult AMDevicePair(am_device*) { return MD_E_UNSUPPORTED; }

MDResult AMDeviceValidatePairing(am_device* device) {
  std::shared_ptr<md::TDevice> target = Core().FindDevice(device);
  return target ? target->ValidatePairing() : MD_E_INVALID_ARGUMENT;
}

MDResult AMDeviceStartSession(am_device* device) {
  // No session state is kept at this level; whether the device must be connected first is for the
  // backend to decide.
  std::shared_ptr<md::TDevice> target = Core().FindDevice(device);
  return target ? target->StartSession() : MD_E_INVALID_ARGUMENT;
}

CFTypeRef AMDeviceCopyValue(am_device* device, CFStringRef domain, CFStringRef key) {
  std::shared_ptr<md::TDevice> target = Core().FindDevice(device);
  if (!target) return nullptr;
  const std::optional<std::string> domain_text = TextOf(domain);
  const std::optional<std::string> key_text = TextOf(key);
  // A null domain or key means none and is passed on as null. A non-null object that is not a
  // string is refused, since treating it as none would ask for a different value than the caller
  // meant.
  if ((domain != nullptr && !domain_text) || (key != nullptr && !key_text)) return nullptr;
  plist_t value = target->CopyValue(domain_text ? domain_text->c_str() : nullptr, key_text ? key_text->c_str() : nullptr);
  return TovalinCFCreateFromPlist(value);
}

MDResult AMDeviceStartService(am_device* device, CFStringRef name, am_service** service) {
  return StartService(device, name, service);
}

MDResult AMDeviceStopSession(am_device* device) {
  std::shared_ptr<md::TDevice> target = Core().FindDevice(device);
  return target ? target->StopSession() : MD_E_INVALID_ARGUMENT;
}

MDResult AFCConnectionOpen(am_service* service, uint32_t io_timeout, afc_connection** connection) {
  if (connection == nullptr) return MD_E_INVALID_ARGUMENT;
  *connection = nullptr;
  // Take removes the service from the table, so it can be opened once: a second open with the same
  // handle is refused, and a failed OpenAfc uses the service up as well.
  std::shared_ptr<am_service> started = Core().Services().Take(service);
  if (!started) return MD_E_INVALID_ARGUMENT;
  auto opened = std::make_shared<afc_connection>();
  opened->io_timeout = io_timeout;
  // The backend connection is filled in before the handle is registered, so no other call can find
  // the connection half made.
  const MDResult result = started->impl->OpenAfc(opened->impl);
  if (result != MD_SUCCESS) return result;
  *connection = Core().Connections().Add(std::move(opened));
  return MD_SUCCESS;
}

MDResult AFCDeviceInfoOpen(afc_connection* connection, afc_dictionary** info) {
  if (info == nullptr) return MD_AFC_E_INVALID_ARGUMENT;
  *info = nullptr;
  md::TKeyValues pairs;
  // The pairs are collected under the connection's lock and then moved into a dictionary of their
  // own, so they can be read without the device, even after the connection closes.
  const MDResult result = WithConnection(connection, [&](md::TAfcConnection& c) { return c.DeviceInfo(pairs); });
  if (result == MD_AFC_SUCCESS) *info = Core().Dictionaries().Add(NewDictionary(std::move(pairs)));
  return result;
}

MDResult AFCDirectoryOpen(afc_connection* connection, const char* path, afc_directory** directory) {
  if (directory == nullptr || path == nullptr) return MD_AFC_E_INVALID_ARGUMENT;
  *directory = nullptr;
  std::vector<std::string> names;
  // The whole listing is fetched at once. Later reads walk this copy, so changes on the device
  // after the open do not show.
  const MDResult result =
      WithConnection(connection, [&](md::TAfcConnection& c) { return c.ReadDirectory(path, names); });
  if (result == MD_AFC_SUCCESS) *directory = Core().Directories().Add(NewDirectory(std::move(names)));
  return result;
}

// The end is MD_AFC_SUCCESS with a null name, not an error: a listing of ".", ".." and "a" gives
// three names, then null on the fourth and later reads.
MDResult AFCDirectoryRead(afc_connection* connection, afc_directory* directory, char** name) {
  if (name == nullptr) return MD_AFC_E_INVALID_ARGUMENT;
  *name = nullptr;
  std::shared_ptr<afc_directory> listing = Core().Directories().Find(directory);
  // The connection only has to be open; the names come from the listing.
  if (!listing || !Core().Connections().Find(connection)) return MD_AFC_E_INVALID_ARGUMENT;
  if (listing->next >= listing->names.size()) return MD_AFC_SUCCESS;
  // The name is copied into the handle, so the returned pointer stays good until the next read or
  // the close of this listing.
  listing->current = listing->names[listing->next++];
  *name = listing->current.data();
  return MD_AFC_SUCCESS;
}

MDResult AFCDirectoryClose(afc_connection*, afc_directory* directory) {
  // Needs no live connection, so a listing can be closed after its connection. A second close
  // finds nothing and is refused.
  return Core().Directories().Take(directory) ? MD_AFC_SUCCESS : MD_AFC_E_INVALID_ARGUMENT;
}

// These four answer without looking at their arguments, so even an unknown connection gets
// MD_AFC_E_NOT_SUPPORTED.
MDResult AFCDirectoryCreate(afc_connection*, const char*) { return MD_AFC_E_NOT_SUPPORTED; }
MDResult AFCRemovePath(afc_connection*, const char*) { return MD_AFC_E_NOT_SUPPORTED; }
MDResult AFCRenamePath(afc_connection*, const char*, const char*) { return MD_AFC_E_NOT_SUPPORTED; }
MDResult AFCLinkPath(afc_connection*, uint64_t, const char*, const char*) { return MD_AFC_E_NOT_SUPPORTED; }

MDResult AFCFileRefOpen(afc_connection* connection, const char* path, uint64_t mode, afc_file_ref* ref) {
  if (ref == nullptr || path == nullptr) return MD_AFC_E_INVALID_ARGUMENT;
  *ref = 0;
  // The backend writes the reference straight into the caller's variable, which stays 0 if the
  // connection is unknown.
  return WithConnection(connection, [&](md::TAfcConnection& c) { return c.FileOpen(path, mode, *ref); });
}

MDResult AFCFileRefRead(afc_connection* connection, afc_file_ref ref, void* buffer, uint32_t* length) {
  if (length == nullptr) return MD_AFC_E_INVALID_ARGUMENT;
  // A null buffer passes only with a length of 0, which still goes on to the connection check.
  if (buffer == nullptr && *length > 0) {
    *length = 0;
    return MD_AFC_E_INVALID_ARGUMENT;
  }
  // The caller's length is both input and output. It is saved and zeroed first, so an unknown
  // connection leaves 0.
  const uint32_t wanted = *length;
  *length = 0;
  return WithConnection(connection, [&](md::TAfcConnection& c) {
    // got goes in as the wanted size and comes back as the bytes read: asking for 100 with 30 left
    // in the file gives 30 and success. After an error the count is dropped and the caller sees 0.
    uint32_t got = wanted;
    const MDResult result = c.FileRead(ref, static_cast<char*>(buffer), got);
    *length = result == MD_AFC_SUCCESS ? got : 0;
    return result;
  });
}

MDResult AFCFileRefWrite(afc_connection* connection, afc_file_ref ref, const void* buffer, uint32_t length) {
  if (buffer == nullptr && length > 0) return MD_AFC_E_INVALID_ARGUMENT;
  return WithConnection(connection,
                        [&](md::TAfcConnection& c) { return c.FileWrite(ref, static_cast<const char*>(buffer), length); });
}

MDResult AFCFileRefSeek(afc_connection* connection, afc_file_ref ref, int64_t offset, uint64_t origin) {
  // Checked before the cast to int: 0, 1 and 2 pass, while a large 64-bit value could otherwise be
  // cut down to a valid origin, such as 4294967296 to 0.
  if (origin > 2) return MD_AFC_E_INVALID_ARGUMENT;
  return WithConnection(connection,
                        [&](md::TAfcConnection& c) { return c.FileSeek(ref, offset, static_cast<int>(origin)); });
}

MDResult AFCFileRefTell(afc_connection* connection, afc_file_ref ref, uint64_t* position) {
  if (position == nullptr) return MD_AFC_E_INVALID_ARGUMENT;
  *position = 0;
  return WithConnection(connection, [&](md::TAfcConnection& c) { return c.FileTell(ref, *position); });
}

MDResult AFCFileRefSetFileSize(afc_connection* connection, afc_file_ref ref, uint64_t size) {
  return WithConnection(connection, [&](md::TAfcConnection& c) { return c.FileSetSize(ref, size); });
}

MDResult AFCFileRefLock(afc_connection*, afc_file_ref, uint32_t) { return MD_AFC_E_NOT_SUPPORTED; }
MDResult AFCFileRefUnlock(afc_connection*, afc_file_ref) { return MD_AFC_E_NOT_SUPPORTED; }

MDResult AFCFileRefClose(afc_connection* connection, afc_file_ref ref) {
  // This layer has no table of file references, so refusing an unknown one is up to the backend.
  return WithConnection(connection, [&](md::TAfcConnection& c) { return c.FileClose(ref); });
}

MDResult AFCFileInfoOpen(afc_connection* connection, const char* path, afc_dictionary** info) {
  if (info == nullptr || path == nullptr) return MD_AFC_E_INVALID_ARGUMENT;
  *info = nullptr;
  md::TKeyValues pairs;
  const MDResult result = WithConnection(connection, [&](md::TAfcConnection& c) { return c.FileInfo(path, pairs); });
  if (result == MD_AFC_SUCCESS) *info = Core().Dictionaries().Add(NewDictionary(std::move(pairs)));
  return result;
}

// Both outputs are cleared before the lookup, so null with success marks the end and null with an
// error marks an unknown handle. Two pairs give two reads with data, and null from the third on.
MDResult AFCKeyValueRead(afc_dictionary* dictionary, char** key, char** value) {
  if (key == nullptr || value == nullptr) return MD_AFC_E_INVALID_ARGUMENT;
  *key = nullptr;
  *value = nullptr;
  std::shared_ptr<afc_dictionary> pairs = Core().Dictionaries().Find(dictionary);
  if (!pairs) return MD_AFC_E_INVALID_ARGUMENT;
  if (pairs->next >= pairs->pairs.size()) return MD_AFC_SUCCESS;
  // The returned pointers lead to these copies in the handle, which the next read overwrites; a
  // caller must copy what it wants to keep.
  pairs->key = pairs->pairs[pairs->next].first;
  pairs->value = pairs->pairs[pairs->next].second;
  ++pairs->next;
  *key = pairs->key.data();
  *value = pairs->value.data();
  return MD_AFC_SUCCESS;
}

MDResult AFCKeyValueClose(afc_dictionary* dictionary) {
  return Core().Dictionaries().Take(dictionary) ? MD_AFC_SUCCESS : MD_AFC_E_INVALID_ARGUMENT;
}

void* AFCConnectionGetContext(afc_connection* connection) {
  std::shared_ptr<afc_connection> found = Core().Connections().Find(connection);
  return found ? found->context : nullptr;
}

uint32_t AFCConnectionGetFSBlockSize(afc_connection* connection) {
  // A fixed size, not asked of the backend; 0 marks an unknown connection. The matching setter is
  // unsupported, so the value cannot change.
  return Core().Connections().Find(connection) ? 4096 : 0;
}

uint32_t AFCConnectionGetIOTimeout(afc_connection* connection) {
  std::shared_ptr<afc_connection> found = Core().Connections().Find(connection);
  return found ? found->io_timeout : 0;
}

uint32_t AFCConnectionGetSocketBlockSize(afc_connection* connection) {
  return Core().Connections().Find(connection) ? 65536 : 0;
}

MDResult AFCConnectionClose(afc_connection* connection) {
  // Removed from the table first, so new calls are refused while this one waits.
  std::shared_ptr<afc_connection> closed = Core().Connections().Take(connection);
  if (!closed) return MD_AFC_E_INVALID_ARGUMENT;
  // Waits for a call still running on the connection; the backend connection goes with the
  // last holder.
  std::lock_guard<std::mutex> guard(closed->lock);
  // The guard is declared after closed and so unlocks first; the mutex is free by the time the
  // connection is destroyed.
  return MD_AFC_SUCCESS;
}

MDResult AMRestoreRegisterForDeviceNotifications(am_restore_device_notification_callback dfu_arrived,
                                                 am_restore_device_notification_callback recovery_arrived,
                                                 am_restore_device_notification_callback dfu_left,
                                                 am_restore_device_notification_callback recovery_left, uint32_t,
                                                 void* context) {
  // The unnamed number is ignored. Any of the four callbacks may be null; the core skips it at
  // delivery.
  return Core().RegisterRestore(dfu_arrived, recovery_arrived, dfu_left, recovery_left, context);
}

MDResult AMRestoreEnableFileLogging(const char*) { return MD_E_UNSUPPORTED; }
CFMutableDictionaryRef AMRestoreCreateDefaultOptions(CFAllocatorRef) { return nullptr; }
MDResult AMRestorePerformRecoveryModeRestore(am_restore_device*, CFDictionaryRef, void*, void*) {
  return MD_E_UNSUPPORTED;
}
MDResult AMRestorePerformRestoreModeRestore(am_restore_device*, CFDictionaryRef, void*, void*) {
  return MD_E_UNSUPPORTED;
}
am_restore_device* AMRestoreModeDeviceCreate(uint32_t, uint32_t, uint32_t) { return nullptr; }
MDResult AMRestoreCreatePathsForBundle(CFStringRef, CFStringRef, CFStringRef, uint32_t, CFStringRef* ramdisk_path,
                                       CFStringRef* kernel_cache_path, uint32_t, CFStringRef* restore_path) {
  // The outputs are cleared although the call is unsupported, so a caller that ignores the code
  // reads null and not an unset variable. Each output pointer may itself be null.
  if (ramdisk_path != nullptr) *ramdisk_path = nullptr;
  if (kernel_cache_path != nullptr) *kernel_cache_path = nullptr;
  if (restore_path != nullptr) *restore_path = nullptr;
  return MD_E_UNSUPPORTED;
}
MDResult AMRestoreModeDeviceReboot(am_restore_device*) { return MD_E_UNSUPPORTED; }
MDResult AMDeviceEnterRecovery(am_device*) { return MD_E_UNSUPPORTED; }

MDResult AMDeviceDisconnect(am_device* device) {
  std::shared_ptr<md::TDevice> target = Core().FindDevice(device);
  return target ? target->Disconnect() : MD_E_INVALID_ARGUMENT;
}

MDResult AMDeviceStartServiceWithOptions(am_device* device, CFStringRef name, CFDictionaryRef, am_service** service) {
  // The options are ignored, so this gives the same service as AMDeviceStartService.
  return StartService(device, name, service);
}

// Valid here means opened and not yet closed; the device is not asked.
int32_t AFCConnectionIsValid(afc_connection* connection) { return Core().Connections().Find(connection) ? 1 : 0; }

MDResult AFCConnectionSetContext(afc_connection* connection, void* context) {
  std::shared_ptr<afc_connection> found = Core().Connections().Find(connection);
  if (!found) return MD_AFC_E_INVALID_ARGUMENT;
  found->context = context;
  return MD_AFC_SUCCESS;
}

MDResult AFCConnectionSetFSBlockSize(afc_connection*, uint32_t) { return MD_AFC_E_NOT_SUPPORTED; }

MDResult AFCConnectionSetIOTimeout(afc_connection* connection, uint32_t timeout) {
  std::shared_ptr<afc_connection> found = Core().Connections().Find(connection);
  if (!found) return MD_AFC_E_INVALID_ARGUMENT;
  found->io_timeout = timeout;
  return MD_AFC_SUCCESS;
}

MDResult AFCConnectionSetSocketBlockSize(afc_connection*, uint32_t) { return MD_AFC_E_NOT_SUPPORTED; }
MDResult AFCConnectionInvalidate(afc_connection*) { return MD_AFC_E_NOT_SUPPORTED; }
MDResult AFCFlushData(afc_connection*, afc_file_ref) { return MD_AFC_E_NOT_SUPPORTED; }

MDResult AMDeviceLookupApplications(am_device* device, CFDictionaryRef options, CFDictionaryRef* applications) {
  if (applications == nullptr) return MD_E_INVALID_ARGUMENT;
  *applications = nullptr;
  std::shared_ptr<md::TDevice> target = Core().FindDevice(device);
  if (!target) return MD_E_INVALID_ARGUMENT;
  plist_t filter = options != nullptr ? TovalinCFCopyPlist(options) : nullptr;
  plist_t found = nullptr;
  const MDResult result = target->LookupApplications(filter, found);
  // The backend does not take the filter over, so it is freed here whatever the result.
  if (filter != nullptr) plist_free(filter);
  if (result != MD_SUCCESS) {
    if (found != nullptr) plist_free(found);
    return result;
  }
  *applications = static_cast<CFDictionaryRef>(TovalinCFCreateFromPlist(found));
  // Success promises a dictionary: if the conversion gives null, the caller gets
  // MD_E_INVALID_RESPONSE and not success with nothing in hand.
  return *applications != nullptr ? MD_SUCCESS : MD_E_INVALID_RESPONSE;
}

// The calls from here to AMDeviceSecureTransferPath are fixed refusals that touch neither their
// handles nor the device.
MDResult AMDPostNotification(am_service*, CFStringRef, CFStringRef) { return MD_E_UNSUPPORTED; }
MDResult AMDObserveNotification(am_service*, CFStringRef) { return MD_E_UNSUPPORTED; }
MDResult AMDListenForNotifications(am_service*, void*, void*) { return MD_E_UNSUPPORTED; }
MDResult AMDShutdownNotificationProxy(am_service*) { return MD_E_UNSUPPORTED; }
MDResult AMDeviceActivate(am_device*, CFDictionaryRef) { return MD_E_UNSUPPORTED; }
MDResult AMDeviceDeactivate(am_device*) { return MD_E_UNSUPPORTED; }
MDResult AMDeviceRemoveValue(am_device*, CFStringRef, CFStringRef) { return MD_E_UNSUPPORTED; }
MDResult AMDeviceSecureInstallApplication(int32_t, am_device*, CFURLRef, CFDictionaryRef, void*, void*) {
  return MD_E_UNSUPPORTED;
}
MDResult AMDeviceArchiveApplication(am_device*, CFStringRef, CFDictionaryRef, void*, void*) { return MD_E_UNSUPPORTED; }
MDResult AMDeviceSecureTransferPath(int32_t, am_device*, CFURLRef, CFDictionaryRef, void*, void*) {
  return MD_E_UNSUPPORTED;
}

// The recovery and DFU getters read the same record and do not check its Kind, so a DFU handle
// passed here gives its value too.
uint64_t AMRecoveryModeDeviceGetECID(am_restore_device* device) { return RestoreValue(device, &md::TRestoreDeviceInfo::Ecid); }
uint32_t AMRecoveryModeDeviceGetBoardID(am_restore_device* device) {
  return RestoreValue(device, &md::TRestoreDeviceInfo::BoardId);
}
uint32_t AMRecoveryModeDeviceGetChipID(am_restore_device* device) {
  return RestoreValue(device, &md::TRestoreDeviceInfo::ChipId);
}
uint64_t AMDFUModeDeviceGetECID(am_restore_device* device) { return RestoreValue(device, &md::TRestoreDeviceInfo::Ecid); }
uint32_t AMDFUModeDeviceGetBoardID(am_restore_device* device) {
  return RestoreValue(device, &md::TRestoreDeviceInfo::BoardId);
}
uint32_t AMDFUModeDeviceGetLocationID(am_restore_device* device) {
  return RestoreValue(device, &md::TRestoreDeviceInfo::LocationId);
}
uint32_t AMDFUModeDeviceGetProductID(am_restore_device* device) {
  return RestoreValue(device, &md::TRestoreDeviceInfo::ProductId);
}
uint32_t AMDFUModeDeviceGetChipID(am_restore_device* device) {
  return RestoreValue(device, &md::TRestoreDeviceInfo::ChipId);
}
MDResult AMRecoveryModeDeviceReboot(am_restore_device*) { return MD_E_UNSUPPORTED; }
CFStringRef AMRecoveryModeDeviceCopySerialNumber(am_restore_device* device) {
  // Tested here and not through RestoreValue, which would give empty text for an unknown handle.
  // This way null means unknown, and a known device without a serial number gives an empty string.
  if (device == nullptr || !Core().IsRestoreDevice(device)) return nullptr;
  return NewCFString(device->info.SerialNumber);
}
CFStringRef AMRecoveryModeGetSoftwareBuildVersion(am_restore_device*) { return nullptr; }
uint32_t AMRecoveryModeDeviceGetProductID(am_restore_device* device) {
  return RestoreValue(device, &md::TRestoreDeviceInfo::ProductId);
}
int32_t AMRecoveryModeDeviceGetProductType(am_restore_device* device) {
  return RestoreValue(device, &md::TRestoreDeviceInfo::ProductType);
}
// A fixed number that differs from the 0x102 of AMDFUModeDeviceGetTypeID, so the two modes have
// distinct type ids.
CFTypeID AMRecoveryModeDeviceGetTypeID(void) { return 0x101; }
int32_t AMDFUModeDeviceGetProductType(am_restore_device* device) {
  return RestoreValue(device, &md::TRestoreDeviceInfo::ProductType);
}
MDResult AMRecoveryModeDeviceSetAutoBoot(am_restore_device*, uint8_t) { return MD_E_UNSUPPORTED; }
CFTypeID AMDFUModeDeviceGetTypeID(void) { return 0x102; }
MDResult AMDeviceSecureUninstallApplication(int32_t, am_device*, CFStringRef, CFDictionaryRef, void*, void*) {
  return MD_E_UNSUPPORTED;
}

// Null puts the messages back on stderr. The handler runs on whichever thread logs, the
// notification thread included.
void MDSetLogHandler(MDLogHandler handler) { md::SetLogHandler(handler); }

}  // extern "C"
