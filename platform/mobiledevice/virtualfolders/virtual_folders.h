#pragma once
// The folders of the virtual device (layout: platform/mobiledevice/virtual_device.h), as the
// device library and the programs working with its devices (the backup tool, the MobileSync
// calls) find them.
#include <optional>
#include <string>
#include <vector>

#include "platform/mobiledevice/virtual_device.h"

// The value of TOVALIN_VIRTUAL_DEVICE without a trailing "/": nullopt when the variable is not
// set (real devices are used), "" when it is set but empty.
std::optional<std::string> VirtualDeviceRoot();

// The device folders under a root: the root itself when it holds a device.plist, otherwise
// every sub-folder that holds one, in name order. No trailing "/".
std::vector<std::string> ListVirtualDeviceFolders(const std::string& root);

// The folder's device.plist as a libplist dictionary (plist_t; the caller frees it with
// plist_free), or null when it does not read, is larger than 16 MiB or is no dictionary.
void* ReadVirtualDevicePlist(const std::string& folder);

// The UniqueDeviceID of the folder's device.plist, "" when it has none.
std::string VirtualDeviceUdid(const std::string& folder);

// The folder of the device with that UDID (compared without regard to case) under the root of
// VirtualDeviceRoot(); an empty udid answers the first device. nullopt when there is none.
std::optional<std::string> FindVirtualDeviceFolder(const std::string& udid);
