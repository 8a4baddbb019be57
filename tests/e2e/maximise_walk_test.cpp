// Maximise and restore on every page: the window takes the whole screen and lays its page out
// for it (the SCAN button in the middle, the RECOVER button at the bottom right corner), and
// restored it shows exactly the layout it had before, on the start page and on every category
// page of the results page; the WhatsApp page so after its rows were chosen back and forth, each
// choice of a row showing its bubble as the first one did. Each step leaves a screenshot.
#include <string>
#include <vector>

#include "tests/e2e/walk_support.h"

namespace {

class MaximiseWalk : public ProgramWalk {
 protected:
  // The whole screen's pixels once they have stopped changing.
  std::vector<unsigned> SteadyScreen() { return SteadyPixels(-kWindowLeft, -kWindowTop, kScreenWidth, kScreenHeight); }
  // How many pixels of two shots of the window differ.
  static int Differences(const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
    if (a.size() != b.size()) return static_cast<int>(std::max(a.size(), b.size()));
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) count += a[i] != b[i] ? 1 : 0;
    return count;
  }
  // A screen point's colour (the window may lie anywhere).
  unsigned ScreenAt(int x, int y) { return PixelAt(x - kWindowLeft, y - kWindowTop); }

  // Maximises with the title bar's button, waits for the layout that fills the screen (blue at
  // the screen point (blue_x, blue_y); with blue_y -1 anywhere down the column in the screen's
  // middle third), shoots it, restores and answers whether the window then shows what it showed
  // before.
  void MaximiseAndRestore(TServerInput& input, const std::string& name, int blue_x, int blue_y) {
    SCOPED_TRACE(name);
    // The pointer rests on the title bar, where it lights nothing up.
    input.Move(400, 10);
    const std::vector<unsigned> before = SteadyWindow();
    input.Click(861, 18);  // Maximize
    // Without a row: blue somewhere down the column in the screen's middle third, the window over
    // the whole screen (its corner no longer the desktop's black).
    const auto maximised = [&] {
      if (blue_y >= 0) return Blue(ScreenAt(blue_x, blue_y));
      if (ScreenAt(2, kScreenHeight - 2) == 0) return false;
      for (int y = kScreenHeight / 3; y < 2 * kScreenHeight / 3; y += 4)
        if (Blue(ScreenAt(blue_x, y))) return true;
      return false;
    };
    ASSERT_TRUE(WaitFor(maximised, "the maximised layout"));
    input.Move(400, 10);
    SteadyScreen();
    Shot("maximised_" + name);
    // The restore button sits where the maximise button was, at the screen's right edge.
    input.Click(kScreenWidth - 39 - kWindowLeft, 18 - kWindowTop);
    input.Move(400, 10);
    int differences = -1;
    ASSERT_TRUE(WaitFor(
        [&] {
          differences = Differences(before, SteadyWindow());
          return differences == 0;
        },
        "the restored window to show the layout it had before maximising"))
        << differences << " pixels differ";
    Shot("restored_" + name);
  }
  static bool Blue(unsigned p) { return p != 0xFFFFFFFFu && (p & 0xFF) > 0xA0 && ((p >> 16) & 0xFF) < 0x60; }

  // The WhatsApp page's rows chosen as a user goes back and forth between two of them (the
  // second, the first, then the second three times): the bubble beside the list looks each time
  // the second row is chosen as it did the first time.
  void ChooseRowsAgain(TServerInput& input) {
    constexpr int kFirstRow = 216, kSecondRow = 264, kRowX = 330;
    // The pane beside the list: the date and the bubble.
    const auto pane = [&] { return SteadyPixels(kPaneLeft, kPaneTop, kPaneWidth, kPaneHeight); };
    const auto choose = [&](int y) {
      input.Click(kRowX, y);
      // The pointer rests on the title bar, where it lights nothing up.
      input.Move(400, 10);
    };
    choose(kSecondRow);
    const std::vector<unsigned> first = pane();
    Shot("whatsapp_second_row");
    choose(kFirstRow);
    ASSERT_TRUE(WaitFor([&] { return Differences(first, pane()) > 0; }, "the first row's bubble"));
    for (int i = 0; i < 3; ++i) {
      choose(kSecondRow);
      int differences = -1;
      EXPECT_TRUE(WaitFor(
          [&] {
            differences = Differences(first, pane());
            return differences == 0;
          },
          "the second row's bubble as it was the first time"))
          << differences << " pixels differ after choosing it again " << i + 1 << " times";
    }
    Shot("whatsapp_second_row_again");
  }
  static constexpr int kPaneLeft = 632, kPaneTop = 230, kPaneWidth = 260, kPaneHeight = 300;
};

TEST_F(MaximiseWalk, EveryPageFillsTheScreenAndComesBackAsItWas) {
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ASSERT_TRUE(WaitForButton(448, 431)) << Log().substr(log_start_);
  // The start page: SCAN in the middle of the screen (its face left of the caption), the page's
  // content around the middle of the room under the tabs.
  MaximiseAndRestore(input, "start_page", kScreenWidth / 2 - 80, -1);
  if (HasFatalFailure()) return;
  ScanToResultsPage(input, false);
  if (HasFatalFailure()) return;
  // Each category page (its menu label in the left column): RECOVER at the bottom right.
  struct TPageRow {
    const char* name;
    int y;
  };
  for (const TPageRow& row : {TPageRow{"photos", 140}, TPageRow{"videos", 160}, TPageRow{"messages", 249},
                              TPageRow{"contacts", 289}, TPageRow{"call_logs", 309}, TPageRow{"whatsapp", 349},
                              TPageRow{"notes", 418}, TPageRow{"calendar", 458}, TPageRow{"reminders", 478},
                              TPageRow{"bookmarks", 498}}) {
    // The page shows once its row in the left column is marked as the current one.
    const unsigned unmarked = PixelAt(150, row.y);
    input.Click(61, row.y);
    ASSERT_TRUE(WaitFor([&] { return PixelAt(150, row.y) != unmarked; }, "the page's row marked"));
    if (std::string(row.name) == "whatsapp") {
      ChooseRowsAgain(input);
      if (HasFatalFailure()) return;
    }
    MaximiseAndRestore(input, row.name, kScreenWidth - 30, kScreenHeight - 45);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
