#pragma once
// A window manager (openbox) on a private X server, as a user's desktop has one, for the checks
// that the program behaves among its windows: what it frames, lists and keeps above.
#include <sys/types.h>

#include <string>

class TWindowManager {
 public:
  TWindowManager() = default;
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;
  ~TWindowManager();

  // Starts openbox on the display and waits (a minute at most) until it manages the screen.
  // False when openbox is missing or never took the screen.
  bool Start(const std::string& display);
  bool Running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Whether openbox can be started (it is in PATH).
bool WindowManagerAvailable();
