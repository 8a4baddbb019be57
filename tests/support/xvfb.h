#pragma once
// A private X server (Xvfb) for end-to-end checks of the GTK backend, on a display number the
// server picks itself, and screenshots of it through ImageMagick's import.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/child_process.h"
#include "tests/support/child_launcher.h"
#include "tests/support/test_support.h"

class TXvfb {
 public:
  TXvfb() = default;
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;
  ~TXvfb();

  // Starts the server with one screen of width x height at 24 bits; false when it does not come up.
  bool Start(int width, int height);
  std::string Display() const { return ":" + std::to_string(display_); }
  // The server's process id (-1 before a start).
  pid_t Pid() const { return server_ ? server_->Pid() : -1; }

 private:
  std::unique_ptr<TChildProcess> server_;
  int display_ = -1;
};

// A private X server with GTK pointed at it (DISPLAY set, Wayland off, no accessibility bus,
// settings in memory, core device events so that the server's test clicks reach GDK, GTK's own
// input method), for the life of the object.
class TGtkTestDisplay {
 public:
  // False when the server does not come up.
  bool Start(int width, int height);
  std::string Display() const { return xvfb_.Display(); }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  TXvfb xvfb_;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// The display that the real-window tests of one test program share: the first test that asks
// starts the server (width x height) and installs the GTK window backend on it; every later test
// of the program gets the same one, until the program ends. GTK opens one display per process and
// the window system takes one backend, so these tests run one after another in one process (ctest
// runs such a program as one test, see tovalin_test SHARED_DISPLAY), and each closes its windows
// before it ends. Null, with the reason in *why, when the server or the backend does not come up,
// or when a test asks for another screen size than the first one did.
TGtkTestDisplay* SharedGtkTestDisplay(int width, int height, std::string* why);

// Runs a program (argument vector, no shell) and answers its exit status (-1 when it could not run).
int RunProgram(const std::vector<std::string>& argv);

// The screen's pixels in the rectangle, as 0xRRGGBB values, row by row (empty on failure).
std::vector<unsigned> ScreenPixels(const std::string& display, int x, int y, int width, int height,
                                   const std::string& scratch_file);

// Runs `handle` (the program's message handling) every few milliseconds until `done` answers
// true (true), however long a busy machine takes: a real X server answers in its own time. Only a
// hang makes it give up (false), after kHungAfter.
bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& handle);
