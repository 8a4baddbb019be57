#pragma once
// The crash watcher: a helper process forked when crash reporting is set up, before any crash,
// so that a crash handler never has to allocate, lock or fork. A handler (of a fatal signal or
// of an exception nothing caught) only writes single bytes into the watcher's socket; the
// watcher starts the report sender (it becomes the sender) and, should the handler stall for
// its grace (waiting for a lock that another thread holds for ever), ends the crashed process
// with SIGKILL so it never hangs.
//
// The watcher runs nothing but system calls (it may be forked from a process with threads):
// it reads its socket, waits with poll, kills, and execs the sender with argument vectors the
// parent prepared before the fork. When the parent ends without a crash its socket closes and
// the watcher ends too.
#include <sys/types.h>

// How long a crash handler may stall before the watcher ends the process: a signal's handler
// only writes the report; an exception's also describes the exception and pictures the main
// window. A handler whose thread still runs or took processor time within its grace (on a busy
// machine) gets another, up to kCrashHandlerLimitMs from its first byte to its last.
inline constexpr int kCrashHandlerGraceMs = 1000;
inline constexpr int kExceptionHandlerGraceMs = 5000;
inline constexpr int kCrashHandlerLimitMs = 30000;

// What the handler reports: a fatal signal or an exception (with the longer grace).
enum class TCrashKind { kSignal, kException };

// What the handler tells the watcher first.
enum class TCrashWatchStart : char {
  kReportInFolder = 'F',  // start the sender with the report in the crash folder
  kReportInTemp = 'T',    // start the sender with the report in the temporary folder
  kQuiet = 'Q',           // start no sender, only guard the handler's time
};

// The sender's argument vectors (execve's form, null-terminated), by where the report went and
// whether the main window's picture lies beside it.
struct TCrashSenderCalls {
  char* const* in_folder = nullptr;
  char* const* in_temp = nullptr;
  char* const* in_folder_with_screenshot = nullptr;
  char* const* in_temp_with_screenshot = nullptr;
};

class TCrashWatch {
 public:
  TCrashWatch() = default;
  // Ends the watcher (its socket closed) and reaps it.
  ~TCrashWatch();
  TCrashWatch(const TCrashWatch&) = delete;
  TCrashWatch& operator=(const TCrashWatch&) = delete;

  // Forks a new watcher (ending the old one) that starts the sender with one of the calls (they
  // must outlive nothing, the watcher holds a copy). False when no process could be started;
  // a handler then starts no sender.
  bool Start(const TCrashSenderCalls& calls);
  void Stop();

  // In a crash handler (async-signal-safe): the handler began on the calling thread, what it
  // reports and how the report goes; the main window's picture was saved beside the report (Screenshot); then,
  // once the report is complete, Done. Nothing when no watcher watches this process (a child
  // forked from it has none of its own).
  void Begin(TCrashWatchStart start, TCrashKind kind) const;
  void Screenshot() const;
  void Done() const;

 private:
  void Send(const char* bytes, int size) const;

  pid_t pid_ = -1;    // the watcher
  pid_t owner_ = -1;  // the process it watches
  int fd_ = -1;       // the parent's end of the socket
};
