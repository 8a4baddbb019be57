#pragma once
// Whether a device syncs a kind of data with iCloud, asked before records of that kind are
// written back to it (write-back is refused while it syncs).
#include <cstdint>
#include <string>

#include "platform/base/tobject.h"
#include "platform/devicebackup/cdlapi.h"

class TAMoblieDevice;

class TICloudCheck : public TObject {
 public:
  explicit TICloudCheck(TAMoblieDevice* device) : Device(device) {}

  // The device's lockdown domain "com.apple.mobile.data_sync" lists the data class's
  // "AccountNames" or "Sources" with "iCloud". A device that answers nothing (twice) counts as
  // syncing; a data class it does not list, or a number without a data class, as not syncing.
  bool IsSyncedWithICloud(std::uint8_t data_class);

  // 0 "Bookmarks", 1 "Calendars", 2 "Contacts", 3 "Notes"; "" for any other number.
  static void DataClassName(std::uint8_t data_class, std::string& key);
  // The node's string when it is a string node, else "".
  static void NodeToString(cdl_plist_t node, std::string& text);
  // The node is an array holding the string "iCloud" (exactly so).
  static bool ArrayHasICloud(cdl_plist_t node);

  TAMoblieDevice* const Device;  // not owned
};
