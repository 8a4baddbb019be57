// The backup list: with no device plugged, a backup made on an earlier day is picked from the
// start page's list, scanned, and its results shown with their counts; the backup is left as
// it was.
#include <filesystem>
#include <string>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/binary_plist.h"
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
  for (const char* count : {"LoadEndEx 3 Complete:True 1536", "LoadEndEx 2 Complete:True 443", "LoadEndEx 4 Complete:True 2329"})
    EXPECT_NE(Log().find(count), std::string::npos) << count;
  EXPECT_EQ(FolderContent(BackupFolder()), backup) << "the backup was changed";
}

// A backup whose Info.plist declares a device name of 4 GB in a few hundred bytes: listed
// under its folder's name and marked, and refused in plain words when picked, by keyboard, on a
// screen of scale 1 and of scale 2.
class UnreadableBackupWalk : public ProgramWalk, public ::testing::WithParamInterface<int> {
 protected:
  // A screen large enough for the window at scale 2.
  UnreadableBackupWalk() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
  }
};

TEST_P(UnreadableBackupWalk, IsListedMarkedAndRefusedInWords) {
  scale_ = GetParam();
  device_root_ = dir_.Path() + "no_device/";
  ForceDirectories(device_root_);
  CopySampleBackup();
  const std::string unreadable = BackupFolder() + "fedcba9876543210fedcba9876543210fedcba98/";
  std::filesystem::copy(BackupFolder() + kSampleUdid, unreadable, std::filesystem::copy_options::recursive);
  TBinaryPlistWriter w;
  const auto key = w.String("Device Name");
  const auto name = w.Encoded(std::string("\x5F\x13\x00\x00\x00\x01\x00\x00\x00\x00", 10) + "iPhone");
  std::filesystem::remove(unreadable + "Info.plist");
  WriteTestFile(unreadable + "Info.plist", w.Bytes(w.Dict({{key, name}})));
  const auto backups = FolderContent(BackupFolder());
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  WaitForStartPage();
  if (HasFatalFailure()) return;
  input.Click(484, 66);
  // Two rows: the sample backup (picked), then the one that does not read.
  ASSERT_TRUE(WaitForLog("Backup list: " + ExcludeTrailingPathDelimiter(unreadable) + " cannot be read. The file"))
      << Log().substr(log_start_);
  ASSERT_TRUE(WaitFor([&] { return PixelAt(40, 182) != PixelAt(40, 400); }, "the backup list's rows"));
  // By keyboard: the list takes the keys, Down picks the second row, Return scans it.
  input.Click(300, 182);
  ASSERT_TRUE(WaitForButton(449, 549));
  input.Press("Down");
  SteadyShot("18_unreadable_backup_listed");
  input.Press("Return");
  ASSERT_TRUE(WaitForButton(585, 380)) << Log().substr(log_start_);
  SteadyShot("19_unreadable_backup_message");
  EXPECT_NE(Log().find("Backup not scanned: " + unreadable, log_start_), std::string::npos) << Log().substr(log_start_);
  EXPECT_EQ(Log().find("ScanPath ", log_start_), std::string::npos) << "a scan started";
  input.Press("Return");
  ASSERT_TRUE(WaitFor([&] { return !ButtonShows(585, 380); }, "the message closed"));
  EXPECT_EQ(FolderContent(BackupFolder()), backups) << "a backup was changed";
}

INSTANTIATE_TEST_SUITE_P(Scales, UnreadableBackupWalk, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "scale" + std::to_string(info.param); });

}  // namespace
