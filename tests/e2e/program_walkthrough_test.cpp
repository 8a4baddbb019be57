// The program as a user meets it: the real binary on a private X server, with its GTK backend
// and a virtual device, driven through the server's own mouse input. Each step leaves a
// screenshot in the build's e2e_shots folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/base/child_process.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"

// The X headers come last: their macros (None, Bool, Status ...) would rename what follows.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
// The main window (900 x 615) sits in the middle of the screen.
constexpr int kWindowLeft = (kScreenWidth - 900) / 2;
constexpr int kWindowTop = (kScreenHeight - 615) / 2;

// Mouse input through the X server's test extension: the program sees it as a user's.
class TServerInput {
 public:
  explicit TServerInput(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~TServerInput() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  TServerInput(const TServerInput&) = delete;
  TServerInput& operator=(const TServerInput&) = delete;
  bool Open() const { return display_ != nullptr; }

  // Maps a plain grey window over the whole screen, as another program's window would lie.
  void CoverScreen() {
    const int screen = DefaultScreen(display_);
    const Window cover = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, kScreenWidth, kScreenHeight, 0,
                                             0, 0x808080);
    XMapRaised(display_, cover);
    XSync(display_, False);
  }
  // A left click at a point of the main window.
  void Click(int x, int y) {
    XTestFakeMotionEvent(display_, -1, kWindowLeft + x, kWindowTop + y, 0);
    XFlush(display_);
    Settle();
    XTestFakeButtonEvent(display_, 1, True, 0);
    XFlush(display_);
    Settle();
    XTestFakeButtonEvent(display_, 1, False, 0);
    XFlush(display_);
  }

 private:
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(80)); }
  Display* display_;
};

class ProgramWalkthrough : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProgramInPath("Xvfb") || !ProgramInPath("import")) GTEST_SKIP() << "Xvfb or ImageMagick missing";
    ASSERT_TRUE(xvfb_.Start(kScreenWidth, kScreenHeight));
    shots_ = TestBinDir() + "../e2e_shots/";
    ForceDirectories(shots_);
    for (const char* folder : {"home", "run", "config", "state", "data", "tmp"}) ForceDirectories(dir_.Path() + folder);
    chmod((dir_.Path() + "run").c_str(), 0700);
    ASSERT_EQ(RunProgram({TestBinDir() + "makevirtualdevice", "--sample", "--folder", dir_.Path() + "device"}), 0);
    log_start_ = Log().size();
  }

  void StartProgram() {
    program_ = LaunchProgram();
    ASSERT_NE(program_, nullptr);
  }
  // Starts the program from the build's folder with its own settings, folders and device.
  std::unique_ptr<TChildProcess> LaunchProgram() {
    const ScopedEnv display("DISPLAY", xvfb_.Display());
    const ScopedEnv home("HOME", dir_.Path() + "home");
    const ScopedEnv runtime("XDG_RUNTIME_DIR", dir_.Path() + "run");
    const ScopedEnv config("XDG_CONFIG_HOME", dir_.Path() + "config");
    const ScopedEnv state("XDG_STATE_HOME", dir_.Path() + "state");
    const ScopedEnv data("XDG_DATA_HOME", dir_.Path() + "data");
    const ScopedEnv temp("TMPDIR", dir_.Path() + "tmp");
    const ScopedEnv backend("GDK_BACKEND", "x11");
    const ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    const ScopedEnv headless("TOVALIN_HEADLESS", std::nullopt);
    const ScopedEnv bridge("NO_AT_BRIDGE", "1");
    const ScopedEnv device("TOVALIN_VIRTUAL_DEVICE", dir_.Path() + "device");
    return TChildProcess::Start({TestBinDir() + "tovalin"});
  }

  void TearDown() override {
    if (program_ && program_->Kill()) program_->Wait(30000);
  }

  // What the program logged since the test began (its log lies beside it, in UTF-16LE).
  std::string Log() const {
    const std::string path = TestBinDir() + "tovalin.log";
    if (!FileExists(path)) return {};
    const std::string bytes = ReadFileToString(path);
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      if (bytes[i + 1] == 0 && bytes[i] != 0) text += bytes[i];
    return text;
  }
  // Waits (a real program answers in its own time) until the log shows the text.
  bool WaitForLog(const std::string& text, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Log().find(text, log_start_) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }
  // The colour (0xRRGGBB) at a point of the main window.
  unsigned PixelAt(int x, int y) {
    const auto pixels = ScreenPixels(xvfb_.Display(), kWindowLeft + x, kWindowTop + y, 1, 1, dir_.Path() + "pixel.txt");
    return pixels.empty() ? 0xFFFFFFFFu : pixels.front();
  }
  // Waits until the point shows a bright blue (the big buttons' face).
  bool WaitForButton(int x, int y, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      const unsigned p = PixelAt(x, y);
      if (p != 0xFFFFFFFFu && (p & 0xFF) > 0xA0 && ((p >> 16) & 0xFF) < 0x60) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }
  void Shot(const std::string& name) {
    EXPECT_EQ(RunProgram({"import", "-display", xvfb_.Display(), "-window", "root", shots_ + name + ".png"}), 0);
  }

  // Scans the plugged device from the start page and waits for the results page.
  void ScanToResultsPage(TServerInput& input, bool shots) {
    // The start page shows the plugged device and its SCAN button.
    constexpr int kScanX = 448, kScanY = 448;
    ASSERT_TRUE(WaitForButton(kScanX, kScanY, std::chrono::seconds(60))) << Log().substr(log_start_);
    if (shots) Shot("01_start_page_device");
    input.Click(kScanX, kScanY);
    ASSERT_TRUE(WaitForLog("DoBackup ", std::chrono::seconds(60))) << Log().substr(log_start_);
    if (shots) Shot("02_backup_running");
    ASSERT_TRUE(WaitForLog("DoBackup ok.", std::chrono::seconds(240))) << Log().substr(log_start_);
    ASSERT_TRUE(WaitForLog("ScanPath ", std::chrono::seconds(60))) << Log().substr(log_start_);
    if (shots) Shot("03_scan_started");
    ASSERT_TRUE(WaitForLog("Scan all over.", std::chrono::seconds(240))) << Log().substr(log_start_);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (shots) Shot("04_results_page");
    EXPECT_EQ(Log().find("Scan failed", log_start_), std::string::npos);
  }

  TXvfb xvfb_;
  ScopedTempFolder dir_{"tl_e2e_"};
  std::string shots_;
  std::unique_ptr<TChildProcess> program_;
  size_t log_start_ = 0;
};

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
  // Every other category is unchecked in the left column.
  for (int y : {140, 160, 289, 309, 349, 418, 458, 478, 498}) {
    input.Click(20, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // The messages' list: the header box clears every row, then two deleted messages are checked.
  input.Click(61, 249);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  input.Click(235, 134);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  input.Click(235, 216);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  input.Click(235, 264);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Shot("10_two_messages_checked");
  input.Click(804, 586);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Shot("11_recover_dialog");
  // "Recover to PC" with the offered folder, then OK.
  input.Click(200, 271);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  input.Click(661, 392);
  ASSERT_TRUE(WaitForLog("recovery to path " + target, std::chrono::seconds(30))) << Log().substr(log_start_);
  ASSERT_TRUE(WaitForLog("recovery end.", std::chrono::seconds(120))) << Log().substr(log_start_);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Shot("12_recovery_succeeded");
  EXPECT_EQ(Log().find("recovery failed", log_start_), std::string::npos);
  input.Click(585, 392);
  // The saved page holds the two checked messages, no other, and no script.
  std::string page;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(target))
    if (entry.is_regular_file() && entry.path().filename() == "Messages.html") page = ReadFileToString(entry.path());
  ASSERT_FALSE(page.empty()) << "no Messages.html under " << target;
  EXPECT_NE(page.find("Dsms#001189 papa foxtrot charlie"), std::string::npos);
  EXPECT_NE(page.find("Dsms#000057 kilo mike mike"), std::string::npos);
  EXPECT_EQ(page.find("Dsms#000157"), std::string::npos);
  std::string lower = page;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(lower.find("<script"), std::string::npos);
}

