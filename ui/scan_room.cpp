#include "ui/scan_room.h"

#include <string>

#include "device/manifest_file.h"
#include "recovery/data_category.h"
#include "recovery/manifest_helpers.h"
#include "recovery/scan_budget.h"
#include "ui/whatsapp_chats.h"

std::uint64_t ScanCopyBytes(const TManifestFile& manifest) {
  const auto file_bytes = [](const std::string& path) { return path.empty() ? std::uint64_t{0} : FileDiskBytes(path); };
  std::uint64_t bytes = 0;
  for (const TDataCategory category : {dcMessage, dcCalendar})
    bytes += file_bytes(FindManifestFile(manifest, SourceOf(category).Database));
  bytes += file_bytes(FindChatStorage(manifest));
  const std::string library = SourceOf(dcPhoto).Media.Database;
  const std::uint64_t photo_library =
      file_bytes(FindManifestFile(manifest, library)) + file_bytes(FindManifestFile(manifest, library + "-wal"));
  return bytes + 2 * photo_library;
}
