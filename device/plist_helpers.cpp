#include "device/plist_helpers.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "device/backup_file.h"
#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/base/utf.h"

namespace {

constexpr std::string_view kBinarySignature = "bplist00";

// A text the library handed out, freed on every path.
struct TLibraryText {
  char* text = nullptr;
  ~TLibraryText() { cdlapi_memory_free(text); }
};

std::string ValidUtf8(std::string text) {
  if (IsValidUtf8(text)) return text;
  return Utf16ToUtf8(Utf8ToUtf16(text));
}

}  // namespace

bool PlistFromBytes(cdl_plist_t& node, std::span<const std::uint8_t> bytes) {
  node = nullptr;
  if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return true;
  if (const std::string refused = CheckPlistNesting(bytes); !refused.empty()) {
    WriteLog("Property list refused: " + refused);
    return true;
  }
  const char* data = reinterpret_cast<const char*>(bytes.data());
  const auto length = static_cast<std::uint32_t>(bytes.size());
  if (bytes.size() > kBinarySignature.size() &&
      std::memcmp(data, kBinarySignature.data(), kBinarySignature.size()) == 0) {
    cdlapi_plist_from_bin(data, length, &node);
  } else {
    cdlapi_plist_from_xml(data, length, &node);
  }
  return true;
}

bool PlistFromBytes(cdl_plist_t& node, std::string_view bytes) {
  return PlistFromBytes(node, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool PlistFromFile(cdl_plist_t& node, const std::string& file_name) {
  node = nullptr;
  if (file_name.empty()) return false;
  // A property list of a backup is outside data: opened once, no link followed, capped.
  const TCheckedFile file = OpenBackupFile(file_name, kMaxPropertyListFileBytes);
  if (!file.Ok()) return false;
  std::string content;
  try {
    content = file.ReadAll();
  } catch (const std::exception&) {
    return false;
  }
  return PlistFromBytes(node, std::string_view(content));
}

int PlistSaveToXmlFile(cdl_plist_t node, const std::string& file_name) {
  TLibraryText xml;
  std::uint32_t length = 0;
  cdlapi_plist_to_xml(node, &xml.text, &length);
  if (xml.text == nullptr || length == 0) return -1;
  WriteFileAtomic(file_name, std::string_view(xml.text, length));
  return 0;
}

void PlistGetString(cdl_plist_t node, const std::string& fallback, std::string& text) {
  TLibraryText value;
  cdlapi_plist_get_string_val(node, &value.text);
  text = value.text != nullptr ? ValidUtf8(value.text) : fallback;
}

void PlistDictGetString(cdl_plist_t dict, const std::string& key, const std::string& fallback, std::string& text) {
  text = fallback;
  const cdl_plist_t value = cdlapi_plist_dict_get_item(dict, key.c_str());
  if (value != nullptr) PlistGetString(value, fallback, text);
}

bool PlistDictGetBool(cdl_plist_t dict, const std::string& key, bool fallback) {
  const cdl_plist_t value = cdlapi_plist_dict_get_item(dict, key.c_str());
  if (value == nullptr) return fallback;
  std::uint8_t flag = 0;
  cdlapi_plist_get_bool_val(value, &flag);
  return flag != 0;
}

std::int64_t PlistDictGetDate(cdl_plist_t dict, const std::string& key, std::int64_t fallback) {
  const cdl_plist_t value = cdlapi_plist_dict_get_item(dict, key.c_str());
  if (value == nullptr) return fallback;
  std::int64_t seconds = 0;
  std::int32_t microseconds = 0;
  cdlapi_plist_get_date_val64(value, &seconds, &microseconds);
  return seconds;
}
