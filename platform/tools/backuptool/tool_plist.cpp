/*
 * Wraps libplist so that the tool gets owned trees and typed values instead of raw pointers. Both
 * parsers check the input's nesting before libplist sees it and return null for input they refuse.
 * The dictionary readers check the container and pass the item to the matching value reader, so a
 * missing key and a value of the wrong type look the same to callers.
 */
#include "platform/tools/backuptool/tool_plist.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/plist_nesting.h"

// The size limit is there because libplist takes a 32-bit length, and text with a zero byte is
// refused. Input that libplist cannot read leaves node null, so the caller sees null as well.
TToolPlist ParseXmlPlist(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 0xFFFFFFFFu || std::memchr(bytes.data(), 0, bytes.size()) != nullptr ||
      !CheckPlistNesting(bytes).empty())
    return nullptr;
  plist_t node = nullptr;
  plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
  return TToolPlist(node);
}

// The first 8 bytes choose the reader; anything without the binary mark, or with nothing after it,
// is tried as XML.
TToolPlist ParsePlist(std::string_view bytes) {
  // libplist recurses over the tree and expands shared objects: only lists of a sane shape (the
  // XML reader checks its own).
  if (bytes.size() > 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0) {
    if (bytes.size() > 0xFFFFFFFFu || !CheckPlistNesting(bytes).empty()) return nullptr;
    plist_t node = nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
    return TToolPlist(node);
  }
  return ParseXmlPlist(bytes);
}

// Copies the text and frees libplist's buffer; a failed conversion gives an empty string.
std::string PlistToXml(plist_t node) {
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(node, &xml, &length);
  std::string text = xml != nullptr ? std::string(xml, length) : std::string();
  free(xml);
  return text;
}

// Accepts null, so the result of a failed lookup can be passed straight in. The text is libplist's
// allocation and is freed after copying.
std::optional<std::string> StringOf(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* text = nullptr;
  plist_get_string_val(node, &text);
  if (text == nullptr) return std::nullopt;
  std::string value = text;
  free(text);
  return value;
}

// Nothing is converted: the string "5" gives no value, not 5.
std::optional<std::uint64_t> UIntOf(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_UINT) return std::nullopt;
  uint64_t value = 0;
  plist_get_uint_val(node, &value);
  return value;
}

std::optional<bool> BoolOf(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_BOOLEAN) return std::nullopt;
  uint8_t value = 0;
  plist_get_bool_val(node, &value);
  return value != 0;
}

std::optional<std::string> DictString(plist_t dict, const char* key) {
  if (dict == nullptr || plist_get_node_type(dict) != PLIST_DICT) return std::nullopt;
  return StringOf(plist_dict_get_item(dict, key));
}

std::optional<std::uint64_t> DictUInt(plist_t dict, const char* key) {
  if (dict == nullptr || plist_get_node_type(dict) != PLIST_DICT) return std::nullopt;
  return UIntOf(plist_dict_get_item(dict, key));
}

// The fallback also covers a value of another type: an integer 1 gives the fallback, not true.
bool DictBool(plist_t dict, const char* key, bool fallback) {
  if (dict == nullptr || plist_get_node_type(dict) != PLIST_DICT) return fallback;
  return BoolOf(plist_dict_get_item(dict, key)).value_or(fallback);
}
