/*
 * Starts a child program, holds it through a process descriptor, and waits for it, reaps it or
 * kills it. Start builds the object only once both the process and its descriptor exist. Running,
 * Wait, Kill and the destructor all go through TryReap, which collects the exit status once and
 * keeps it under lock_. Wait sleeps on the descriptor between attempts, outside the lock, so
 * another thread can still call Kill.
 */
#include "platform/base/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/base/spawn.h"

namespace {

// The process-descriptor calls, made directly (the C library's declarations of them are not
// usable from C++ on every system this builds on).
int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int PidfdSendSignal(int pidfd, int signal) { return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0)); }

// An exit code comes back as it is, a fatal signal as 128 plus its number: SIGKILL, 9, gives 137.
int StatusOf(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return info.si_status;
  return 128 + info.si_status;  // killed or dumped
}

}  // namespace

std::unique_ptr<TChildProcess> TChildProcess::Start(const std::vector<std::string>& argv,
                                                    const std::string& working_folder,
                                                    const TChildHandles& handles,
                                                    const TChildOptions& options) {
  if (argv.empty() || argv[0].find('/') == std::string::npos) return nullptr;
  const pid_t pid = SpawnChild(argv, working_folder, handles, options);
  if (pid <= 0) return nullptr;

  // The child is not reaped before we do, so its id cannot have been reused yet.
  const int pidfd = PidfdOpen(pid);
  // Without a descriptor no object can hold the child, so it is killed and reaped here; otherwise
  // it would run on unowned.
  if (pidfd < 0) {
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
  }
  fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  return std::unique_ptr<TChildProcess>(new TChildProcess(pid, pidfd));
}

TChildProcess::~TChildProcess() {
  if (!TryReap()) {
    const pid_t pid = pid_;
    // The thread gets a copy of the id, since the object is gone by the time the child ends.
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  close(pidfd_);
}

std::optional<int> TChildProcess::ExitStatus() const {
  std::lock_guard guard(lock_);
  return exit_status_;
}

bool TChildProcess::TryReap() {
  std::lock_guard guard(lock_);
  if (exit_status_) return true;
  siginfo_t info{};
  for (;;) {
    // With WNOHANG, waitid also returns 0 while the child still runs; si_pid left at zero tells
    // that apart from an end.
    info.si_pid = 0;
    if (waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG) == 0) break;
    if (errno == EINTR) continue;
    return false;
  }
  if (info.si_pid == 0) return false;
  exit_status_ = StatusOf(info);
  return true;
}

bool TChildProcess::Running() { return !TryReap(); }

std::optional<int> TChildProcess::Wait(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  while (!TryReap()) {
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      // Rounded up, so 0.3 ms left polls for 1 ms rather than giving up early.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      wait_ms = static_cast<int>(left);
    }
    pollfd pfd{pidfd_, POLLIN, 0};
    if (poll(&pfd, 1, wait_ms) < 0 && errno != EINTR) return std::nullopt;
  }
  return ExitStatus();
}

bool TChildProcess::Kill() {
  if (TryReap()) return false;
  // Signalling through the descriptor reaches this child only, even once it has been reaped.
  return PidfdSendSignal(pidfd_, SIGKILL) == 0;
}
