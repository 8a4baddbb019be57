// The repair: from the start page's "iOS Broken" tab to the repair page, a firmware file
// chosen in the folder dialog, the restore's stages on the scripted restore-mode device, and
// the success message.
#include <vector>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"
#include "tools/repairfixtures/repair_fixtures.h"

namespace {

class RepairWalk : public ProgramWalk {};

TEST_F(RepairWalk, TheChosenFirmwareIsInstalledStageByStage) {
  // The sample device's chip id is the one the restore looks for; the firmware fits the sample
  // device (an iPhone 8 on 12.4).
  WriteTestFile(DeviceFolder() + "restore.script",
                "ecid 0x1A2B3C4D5E6F\n"
                "out Extracting filesystem from IPSW\nbar 50\nsleep 400\nbar 100\n"
                "out Sending filesystem now...\nbar 30\nsleep 400\nbar 100\n"
                "out Verifying restore (14)\nsleep 400\nout Flashing firmware (18)\nsleep 400\n"
                "out Status: Restore Finished\n");
  const std::string firmware = dir_.Path() + "firmware/iPhone10_4_12.4.ipsw";
  ForceDirectories(dir_.Path() + "firmware");
  TFirmwareManifest manifest;
  manifest.ProductVersion = "12.4";
  manifest.ProductTypes = {"iPhone10,4"};
  WriteFirmwareFixture(firmware, manifest);
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ASSERT_TRUE(WaitForButton(448, 431)) << Log();
  // "iOS Broken", then NEXT with the device shown.
  input.Click(707, 66);
  ASSERT_TRUE(WaitForButton(449, 461)) << Log();
  Shot("21_repair_tab");
  input.Click(449, 478);
  ASSERT_TRUE(WaitForLog("FixOS ecid:0x1A2B3C4D5E6F")) << Log();
  ASSERT_TRUE(WaitForButton(451, 387)) << Log();
  Shot("22_repair_page");
  // Browse ...: the folder dialog (white, over the dark page) takes the file's path typed
  // into its location field once it has shown its folder; the path then shows in the page's box.
  const auto dialog_shows = [&] { return PixelAt(510, 308) == 0xFFFFFFu; };
  const auto path_box = [&] { return PixelsIn(62, 245, 416, 24); };
  const std::vector<unsigned> empty_box = path_box();
  input.Click(540, 257);
  ASSERT_TRUE(WaitFor(dialog_shows, "the folder dialog"));
  // The dialog shows its location field for Control+L, then the typed path (the whole screen
  // is looked at: a window manager places the dialog where it likes).
  const auto screen = [&] { return PixelsIn(-kWindowLeft, -kWindowTop, kScreenWidth, kScreenHeight); };
  const auto steady_screen = [&] { return SteadyPixels(-kWindowLeft, -kWindowTop, kScreenWidth, kScreenHeight); };
  const std::vector<unsigned> folder_shown = steady_screen();
  input.Press("l", true);
  ASSERT_TRUE(WaitFor([&] { return screen() != folder_shown; }, "the dialog's location field"));
  const std::vector<unsigned> location_shown = steady_screen();
  input.Type(firmware);
  ASSERT_TRUE(WaitFor([&] { return screen() != location_shown; }, "the typed path in the location field"));
  steady_screen();
  Shot("23_firmware_chosen_in_dialog");
  input.Press("Return");
  ASSERT_TRUE(WaitFor([&] { return !dialog_shows(); }, "the folder dialog to close"));
  ASSERT_TRUE(WaitFor([&] { return path_box() != empty_box; }, "the chosen file's path in the page's box"));
  // REPAIR checks the file against the device, then asks to keep iTunes closed. The question's
  // "Close iTunes" lies over REPAIR, whose blue is there before the question shows: the question
  // is known by its Cancel button beside REPAIR.
  const auto cancel_shows = [&, page = PixelAt(585, 392)] { return PixelAt(585, 392) != page; };
  input.Click(451, 404);
  ASSERT_TRUE(WaitForLog("Check IPSW file " + firmware)) << Log();
  ASSERT_TRUE(WaitFor([&] { return cancel_shows() && ButtonShows(473, 380); }, "the question to keep iTunes closed"))
      << Log();
  SteadyWindow();
  Shot("24_close_itunes_question");
  input.Click(473, 392);
  // The stages come from the restore over the repair pipe while the page shows its bar.
  ASSERT_TRUE(WaitForLog("Recevice msg Type=0")) << Log();
  ASSERT_TRUE(WaitForLog("text=Sending filesystem now")) << Log();
  Shot("25_repair_stages");
  ASSERT_TRUE(WaitForLog("Recevice msg Type=1 Flag=0")) << Log();
  // "Repaired successfully.", and its OK goes back to the start page.
  ASSERT_TRUE(WaitForButton(585, 380)) << Log();
  Shot("26_repair_succeeded");
  input.Click(585, 392);
  ASSERT_TRUE(WaitForLog("idevicerestore end.")) << Log();
  ASSERT_TRUE(WaitForButton(449, 461)) << Log();
  Shot("27_after_repair");
  for (const char* stage : {"text=Extracting filesystem", "text=Verifying restore", "text=Flashing firmware"})
    EXPECT_NE(Log().find(stage), std::string::npos) << stage;
}

}  // namespace
