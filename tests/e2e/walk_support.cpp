#include "tests/e2e/walk_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "foundation/system_folders.h"
#include "platform/base/files.h"
#include "tests/support/child_launcher.h"
#include "tests/support/hang_limit.h"
#include "tests/support/shared_fixture.h"
#include "tests/support/test_support.h"

// The X headers come last: their macros (None, Bool, Status ...) would rename what follows.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;

// The preloaded library that offers the hold points.
constexpr char kHoldLibrary[] = "libtovalin_enospc_shim.so";

// The bright blue of the big buttons, the boxes' OK buttons and the count badges.
bool Blue(unsigned p) {
  return p != 0xFFFFFFFFu && (p & 0xFF) > 0xA0 && ((p >> 16) & 0xFF) < 0x60;
}

void Settle() {
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
}

// Folders the program writes beside itself, and the language folder each walk owns.
bool OwnFolder(const std::string& name) {
  return name == "temp" || name == "Thumb" || name == "Language";
}
// What lies beside the program in the build but is none of it: test programs and logs.
bool NotOfTheProgram(const std::string& name) {
  for (const char* prefix : {"test_", "fuzz_", "bench_"})
    if (name.rfind(prefix, 0) == 0) return true;
  return name.find(".log") != std::string::npos || name.ends_with(".ldt") || name == "TempFolders.txt" ||
         name == "ExportFolders.txt";
}

// The program's folder for one walk, from the build's: programs and libraries hard-linked (a
// linked program finds its folder where it was started), other files copied (the program may
// write them), resource folders linked, write folders and the language folder its own. Two
// walks at once then never share a log, a language or a temporary folder.
void MirrorProgramFolder(const std::string& from, const std::string& to) {
  ForceDirectories(to + "Language");
  fs::copy_file(from + "Language/English.lng", to + "Language/English.lng");
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    const std::string name = entry.path().filename().string();
    if (OwnFolder(name) || NotOfTheProgram(name)) continue;
    const fs::path target = to + name;
    std::error_code error;
    if (entry.is_directory()) {
      fs::create_directory_symlink(entry.path(), target, error);
    } else if (entry.is_regular_file()) {
      const bool program = (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
      if (program) fs::create_hard_link(entry.path(), target, error);
      if (!program || error) fs::copy_file(entry.path(), target, error);
    }
    ASSERT_FALSE(error) << name << ": " << error.message();
  }
}

// The sample virtual device, written once for each build of its generator (writing it takes a
// while) and copied for each walk.
std::string SampleDevice() {
  const std::string generator = TestBinDir() + "makevirtualdevice";
  return SharedFixtureFolder("sample-device", generator,
                             [&](const std::string& folder) {
                               EXPECT_EQ(RunProgram({generator, "--sample", "--folder", folder + "device"}), 0);
                             }) +
         "device/";
}

}  // namespace

int NumberAfter(const std::string& log, const std::string& prefix, bool last) {
  const std::size_t at = last ? log.rfind(prefix) : log.find(prefix);
  if (at == std::string::npos) return -1;
  return std::atoi(log.c_str() + at + prefix.size());
}

bool LightPixel(unsigned p) {
  return p != 0xFFFFFFFFu && (p & 0xFF) >= 0xB0 && ((p >> 8) & 0xFF) >= 0xB0 && ((p >> 16) & 0xFF) >= 0xB0;
}

TBubbleTextFit BubbleTextFit(const std::vector<unsigned>& pane, int width, int bar_room, int text_room) {
  TBubbleTextFit fit;
  const int height = width > 0 ? static_cast<int>(pane.size()) / width : 0;
  for (int y = 0; y < height; ++y) {
    const unsigned* row = pane.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    int bubble_left = -1, bubble_right = -1, text_left = -1, text_right = -1;
    for (int x = 0; x < width - bar_room; ++x) {
      if (row[x] != row[0]) {
        if (bubble_left < 0) bubble_left = x;
        bubble_right = x;
      }
      if (LightPixel(row[x])) {
        if (text_left < 0) text_left = x;
        text_right = x;
      }
    }
    if (text_left < 0) continue;
    ++fit.text_rows;
    if (text_left - bubble_left < text_room || bubble_right - text_right < text_room) {
      if (fit.rows_too_close++ == 0) fit.first_too_close = y;
    }
  }
  return fit;
}

