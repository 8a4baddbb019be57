/*
 * Pins down where backups are looked for, when a folder counts as a complete backup, and which
 * socket path is used to reach the device service. The answers depend on environment variables,
 * which the tests set through scoped objects so that each case starts from a known state. Files
 * are made in temporary folders.
 */
#include "platform/os/backup_location.h"

#include <gtest/gtest.h>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/os/device_service.h"
#include "tests/support/test_support.h"

TEST(BackupLocation, UnderTheApplicationDataFolder) {
  ScopedTempFolder config;
  {
    // Lives in a block of its own, so this setting is undone before the next one for the same
    // variable begins.
    ScopedEnv env("XDG_CONFIG_HOME", config.Path());
    EXPECT_EQ(MobileSyncBackupDir(), config.Path() + "Apple Computer/MobileSync/Backup/");
    EXPECT_FALSE(DirectoryExists(MobileSyncBackupDir()));  // nothing is made
  }
  // Without XDG_CONFIG_HOME the location falls back to .config under HOME.
  ScopedEnv env("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv home("HOME", config.Path() + "home");
  EXPECT_EQ(MobileSyncBackupDir(), config.Path() + "home/.config/Apple Computer/MobileSync/Backup/");
}

TEST(BackupLocation, ManifestMarksACompleteBackup) {
  ScopedTempFolder folder;
  EXPECT_FALSE(HasBackupManifest(folder.Path()));
  // A name that merely starts like a manifest must not count.
  WriteTestFile(folder.Path() + "Manifest.db.incomplete", "");
  EXPECT_FALSE(HasBackupManifest(folder.Path()));
  // The file is empty and still enough: its presence decides, not its contents.
  WriteTestFile(folder.Path() + "Manifest.mbdb", "");
  EXPECT_TRUE(HasBackupManifest(folder.Path()));
  // An empty path is answered with false.
  EXPECT_FALSE(HasBackupManifest(""));
}

TEST(DeviceService, SocketAddressFromTheEnvironment) {
  struct Case {
    std::optional<std::string> value;
    std::string path;
  } cases[] = {
      {std::nullopt, "/var/run/usbmuxd"},
      {"UNIX:/tmp/mux", "/tmp/mux"},
      {"/run/mux", "/run/mux"},
      {"127.0.0.1:27015", "/var/run/usbmuxd"},  // a network address is not ours to check
  };
  // "UNIX:" is stripped, a bare absolute path is taken as it is, and both an unset variable and a
  // network address lead to the default path.
  for (const Case& c : cases) {
    ScopedEnv env("USBMUXD_SOCKET_ADDRESS", c.value);
    EXPECT_EQ(DeviceServiceSocketPath(), c.path);
  }
}
