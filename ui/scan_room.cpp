/*
 * Adds up the disk space of the databases a scan copies, and decides whether a folder chosen for
 * those copies lies in a backup. The sum looks the files up in the manifest and counts an empty
 * path as zero. The folder check resolves the real path, then climbs it to the root, comparing
 * device and inode at each step.
 */
#include "ui/scan_room.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

#include "device/backup_folder.h"
#include "device/manifest_file.h"
#include "platform/base/files.h"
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
  // Two copies may exist at once, so a library of 100 MB with a log of 10 MB adds 220 MB.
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

namespace {

struct TFolderId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const TFolderId&) const = default;
};

std::optional<TFolderId> FolderIdOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return TFolderId{st.st_dev, st.st_ino};
}

std::optional<std::string> RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (path.empty() || realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

}  // namespace

std::optional<std::string> BackupHoldingFolder(const std::string& chosen, const std::string& backup,
                                               const std::string& backups) {
  const std::optional<std::string> real = RealPath(chosen);
  if (!real) return std::nullopt;
  const std::optional<TFolderId> backup_id = FolderIdOf(backup);
  const std::optional<std::string> real_backup = RealPath(backup);
  // Taken from the resolved path, so when `backup` is a link this is the folder that really
  // contains the backup.
  const std::optional<TFolderId> holder_id =
      real_backup ? FolderIdOf(ExtractFilePath(*real_backup)) : std::optional<TFolderId>();
  const std::optional<TFolderId> backups_id = FolderIdOf(backups);
  // From the chosen folder up to the root, each folder as the disk knows it.
  std::string folder = *real;
  for (bool first = true;; first = false) {
    const std::optional<TFolderId> id = FolderIdOf(folder);
    // Two empty optionals compare equal, so without this test an unreadable folder would match a
    // backup that is not there.
    if (id) {
      if (id == backup_id) return backup;
      if (id == backups_id) return backups;
      // Only the chosen folder itself is held against the holder: with the backup in /a/b/c, /a/b
      // is refused here, while /a/b/tmp passes this test.
      if (first && id == holder_id) return ExcludeTrailingPathDelimiter(ExtractFilePath(*real_backup));
      if (IsBackupFolder(folder)) return folder;
    }
    if (folder == "/") return std::nullopt;
    const std::string parent = ExcludeTrailingPathDelimiter(ExtractFilePath(folder));
    // An empty parent stands for the root. Without this the walk would never meet the "/" that
    // ends it.
    folder = parent.empty() ? "/" : parent;
  }
}