std::map<std::string, std::string> FolderContent(const std::string& folder) {
  std::map<std::string, std::string> content;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) content[entry.path().string().substr(folder.size())] = ReadFileToString(entry.path());
  return content;
}

std::int64_t PeakResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return -1;
}

TServerInput::TServerInput(const std::string& display, int left, int top, int scale)
    : display_(XOpenDisplay(display.c_str())), left_(left), top_(top), scale_(scale) {}

TServerInput::~TServerInput() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

void TServerInput::CoverScreen() {
  const int screen = DefaultScreen(display_);
  const Window cover = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, DisplayWidth(display_, screen),
                                           DisplayHeight(display_, screen), 0, 0, 0x808080);
  XMapRaised(display_, cover);
  XSync(display_, False);
}

void TServerInput::Click(int x, int y) {
  XTestFakeMotionEvent(display_, -1, ScreenX(x), ScreenY(y), 0);
  XFlush(display_);
  Settle();
  XTestFakeButtonEvent(display_, 1, True, 0);
  XFlush(display_);
  Settle();
  XTestFakeButtonEvent(display_, 1, False, 0);
  XFlush(display_);
}

void TServerInput::Move(int x, int y) {
  XTestFakeMotionEvent(display_, -1, ScreenX(x), ScreenY(y), 0);
  XFlush(display_);
  Settle();
}

void TServerInput::Wheel(int notches) {
  // The server's buttons 4 and 5 are the wheel's steps up and down.
  const unsigned button = notches > 0 ? 4 : 5;
  for (int i = 0; i < std::abs(notches); ++i) {
    XTestFakeButtonEvent(display_, button, True, 0);
    XTestFakeButtonEvent(display_, button, False, 0);
    XFlush(display_);
    Settle();
  }
}

