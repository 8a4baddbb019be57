/*
 * Copies a file's version block into a TFileInfo and picks single fields from it by number.
 * GetFileVersionInfoRecord does the reading; the two GetFileVersionText overloads build on it, one
 * filling a caller's string and one returning it. Nothing is cached, so each request for a field
 * reads the block again.
 */
#include "foundation/version_info.h"

#include "platform/base/version_resource.h"

namespace {
// Looks up with find because the map is const; a missing key becomes an empty text.
std::string Value(const TVersionResource& resource, const std::string& key) {
  const auto it = resource.strings.find(key);
  return it == resource.strings.end() ? std::string() : it->second;
}
}  // namespace

bool GetFileVersionInfoRecord(const std::string& file_name, TFileInfo& info, const std::string& extra_key) {
  const auto resource = ReadVersionResource(file_name);
  // Returns before info is touched, so the caller's record keeps its old contents on failure.
  if (!resource) return false;
  const auto& fixed = resource->fixed;
  info.FileVersion = std::to_string(fixed[2] >> 16) + "." + std::to_string(fixed[2] & 0xFFFF) + "." +
                     std::to_string(fixed[3] >> 16) + "." + std::to_string(fixed[3] & 0xFFFF);
  info.CompanyName = Value(*resource, "CompanyName");
  info.FileDescription = Value(*resource, "FileDescription");
  info.InternalName = Value(*resource, "InternalName");
  info.LegalCopyright = Value(*resource, "LegalCopyright");
  info.LegalTrademarks = Value(*resource, "LegalTrademarks");
  info.OriginalFileName = Value(*resource, "OriginalFileName");
  info.ProductName = Value(*resource, "ProductName");
  info.ProductVersion = Value(*resource, "ProductVersion");
  info.Comments = Value(*resource, "Comments");
  info.FixedInfo = fixed;
  // With an empty key ExtraValue is left as the caller had it, while the other fields are
  // overwritten.
  if (!extra_key.empty()) info.ExtraValue = Value(*resource, extra_key);
  return true;
}

void GetFileVersionText(const std::string& file_name, std::uint32_t kind, std::string& text) {
  TFileInfo info;
  // The key passed here is what kind 10 returns below. A failed read answers "Unknown" whatever
  // the kind, even one outside the table.
  if (!GetFileVersionInfoRecord(file_name, info, "WOW Version")) {
    text = "Unknown";
    return;
  }
  switch (kind) {
    case 0: text = info.Comments; break;
    case 1: text = info.CompanyName; break;
    case 2: text = info.FileDescription; break;
    case 3: text = info.FileVersion; break;
    case 4: text = info.InternalName; break;
    case 5: text = info.LegalCopyright; break;
    case 6: text = info.LegalTrademarks; break;
    case 7: text = info.OriginalFileName; break;
    case 8: text = info.ProductName; break;
    case 9: text = info.ProductVersion; break;
    case 10: text = info.ExtraValue; break;
    default: text.clear(); break;
  }
}

std::string GetFileVersionText(const std::string& file_name, std::uint32_t kind) {
  std::string text;
  GetFileVersionText(file_name, kind, text);
  return text;
}
