/*
 * Caches contact names by address and tests database paths.
 */
#include "recovery/scan_rows.h"

#include "foundation/flags.h"
#include "platform/base/files.h"

const std::string& TNameCache::Name(const std::string& address) {
  auto it = names_.find(address);
  if (it == names_.end()) {
    // An empty name is cached too, so no address is looked up twice.
    std::string name;
    LookupContactName(nullptr, address, name);
    it = names_.emplace(address, std::move(name)).first;
  }
  return it->second;
}

bool IsExistingFile(const std::string& path) {
  return !path.empty() && FileExists(path);
}