void TServerInput::Key(unsigned long keysym, bool control) {
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  if (code == 0) {
    ADD_FAILURE() << "no key for keysym " << keysym;
    return;
  }
  // The key's first level is unshifted; a keysym on its second level needs Shift.
  const bool shift = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
  const KeyCode shift_code = XKeysymToKeycode(display_, XK_Shift_L);
  const KeyCode control_code = XKeysymToKeycode(display_, XK_Control_L);
  if (control) XTestFakeKeyEvent(display_, control_code, True, 0);
  if (shift) XTestFakeKeyEvent(display_, shift_code, True, 0);
  XTestFakeKeyEvent(display_, code, True, 0);
  XTestFakeKeyEvent(display_, code, False, 0);
  if (shift) XTestFakeKeyEvent(display_, shift_code, False, 0);
  if (control) XTestFakeKeyEvent(display_, control_code, False, 0);
  XFlush(display_);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void TServerInput::Type(const std::string& text) {
  // Printable ASCII keysyms are the characters' own codes.
  for (const char c : text) Key(static_cast<unsigned char>(c), false);
}

void TServerInput::Press(const std::string& key_name, bool control) {
  const KeySym keysym = XStringToKeysym(key_name.c_str());
  if (keysym == NoSymbol) {
    ADD_FAILURE() << "no key named " << key_name;
    return;
  }
  Key(keysym, control);
}

void ProgramWalk::SetUp() {
  if (!ProgramInPath("Xvfb") || !ProgramInPath("import")) GTEST_SKIP() << "Xvfb or ImageMagick missing";
  ASSERT_TRUE(xvfb_.Start(screen_width_, screen_height_));
  screen_.reset(XOpenDisplay(xvfb_.Display().c_str()));
  ASSERT_NE(screen_, nullptr) << "no connection to the server " << xvfb_.Display();
  if (UnderWindowManager()) {
    if (!WindowManagerAvailable()) GTEST_SKIP() << "openbox missing";
    ASSERT_TRUE(window_manager_.Start(xvfb_.Display())) << "openbox did not take the screen";
  }
  shots_ = TestBinDir() + "../e2e_shots/";
  ForceDirectories(shots_);
  MakeOwnFolders();
  MirrorProgramFolder(TestBinDir(), ProgramFolder());
  if (HasFatalFailure()) return;
  std::error_code error;
  fs::copy(SampleDevice(), DeviceFolder(), fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  ASSERT_FALSE(error) << error.message();
  ASSERT_TRUE(FileExists(DeviceFolder() + "device.plist"));
  device_root_ = DeviceFolder();
  log_start_ = Log().size();
}

void ProgramWalk::UseSlowHeldBackupTool() {
  std::string script =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Progress</key><array>";
  for (int percent = 1; percent <= 95; ++percent) script += "<integer>" + std::to_string(percent) + "</integer>";
  script += "</array><key>StepMs</key><integer>300</integer><key>Hold</key><true/></dict></plist>\n";
  WriteTestFile(DeviceFolder() + "backuptool.plist", script);
}

void ProgramWalk::MakeOwnFolders() {
  for (const char* folder : {"home", "run", "config", "state", "data", "tmp"}) ForceDirectories(dir_.Path() + folder);
  chmod((dir_.Path() + "run").c_str(), 0700);
}

void ProgramWalk::EndProgramAndForgetIt() {
  if (program_ && program_->Kill()) program_->Wait(30000);
  program_.reset();
  for (const char* folder : {"home", "run", "config", "state", "data", "tmp"}) {
    std::error_code error;
    fs::remove_all(dir_.Path() + folder, error);
    ASSERT_FALSE(error) << folder << ": " << error.message();
  }
  MakeOwnFolders();
  log_start_ = Log().size();
}

bool ProgramWalk::UnderWindowManager() {
  const char* wm = std::getenv("TOVALIN_E2E_WM");
  return wm != nullptr && std::string(wm) == "openbox";
}

void ProgramWalk::CopySampleBackup(const std::string& marker) {
  const std::string folder = BackupFolder() + kSampleUdid + "/";
  ForceDirectories(BackupFolder());
  std::error_code error;
  fs::copy(DeviceFolder() + "backup", folder, fs::copy_options::recursive, error);
  ASSERT_FALSE(error) << error.message();
  if (!marker.empty()) WriteStringToFile(folder + "earlier.txt", marker);
}

std::string ProgramWalk::SampleBackupFile(const std::string& id) const {
  const std::string folder = BackupFolder() + kSampleUdid + "/";
  for (const std::string& file : {folder + id.substr(0, 2) + "/" + id, folder + id})
    if (FileExists(file)) return file;
  return {};
}

void ProgramWalk::ReplaceSampleBackupFile(const std::string& id, const std::string& source) {
  const std::string file = SampleBackupFile(id);
  ASSERT_FALSE(file.empty()) << "the sample backup has no file " << id;
  std::error_code error;
  fs::copy_file(source, file, fs::copy_options::overwrite_existing, error);
  ASSERT_FALSE(error) << error.message();
}

void ProgramWalk::TearDown() {
  // What the screen showed when a walk failed, for whoever looks into it.
  if (HasFailure() && !shots_.empty()) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    Shot(std::string("failed_") + test->test_suite_name() + "_" + test->name());
  }
  if (program_ && program_->Kill()) program_->Wait(30000);
}

void ProgramWalk::StartProgram() {
  program_ = LaunchProgram();
  ASSERT_NE(program_, nullptr);
}

std::unique_ptr<TChildProcess> ProgramWalk::LaunchProgram() {
  const ScopedEnv display("DISPLAY", xvfb_.Display());
  const ScopedEnv home("HOME", dir_.Path() + "home");
  const ScopedEnv runtime("XDG_RUNTIME_DIR", dir_.Path() + "run");
  const ScopedEnv config("XDG_CONFIG_HOME", dir_.Path() + "config");
  const ScopedEnv state("XDG_STATE_HOME", dir_.Path() + "state");
  const ScopedEnv data("XDG_DATA_HOME", dir_.Path() + "data");
  const ScopedEnv temp("TMPDIR", dir_.Path() + "tmp");
  // The program writes beside itself, in the walk's program folder.
  const ScopedEnv written(kProgramWriteDirVariable, std::nullopt);
  const ScopedEnv backend("GDK_BACKEND", "x11");
  const ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  const ScopedEnv headless("TOVALIN_HEADLESS", std::nullopt);
  const ScopedEnv bridge("NO_AT_BRIDGE", "1");
  const ScopedEnv device("TOVALIN_VIRTUAL_DEVICE", device_root_);
  const ScopedEnv scale("GDK_SCALE", scale_ > 1 ? std::optional<std::string>(std::to_string(scale_)) : std::nullopt);
  // The hold points, through the preloaded library (a walk that preloads it for its own ends
  // keeps its setting).
  std::optional<ScopedEnv> preload, hold_dir;
  std::vector<std::unique_ptr<ScopedEnv>> hold_texts;
  if (!holds_.empty()) {
    if (std::getenv("LD_PRELOAD") == nullptr) preload.emplace("LD_PRELOAD", TestBinDir() + kHoldLibrary);
    hold_dir.emplace("TOVALIN_TEST_HOLD_DIR", HoldFolder());
    for (const auto& [point, text] : holds_)
      hold_texts.push_back(std::make_unique<ScopedEnv>(point == "open" ? "TOVALIN_TEST_HOLD_OPEN" : "TOVALIN_TEST_HOLD_LOG", text));
  }
  return StartTestChild({ProgramFolder() + "tovalin"});
}

void ProgramWalk::ArmHold(const std::string& point, const std::string& text) {
  ASSERT_TRUE(point == "open" || point == "log") << point;
  ASSERT_TRUE(FileExists(TestBinDir() + kHoldLibrary)) << kHoldLibrary;
  ForceDirectories(HoldFolder());
  std::error_code ignored;
  std::filesystem::remove(HoldFolder() + point + ".reached", ignored);
  WriteStringToFile(HoldFolder() + point, "");
  holds_[point] = text;
}

bool ProgramWalk::WaitUntilHeld(const std::string& point) {
  return WaitFor([&] { return FileExists(HoldFolder() + point + ".reached"); }, "the program held at its " + point +
                                                                                   " point (" + holds_[point] + ")");
}

void ProgramWalk::ReleaseHold(const std::string& point) {
  std::error_code ignored;
  std::filesystem::remove(HoldFolder() + point, ignored);
}

std::string ProgramWalk::Log() const {
  const std::string path = ProgramFolder() + "tovalin.log";
  if (!FileExists(path)) return {};
  const std::string bytes = ReadFileToString(path);
  std::string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    if (bytes[i + 1] == 0 && bytes[i] != 0) text += bytes[i];
  return text;
}

bool ProgramWalk::WaitFor(const std::function<bool()>& done, const std::string& what) const {
  // The size of the program's log tells whether it still works: each new line starts the wait
  // for a hang afresh, so a program slowed down by a busy machine is given the time it needs.
  const std::string log_path = ProgramFolder() + "tovalin.log";
  const auto logged = [&log_path] {
    struct stat info {};
    return ::stat(log_path.c_str(), &info) == 0 ? info.st_size : off_t{-1};
  };
  off_t last_size = logged();
  auto hung = std::chrono::steady_clock::now() + kHungAfter;
  while (std::chrono::steady_clock::now() < hung) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (const off_t size = logged(); size != last_size) {
      last_size = size;
      hung = std::chrono::steady_clock::now() + kHungAfter;
    }
  }
  if (done()) return true;
  ADD_FAILURE() << "the program seems hung: it logged nothing for " << kHungAfter.count()
                << " minutes while the walk waited for " << what;
  return false;
}

