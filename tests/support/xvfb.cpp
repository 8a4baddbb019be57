/*
 * Brings up a private X server, points GTK in this process at it and reads its screen back as
 * pixels. TXvfb learns the display number from a pipe that the server writes to, so Display()
 * means something only after a Start that succeeded. TGtkTestDisplay adds the environment, which
 * has to be in place before GTK opens its display. SharedGtkTestDisplay keeps that order and does
 * it once for the process, remembering a failure as well as a success.
 */
#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/base/files.h"
#include "platform/win/gtk/gtk_backend.h"
#include "tests/support/hang_limit.h"

bool TXvfb::Start(int width, int height) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // The write end goes to the server, which writes its display number there.
  const int write_end = dup(fds[1]);
  // Both ends were made close-on-exec; the duplicate is not, so the server inherits that one
  // descriptor and not the read end.
  close(fds[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // The write end is inherited: it is opened without close-on-exec.
  server_ = StartTestChild({"Xvfb", "-displayfd", std::to_string(write_end), "-screen", "0", screen, "-nolisten",
                            "tcp", "-terminate", "-noreset"});
  // While this copy was open, a server that died would not end the pipe, and the loop below would
  // run until kHungAfter.
  close(write_end);
  if (!server_) {
    close(fds[0]);
    return false;
  }
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  // However long a busy machine takes to start the server: a server that fails closes the pipe.
  const auto hung = std::chrono::steady_clock::now() + kHungAfter;
  // The number may arrive in pieces: "1" and then "2\n" is display 12, so only the newline makes
  // it complete.
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < hung) {
    if (poll(&pfd, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  // server_ stays set here, so the destructor still ends a server that started but told no number.
  if (number.empty() || number.find('\n') == std::string::npos) return false;
  display_ = std::atoi(number.c_str());
  return true;
}

TXvfb::~TXvfb() {
  if (server_) EndTestChild(*server_);
}

int RunProgram(const std::vector<std::string>& argv) { return RunTestChild(argv); }

std::vector<unsigned> ScreenPixels(const std::string& display, int x, int y, int width, int height,
                                   const std::string& scratch_file) {
  // A width of 10 and a height of 5 at x 3, y 4 give "10x5+3+4".
  const std::string crop =
      std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
  if (RunProgram({"import", "-display", display, "-window", "root", "-crop", crop, "-depth", "8",
                  "rgb:" + scratch_file}) != 0) {
    return {};
  }
  std::string bytes;
  try {
    bytes = ReadFileToString(scratch_file);
  } catch (...) {
    return {};
  }
  const std::size_t count = static_cast<std::size_t>(width) * height;
  // Three bytes a pixel and no header: 10x5 has to give 150 bytes. A rectangle that reaches over
  // the screen's edge is cut by import and fails here.
  if (bytes.size() != count * 3) return {};
  std::vector<unsigned> pixels(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The bytes ff 80 00 become 0xFF8000. Without the casts, a signed char of 0x80 or more would
    // spread its sign over the higher bits.
    pixels[i] = (static_cast<unsigned char>(bytes[3 * i]) << 16) | (static_cast<unsigned char>(bytes[3 * i + 1]) << 8) |
                static_cast<unsigned char>(bytes[3 * i + 2]);
  }
  return pixels;
}

bool TGtkTestDisplay::Start(int width, int height) {
  if (!xvfb_.Start(width, height)) return false;
  width_ = width;
  height_ = height;
  // env_ is declared after xvfb_ and so is destroyed first: the variables are back before the
  // server ends. Each entry has a name of its own, so their order among themselves does not
  // matter.
  env_.push_back(std::make_unique<ScopedEnv>("DISPLAY", xvfb_.Display()));
  env_.push_back(std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", std::nullopt));
  env_.push_back(std::make_unique<ScopedEnv>("NO_AT_BRIDGE", "1"));
  env_.push_back(std::make_unique<ScopedEnv>("GSETTINGS_BACKEND", "memory"));
  // GDK's test clicks are core X events, which GDK only reads when it uses core devices.
  env_.push_back(std::make_unique<ScopedEnv>("GDK_CORE_DEVICE_EVENTS", "1"));
  // The input method GTK always has (compose sequences and Ctrl+Shift+U code points), whatever
  // the desktop the tests were started from uses.
  env_.push_back(std::make_unique<ScopedEnv>("GTK_IM_MODULE", "gtk-im-context-simple"));
  return true;
}

TGtkTestDisplay* SharedGtkTestDisplay(int width, int height, std::string* why) {
  static std::unique_ptr<TGtkTestDisplay> shared;
  static std::string failure;
  // Both are empty only before the first call. After a failure, later calls get the same reason
  // and nothing is tried again.
  if (!shared && failure.empty()) {
    auto display = std::make_unique<TGtkTestDisplay>();
    if (!display->Start(width, height)) {
      failure = "the X server did not come up";
    } else {
      // Comes after Start, which has set DISPLAY by now.
      std::unique_ptr<TWindowBackend> backend = CreateGtkBackend();
      if (!backend) {
        failure = "GTK could not open the display " + display->Display();
      } else if (!InstallWindowBackend(std::move(backend))) {
        failure = "the window system already had its backend";
      }
    }
    shared = std::move(display);  // kept even on failure: GTK may hold its display
  }
  if (!failure.empty()) {
    *why = failure;
    return nullptr;
  }
  // Checked only against a display that came up; the shared one goes on running for the tests that
  // ask for its size.
  if (shared->Width() != width || shared->Height() != height) {
    *why = "the tests of one program share one screen, " + std::to_string(shared->Width()) + "x" +
           std::to_string(shared->Height());
    return nullptr;
  }
  return shared.get();
}

bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& handle) {
  const auto until = std::chrono::steady_clock::now() + kHungAfter;
  while (std::chrono::steady_clock::now() < until) {
    // Messages are handled before the question, so done sees their effect in the same round. The
    // time is looked at only between rounds: a handle that blocks is not cut short.
    handle();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}
