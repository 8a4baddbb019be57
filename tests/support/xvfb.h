#pragma once
// A private X server (Xvfb) for end-to-end checks of the GTK backend, on a display number the
// server picks itself, and screenshots of it through ImageMagick's import.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

bool ProgramInPath(const std::string& name);

class TXvfb {
 public:
  TXvfb() = default;
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;
  ~TXvfb();

  // Starts the server with one screen of width x height at 24 bits; false when it does not come up.
  bool Start(int width, int height);
  std::string Display() const { return ":" + std::to_string(display_); }

 private:
  pid_t pid_ = -1;
  int display_ = -1;
};

// A private X server with GTK pointed at it (DISPLAY set, Wayland off, no accessibility bus,
// settings in memory, core device events so that the server's test clicks reach GDK), for the
// life of the object.
class TGtkTestDisplay {
 public:
  // False when the server does not come up.
  bool Start(int width, int height);
  std::string Display() const { return xvfb_.Display(); }

 private:
  TXvfb xvfb_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// Runs a program (argument vector, no shell) and answers its exit status (-1 when it could not run).
int RunProgram(const std::vector<std::string>& argv);

// The screen's pixels in the rectangle, as 0xRRGGBB values, row by row (empty on failure).
std::vector<unsigned> ScreenPixels(const std::string& display, int x, int y, int width, int height,
                                   const std::string& scratch_file);

// Runs `handle` (the program's message handling) every few milliseconds until `done` answers
// true (true) or ten seconds have passed (false): a real X server answers in its own time.
bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& handle);
