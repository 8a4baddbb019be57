#pragma once
// The crash watcher: a helper process forked when crash reporting is set up, before any crash,
// so that a crash handler never has to allocate, lock or fork. The handler only writes single
// bytes into the watcher's socket; the watcher starts the report sender (it becomes the sender)
// and, should the handler not finish within kCrashHandlerGraceMs (a lock that another thread
// holds for ever), ends the crashed process with SIGKILL so it never hangs.
//
// The watcher runs nothing but system calls (it may be forked from a process with threads):
// it reads its socket, waits with poll, kills, and execs the sender with argument vectors the
// parent prepared before the fork. When the parent ends without a crash its socket closes and
// the watcher ends too.
#include <sys/types.h>

// How long a crash handler may take from its first byte to its last before the watcher ends
// the process.
inline constexpr int kCrashHandlerGraceMs = 1000;

// What the handler tells the watcher first.
enum class TCrashWatchStart : char {
  kReportInFolder = 'F',  // start the sender with the report in the crash folder
  kReportInTemp = 'T',    // start the sender with the report in the temporary folder
  kQuiet = 'Q',           // start no sender, only guard the handler's time
};

class TCrashWatch {
 public:
  TCrashWatch() = default;
  // Ends the watcher (its socket closed) and reaps it.
  ~TCrashWatch();
  TCrashWatch(const TCrashWatch&) = delete;
  TCrashWatch& operator=(const TCrashWatch&) = delete;

  // Forks a new watcher (ending the old one) that starts the sender with argv_in_folder or
  // argv_in_temp (null-terminated, execve's form; they must outlive nothing, the watcher holds
  // a copy). False when no process could be started; the handler then starts no sender.
  bool Start(char* const* argv_in_folder, char* const* argv_in_temp);
  void Stop();

  // In a crash handler (async-signal-safe): the handler began and how the report goes; then,
  // once the report is complete, Done. Nothing when no watcher watches this process (a child
  // forked from it has none of its own).
  void Begin(TCrashWatchStart start) const;
  void Done() const;

 private:
  void Send(char byte) const;

  pid_t pid_ = -1;    // the watcher
  pid_t owner_ = -1;  // the process it watches
  int fd_ = -1;       // the parent's end of the socket
};