bool ProgramWalk::WaitForLog(const std::string& text) {
  return WaitFor([&] { return Log().find(text, log_start_) != std::string::npos; }, "the log line \"" + text + "\"");
}

std::vector<unsigned> ProgramWalk::PixelsIn(int x, int y, int width, int height) {
  return ScreenPixels(WindowLeft() + x * scale_, WindowTop() + y * scale_, width * scale_, height * scale_);
}

std::vector<unsigned> ProgramWalk::ScreenPixels(int left, int top, int width, int height) {
  // Straight from the server (a screenshot program started for each look costs a busy machine
  // far more than the look).
  if (screen_ == nullptr || width <= 0 || height <= 0 || left < 0 || top < 0 || left + width > screen_width_ ||
      top + height > screen_height_)
    return {};
  XImage* image = XGetImage(screen_.get(), DefaultRootWindow(screen_.get()), left, top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<unsigned> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * height);
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      pixels.push_back(static_cast<unsigned>(XGetPixel(image, column, row)) & 0xFFFFFFu);
  XDestroyImage(image);
  return pixels;
}

int ProgramWalk::PixelsNear(int x, int y, int width, int height, unsigned colour) {
  const auto near = [&](unsigned p, int shift) {
    return std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) <= 0x20;
  };
  int count = 0;
  for (const unsigned p : PixelsIn(x, y, width, height)) count += near(p, 16) && near(p, 8) && near(p, 0) ? 1 : 0;
  return count;
}

