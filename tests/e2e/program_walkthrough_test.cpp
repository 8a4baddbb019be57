// The program as a user meets it: the real binary on a private X server, with its GTK backend
// and a virtual device, driven through the server's own mouse input. Each step leaves a
// screenshot in the build's e2e_shots folder.
#include <cctype>
#include <filesystem>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"

namespace {

class ProgramWalkthrough : public ProgramWalk {};

TEST_F(ProgramWalkthrough, TheDeviceIsBackedUpScannedAndItsResultsShown) {
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ScanToResultsPage(input, true);
}

TEST_F(ProgramWalkthrough, TheCheckedMessagesAreRecoveredToTheChosenFolder) {
  // The folder the dialog offers is the one the last recovery used.
  const std::string target = dir_.Path() + "recovered";
  const std::string settings = dir_.Path() + "config/Quenlow/Tovalin/";
  ForceDirectories(settings);
  WriteStringToFile(settings + "Main.ini", "[Recover]\r\nPath=" + target + "\r\n");
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ScanToResultsPage(input, false);
  if (HasFatalFailure()) return;
  // A check box (13 x 13 around the point) is checked while it shows the bright blue. Each
  // click waits until the page has taken it: a loaded machine handles them late.
  const auto checked = [&](int x, int y) { return BluePixelsIn(x - 6, y - 6, 13, 13) > 30; };
  const auto click_box = [&](int x, int y, bool check) {
    input.Click(x, y);
    ASSERT_TRUE(WaitFor([&] { return checked(x, y) == check; }, "the check box's new state")) << "box at " << x << "," << y;
  };
  // Every other category is unchecked in the left column.
  for (int y : {140, 160, 289, 309, 349, 418, 458, 478, 498}) {
    click_box(20, y, false);
    if (HasFatalFailure()) return;
  }
  // The messages' list: the header box clears every row, then two deleted messages are checked
  // (the first conversation's second and third rows).
  input.Click(61, 249);
  click_box(235, 134, false);
  ASSERT_TRUE(WaitFor([&] { return !checked(235, 264) && !checked(235, 312); }, "both boxes unchecked"));
  click_box(235, 264, true);
  click_box(235, 312, true);
  if (HasFatalFailure()) return;
  Shot("10_two_messages_checked");
  // RECOVER opens the destination dialog (its OK button blue).
  input.Click(804, 586);
  ASSERT_TRUE(WaitForButton(630, 392)) << Log().substr(log_start_);
  Shot("11_recover_dialog");
  // "Recover to PC" with the offered folder, then OK.
  input.Click(200, 271);
  ASSERT_TRUE(WaitFor([&] { return BluePixelsIn(197, 268, 7, 7) > 10; }, "\"Recover to PC\" chosen"));
  input.Click(661, 392);
  ASSERT_TRUE(WaitForLog("recovery to path " + target)) << Log().substr(log_start_);
  ASSERT_TRUE(WaitForLog("recovery end.")) << Log().substr(log_start_);
  ASSERT_TRUE(WaitForButton(585, 380)) << Log().substr(log_start_);
  Shot("12_recovery_succeeded");
  EXPECT_EQ(Log().find("recovery failed", log_start_), std::string::npos);
  input.Click(585, 392);
  // The saved page holds the two checked messages, no other, and no script.
  std::string page;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(target))
    if (entry.is_regular_file() && entry.path().filename() == "Messages.html") page = ReadFileToString(entry.path());
  ASSERT_FALSE(page.empty()) << "no Messages.html under " << target;
  EXPECT_NE(page.find("Dsms#000657 oscar papa echo"), std::string::npos);
  EXPECT_NE(page.find("Dsms#000757 alpha charlie golf"), std::string::npos);
  EXPECT_EQ(page.find("Dsms#001357"), std::string::npos);
  std::string lower = page;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(lower.find("<script"), std::string::npos);
}

TEST_F(ProgramWalkthrough, ASecondStartRaisesTheFirstWindow) {
  // The cover is a bare X window that a window manager frames and places as it likes, and a
  // window manager may refuse a raise it takes for focus stealing: the walk needs a bare server.
  if (UnderWindowManager()) GTEST_SKIP() << "needs a server without a window manager";
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ASSERT_TRUE(WaitForButton(448, 431)) << Log().substr(log_start_);
  // Another window covers the program.
  input.CoverScreen();
  ASSERT_EQ(PixelAt(448, 448), 0x808080u);
  Shot("13_first_window_covered");
  // A second start hands over to the running one and ends; the first window comes back on top.
  const auto second = LaunchProgram();
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(WaitForLog("Bring to front")) << Log().substr(log_start_);
  EXPECT_TRUE(second->Wait(60000).has_value());
  EXPECT_TRUE(program_->Running());
  EXPECT_TRUE(WaitForButton(448, 431));
  Shot("14_first_window_raised");
}

TEST_F(ProgramWalkthrough, TheOptionsMenuOpensTheAboutBoxAndTheSettingsUnderTheVeil) {
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ASSERT_TRUE(WaitForButton(448, 431)) << Log().substr(log_start_);
  // The options button in the title bar opens the menu at the pointer.
  OpenOptionsMenu(input);
  if (HasFatalFailure()) return;
  Shot("05_options_menu");
  // "About", the menu's last entry: the box (its big blue icon) opens over the veiled window.
  input.Click(864, 220);
  ASSERT_TRUE(WaitForButton(300, 278)) << Log().substr(log_start_);
  Shot("06_about_box");
  // The box's close button: the veil goes with it and SCAN is bright again.
  input.Click(692, 176);
  ASSERT_TRUE(WaitForButton(448, 431)) << Log().substr(log_start_);
  Shot("07_about_closed");
  // "Settings ...", the first entry (its OK button blue); Cancel closes the dialog.
  OpenOptionsMenu(input);
  if (HasFatalFailure()) return;
  input.Click(877, 32);
  ASSERT_TRUE(WaitForButton(520, 408)) << Log().substr(log_start_);
  Shot("08_settings_dialog");
  input.Click(620, 417);
  // Back on the start page, its SCAN button still answers.
  EXPECT_TRUE(WaitForButton(448, 431));
  Shot("09_settings_closed");
}

}  // namespace
