#pragma once
// Runs copies of the program in a private program folder for end-to-end checks: its log, its
// runtime folder (pipes, lock) and its crash folder are the test's own, and it runs headless.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/child_process.h"
#include "platform/base/temp_folder.h"

class TProgramFolder {
 public:
  // Links (or copies) the program and the report sender from the build into a new folder.
  TProgramFolder();
  const std::string& Dir() const { return folder_.Path(); }
  std::string Program() const { return Dir() + "tovalin"; }
  std::string RuntimeDir() const { return Dir() + "run/"; }
  std::string StateDir() const { return Dir() + "state/"; }
  std::string CrashDir() const { return StateDir() + "Tovalin/CrashReports/"; }
  std::string TempDir() const { return Dir() + "tmp/"; }
  // The program's log as UTF-8 ("" while there is none).
  std::string Log() const;
  // Waits until the log holds the text count times; false after the time-out.
  bool WaitForLog(const std::string& text, int count, std::chrono::milliseconds timeout) const;
  // Waits until the file exists and holds the text; false after the time-out.
  bool WaitForFileText(const std::string& path, const std::string& text, std::chrono::milliseconds timeout) const;
 private:
  ScopedTempFolder folder_{"tl_app_"};
};

// One started program, with the folder's runtime, crash and temporary folders and headless.
class TProgramProcess {
 public:
  TProgramProcess(const TProgramFolder& folder, const std::vector<std::string>& args);
  ~TProgramProcess();  // kills it when it still runs
  TProgramProcess(const TProgramProcess&) = delete;
  TProgramProcess& operator=(const TProgramProcess&) = delete;

  bool Started() const { return child_ != nullptr; }
  pid_t Pid() const { return child_ ? child_->Pid() : -1; }
  // The exit code when it ends in time (128 + the signal when a signal ended it).
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

 private:
  std::unique_ptr<TChildProcess> child_;
};