unsigned ProgramWalk::PixelAt(int x, int y) {
  const auto pixels = PixelsIn(x, y, 1, 1);
  return pixels.empty() ? 0xFFFFFFFFu : pixels.front();
}

void ProgramWalk::TDisplayCloser::operator()(_XDisplay* display) const {
  XCloseDisplay(display);
}

bool ProgramWalk::ButtonShows(int x, int y) {
  return Blue(PixelAt(x, y));
}

bool ProgramWalk::WaitForButton(int x, int y) {
  return WaitFor([&] { return ButtonShows(x, y); },
                 "a button's blue at " + std::to_string(x) + "," + std::to_string(y));
}

int ProgramWalk::BluePixelsIn(int x, int y, int width, int height) {
  int count = 0;
  for (const unsigned p : PixelsIn(x, y, width, height)) count += Blue(p) ? 1 : 0;
  return count;
}

std::vector<unsigned> ProgramWalk::SteadyPixels(int x, int y, int width, int height) {
  std::vector<unsigned> last = PixelsIn(x, y, width, height);
  WaitFor(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<unsigned> now = PixelsIn(x, y, width, height);
        const bool steady = now == last;
        last = std::move(now);
        return steady;
      },
      "the screen at " + std::to_string(x) + "," + std::to_string(y) + " to stop changing");
  return last;
}

TShownTip ProgramWalk::ShownTip() {
  TShownTip tip;
  Display* display = screen_.get();
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return tip;
  for (unsigned i = 0; i < count && !tip.shown; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable ||
        !attributes.override_redirect)
      continue;
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      tip.text = name;
      XFree(name);
    }
    if (tip.text.empty() || tip.text == "tovalin") continue;
    tip = {true, tip.text, attributes.x, attributes.y, attributes.width, attributes.height};
  }
  if (children != nullptr) XFree(children);
  return tip;
}

TShownTip ProgramWalk::WaitForHint(TServerInput& input, int x, int y, const std::string& text) {
  input.Move(x, y);
  input.Move(x + 1, y);
  TShownTip hint;
  int looks = 0;
  WaitFor(
      [&] {
        hint = ShownTip();
        if (hint.shown && (text.empty() || hint.text == text)) return true;
        // A hint shows once for a rest of the pointer, and hides in its own time: one that came
        // and went between two looks (a busy machine) comes again when the pointer rests anew.
        if (++looks % 40 == 0) input.Move(x + (looks / 40 + 1) % 2, y);
        return false;
      },
      "the hint \"" + text + "\"");
  return hint;
}

