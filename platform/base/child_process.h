#pragma once
// A child program this process started and keeps hold of: it can wait for it with a time
// limit, read its exit status and end it (from any thread). The child is held by a process descriptor (pidfd),
// so a signal can only ever reach this child, never a later process that happens to get the
// same process id.
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/spawn.h"

class TChildProcess {
 public:
  // Starts argv[0] (a path) with its arguments, never through a shell, its standard handles on
  // /dev/null unless handles names others, in the working folder when one is given. Null when
  // it could not be started. With options.die_with_parent it ends with the starting thread
  // (see TChildOptions).
  static std::unique_ptr<TChildProcess> Start(const std::vector<std::string>& argv,
                                              const std::string& working_folder = {},
                                              const TChildHandles& handles = {},
                                              const TChildOptions& options = {});
  // A child that still runs is left running; it is reaped by a thread of its own when it ends.
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Polls readable once the child has ended (for a wait beside other descriptors).
  int Fd() const { return pidfd_; }

  // True until the child has ended (tested without waiting).
  bool Running();
  // Waits up to timeout_ms (-1: without limit) for the end: its exit status (128 + the signal
  // number when a signal ended it), or nullopt when it still runs.
  std::optional<int> Wait(int timeout_ms);
  // The exit status once the child has ended and was reaped by Running or Wait.
  std::optional<int> ExitStatus() const;
  // Ends the child (SIGKILL); false when it has ended already.
  bool Kill();

 private:
  TChildProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  // Reaps the child when it has ended; true when it has.
  bool TryReap();

  pid_t pid_;
  int pidfd_;
  mutable std::mutex lock_;  // exit_status_, and reaping
  std::optional<int> exit_status_;
};
