// Choosers run inside the program's own loop: the headless chooser is answered (or cancelled)
// while timers keep firing, the other windows are disabled meanwhile, and patterns match without
// regard to case.
#include "platform/win/chooser.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/base/main_queue.h"
#include "tests/platform/win/win_test_support.h"

namespace {

// Moves the virtual clock on in steps of 10 ms from another thread (as time passes while a user
// looks at a chooser) until it is stopped.
class TClockDriver {
 public:
  explicit TClockDriver(std::shared_ptr<TVirtualClock> clock)
      : thread_([this, clock = std::move(clock)] {
          while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            clock->Advance(10);
          }
        }) {}
  ~TClockDriver() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

TEST(ChooserPatterns, MatchWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* glob;  // what GTK is given
  };
  const Case cases[] = {
      {"*.IPSW", "*.[Ii][Pp][Ss][Ww]"},
      {"*.*", "*.*"},
      {"*", "*"},
      {"data?.db", "[dD][aA][tT][aA]?.[dD][bB]"},
      {"*.[ch]", "*.[cChH]"},
      {"*.[a-c]", "*.[a-cA-C]"},
      {"*.[!x]", "*.[!xX]"},
      {"\\*.Z", "\\*.[Zz]"},
      {"a\\b", "[aA][bB]"},
      {"2016-*.txt", "2016-*.[tT][xX][tT]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaseInsensitivePattern(c.pattern), c.glob) << c.pattern;
  }
  const TChooserFilter firmware{"Firmware", {"*.IPSW"}};
  const TChooserFilter pictures{"Pictures", {"*.png", "*.jpg"}};
  struct Match {
    const char* name;
    const TChooserFilter* filter;
    bool expected;
  };
  const Match matches[] = {
      {"iPhone_4.0_14.8_Restore.ipsw", &firmware, true}, {"UPPER.IPSW", &firmware, true},
      {"notes.ipsw.txt", &firmware, false},              {"photo.JPG", &pictures, true},
      {"photo.Png", &pictures, true},                    {"photo.gif", &pictures, false},
  };
  for (const Match& m : matches) EXPECT_EQ(MatchesChooserFilter(m.name, *m.filter), m.expected) << m.name;
}

TEST_F(WindowTest, AChooserAnswerReachesTheCallerWhileTimersKeepFiring) {
  const HWND main = Top("m", {0, 0, 300, 200});
  const HWND other = Top("o", {400, 0, 500, 100});
  const HWND hidden = Top("h", {600, 0, 700, 100}, WS_POPUP);
  SetActiveWindow(main);
  Pump();
  int ticks = 0;
  std::optional<TChooserRequest> seen;
  bool others_disabled = false;
  // One timer ticks every 10 ms; at the fifth tick the user answers.
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, [&](HWND, UINT, UINT_PTR, DWORD) {
    ++ticks;
    if (ticks == 5) {
      seen = PendingHeadlessChooser();
      others_disabled = !IsWindowEnabled(main) && !IsWindowEnabled(other);
      EXPECT_TRUE(AnswerHeadlessChooser("/backups/iPhone.ipsw"));
    }
  });
  TChooserRequest request;
  request.title = "Firmware";
  request.folder = "/backups";
  request.filters = {{"Firmware (*.ipsw)", {"*.IPSW"}}};
  std::optional<std::string> chosen;
  {
    const TClockDriver clock(clock_);
    chosen = RunChooser(request);
  }
  KillTimer(nullptr, timer);
  EXPECT_EQ(chosen, std::optional<std::string>("/backups/iPhone.ipsw"));
  EXPECT_GE(ticks, 5);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->title, "Firmware");
  EXPECT_EQ(seen->owner, main);  // the active window
  ASSERT_EQ(seen->filters.size(), 1u);
  EXPECT_TRUE(others_disabled);
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_TRUE(IsWindowEnabled(other));
  EXPECT_TRUE(IsWindowEnabled(hidden));
  EXPECT_EQ(GetActiveWindow(), main);
  EXPECT_FALSE(PendingHeadlessChooser().has_value());
}

TEST_F(WindowTest, AClickTheMomentTheChooserAnswersReachesTheWindowsItHeldDisabled) {
  // The user answers and at once clicks the owner: the click comes in while the chooser's loop
  // still runs, and is routed there.
  const HWND main = Top("m", {0, 0, 300, 200});
  SetActiveWindow(main);
  Pump();
  Watch({WM_LBUTTONDOWN, WM_LBUTTONUP});
  bool disabled_before = false;
  QueueOnMainThread([&] {
    disabled_before = !IsWindowEnabled(main);
    EXPECT_TRUE(AnswerHeadlessChooser("/home/user/Backups"));
    InjectMouseButton(TInputButton::Left, true, {100, 100});
    InjectMouseButton(TInputButton::Left, false, {100, 100});
  });
  TChooserRequest folder;
  folder.kind = TChooserKind::Folder;
  folder.owner = main;
  EXPECT_EQ(RunChooser(folder), std::optional<std::string>("/home/user/Backups"));
  const std::vector<std::string> seen = Pump();
  EXPECT_TRUE(disabled_before);
  EXPECT_EQ(seen, (std::vector<std::string>{"m:WM_LBUTTONDOWN", "m:WM_LBUTTONUP"}));
  EXPECT_EQ(GetActiveWindow(), main);
}

TEST_F(WindowTest, AChooserCancelledOrLeftForQuitAnswersNothing) {
  const HWND main = Top("m", {0, 0, 300, 200});
  Pump();
  // Cancelled by the user, for a folder.
  int ticks = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, [&](HWND, UINT, UINT_PTR, DWORD) {
    if (++ticks == 3) AnswerHeadlessChooser(std::nullopt);
  });
  TChooserRequest folder;
  folder.kind = TChooserKind::Folder;
  folder.owner = main;
  folder.create_folders = true;
  {
    const TClockDriver clock(clock_);
    EXPECT_EQ(RunChooser(folder), std::nullopt);
  }
  KillTimer(nullptr, timer);
  EXPECT_GE(ticks, 3);
  EXPECT_TRUE(IsWindowEnabled(main));

  // WM_QUIT ends the chooser and stays for the outer loop.
  PostQuitMessage(7);
  EXPECT_EQ(RunChooser(folder), std::nullopt);
  EXPECT_FALSE(PendingHeadlessChooser().has_value());
  MSG msg;
  EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 7u);

  // A loop that gives up cancels it; a second chooser while one shows is refused.
  int rounds = 0;
  std::optional<std::string> nested = std::string("not run");
  EXPECT_EQ(RunChooser(folder,
                       [&] {
                         if (++rounds == 1) nested = RunChooser(folder);
                         return rounds < 3;
                       }),
            std::nullopt);
  EXPECT_EQ(nested, std::nullopt);
  EXPECT_FALSE(PendingHeadlessChooser().has_value());
}

TEST_F(WindowTest, AChooserCanBeAnsweredFromAnotherThread) {
  Top("m", {0, 0, 300, 200});
  Pump();
  std::thread user([] {
    while (!PendingHeadlessChooser()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    AnswerHeadlessChooser("/home/user/Backups");
  });
  TChooserRequest folder;
  folder.kind = TChooserKind::Folder;
  EXPECT_EQ(RunChooser(folder), std::optional<std::string>("/home/user/Backups"));
  user.join();
}