void ProgramWalk::ExpectHintInOwnLook(const TShownTip& hint, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_TRUE(hint.shown);
  EXPECT_GE(hint.x, 0) << "past the screen's left edge";
  EXPECT_GE(hint.y, 0) << "past the screen's top edge";
  EXPECT_LE(hint.x + hint.width, screen_width_) << "past the screen's right edge";
  EXPECT_LE(hint.y + hint.height, screen_height_) << "past the screen's bottom edge";
  const int x = std::max(hint.x, 0), y = std::max(hint.y, 0);
  const int w = std::min(hint.x + hint.width, screen_width_) - x,
            h = std::min(hint.y + hint.height, screen_height_) - y;
  // Once it has faded in.
  std::vector<unsigned> pixels = ScreenPixels(x, y, w, h);
  WaitFor(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<unsigned> now = ScreenPixels(x, y, w, h);
        const bool steady = now == pixels;
        pixels = std::move(now);
        return steady;
      },
      "the hint to stop changing");
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(w) * h);
  // Its face: the colour most of its pixels show.
  std::map<unsigned, int> colours;
  for (const unsigned p : pixels) ++colours[p];
  const auto face = std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                    })->first;
  const auto channel = [](unsigned p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
  EXPECT_TRUE(channel(face, 16) < 0x60 && channel(face, 8) < 0x60 && channel(face, 0) < 0x60)
      << "the hint's face is no dark skin colour: " << std::hex << face;
  // Its text: the light pixels, with room around them.
  int left = w, right = -1, top = h, bottom = -1;
  for (int row = 0; row < h; ++row) {
    for (int column = 0; column < w; ++column) {
      const unsigned p = pixels[static_cast<std::size_t>(row) * w + column];
      if (channel(p, 16) < 0xB0 || channel(p, 8) < 0xB0 || channel(p, 0) < 0xB0) continue;
      left = std::min(left, column);
      right = std::max(right, column);
      top = std::min(top, row);
      bottom = std::max(bottom, row);
    }
  }
  ASSERT_GE(right, 0) << "no text shows in the hint";
  const int room = 3 * scale_;
  EXPECT_GE(left, room) << "room left of the text";
  EXPECT_GE(top, room) << "room above the text";
  EXPECT_GE(w - 1 - right, room) << "room right of the text";
  EXPECT_GE(h - 1 - bottom, room) << "room below the text";
}

void ProgramWalk::SteadyShot(const std::string& name) {
  SteadyWindow();
  Shot(name);
}

void ProgramWalk::Shot(const std::string& name) {
  const std::string file = shots_ + (UnderWindowManager() ? "openbox_" : "") +
                           (scale_ > 1 ? "scale" + std::to_string(scale_) + "_" : "") + name + ".png";
  EXPECT_EQ(RunProgram({"import", "-display", xvfb_.Display(), "-window", "root", file}), 0);
}

namespace {

// The viewable windows with a name (not the override-redirect ones: tips, menus) among the window
// and its descendants, a few levels down (a window manager's frame holds the program's window).
void CollectShownWindows(Display* display, Window window, int depth, std::vector<TShownWindow>& shown) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable &&
      !attributes.override_redirect) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
      TShownWindow named{name, 0, 0, attributes.width, attributes.height};
      XFree(name);
      Window child = 0;
      XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &named.x, &named.y, &child);
      shown.push_back(std::move(named));
    }
  }
  if (depth == 0) return;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return;
  for (unsigned i = 0; i < count; ++i) CollectShownWindows(display, children[i], depth - 1, shown);
  if (children != nullptr) XFree(children);
}

// Windows may go while they are looked at: the error that says so is no failure of the walk.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

std::vector<TShownWindow> ProgramWalk::ShownWindows() {
  std::vector<TShownWindow> shown;
  if (screen_ == nullptr) return shown;
  XSync(screen_.get(), False);
  const XErrorHandler earlier = XSetErrorHandler(IgnoreXError);
  CollectShownWindows(screen_.get(), DefaultRootWindow(screen_.get()), 3, shown);
  XSync(screen_.get(), False);
  XSetErrorHandler(earlier);
  return shown;
}

