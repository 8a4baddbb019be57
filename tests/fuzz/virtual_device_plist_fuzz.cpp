// A virtual device's device.plist over arbitrary bytes (XML or binary by the signature, and the
// binary parser forced): what the device reads of it is read, its value dictionaries are
// copied and written out as the device hands them to callers, and the XML is read again.
#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/mobiledevice/virtualfolders/virtual_folders.h"

namespace {

void ReadString(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return;
  uint64_t length = 0;
  const char* text = plist_get_string_ptr(node, &length);
  (void)std::string(text != nullptr ? text : "", text != nullptr ? length : 0);
}

void ReadUInt(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_UINT) return;
  uint64_t value = 0;
  plist_get_uint_val(node, &value);
}

// A value dictionary copied and serialised, as the device answers a value query.
void CopyOut(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_DICT) return;
  plist_t copy = plist_copy(node);
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(copy, &xml, &length);
  if (xml != nullptr) {
    if (plist_t again = static_cast<plist_t>(ParseVirtualDevicePlist(std::string_view(xml, length)))) plist_free(again);
    std::free(xml);
  }
  char* bin = nullptr;
  plist_to_bin(copy, &bin, &length);
  std::free(bin);
  plist_free(copy);
}

void ReadDevice(std::string_view bytes) {
  plist_t root = static_cast<plist_t>(ParseVirtualDevicePlist(bytes));
  if (root == nullptr) return;
  if (plist_get_node_type(root) == PLIST_DICT) {
    ReadString(plist_dict_get_item(root, "UniqueDeviceID"));
    for (const char* key : {"DeviceID", "ProductID", "LocationID"}) ReadUInt(plist_dict_get_item(root, key));
    for (const char* key : {"Values", "Domains", "Applications"}) CopyOut(plist_dict_get_item(root, key));
    plist_t faults = plist_dict_get_item(root, "Faults");
    if (faults != nullptr && plist_get_node_type(faults) == PLIST_ARRAY) {
      for (uint32_t i = 0; i < plist_array_get_size(faults) && i < 64; ++i) {
        plist_t fault = plist_array_get_item(faults, i);
        if (plist_get_node_type(fault) != PLIST_DICT) continue;
        for (const char* key : {"Operation", "Path"}) ReadString(plist_dict_get_item(fault, key));
        for (const char* key : {"Code", "Times", "AfterBytes"}) ReadUInt(plist_dict_get_item(fault, key));
      }
    }
  }
  plist_free(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ReadDevice(bytes);
  if (!bytes.starts_with("bplist00")) ReadDevice(std::string("bplist00").append(bytes));
  return 0;
}
