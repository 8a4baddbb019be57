// The property-list calls, one to one over libplist. libplist leaves its outputs untouched
// when a node is null or of another type; every call here clears them first.
#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/base/plist_nesting.h"
#include "platform/devicebackup/cdlapi.h"

namespace {

plist_t Raw(cdl_plist_t node) { return reinterpret_cast<plist_t>(node); }
cdl_plist_t Handle(plist_t node) { return reinterpret_cast<cdl_plist_t>(node); }

bool IsType(cdl_plist_t node, plist_type type) { return node != nullptr && plist_get_node_type(Raw(node)) == type; }

// A node handed over to a container that cannot take it: freed unless something else owns it.
void DropOrphan(cdl_plist_t item) {
  if (item != nullptr && plist_get_parent(Raw(item)) == nullptr) plist_free(Raw(item));
}

// libplist keeps a string's or key's length beside its text and aborts the process when a
// reader meets a text whose length disagrees with its first zero byte. XML cannot hold a zero
// character and binary lists can (UTF-16 strings), so zero bytes in texts become U+FFFD before
// anyone reads them: nothing of the text is lost and nothing aborts.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

std::string ReplaceZeroBytes(const char* bytes, std::size_t length) {
  std::string out;
  out.reserve(length + 16);
  for (std::size_t i = 0; i < length; ++i) {
    if (bytes[i] == '\0') {
      out += kReplacement;
    } else {
      out += bytes[i];
    }
  }
  return out;
}

plist_t ParseXml(const char* bytes, uint32_t length) {
  plist_t parsed = nullptr;
  if (std::memchr(bytes, 0, length) == nullptr) {
    plist_from_xml(bytes, length, &parsed);
    return parsed;
  }
  const std::string clean = ReplaceZeroBytes(bytes, length);
  if (clean.size() > std::numeric_limits<uint32_t>::max()) return nullptr;
  plist_from_xml(clean.data(), static_cast<uint32_t>(clean.size()), &parsed);
  return parsed;
}

// A binary list whose texts hold zero bytes is rebuilt from its XML form (where the XML writer
// puts those bytes) with the bytes replaced.
plist_t CleanTexts(plist_t parsed) {
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(parsed, &xml, &length);
  if (xml == nullptr) return parsed;
  if (std::memchr(xml, 0, length) == nullptr) {
    std::free(xml);
    return parsed;
  }
  plist_t rebuilt = ParseXml(xml, length);
  std::free(xml);
  plist_free(parsed);
  return rebuilt;
}

}  // namespace