bool ProgramWalk::ShowsWindowTitled(const std::string& title) {
  const std::vector<TShownWindow> shown = ShownWindows();
  return std::any_of(shown.begin(), shown.end(), [&](const TShownWindow& w) { return w.title == title; });
}

void ProgramWalk::WaitForStartPage() {
  ASSERT_TRUE(WaitFor(
      [&] {
        const unsigned p = PixelAt(484, 66);
        return p != 0u && p != 0xFFFFFFFFu;
      },
      "the start page's tabs"));
  SteadyWindow();
}

void ProgramWalk::OpenOptionsMenu(TServerInput& input) {
  // The menu opens at the pointer and reaches past the window's right edge, over the black
  // screen.
  const auto menu_shows = [&] {
    const unsigned p = PixelAt(910, 208);
    return p != 0u && p != 0xFFFFFFFFu;
  };
  ASSERT_FALSE(menu_shows());
  input.Click(813, 17);
  ASSERT_TRUE(WaitFor(menu_shows, "the options menu")) << Log();
  SteadyPixels(813, 20, 110, 200);
}

void ProgramWalk::ScanToResultsPage(TServerInput& input, bool shots) {
  // The start page shows the plugged device and its SCAN button.
  constexpr int kScanX = 448, kScanY = 448;
  ASSERT_TRUE(WaitForButton(kScanX, kScanY - 17)) << Log().substr(log_start_);
  if (shots) Shot("01_start_page_device");
  input.Click(kScanX, kScanY);
  ASSERT_TRUE(WaitForLog("DoBackup ")) << Log().substr(log_start_);
  if (shots) Shot("02_backup_running");
  ASSERT_TRUE(WaitForLog("DoBackup ok.")) << Log().substr(log_start_);
  ASSERT_TRUE(WaitForLog("ScanPath ")) << Log().substr(log_start_);
  // The scan's page (its turning pointer, bar and STOP) shows once the first category loads.
  if (shots && WaitForLog("LoadStart ")) Shot("03_scan_started");
  WaitForResultsPage();
  if (shots) Shot("04_results_page");
}

void ProgramWalk::ScanFromTheBackupList(TServerInput& input) {
  WaitForStartPage();
  if (HasFatalFailure()) return;
  input.Click(484, 66);
  // The list's first row; SCAN turns blue once a row is picked.
  ASSERT_TRUE(WaitFor([&] { return PixelAt(40, 182) != PixelAt(40, 400); }, "the backup list's row"));
  input.Click(300, 182);
  ASSERT_TRUE(WaitForButton(449, 549));
  input.Click(449, 566);
  ASSERT_TRUE(WaitForLog("ScanPath ")) << Log().substr(log_start_);
}

void ProgramWalk::ScanTheBackupToItsResults(TServerInput& input) {
  ScanFromTheBackupList(input);
  if (HasFatalFailure()) return;
  WaitForResultsPage();
}

std::string ProgramWalk::AnswerTheScanNotice(TServerInput& input, const std::string& shot) {
  EXPECT_TRUE(WaitForLog("Scan ended: ")) << Log();
  EXPECT_TRUE(WaitForLog("Not all was read; the user is told: ")) << Log();
  const std::vector<unsigned> with_box = SteadyWindow();
  Shot(shot);
  std::string log = Log().substr(log_start_);
  input.Press("Return");
  EXPECT_TRUE(WaitFor([&] { return PixelsIn(0, 0, 900, 615) != with_box; }, "the notice closing")) << Log();
  return log;
}

void ProgramWalk::ShowCategoryPage(TServerInput& input, int label_y) {
  const unsigned unmarked = PixelAt(150, label_y);
  input.Click(61, label_y);
  ASSERT_TRUE(WaitFor([&] { return PixelAt(150, label_y) != unmarked; }, "the page's row marked"));
  input.Move(400, 10);
}

