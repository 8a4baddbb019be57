#include "ui/scan_room.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "device/manifest_file.h"
#include "platform/base/text.h"
#include "recovery/data_category.h"
#include "recovery/manifest_helpers.h"
#include "recovery/scan_budget.h"
#include "ui/whatsapp_chats.h"

std::uint64_t ScanCopyBytes(const TManifestFile& manifest) {
  const auto file_bytes = [](const std::string& path) { return path.empty() ? std::uint64_t{0} : FileDiskBytes(path); };
  std::uint64_t bytes = 0;
  for (const TDataCategory category : {dcMessage, dcCalendar})
    bytes += file_bytes(FindManifestFile(manifest, SourceOf(category).Database));
  // The chat databases of WhatsApp's places are copied one after the other: the larger one's room.
  std::uint64_t chats = 0;
  for (const std::string& file : FindChatStorages(manifest)) chats = std::max(chats, file_bytes(file));
  bytes += chats;
  const TMediaLocation& media = SourceOf(dcPhoto).Media;
  const std::string library = media.Database;
  const std::uint64_t photo_library =
      file_bytes(FindManifestFile(manifest, library)) + file_bytes(FindManifestFile(manifest, library + "-wal"));
  bytes += 2 * photo_library;
  // The photos' thumbnail caches are copied as well, all of them at once.
  const std::string caches = media.ThumbnailCaches;
  for (int i = 0; i < manifest.GetCount(); ++i) {
    const TMFFileNode* node = manifest.GetItem(i);
    const std::string_view path = node->DevicePath;
    if (path.find(caches) != std::string_view::npos && EndsText(".ithmb", path))
      bytes += file_bytes(std::string(node->BackupFileName));
  }
  return bytes;
}
