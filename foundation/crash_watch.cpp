#include "foundation/crash_watch.h"

#include <fcntl.h>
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

// Writes the decimal digits of value at out; answers the end.
char* PutNumber(char* out, long long value) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < static_cast<int>(sizeof digits));
  while (count > 0) *out++ = digits[--count];
  return out;
}

// How far the handler's thread has come: its processor time in clock ticks, with running set
// when it runs or waits for nothing but a processor; -1 when it cannot be read (it is gone).
// System calls only.
long long ThreadTicks(pid_t owner, pid_t thread, bool& running) {
  running = false;
  char path[96] = "/proc/";
  char* end = PutNumber(path + 6, owner);
  const char task[] = "/task/";
  for (const char c : task) {
    if (c != 0) *end++ = c;
  }
  end = PutNumber(end, thread);
  const char stat_name[] = "/stat";
  for (const char c : stat_name) *end++ = c;  // with the closing zero
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[1024];
  ssize_t size = 0;
  while ((size = read(fd, text, sizeof text - 1)) < 0 && errno == EINTR) {
  }
  close(fd);
  if (size <= 0) return -1;
  // "pid (name) state ppid ... utime stime ...": the name may hold anything up to its last ')'.
  int at = static_cast<int>(size) - 1;
  while (at >= 0 && text[at] != ')') --at;
  if (at < 0) return -1;
  int field = 0;  // 0: the state; 11 and 12: user and system time
  long long ticks = 0;
  long long value = 0;
  for (int i = at + 2; i < size && field <= 12; ++i) {
    const char c = text[i];
    if (c == ' ') {
      if (field == 11 || field == 12) ticks += value;
      value = 0;
      ++field;
    } else if (field == 0) {
      running = c == 'R';
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
    }
  }
  return field > 12 ? ticks : -1;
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
  // The handler runs: while it does not stall for its grace it may finish the report (up to the
  // limit), then the process goes.
  const long long grace = exception ? kExceptionHandlerGraceMs : kCrashHandlerGraceMs;
  const long long limit = NowMs() + kCrashHandlerLimitMs;
  long long until = NowMs() + grace;
  const auto left = [&until] { return static_cast<int>(std::max(0LL, until - NowMs())); };
  pid_t thread = 0;  // the handler's, four bytes behind the first
  int next = 0;
  for (int i = 0; i < 4 && next >= 0; ++i) {
    next = ReadByte(fd, left(), timed_out);
    if (next >= 0) thread |= static_cast<pid_t>(next) << (8 * i);
  }
  if (timed_out) kill(owner, SIGKILL);
  if (next >= 0) next = 0;  // a byte of the thread's id, not a message
  bool running = false;
  long long ticks = ThreadTicks(owner, thread, running);
  bool screenshot = false;
  while (next >= 0 && next != kDone) {
    next = ReadByte(fd, left(), timed_out);
    if (next == kScreenshotSaved) screenshot = true;
    if (!timed_out) continue;
    const long long now_ticks = ThreadTicks(owner, thread, running);
    if (now_ticks < 0 || (!running && now_ticks == ticks) || NowMs() >= limit) {
      kill(owner, SIGKILL);
      break;
    }
    // Still at work, slowly: another grace.
    ticks = now_ticks;
    until = std::min(NowMs() + grace, limit);
    next = 0;
  }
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

void TCrashWatch::Send(const char* bytes, int size) const {
  if (fd_ < 0 || owner_ != getpid()) return;
  while (size > 0) {
    const ssize_t sent = send(fd_, bytes, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes += sent;
    size -= static_cast<int>(sent);
  }
}

void TCrashWatch::Begin(TCrashWatchStart start, TCrashKind kind) const {
  const char byte = static_cast<char>(start);
  const pid_t thread = gettid();
  const char bytes[] = {kind == TCrashKind::kException ? static_cast<char>(byte + kExceptionShift) : byte,
                        static_cast<char>(thread & 0xFF), static_cast<char>((thread >> 8) & 0xFF),
                        static_cast<char>((thread >> 16) & 0xFF), static_cast<char>((thread >> 24) & 0xFF)};
  Send(bytes, sizeof bytes);
}

void TCrashWatch::Screenshot() const { Send(&kScreenshotSaved, 1); }

void TCrashWatch::Done() const { Send(&kDone, 1); }