TEST_F(ProgramWalkthrough, ASecondStartRaisesTheFirstWindow) {
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ASSERT_TRUE(WaitForButton(448, 448, std::chrono::seconds(60))) << Log().substr(log_start_);
  // Another window covers the program.
  input.CoverScreen();
  ASSERT_EQ(PixelAt(448, 448), 0x808080u);
  Shot("13_first_window_covered");
  // A second start hands over to the running one and ends; the first window comes back on top.
  const auto second = LaunchProgram();
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(WaitForLog("Bring to front", std::chrono::seconds(60))) << Log().substr(log_start_);
  EXPECT_TRUE(second->Wait(60000).has_value());
  EXPECT_TRUE(program_->Running());
  EXPECT_TRUE(WaitForButton(448, 448, std::chrono::seconds(10)));
  Shot("14_first_window_raised");
}

TEST_F(ProgramWalkthrough, TheOptionsMenuOpensTheAboutBoxAndTheSettingsUnderTheVeil) {
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ASSERT_TRUE(WaitForButton(448, 448, std::chrono::seconds(60))) << Log().substr(log_start_);
  // The options button in the title bar opens the menu at the pointer.
  input.Click(813, 17);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Shot("05_options_menu");
  // "About", the menu's last entry: the box opens over the veiled window.
  input.Click(864, 220);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Shot("06_about_box");
  // The box's close button.
  input.Click(692, 176);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Shot("07_about_closed");
  // "Settings ...", the first entry; Cancel closes the dialog.
  input.Click(813, 17);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  input.Click(877, 32);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Shot("08_settings_dialog");
  input.Click(620, 417);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Shot("09_settings_closed");
  // Back on the start page, its SCAN button still answers.
  EXPECT_TRUE(WaitForButton(448, 448, std::chrono::seconds(10)));
}

}  // namespace