void ProgramWalk::StopWhileAListFills(TServerInput& input, const std::string& page, const std::string& shots,
                                      const std::function<void()>& meanwhile) {
  constexpr int kScanStopX = 823, kScanStopY = 59;  // STOP on the scanning view, and the face of it
  constexpr int kStopFaceX = 784, kStopFaceY = 46, kStopFaceWidth = 78, kStopFaceHeight = 26;
  constexpr int kAskOkX = 473, kAskY = 392;        // the stop question's OK
  constexpr int kRecoverX = 870, kRecoverY = 570;  // RECOVER on the result view
  // The scan waits before the page's database is opened: it cannot end while the window is
  // looked at. Meanwhile the window takes input and paints.
  ASSERT_TRUE(WaitUntilHeld("open")) << Log().substr(log_start_);
  if (meanwhile) meanwhile();
  if (HasFatalFailure()) return;
  const auto stop_face = [&] { return PixelsIn(kStopFaceX, kStopFaceY, kStopFaceWidth, kStopFaceHeight); };
  const std::vector<unsigned> plain = stop_face();
  input.Move(kScanStopX, kScanStopY);
  input.Move(kScanStopX + 1, kScanStopY);
  ASSERT_TRUE(WaitFor([&] { return stop_face() != plain; }, "STOP's hover look while the scan runs"))
      << Log().substr(log_start_);
  Shot(shots + "_scanning_stop_hovered");
  ReleaseHold("open");
  // The list's fill waits after its first slice; STOP's click waits in the X server meanwhile,
  // and the window takes it once let go, after another slice of rows at most.
  ASSERT_TRUE(WaitUntilHeld("log")) << Log().substr(log_start_);
  ASSERT_EQ(Log().find("Loaded " + page, log_start_), std::string::npos) << Log().substr(log_start_);
  input.Click(kScanStopX, kScanStopY);
  ReleaseHold("log");
  // While STOP asks the list takes no more rows.
  ASSERT_TRUE(WaitForButton(kAskOkX, kAskY - 12)) << Log().substr(log_start_);
  EXPECT_EQ(Log().find("Loaded " + page, log_start_), std::string::npos)
      << "the rows were all listed before STOP was answered: nothing left to stop";
  Shot(shots + "_stop_question");
  input.Click(kAskOkX, kAskY);
  ASSERT_TRUE(WaitForLog("Scan stopped by the user")) << Log().substr(log_start_);
  ASSERT_TRUE(WaitForLog("Scan ended: stopped,")) << Log().substr(log_start_);
  ASSERT_TRUE(WaitForButton(kRecoverX, kRecoverY)) << Log().substr(log_start_);
}

void ProgramWalk::HoldWhileAListFills(const std::string& page, const std::string& database_id) {
  ArmHold("open", database_id);
  ArmHold("log", "Filling " + page + " in slices");
}

void ProgramWalk::Recover(TServerInput& input, int choice_x, int choice_y) {
  constexpr int kRecoverX = 804, kRecoverY = 586;    // RECOVER on the results page
  constexpr int kDialogOkX = 661, kDialogOkY = 392;  // the dialog's OK
  input.Click(kRecoverX, kRecoverY);
  ASSERT_TRUE(WaitForButton(630, kDialogOkY)) << Log().substr(log_start_);
  input.Click(choice_x, choice_y);
  ASSERT_TRUE(WaitFor([&] { return BluePixelsIn(choice_x - 3, choice_y - 3, 7, 7) > 10; }, "the destination chosen"));
  input.Click(kDialogOkX, kDialogOkY);
}

void ProgramWalk::WaitForResultsPage() {
  ASSERT_TRUE(WaitForLog("Scan all over.")) << Log().substr(log_start_);
  // The result view is laid out, and what the scan read said, once the end is logged: a walk
  // reads the log's findings after this line, never on the strength of a quiet screen.
  ASSERT_TRUE(WaitForLog("Scan ended: ")) << Log().substr(log_start_);
  // The page's RECOVER button shows once the results are laid out.
  ASSERT_TRUE(WaitForButton(870, 570)) << Log().substr(log_start_);
  SteadyWindow();
  EXPECT_EQ(Log().find("Scan failed", log_start_), std::string::npos);
}
