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
  // the Messages page shows its first picture, when nothing but the pane's picture thread opens
  // them.
  ArmHold("open", std::string(kUdid) + "/");
  ReleaseHold("open");
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  ScanFromTheBackupList(input);
  if (HasFatalFailure()) return;
  WaitForResultsPage();
  if (HasFatalFailure()) return;

  // The HEIC photos found by their name; the first one's picture in the pane.
  ShowCategoryPage(input, kMessagesLabelY);
  if (HasFatalFailure()) return;
  const std::vector<unsigned> count = PixelsIn(kCountLeft, kCountTop, kCountWidth, kCountHeight);
  const std::vector<unsigned> box = PixelsIn(kSearchX - 50, kSearchY - 7, 100, 14);
  input.Click(kSearchX, kSearchY);
  ASSERT_TRUE(WaitFor([&] { return PixelsIn(kSearchX - 50, kSearchY - 7, 100, 14) != box; }, "the search box's caret"));
  input.Type("HEIC");
  ASSERT_TRUE(WaitFor([&] { return PixelsIn(kCountLeft, kCountTop, kCountWidth, kCountHeight) != count; },
                      "the count of the messages found"));
  input.Click(kListLeft + 100, kFirstRowY);
  input.Move(400, 10);
  ASSERT_TRUE(WaitFor([&] { return Colours(Pane()) > 500; }, "the pane to show the first HEIC photo"));
  SteadyShot("pane_picture_first");

  // The next message's picture: its file's open is held, so its decode cannot have ended.
  ArmHold("open", std::string(kUdid) + "/");
  const std::vector<unsigned> first_pane = SteadyPixels(kPaneLeft, kPaneTop, kPaneWidth, kPaneHeight);
  input.Press("Down");
  ASSERT_TRUE(WaitUntilHeld("open")) << Log().substr(log_start_);
  // Meanwhile the pane shows that message with a blank box where its picture comes.
  ASSERT_TRUE(WaitFor([&] { return Pane() != first_pane && Colours(Pane()) < 200; },
                      "the pane to show the next message with its placeholder"));
  Shot("pane_picture_held_placeholder");

  // Another key while the picture is still being made: its effect shows (the list's choice moves
  // on and the pane shows that message), and the thread is still held.
  const std::vector<unsigned> list = List();
  const std::vector<unsigned> held_pane = Pane();
  const auto pressed = std::chrono::steady_clock::now();
  input.Press("Down");
  ASSERT_TRUE(WaitFor([&] { return List() != list && Pane() != held_pane; }, "the key's effect while the decode is held"))
      << Log().substr(log_start_);
  const auto effect_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed).count();
  EXPECT_TRUE(FileExists(HoldFolder() + "open.reached"));
  Shot("pane_picture_key_while_held");
  std::printf("The key's effect showed %lld ms after the press, the decode held\n", static_cast<long long>(effect_ms));

  // Let go: the picture of the message left is given up, the one shown now lands.
  ReleaseHold("open");
  ASSERT_TRUE(WaitFor([&] { return Colours(Pane()) > 500; }, "the pane to show the chosen message's photo"))
      << Log().substr(log_start_);
  SteadyShot("pane_picture_landed");
  EXPECT_EQ(Log().find("Showing an attachment failed", log_start_), std::string::npos) << Log().substr(log_start_);
}

}  // namespace
