#pragma once
// What the walks through the real program share: a private X server, the program started
// from a folder of its own with its own settings, folders and virtual device, the server's own
// mouse and keyboard input, the program's log, the screen's pixels and screenshots (written to
// the build's e2e_shots folder).
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/child_process.h"
#include "platform/base/temp_folder.h"
#include "tests/support/window_manager.h"
#include "tests/support/xvfb.h"

struct _XDisplay;

inline constexpr int kScreenWidth = 1280;
inline constexpr int kScreenHeight = 800;
// The main window (900 x 615) sits in the middle of the screen.
inline constexpr int kWindowLeft = (kScreenWidth - 900) / 2;
inline constexpr int kWindowTop = (kScreenHeight - 615) / 2;

// The result view's badge beside its heading (window pixels), and its tones for a scan completed
// and for one stopped.
inline constexpr int kBadgeLeft = 24, kBadgeTop = 34, kBadgeSize = 48;
inline constexpr unsigned kCompletedTone = 0x3DBE7A, kStoppedTone = 0x34AFFF;

// Mouse and keyboard input through the X server's test extension: the program sees it as a
// user's. Points are logical points of the main window, whose top-left corner lies at (left,
// top) of the server's screen; on a screen of scale s each logical pixel is s x s of the
// server's pixels.
class TServerInput {
 public:
  explicit TServerInput(const std::string& display, int left = kWindowLeft, int top = kWindowTop, int scale = 1);
  ~TServerInput();
  TServerInput(const TServerInput&) = delete;
  TServerInput& operator=(const TServerInput&) = delete;
  bool Open() const { return display_ != nullptr; }

  // Maps a plain grey window over the whole screen, as another program's window would lie.
  void CoverScreen();
  // A left click at a point.
  void Click(int x, int y);
  // Moves the pointer to a point, without a click.
  void Move(int x, int y);
  // Turns the wheel where the pointer is by `notches` steps: away from the user (up) when
  // positive, towards the user (down) when negative.
  void Wheel(int notches);
  // Types the text (printable ASCII), shifted where the keyboard needs it.
  void Type(const std::string& text);
  // One key by its X name ("Return", "Down", "l"), with Control held when asked.
  void Press(const std::string& key_name, bool control = false);

 private:
  void Key(unsigned long keysym, bool control);
  // The server's pixel under a logical point of the window.
  int ScreenX(int x) const { return left_ + x * scale_ + scale_ / 2; }
  int ScreenY(int y) const { return top_ + y * scale_ + scale_ / 2; }
  _XDisplay* display_;
  int left_;
  int top_;
  int scale_;
};

// A tip of the program on the screen: its text and its place (the server's pixels).
struct TShownTip {
  bool shown = false;
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;
};

// A window shown on the server: its title and its rectangle (screen pixels).
struct TShownWindow {
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;
};

// Every file below a folder (its path under the folder) with its bytes.
std::map<std::string, std::string> FolderContent(const std::string& folder);

// The resident memory of a process at its peak (VmHWM), in bytes; -1 when it cannot be read.
std::int64_t PeakResidentBytes(pid_t pid);

// The number a log writes right after `prefix`, at its first line holding it (or its last, when
// `last`): -1 without one.
int NumberAfter(const std::string& log, const std::string& prefix, bool last = false);

// Whether a pixel is part of a light text (the bubbles' text is near white) or of a light
// scroll bar of the system's.
bool LightPixel(unsigned p);

// How a speech bubble's text stands in a detail pane, row by row of the server's pixels of the
// pane (`width` of them a row): in each row the bubble spans from the first to the last pixel
// unlike the pane's own colour (at the row's left end), the text from the first to the last light
// pixel, both left of the `bar_room` pixels at the pane's right edge (where its scroll bar stands).
struct TBubbleTextFit {
  int text_rows = 0;        // rows that show text
  int rows_too_close = 0;   // rows whose text comes nearer than `text_room` pixels to an edge
  int first_too_close = -1;  // the first of those
};
TBubbleTextFit BubbleTextFit(const std::vector<unsigned>& pane, int width, int bar_room, int text_room);

