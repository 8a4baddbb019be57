// Unplugging during the backup: the page names the device that left, and the device's earlier
// backup is back as it was, byte for byte.
#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"

namespace {

class UnplugWalk : public ProgramWalk {};

TEST_F(UnplugWalk, TheDisconnectIsShownAndTheEarlierBackupRestored) {
  // The device's backup tool goes slowly and then holds, so the cable can be pulled while it
  // runs; an earlier backup of the device lies in the default backup folder.
  UseSlowHeldBackupTool();
  CopySampleBackup("the earlier backup");
  const auto earlier = FolderContent(BackupFolder());
  ASSERT_FALSE(earlier.empty());
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ASSERT_TRUE(WaitForButton(448, 431)) << Log();
  input.Click(448, 448);
  // The backup runs: the tool's progress has moved the page's bar past the 5 % it starts at.
  ASSERT_TRUE(WaitForLog("DoBackup ")) << Log();
  ASSERT_TRUE(WaitForButton(200, 402)) << Log();
  Shot("18_backup_before_unplug");
  WriteTestFile(DeviceFolder() + "unplugged", "");
  ASSERT_TRUE(WaitForLog("DoBackup ok.2")) << Log();
  // The message names the device that left; its OK goes back to the start page.
  ASSERT_TRUE(WaitForButton(585, 380)) << Log();
  Shot("19_disconnect_message");
  EXPECT_NE(Log().find(" disconnected."), std::string::npos) << Log();
  // The usage counter of the disconnect message (not the one of a failed analysis).
  EXPECT_NE(Log().find("DoStatistic(tovalinpc, 102, 0,"), std::string::npos) << Log();
  input.Click(585, 392);
  ASSERT_TRUE(WaitFor([&] { return !ButtonShows(585, 380); }, "the message box to close"));
  SteadyShot("20_after_disconnect");
  EXPECT_EQ(FolderContent(BackupFolder()), earlier) << "the earlier backup was not put back as it was";
}

}  // namespace
