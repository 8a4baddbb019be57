#pragma once
// Where device backups are kept and what makes a backup folder complete. The program (which
// reads and checks backups) and the backup tool (which writes them) both go through here, so
// they always agree.
#include <array>
#include <string>

// "Apple Computer/MobileSync/Backup/" under the user's application-data folder
// ($XDG_CONFIG_HOME, ~/.config), with a trailing "/"; "" when the user has no home folder.
// Nothing is created.
std::string MobileSyncBackupDir();

// The manifests of a backup (older and newer devices). A backup tool writes its manifest last,
// under a temporary name that it renames at the end, so a backup that holds one is complete.
inline constexpr std::array<const char*, 2> kBackupManifestNames = {"Manifest.mbdb", "Manifest.db"};

// The folder holds "Manifest.mbdb" or "Manifest.db" (a regular file).
bool HasBackupManifest(const std::string& folder);
