#pragma once
// Property-list handling inside the backup tool (libplist).
#include <plist/plist.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct TToolPlistDeleter {
  void operator()(void* node) const {
    if (node != nullptr) plist_free(static_cast<plist_t>(node));
  }
};
// Owns a root node.
using TToolPlist = std::unique_ptr<void, TToolPlistDeleter>;

inline plist_t Node(const TToolPlist& plist) { return static_cast<plist_t>(plist.get()); }

// An XML property list of at most the given size; null when it does not parse (zero bytes
// inside, which libplist cannot take, count as not parsing).
TToolPlist ParseXmlPlist(std::string_view bytes);
// A binary or XML property list, chosen by its signature; null when it does not parse.
TToolPlist ParsePlist(std::string_view bytes);
std::string PlistToXml(plist_t node);

std::optional<std::string> StringOf(plist_t node);
std::optional<std::uint64_t> UIntOf(plist_t node);
std::optional<bool> BoolOf(plist_t node);
std::optional<std::string> DictString(plist_t dict, const char* key);
std::optional<std::uint64_t> DictUInt(plist_t dict, const char* key);
bool DictBool(plist_t dict, const char* key, bool fallback);
