/*
 * Joins the backup path onto the configuration folder and tells a complete backup by its manifest;
 * an empty folder gives "" or false, so neither function goes on to a path starting at the root.
 */
#include "platform/os/backup_location.h"

#include "platform/base/files.h"
#include "platform/os/user_folders.h"

std::string MobileSyncBackupDir() {
  const std::string app_data = XdgBaseDir("XDG_CONFIG_HOME", "/.config");
  if (app_data.empty()) return {};
  return app_data + "/Apple Computer/MobileSync/Backup/";
}

bool HasBackupManifest(const std::string& folder) {
  if (folder.empty()) return false;
  for (const char* name : kBackupManifestNames) {
    if (FileExists(JoinPath(folder, name))) return true;
  }
  return false;
}
