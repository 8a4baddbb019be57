#include "tests/support/test_support.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/base/files.h"

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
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
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  env_.reset();
  tzset();
}

void WriteTestFile(const std::string& path, const std::string& content) {
  ForceDirectories(ExtractFilePath(path));
  WriteStringToFile(path, content);
}

std::string TestBinDir() { return GetExecutableDir(); }

void WriteRecorder(const std::string& program, const std::string& out) {
  WriteTestFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out + ".part\"\n/bin/mv \"" + out +
                             ".part\" \"" + out + "\"\n");
  chmod(program.c_str(), 0755);
}

std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 1000 && !FileExists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return FileExists(path) ? ReadFileToString(path) : std::string();
}
