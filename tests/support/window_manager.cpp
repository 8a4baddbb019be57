#include "tests/support/window_manager.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/child_launcher.h"
#include "tests/support/hang_limit.h"
#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"

namespace {

// Whether a window manager owns the screen's WM_S0 selection on the display.
bool ScreenManaged(const std::string& display) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  const std::string name = "WM_S" + std::to_string(DefaultScreen(x));
  const bool managed = XGetSelectionOwner(x, XInternAtom(x, name.c_str(), False)) != None;
  XCloseDisplay(x);
  return managed;
}

}  // namespace

bool WindowManagerAvailable() { return ProgramInPath("openbox"); }

bool TWindowManager::Start(const std::string& display) {
  if (!WindowManagerAvailable()) return false;
  // The child takes the environment as it is at its start; it is changed only where it has to
  // be (a GTK test's threads read it).
  const char* current = std::getenv("DISPLAY");
  std::optional<ScopedEnv> screen;
  if (current == nullptr || display != current) screen.emplace("DISPLAY", display);
  // No configuration of the user's: openbox's own defaults, as on a fresh desktop.
  manager_ = StartTestChild({"openbox", "--config-file", "/dev/null"});
  if (!manager_) return false;
  const auto until = std::chrono::steady_clock::now() + kHungAfter;
  while (std::chrono::steady_clock::now() < until) {
    if (ScreenManaged(display)) return true;
    if (!manager_->Running()) {
      manager_.reset();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TWindowManager::~TWindowManager() {
  if (manager_) EndTestChild(*manager_);
}
