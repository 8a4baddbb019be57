#include "tests/support/test_support.h"

#include <cstdlib>
#include <ctime>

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