extern "C" {

void cdlapi_plist_from_bin(const char* bytes, uint32_t length, cdl_plist_t* node) {
  if (node == nullptr) return;
  *node = nullptr;
  if (bytes == nullptr || length == 0) return;
  // libplist recurses over the tree and expands shared objects: only lists of a sane shape.
  if (!CheckPlistNesting(std::string_view(bytes, length)).empty()) return;
  plist_t parsed = nullptr;
  plist_from_bin(bytes, length, &parsed);
  *node = parsed != nullptr ? Handle(CleanTexts(parsed)) : nullptr;
}

void cdlapi_plist_from_xml(const char* bytes, uint32_t length, cdl_plist_t* node) {
  if (node == nullptr) return;
  *node = nullptr;
  if (bytes == nullptr || length == 0) return;
  if (!CheckPlistNesting(std::string_view(bytes, length)).empty()) return;
  *node = Handle(ParseXml(bytes, length));
}

void cdlapi_plist_to_xml(cdl_plist_t node, char** text, uint32_t* length) {
  if (text != nullptr) *text = nullptr;
  if (length != nullptr) *length = 0;
  if (node == nullptr || text == nullptr || length == nullptr) return;
  plist_to_xml(Raw(node), text, length);
  if (*text == nullptr) *length = 0;
}

void cdlapi_plist_free(cdl_plist_t node) {
  if (node == nullptr || plist_get_parent(Raw(node)) != nullptr) return;
  plist_free(Raw(node));
}

int cdlapi_plist_get_node_type(cdl_plist_t node) {
  return node == nullptr ? CDL_PLIST_NONE : static_cast<int>(plist_get_node_type(Raw(node)));
}

void cdlapi_plist_get_string_val(cdl_plist_t node, char** text) {
  if (text == nullptr) return;
  *text = nullptr;
  if (!IsType(node, PLIST_STRING)) return;
  uint64_t length = 0;
  const char* value = plist_get_string_ptr(Raw(node), &length);
  if (value == nullptr) return;
  const std::size_t end = strnlen(value, length);  // texts hold no zero byte (see CleanTexts)
  *text = static_cast<char*>(std::malloc(end + 1));
  if (*text == nullptr) return;
  std::memcpy(*text, value, end);
  (*text)[end] = '\0';
}

void cdlapi_plist_get_bool_val(cdl_plist_t node, uint8_t* value) {
  if (value == nullptr) return;
  *value = 0;
  if (IsType(node, PLIST_BOOLEAN)) plist_get_bool_val(Raw(node), value);
}

void cdlapi_plist_get_uint_val(cdl_plist_t node, uint64_t* value) {
  if (value == nullptr) return;
  *value = 0;
  if (IsType(node, PLIST_UINT)) plist_get_uint_val(Raw(node), value);
}

void cdlapi_plist_get_date_val64(cdl_plist_t node, int64_t* seconds, int32_t* microseconds) {
  if (seconds != nullptr) *seconds = 0;
  if (microseconds != nullptr) *microseconds = 0;
  if (!IsType(node, PLIST_DATE)) return;
  int32_t sec = 0;
  int32_t usec = 0;
  plist_get_date_val(Raw(node), &sec, &usec);
  if (seconds != nullptr) *seconds = sec;
  if (microseconds != nullptr) *microseconds = usec;
}

cdl_plist_t cdlapi_plist_dict_get_item(cdl_plist_t dict, const char* key) {
  if (key == nullptr || !IsType(dict, PLIST_DICT)) return nullptr;
  return Handle(plist_dict_get_item(Raw(dict), key));
}

void cdlapi_plist_dict_new_iter(cdl_plist_t dict, cdl_plist_dict_iter* iter) {
  if (iter == nullptr) return;
  *iter = nullptr;
  if (!IsType(dict, PLIST_DICT)) return;
  plist_dict_iter raw = nullptr;
  plist_dict_new_iter(Raw(dict), &raw);
  *iter = raw;
}

void cdlapi_plist_dict_next_item(cdl_plist_t dict, cdl_plist_dict_iter iter, char** key, cdl_plist_t* value) {
  if (key != nullptr) *key = nullptr;
  if (value != nullptr) *value = nullptr;
  if (iter == nullptr || !IsType(dict, PLIST_DICT)) return;
  plist_t raw_value = nullptr;
  plist_dict_next_item(Raw(dict), iter, key, &raw_value);
  if (value != nullptr) *value = Handle(raw_value);
}

void cdlapi_plist_dict_insert_item(cdl_plist_t dict, const char* key, cdl_plist_t item) {
  if (item == nullptr) return;
  if (key == nullptr || !IsType(dict, PLIST_DICT) || plist_get_parent(Raw(item)) != nullptr || item == dict) {
    DropOrphan(item);
    return;
  }
  plist_dict_set_item(Raw(dict), key, Raw(item));
}

uint32_t cdlapi_plist_array_get_size(cdl_plist_t array) {
  return IsType(array, PLIST_ARRAY) ? plist_array_get_size(Raw(array)) : 0;
}

cdl_plist_t cdlapi_plist_array_get_item(cdl_plist_t array, uint32_t index) {
  if (!IsType(array, PLIST_ARRAY) || index >= plist_array_get_size(Raw(array))) return nullptr;
  return Handle(plist_array_get_item(Raw(array), index));
}

void cdlapi_plist_array_append_item(cdl_plist_t array, cdl_plist_t item) {
  if (item == nullptr) return;
  if (!IsType(array, PLIST_ARRAY) || plist_get_parent(Raw(item)) != nullptr || item == array) {
    DropOrphan(item);
    return;
  }
  plist_array_append_item(Raw(array), Raw(item));
}

cdl_plist_t cdlapi_plist_new_dict(void) { return Handle(plist_new_dict()); }
cdl_plist_t cdlapi_plist_new_array(void) { return Handle(plist_new_array()); }
cdl_plist_t cdlapi_plist_new_string(const char* text) { return Handle(plist_new_string(text != nullptr ? text : "")); }

cdl_plist_t cdlapi_plist_new_data(const char* bytes, uint64_t length) {
  if (bytes == nullptr) length = 0;
  return Handle(plist_new_data(bytes != nullptr ? bytes : "", length));
}

cdl_plist_t cdlapi_plist_new_date(int64_t seconds, int32_t microseconds) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  const int64_t clamped = seconds < kMin ? kMin : (seconds > kMax ? kMax : seconds);
  if (microseconds < 0 || microseconds > 999999) microseconds = 0;
  return Handle(plist_new_date(static_cast<int32_t>(clamped), microseconds));
}

void cdlapi_memory_free(void* buffer) { std::free(buffer); }

}  // extern "C"
