// A picture attachment that takes long to read and decode never holds the window: the Messages
// pane shows the message with a placeholder at once, the keyboard goes on down the list while the
// picture is still being made, and the picture lands only for the message it was made for. The
// walk holds the pane's picture thread where it opens the attachment's file (a hold point of the
// walks' preloaded library), so that the decode is still going however fast or busy the machine,
// and lets it go only after the key's effect was seen.
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kMessagesLabelY = 249;
// The messages list's first row and its pane, the page's search box and the selection count.
constexpr int kListLeft = 232, kListTop = 180, kListWidth = 390, kListHeight = 340, kFirstRowY = 216;
constexpr int kPaneLeft = 632, kPaneTop = 160, kPaneWidth = 266, kPaneHeight = 360;
constexpr int kSearchX = 815, kSearchY = 104;
constexpr int kCountLeft = 380, kCountTop = 576, kCountWidth = 160, kCountHeight = 20;
constexpr char kUdid[] = "9a3e0000000000000000000000000000000a3e01";

// How many colours a stretch of the screen shows: a few for plain skin, hundreds for pictures.
int Colours(const std::vector<unsigned>& pixels) {
  return static_cast<int>(std::set<unsigned>(pixels.begin(), pixels.end()).size());
}

class PanePictureWalk : public ProgramWalk {
 protected:
  std::vector<unsigned> Pane() { return PixelsIn(kPaneLeft, kPaneTop, kPaneWidth, kPaneHeight); }
  std::vector<unsigned> List() { return PixelsIn(kListLeft, kListTop, kListWidth, kListHeight); }
};

TEST_F(PanePictureWalk, TheKeyboardGoesOnWhileAnAttachmentsPictureIsMade) {
  device_root_ = dir_.Path() + "no_device/";
  ForceDirectories(device_root_);
  ASSERT_EQ(RunProgram({TestBinDir() + "makebackup", "--folder", BackupFolder() + kUdid, "--version", "14.3",
                        "--name", "Slow pictures", "--messages", "sms-heic"}),
            0);
  // Every open of a file of the backup is held while the point is armed; it is armed only once
  // the Messages page is listed, when nothing but the pane's picture thread opens them.
  ArmHold("open", std::string(kUdid) + "/");
  ReleaseHold("open");
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  ScanTheBackupToItsResults(input);
  if (HasFatalFailure()) return;

  // The HEIC photos found by their name; the first one's picture in the pane. (The results page
  // opens on Messages, the backup's only category: its label is chosen already.)
  input.Click(61, kMessagesLabelY);
  input.Move(400, 10);
  ASSERT_TRUE(WaitForLog("Loaded FrameSMS")) << Log().substr(log_start_);
  SteadyShot("pane_picture_page");
  // From here every open of a backup's file is held: the first message the search finds is shown
  // and its picture asked for, but its file cannot be read.
  ArmHold("open", std::string(kUdid) + "/");
  const std::vector<unsigned> count = PixelsIn(kCountLeft, kCountTop, kCountWidth, kCountHeight);
  const std::vector<unsigned> box = PixelsIn(kSearchX - 50, kSearchY - 7, 100, 14);
  input.Click(kSearchX, kSearchY);
  ASSERT_TRUE(WaitFor([&] { return PixelsIn(kSearchX - 50, kSearchY - 7, 100, 14) != box; }, "the search box's caret"));
  input.Type("HEIC");
  ASSERT_TRUE(WaitFor([&] { return PixelsIn(kCountLeft, kCountTop, kCountWidth, kCountHeight) != count; },
                      "the count of the messages found"));
  ASSERT_TRUE(WaitUntilHeld("open")) << Log().substr(log_start_);
  // Meanwhile the pane shows the message with a blank box where its picture comes.
  input.Move(400, 10);
  ASSERT_TRUE(WaitFor([&] { return Colours(Pane()) < 500; }, "the pane to show the message with its placeholder"));
  SteadyShot("pane_picture_held_placeholder");

  // Keys while the picture is still being made: each one's effect shows (the list's choice moves
  // down, then back up), and the thread is still held.
  input.Click(kListLeft + 100, kFirstRowY);
  input.Move(400, 10);
  const std::vector<unsigned> first = SteadyPixels(kListLeft, kListTop, kListWidth, kListHeight);
  const auto pressed = std::chrono::steady_clock::now();
  input.Press("Down");
  ASSERT_TRUE(WaitFor([&] { return List() != first; }, "the Down key's effect while the decode is held"))
      << Log().substr(log_start_);
  const auto effect_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed).count();
  Shot("pane_picture_key_while_held");
  const std::vector<unsigned> moved = List();
  input.Press("Up");
  ASSERT_TRUE(WaitFor([&] { return List() != moved; }, "the Up key's effect while the decode is held"))
      << Log().substr(log_start_);
  EXPECT_TRUE(FileExists(HoldFolder() + "open"));
  EXPECT_TRUE(FileExists(HoldFolder() + "open.reached"));
  std::printf("The Down key's effect showed %lld ms after the press, the decode held\n",
              static_cast<long long>(effect_ms));

  // Let go: the picture asked for first is given up, the one of the message chosen now lands.
  ReleaseHold("open");
  ASSERT_TRUE(WaitFor([&] { return Colours(Pane()) > 500; }, "the pane to show the chosen message's photo"))
      << Log().substr(log_start_);
  SteadyShot("pane_picture_landed");
  EXPECT_EQ(Log().find("Showing an attachment failed", log_start_), std::string::npos) << Log().substr(log_start_);
}

}  // namespace
