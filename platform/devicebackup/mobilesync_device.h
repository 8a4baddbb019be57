#pragma once
// Writing one record's entities to a device: the virtual device's record file, or a real
// device's MobileSync service. Private to the library.
#include "platform/devicebackup/sync_sessions.h"

namespace cdx {

// Writes the entities of one record of the data class to the device (null or "" UDID: the first
// device): a CDX_MOBILESYNC_* code or a negative code of the device's service.
int WriteRecord(const char* udid, const char* data_class, const TEntityBuilder& build);

}  // namespace cdx
