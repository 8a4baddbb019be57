#include "foundation/crash_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace {

constexpr char kDone = 'D';
constexpr char kScreenshotSaved = 'S';
// A report's first byte says where it goes (TCrashWatchStart), in capitals for a signal and in
// small letters for an exception.
constexpr char kExceptionShift = 'a' - 'A';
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

bool IsStart(int byte) {
  for (const TCrashWatchStart start :
       {TCrashWatchStart::kReportInFolder, TCrashWatchStart::kReportInTemp, TCrashWatchStart::kQuiet}) {
    const char upper = static_cast<char>(start);
    if (byte == upper || byte == upper + kExceptionShift) return true;
  }
  return false;
}

// The watcher's whole life, in the forked child: system calls only.
[[noreturn]] void Watch(int fd, pid_t owner, const TCrashSenderCalls& calls) {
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
  } while (start >= 0 && !IsStart(start));
  if (start < 0) _exit(0);  // the process ended without a crash
  const bool exception = start >= 'a';
  if (exception) start -= kExceptionShift;
  // The handler runs: it has its grace to finish the report, then the process goes.
  const long long until = NowMs() + (exception ? kExceptionHandlerGraceMs : kCrashHandlerGraceMs);
  bool screenshot = false;
  int next = 0;
  do {
    next = ReadByte(fd, static_cast<int>(std::max(0LL, until - NowMs())), timed_out);
    if (next == kScreenshotSaved) screenshot = true;
  } while (next >= 0 && next != kDone);
  if (timed_out) kill(owner, SIGKILL);
  char* const* argv = nullptr;
  if (start == static_cast<char>(TCrashWatchStart::kReportInFolder)) {
    argv = screenshot ? calls.in_folder_with_screenshot : calls.in_folder;
  } else if (start == static_cast<char>(TCrashWatchStart::kReportInTemp)) {
    argv = screenshot ? calls.in_temp_with_screenshot : calls.in_temp;
  }
  if (argv == nullptr || argv[0] == nullptr) _exit(0);
  close(fd);
  execve(argv[0], argv, environ);
  _exit(127);
}

}  // namespace

TCrashWatch::~TCrashWatch() { Stop(); }

bool TCrashWatch::Start(const TCrashSenderCalls& calls) {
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
    Watch(fd, owner, calls);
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

void TCrashWatch::Begin(TCrashWatchStart start, TCrashKind kind) const {
  const char byte = static_cast<char>(start);
  Send(kind == TCrashKind::kException ? static_cast<char>(byte + kExceptionShift) : byte);
}

void TCrashWatch::Screenshot() const { Send(kScreenshotSaved); }

void TCrashWatch::Done() const { Send(kDone); }
