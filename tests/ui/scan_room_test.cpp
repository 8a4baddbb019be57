// Where the private temporary folder may go while a backup is read: never into a backup (the one
// being read, the folder that holds it, the default folder of backups, or any other backup),
// however the folder is spelled or reached.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/support/test_support.h"
#include "ui/scan_room.h"

namespace {

// A folder that IsBackupFolder calls a backup, with a folder of hashed files in it.
void MakeBackup(const std::string& folder) {
  ASSERT_TRUE(ForceDirectories(folder + "3d"));
  WriteTestFile(folder + "Info.plist", "<plist/>");
  WriteTestFile(folder + "Manifest.db", "not read here");
}

TEST(ScanRoom, AFolderInABackupCannotTakeTheTemporaryFolder) {
  const ScopedTempFolder dir("tl_room_");
  const std::string root = dir.Path();
  const std::string backups = root + "Backup/";        // the default folder of backups
  const std::string read = backups + "0123abcd/";      // the backup being read
  const std::string sibling = backups + "4567ef01/";   // another device's backup beside it
  const std::string old = root + "old backups/";       // backups kept elsewhere
  const std::string read_old = old + "89abcdef/";
  const std::string other = root + "disk/fedcba98/";   // a backup that is not being read
  MakeBackup(read);
  MakeBackup(sibling);
  MakeBackup(read_old);
  MakeBackup(other);
  if (HasFatalFailure()) return;
  for (const std::string& folder : {backups + "notes", old + "spare", root + "home/tmp"})
    ASSERT_TRUE(ForceDirectories(folder));
  ASSERT_EQ(symlink((read).c_str(), (root + "home/to backup").c_str()), 0);
  ASSERT_EQ(symlink((read + "3d").c_str(), (root + "home/to hashed").c_str()), 0);
  ASSERT_EQ(symlink(ExcludeTrailingPathDelimiter(backups).c_str(), (root + "home/to backups").c_str()), 0);

  struct Case {
    const char* name;
    std::string chosen;
    std::string backup;
    std::optional<std::string> refused_for;  // the backup folder it lies in
  };
  const std::string real_other = ExcludeTrailingPathDelimiter(other);
  const Case cases[] = {
      {"the backup itself", read, read, read},
      {"the backup without its slash", ExcludeTrailingPathDelimiter(read), read, read},
      {"a folder in the backup", read + "3d", read, read},
      {"the backup spelled with ..", read + "3d/..", read, read},
      {"a link to the backup", root + "home/to backup", read, read},
      {"a link into the backup", root + "home/to hashed", read, read},
      {"the folder of backups", backups, read, backups},
      {"a link to the folder of backups", root + "home/to backups", read, backups},
      {"another folder in the folder of backups", backups + "notes", read, backups},
      {"the backup beside it", sibling + "3d", read, ExcludeTrailingPathDelimiter(sibling)},
      {"the folder that holds a backup kept elsewhere", old, read_old, ExcludeTrailingPathDelimiter(old)},
      {"any other backup", other + "3d", read, real_other},
      // Beside the backups, and the folders that hold them further up, are the user's own.
      {"a folder beside a backup kept elsewhere", old + "spare", read_old, std::nullopt},
      {"a folder of the user's", root + "home/tmp", read, std::nullopt},
      {"a folder that holds the folder of backups", root, read, std::nullopt},
      {"a folder that is not there", root + "gone", read, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BackupHoldingFolder(c.chosen, c.backup, backups), c.refused_for) << c.name;
  }
}

}  // namespace
