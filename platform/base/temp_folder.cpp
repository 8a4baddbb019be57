#include "platform/base/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/random.h"

namespace {

class PrivateFolder {
 public:
  ~PrivateFolder() {
    // Only the process that made the folder removes it (a forked child shares this object).
    if (!path_.empty() && owner_ == getpid()) {
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
  }

  std::string Get() {
    std::lock_guard guard(lock_);
    if (path_.empty() || owner_ != getpid()) {
      const char* base = std::getenv("TMPDIR");
      std::string pattern = IncludeTrailingPathDelimiter(base && *base && DirectoryExists(base) ? base : "/tmp");
      pattern += "tovalin-XXXXXX";
      if (!mkdtemp(pattern.data())) RaiseLastOSError("Cannot create the temporary folder.");
      path_ = IncludeTrailingPathDelimiter(pattern);
      owner_ = getpid();
    }
    return path_;
  }

 private:
  std::mutex lock_;
  std::string path_;
  pid_t owner_ = 0;
};

PrivateFolder& ThePrivateFolder() {
  static PrivateFolder folder;
  return folder;
}

std::string RandomSuffix() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  for (int i = 0; i < 10; ++i) out += kLetters[RandomBelow(sizeof kLetters - 1)];
  return out;
}

}  // namespace

std::string PrivateTempDir() { return ThePrivateFolder().Get(); }

int CreateExclusiveFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) RaiseLastOSError("Cannot create file \"" + path + "\".");
  return fd;
}

ScopedTempFile::ScopedTempFile(std::string_view prefix, std::string_view suffix) {
  const std::string folder = PrivateTempDir();
  for (int attempt = 0;; ++attempt) {
    path_ = folder + std::string(prefix) + RandomSuffix() + std::string(suffix);
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return;
    }
    if (errno != EEXIST || attempt > 100) RaiseLastOSError("Cannot create file \"" + path_ + "\".");
  }
}

ScopedTempFile::~ScopedTempFile() { unlink(path_.c_str()); }

ScopedTempFolder::ScopedTempFolder(std::string_view prefix) {
  const std::string folder = PrivateTempDir();
  for (int attempt = 0;; ++attempt) {
    path_ = folder + std::string(prefix) + RandomSuffix();
    if (mkdir(path_.c_str(), 0700) == 0) {
      path_ += '/';
      return;
    }
    if (errno != EEXIST || attempt > 100) RaiseLastOSError("Cannot create folder \"" + path_ + "\".");
  }
}

ScopedTempFolder::~ScopedTempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(ExcludeTrailingPathDelimiter(path_), ec);
}
