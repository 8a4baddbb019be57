#pragma once
// Writing one record's entities to a device: the virtual device's record file, or a real
// device's MobileSync service. Private to the library.
#include <functional>

#include "platform/devicebackup/mobilesync_entities.h"

namespace cdx {

// Builds the entities to send, given the records the device holds already (a dictionary of
// entities; null when the device sent none).
using TEntityBuilder = std::function<TOwnedPlist(plist_t device_records)>;

// Writes the entities of one record of the data class to the device (null or "" UDID: the first
// device): a CDX_MOBILESYNC_* code or a negative code of the device's service.
int WriteRecord(const char* udid, const char* data_class, const TEntityBuilder& build);

}  // namespace cdx
