/*
 * Decides whether one kind of data is synced with iCloud by turning its number into a key, reading
 * the device's sync settings as a plist and searching two lists under that key.
 */
#include "device/icloud_check.h"

#include "device/mobile_device.h"
#include "device/plist_helpers.h"

void TICloudCheck::DataClassName(std::uint8_t data_class, std::string& key) {
  switch (data_class) {
    case 0: key = "Bookmarks"; break;
    case 1: key = "Calendars"; break;
    case 2: key = "Contacts"; break;
    case 3: key = "Notes"; break;
    default: key.clear(); break;
  }
}

void TICloudCheck::NodeToString(cdl_plist_t node, std::string& text) {
  text.clear();
  if (node != nullptr && cdlapi_plist_get_node_type(node) == CDL_PLIST_STRING) PlistGetString(node, "", text);
}

bool TICloudCheck::ArrayHasICloud(cdl_plist_t node) {
  if (node == nullptr || cdlapi_plist_get_node_type(node) != CDL_PLIST_ARRAY) return false;
  const uint32_t count = cdlapi_plist_array_get_size(node);
  std::string text;
  for (uint32_t i = 0; i < count; ++i) {
    NodeToString(cdlapi_plist_array_get_item(node, i), text);
    // A non-string item arrives as "" and cannot match; NodeToString clears text first, so nothing
    // carries over from the item before.
    if (text == "iCloud") return true;
  }
  return false;
}

bool TICloudCheck::IsSyncedWithICloud(std::uint8_t data_class) {
  std::string key;
  DataClassName(data_class, key);
  // A number such as 7 has no key and ends here, before the device is asked.
  if (key.empty()) return false;
  cdl_plist_t value = Device->CopyValueAsPlist("", "com.apple.mobile.data_sync");
  if (value == nullptr) value = Device->CopyValueAsPlist("", "com.apple.mobile.data_sync");
  if (value == nullptr) return true;  // a device that answers nothing: write-back is refused
  // Holds value until the function returns, while the entry and its lists are being read from it.
  const TPlistPtr owned(value);
  const cdl_plist_t entry = cdlapi_plist_dict_get_item(value, key.c_str());
  if (entry == nullptr) return false;
  bool result = false;
  if (const cdl_plist_t names = cdlapi_plist_dict_get_item(entry, "AccountNames")) result = ArrayHasICloud(names);
  // Sources counts only when AccountNames is missing or lacks the name: AccountNames ["Home"] with
  // Sources ["iCloud"] gives true.
  if (!result) {
    if (const cdl_plist_t sources = cdlapi_plist_dict_get_item(entry, "Sources")) result = ArrayHasICloud(sources);
  }
  return result;
}