class ProgramWalk : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program (from its own folder, see ProgramFolder) and keeps it.
  void StartProgram();
  std::unique_ptr<TChildProcess> LaunchProgram();

  // The program's folder: the build's program, tools and resources, linked; a language folder,
  // log and write folders of its own.
  std::string ProgramFolder() const { return dir_.Path() + "program/"; }
  // The virtual device's folder (the sample device unless a walk changes it).
  std::string DeviceFolder() const { return dir_.Path() + "device/"; }
  // The program's settings folder (Main.ini) and default backup folder.
  std::string SettingsFolder() const { return dir_.Path() + "config/Quenlow/Tovalin/"; }
  std::string BackupFolder() const { return dir_.Path() + "config/Apple Computer/MobileSync/Backup/"; }
  // The sample device's backup as an earlier backup of it in the default backup folder, with a
  // file that tells it apart when the marker is given.
  void CopySampleBackup(const std::string& marker = {});
  // The file of that copy whose manifest id is `id` ("" when it has none), and putting a copy of
  // another file in its place.
  std::string SampleBackupFile(const std::string& id) const;
  void ReplaceSampleBackupFile(const std::string& id, const std::string& source);
  // Makes the virtual device's backup tool go slowly (a percent every 300 ms up to 95) and then
  // hold until the program ends the backup, so a walk can act during a backup however late its
  // clicks arrive on a busy machine.
  void UseSlowHeldBackupTool();
  static constexpr char kSampleUdid[] = "0123456789abcdef0123456789abcdef01234567";
  // The folder the program's device variable names (a walk can point it elsewhere first).
  std::string device_root_;

  // Hold points (the walks' preloaded library, tests/e2e/enospc): the program started after one
  // was armed waits where it reaches it, until the walk lets it go on, so that a walk's next step
  // always finds the state it needs however fast the build and idle the machine (a scan that
  // cannot end before STOP, a list that cannot fill further before STOP's click arrives). Armed
  // before StartProgram: "open" holds the thread that opens a path holding `text` (before it
  // opens it, as often as it does while armed); "log" holds the thread that writes a log line
  // holding `text` (after it wrote it; while it waits, other threads that log wait for it).
  void ArmHold(const std::string& point, const std::string& text);
  // Waits until the program waits at the point; false (with a failure) when it hung elsewhere.
  bool WaitUntilHeld(const std::string& point);
  // Lets the program go on from the point (and past it from now on).
  void ReleaseHold(const std::string& point);
  std::string HoldFolder() const { return dir_.Path() + "hold/"; }

  // What the program logged since the test began (its log lies beside it, in UTF-16LE).
  std::string Log() const;
  // The waits of a walk wait for a state, never for a time: a real program answers in its own
  // time, the later the busier the machine. Only a program that hangs makes one give up: one
  // that went kHungAfter without a new line in its log (a program that still logs is working,
  // however slowly), with a failure that names what it waited for; each then returns false.
  // Waits until the condition holds, looking every 100 ms; `what` names the state awaited.
  bool WaitFor(const std::function<bool()>& done, const std::string& what) const;
  // Waits until the log shows the text.
  bool WaitForLog(const std::string& text);

  // The server's screen (its own pixels) and the scale the program draws at (GDK_SCALE=scale_):
  // a walk may change the screen before SetUp and the scale before StartProgram. The main window
  // sits in the middle of the screen's logical area.
  int screen_width_ = kScreenWidth;
  int screen_height_ = kScreenHeight;
  int scale_ = 1;
  int WindowLeft() const { return (screen_width_ / scale_ - 900) / 2 * scale_; }
  int WindowTop() const { return (screen_height_ / scale_ - 615) / 2 * scale_; }

  // The colours (0xRRGGBB) of a rectangle of the main window (logical pixels), row by row: on a
  // scaled screen all of the server's pixels in it (width x height times the scale squared).
  std::vector<unsigned> PixelsIn(int x, int y, int width, int height);
  unsigned PixelAt(int x, int y);
  // How many of the server's pixels of the rectangle show nearly the colour (0xRRGGBB, each
  // channel within 32).
  int PixelsNear(int x, int y, int width, int height, unsigned colour);
  // Whether the point shows a bright blue (the big buttons' and the boxes' OK face). Walks
  // look at a point of the face clear of the caption (above it, or beside it): a caption's
  // letters are white.
  bool ButtonShows(int x, int y);
  // Waits until the point shows a button's blue.
  bool WaitForButton(int x, int y);
  // How many pixels of the rectangle are the bright blue of the buttons and count badges.
  int BluePixelsIn(int x, int y, int width, int height);
  // The rectangle's pixels once they have stopped changing: the same on two looks in a row
  // (a page, a list or a dialog draws itself in its own time).
  std::vector<unsigned> SteadyPixels(int x, int y, int width, int height);
  // The main window's pixels once it has stopped changing.
  std::vector<unsigned> SteadyWindow() { return SteadyPixels(0, 0, 900, 615); }
  // The tip shown (a cell's or a label's): a popup of the program on the screen (the desktop does
  // not manage it), named with the text it shows; `shown` false when there is none.
  TShownTip ShownTip();
  // The server's own pixels of a rectangle of its screen (empty when it reaches past the screen).
  std::vector<unsigned> ScreenPixels(int left, int top, int width, int height);
  // Rests the pointer on a point of the window (logical pixels) and waits for the hint that
  // shows `text` (any hint for "").
  TShownTip WaitForHint(TServerInput& input, int x, int y, const std::string& text);
  // A hint in the program's own look, whole on the screen: its face the skin's dark hint colour
  // (no white box), its text light on it with at least three pixels (of the scale) of room on
  // every side.
  void ExpectHintInOwnLook(const TShownTip& hint, const std::string& what);
  // A screenshot once the main window has stopped changing.
  void SteadyShot(const std::string& name);
  void Shot(const std::string& name);

  // Whether a window with this title shows on the server (the desktop's folder chooser, say),
  // framed by a window manager or not.
  bool ShowsWindowTitled(const std::string& title);
  // The named windows that show on the server (no tips or menus), framed by a window manager or not.
  std::vector<TShownWindow> ShownWindows();

  // Waits until the start page shows its tabs and has stopped changing: ready for a click.
  void WaitForStartPage();
  // Opens the options menu from the title bar's button and waits until it shows.
  void OpenOptionsMenu(TServerInput& input);

  // Ends the program and gives the next start fresh folders of its own (settings, backups, home,
  // runtime and temporary folders), as on a machine where it never ran.
  void EndProgramAndForgetIt();

  // Scans the plugged device from the start page and waits for the results page.
  void ScanToResultsPage(TServerInput& input, bool shots);
  // Waits, after a SCAN, for the scan to end, its end to be logged (what it read) and the results
  // page to show.
  void WaitForResultsPage();
  // Picks the first backup in the start page's backup list and scans it, up to the scan's start.
  void ScanFromTheBackupList(TServerInput& input);
  // Scans the first backup of the start page's backup list and waits for the results page.
  void ScanTheBackupToItsResults(TServerInput& input);
  // After a scan that could not read everything: waits for the notice that says so, takes its
  // screenshot (`shot`), answers it by keyboard (Return) and waits for it to close. Answers the
  // log since the walk began, the notice's words in it.
  std::string AnswerTheScanNotice(TServerInput& input, const std::string& shot);
  // Shows a category's page from its label in the results page's left column (`label_y`: the
  // label's middle) and moves the pointer off the page.
  void ShowCategoryPage(TServerInput& input, int label_y);
  // Stops the scan while the list of the page `page` (its name in the log) fills a slice at a
  // time. Before StartProgram the walk armed HoldWhileAListFills with the page's name and the
  // backup file id of its database. The scan is held before that database is opened (it cannot
  // end): meanwhile `meanwhile` runs and the pointer on STOP gives it its hover look (the window
  // takes input and paints). Then the list's fill is held after its first slice while STOP's
  // click is given; let go, the window takes the click after a slice at most, STOP asks with no
  // more rows listed meanwhile, and OK ends the scan with the result view (RECOVER shown).
  // `shots` begins the shots' names.
  void HoldWhileAListFills(const std::string& page, const std::string& database_id);
  void StopWhileAListFills(TServerInput& input, const std::string& page, const std::string& shots,
                           const std::function<void()>& meanwhile = {});
  // On the results page: RECOVER, the destination chosen in its dialog (one of the points
  // below), OK.
  void Recover(TServerInput& input, int choice_x, int choice_y);
  static constexpr int kToPcX = 200, kToPcY = 271;          // the dialog's "Recover to PC"
  static constexpr int kToDeviceX = 200, kToDeviceY = 317;  // the dialog's "Recover to iOS device"

  TXvfb xvfb_;
  // The server's screen, read by the pixel checks.
  struct TDisplayCloser {
    void operator()(_XDisplay* display) const;
  };
  std::unique_ptr<_XDisplay, TDisplayCloser> screen_;
  // With TOVALIN_E2E_WM=openbox the walks run under a window manager, as on a user's desktop.
  TWindowManager window_manager_;
  static bool UnderWindowManager();
  void MakeOwnFolders();
  ScopedTempFolder dir_{"tl_e2e_"};
  std::string shots_;
  std::unique_ptr<TChildProcess> program_;
  size_t log_start_ = 0;
  // The armed hold points and their texts.
  std::map<std::string, std::string> holds_;
};
