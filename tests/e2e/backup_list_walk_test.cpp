// The backup list: with no device plugged, a backup made on an earlier day is picked from the
// start page's list, scanned, and its results shown with their counts; the backup is left as
// it was.
#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"

namespace {

class BackupListWalk : public ProgramWalk {};

TEST_F(BackupListWalk, AnExistingBackupIsPickedScannedAndItsResultsCounted) {
  // No device; the sample device's backup lies in the default backup folder.
  device_root_ = dir_.Path() + "no_device/";
  ForceDirectories(device_root_);
  CopySampleBackup();
  const auto backup = FolderContent(BackupFolder());
  ASSERT_FALSE(backup.empty());
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  // The start page's "iOS Device Lost" tab, once the window shows.
  WaitForStartPage();
  if (HasFatalFailure()) return;
  Shot("15_start_page_no_device");
  input.Click(484, 66);
  // The list's one row; SCAN turns blue once a row is picked.
  ASSERT_TRUE(WaitFor([&] { return PixelAt(40, 182) != PixelAt(40, 400); }, "the backup list's row"));
  input.Click(300, 182);
  ASSERT_TRUE(WaitForButton(449, 549));
  Shot("16_backup_picked");
  input.Click(449, 566);
  ASSERT_TRUE(WaitForLog("ScanPath ")) << Log();
  WaitForResultsPage();
  if (HasFatalFailure()) return;
  Shot("17_backup_results");
  // Every category of the sample shows its count in a blue badge beside its name.
  for (const int y : {140, 160, 249, 289, 309, 349, 418, 458, 478, 498})
    EXPECT_GT(BluePixelsIn(170, y - 6, 45, 13), 40) << "no count at y " << y;
  // The counts are the sample's: its messages, contacts and call logs.
  for (const char* count : {"LoadEndEx 3 Complete:True 1544", "LoadEndEx 2 Complete:True 438", "LoadEndEx 4 Complete:True 2312"})
    EXPECT_NE(Log().find(count), std::string::npos) << count;
  EXPECT_EQ(FolderContent(BackupFolder()), backup) << "the backup was changed";
}

}  // namespace
