#pragma once
// A window manager (openbox) on a private X server, as a user's desktop has one, for the checks
// that the program behaves among its windows: what it frames, lists and keeps above.
#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/base/child_process.h"

class TWindowManager {
 public:
  TWindowManager() = default;
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;
  ~TWindowManager();

  // Starts openbox on the display and waits until it manages the screen (however long a busy
  // machine takes; kHungAfter ends a hang). False when openbox is missing, ended or never took
  // the screen. It ends with the object, and with the test program however that ends.
  bool Start(const std::string& display);
  bool Running() const { return manager_ != nullptr; }
  // The window manager's process id (-1 before a start).
  pid_t Pid() const { return manager_ ? manager_->Pid() : -1; }

 private:
  std::unique_ptr<TChildProcess> manager_;
};

// Whether openbox can be started (it is in PATH).
bool WindowManagerAvailable();
