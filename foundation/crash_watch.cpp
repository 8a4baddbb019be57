#include "foundation/crash_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

constexpr char kDone = 'D';
constexpr int kWatchedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT, SIGHUP, SIGPIPE};

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// One byte from the socket: the byte, or -1 at its end (the watched process is gone) or after
// timeout_ms (-1: no limit) with timed_out set.
int ReadByte(int fd, int timeout_ms, bool& timed_out) {
  timed_out = false;
  const long long until = timeout_ms < 0 ? 0 : NowMs() + timeout_ms;
  for (;;) {
    if (timeout_ms >= 0) {
      const long long left = until - NowMs();
      if (left <= 0) {
        timed_out = true;
        return -1;
      }
      pollfd entry{fd, POLLIN, 0};
      const int ready = poll(&entry, 1, static_cast<int>(left));
      if (ready < 0 && errno != EINTR) return -1;
      if (ready <= 0) continue;
    }
    char byte = 0;
    const ssize_t got = read(fd, &byte, 1);
    if (got == 1) return static_cast<unsigned char>(byte);
    if (got < 0 && errno == EINTR) continue;
    return -1;
  }
}

// The watcher's whole life, in the forked child: system calls only.
[[noreturn]] void Watch(int fd, pid_t owner, char* const* argv_in_folder, char* const* argv_in_temp) {
  prctl(PR_SET_NAME, "crash watcher");
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kWatchedSignals) sigaction(signal_number, &action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  bool timed_out = false;
  int start = 0;
  do {
    start = ReadByte(fd, -1, timed_out);
  } while (start == kDone);
  if (start < 0) _exit(0);  // the process ended without a crash
  // The handler runs: it has its grace to finish the report, then the process goes.
  int next = 0;
  do {
    next = ReadByte(fd, kCrashHandlerGraceMs, timed_out);
  } while (next >= 0 && next != kDone);
  if (timed_out) kill(owner, SIGKILL);
  char* const* argv = start == static_cast<char>(TCrashWatchStart::kReportInFolder) ? argv_in_folder
                      : start == static_cast<char>(TCrashWatchStart::kReportInTemp) ? argv_in_temp
                                                                                     : nullptr;
  if (argv == nullptr || argv[0] == nullptr) _exit(0);
  close(fd);
  execve(argv[0], argv, environ);
  _exit(127);
}

}  // namespace

TCrashWatch::~TCrashWatch() { Stop(); }

bool TCrashWatch::Start(char* const* argv_in_folder, char* const* argv_in_temp) {
  Stop();
  // A socket rather than a pipe: a handler's byte to a watcher that is gone must not raise
  // SIGPIPE (MSG_NOSIGNAL).
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  const pid_t owner = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only the watcher's end of the socket and the standard streams stay open.
    const int fd = fds[0];
    if (fd > 3) close_range(3, fd - 1, 0);
    close_range(fd + 1, ~0U, 0);
    Watch(fd, owner, argv_in_folder, argv_in_temp);
  }
  close(fds[0]);
  if (pid < 0) {
    close(fds[1]);
    return false;
  }
  pid_ = pid;
  owner_ = owner;
  fd_ = fds[1];
  return true;
}

void TCrashWatch::Stop() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // A child forked from the owner has the owner's watcher in its memory, not as its child.
  if (pid_ > 0 && owner_ == getpid()) {
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  owner_ = -1;
}

void TCrashWatch::Send(char byte) const {
  if (fd_ < 0 || owner_ != getpid()) return;
  while (send(fd_, &byte, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

void TCrashWatch::Begin(TCrashWatchStart start) const { Send(static_cast<char>(start)); }

void TCrashWatch::Done() const { Send(kDone); }
