/*
 * Lets tests change the process environment for a while, write fixture files and follow what
 * becomes of forked processes. ScopedTimeZone is built on ScopedEnv, which puts the old value back
 * when it ends. PidFromKilledParent goes through PidsFromEndedParent, which forks, reads one line
 * from a pipe, sends the signal, waits with WaitUntilEnded and reaps the child. Waits poll against
 * a steady clock; WaitForFile and PidsFromEndedParent also record a test failure when their time
 * runs out.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/base/dynamic_library.h"
#include "platform/base/files.h"
#include "tests/support/child_launcher.h"
#include "tests/support/hang_limit.h"

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // Copied before the variable changes, as getenv's pointer may not outlive a setenv. An unset
  // variable leaves old_ empty, which is not the same as one set to "".
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedTimeZone::ScopedTimeZone(const std::string& zone) {
  env_.emplace("TZ", zone);
  // The C library keeps the zone it last read, so it has to be told that TZ changed.
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  // Reset by hand: the member's own destructor would run only after this body, and tzset would
  // still read the pinned zone.
  env_.reset();
  tzset();
}

void WriteTestFile(const std::string& path, const std::string& content) {
  ForceDirectories(ExtractFilePath(path));
  WriteStringToFile(path, content);
}

std::string TestBinDir() { return GetExecutableDir(); }

std::string TakeUsageStubCalls() {
  const auto library = TDynamicLibrary::Open(TestBinDir() + kTestStatisticLibrary);
  if (!library) return "no stub";
  const auto take = reinterpret_cast<const char* (*)()>(library->Symbol("TestTallyquinTakeCalls"));
  // The text is copied into the result while the library is still held.
  return take ? take() : "no export";
}

void WriteRecorder(const std::string& program, const std::string& out) {
  // The path stands in double quotes in the script: spaces in it are fine, but the shell would act
  // on a dollar sign, a backquote or a double quote. The rename keeps WaitForFile from reading
  // half a list.
  WriteTestFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out + ".part\"\n/bin/mv \"" + out +
                             ".part\" \"" + out + "\"\n");
  chmod(program.c_str(), 0755);
}

std::string WaitForFile(const std::string& path) {
  const auto hung = std::chrono::steady_clock::now() + kHungAfter;
  while (!FileExists(path) && std::chrono::steady_clock::now() < hung) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Asked again because the loop also ends on the time limit; a file that came during the last
  // pause still counts.
  if (FileExists(path)) return ReadFileToString(path);
  ADD_FAILURE() << "waited " << kHungAfter.count() << " minutes for the file " << path;
  return {};
}

std::vector<pid_t> PidsFromEndedParent(const std::function<void(int fd)>& work, int signal_number) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t parent = ForkTiedToTest();
  if (parent == 0) {
    close(fds[0]);
    // The signal does what it does to a test program started as usual, even when this one was
    // started with it ignored or blocked (as a shell's background job ignores SIGINT).
    if (signal_number != 0 && signal_number != SIGKILL) {
      ::signal(signal_number, SIG_DFL);
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, signal_number);
      sigprocmask(SIG_UNBLOCK, &set, nullptr);
    }
    work(fds[1]);
    // _exit leaves out the exit handlers and the flushing of buffers that this copy shares with
    // the test program.
    if (signal_number == 0) _exit(0);
    // Whatever work started stays until the signal.
    for (;;) pause();
  }
  // With this copy open, a child that ended without writing a line would never give end of file
  // here.
  close(fds[1]);
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + kHungAfter;
  while (parent > 0 && line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{fds[0], POLLIN, 0};
    // Short polls, so that the deadline is looked at even when nothing arrives.
    if (poll(&pfd, 1, 100) <= 0) continue;
    char c = 0;
    if (read(fds[0], &c, 1) != 1) break;
    line += c;
  }
  close(fds[0]);
  if (parent <= 0) return {};
  if (line.find('\n') == std::string::npos) {
    ADD_FAILURE() << "waited " << kHungAfter.count() << " minutes for the forked process to tell its process ids";
    kill(parent, SIGKILL);
  } else if (signal_number != 0) {
    kill(parent, signal_number);
  }
  // An ended child stays a zombie until it is reaped, and that counts as ended here. So the child
  // is over, or killed below, before waitpid, which has no time limit.
  if (!WaitUntilEnded(parent, kHungAfterMs)) {
    ADD_FAILURE() << "waited " << kHungAfter.count() << " minutes for the forked process to end"
                  << (signal_number != 0 ? " on its signal" : " on its own");
    kill(parent, SIGKILL);
  }
  int status = 0;
  while (waitpid(parent, &status, 0) < 0 && errno == EINTR) {
  }
  std::vector<pid_t> pids;
  std::istringstream numbers(line);
  for (long pid = 0; numbers >> pid;) {
    // "812 813" gives 812 and 813. Zero and negative numbers are dropped, since kill would take
    // them for process groups.
    if (pid > 0) pids.push_back(static_cast<pid_t>(pid));
  }
  return pids;
}

pid_t PidFromKilledParent(const std::function<void(int fd)>& work) {
  const std::vector<pid_t> pids = PidsFromEndedParent(work, SIGKILL);
  return pids.empty() ? -1 : pids.front();
}

bool WaitUntilEnded(pid_t pid, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The state is the first field after the command, which ends with the last ")".
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command may hold brackets itself: in "812 (a) b) Z 1" only the last ")" stands before
    // the state.
    const std::size_t end = stat.rfind(')');
    // An empty text means that /proc has no such process any more.
    if (stat.empty() || end == std::string::npos || stat.compare(end, 3, ") Z") == 0 ||
        stat.compare(end, 3, ") X") == 0)
      return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
