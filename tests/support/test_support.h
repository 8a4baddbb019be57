#pragma once
// Helpers shared by the test programs.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/temp_folder.h"

// Sets (or with nullopt unsets) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Pins the time zone (TZ) for the life of the object.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone);
  ~ScopedTimeZone();

 private:
  std::optional<ScopedEnv> env_;
};

// Writes a file (creating its folder) for a fixture.
void WriteTestFile(const std::string& path, const std::string& content);

// The folder of the running test program, with a trailing "/" (the build's bin folder).
std::string TestBinDir();

// The test statistics library beside the test program, which records the calls it gets.
inline constexpr char kTestStatisticLibrary[] = "libtest_tallyquin.so";
// The calls the test statistics library got since the last time, one line each
// ("DoStatistic|<product>|<counter>|<mode>|..."); "no stub" when it cannot be reached.
std::string TakeUsageStubCalls();

// Writes a shell script at `program` that writes its arguments, one a line, to `out` (whole,
// through a rename) each time it runs: a stand-in for a program the code starts.
void WriteRecorder(const std::string& program, const std::string& out);
// The file's text once it exists (waiting up to ten seconds), else "".
std::string WaitForFile(const std::string& path);

// Forks a process that runs `work` with the write end of a pipe and reads the first line `work`
// writes there (process ids separated by spaces; a hang ends the wait after kHungAfter). Then
// sends the forked process the signal (whatever it started stays until then), or with signal 0
// lets it end on its own once `work` has returned, and reaps it. The ids read.
std::vector<pid_t> PidsFromEndedParent(const std::function<void(int fd)>& work, int signal);
// The same with SIGKILL, for one process id: the id read, or -1.
pid_t PidFromKilledParent(const std::function<void(int fd)>& work);
// Whether the process has ended (gone, or a zombie its new parent has not reaped yet), waiting up
// to timeout_ms.
bool WaitUntilEnded(pid_t pid, int timeout_ms);
