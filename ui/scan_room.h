#pragma once
// How much room a scan needs in the private temporary folder: the working copies of the
// backup's databases that the categories read through a copy of their own (the messages, the
// calendar, the WhatsApp chats, the photo library with its log once for the photos and once for
// the videos, the photos' thumbnail caches), which may all exist at once. Known before the scan starts, so a folder too
// small for them can be changed before anything fails.
//
// The user may then choose another folder, but never one in a backup: a backup is never written.
#include <cstdint>
#include <optional>
#include <string>

class TManifestFile;

std::uint64_t ScanCopyBytes(const TManifestFile& manifest);

// The backup folder that `chosen` lies in, when the private temporary folder must not go there
// while the backup in `backup` is read; nullopt when it may (or `chosen` is no folder that is
// there). Refused are the backup itself and every folder in it, the folder that holds it (where
// backups are kept side by side), the folders of backups `backups` (the default one) and every
// folder in it, and every folder in any other backup (IsBackupFolder). Folders are compared as
// the disk knows them (device and inode along the real path), so no link, bind mount, ".." or
// other spelling of a name hides one. What is answered: `backup` or `backups` as given, else the
// real path of the folder that holds the backup or of the other backup.
std::optional<std::string> BackupHoldingFolder(const std::string& chosen, const std::string& backup,
                                               const std::string& backups);
