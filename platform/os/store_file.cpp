/*
 * Replaces a small file's content by running a caller's function on the current bytes while a lock
 * on the file's folder is held. UpdateStoreFile makes the folder, takes the lock, reads, calls the
 * function and writes; the lock ends when it returns or throws.
 */
#include "platform/os/store_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/files.h"
#include "platform/base/text_file.h"

namespace {

// An exclusive flock on a folder, held for the object's life. Every writer of a file of that
// folder takes it, so read-change-write sequences follow each other.
class FolderLock {
 public:
  // The folder is locked because the rename replaces the file, and a lock on the old one would no
  // longer keep others out. Each object opens its own descriptor, so threads of one process
  // exclude each other too.
  explicit FolderLock(const std::string& folder) {
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

TStoreUpdate UpdateStoreFile(const std::string& path,
                             const std::function<std::optional<std::string>(const std::optional<std::string>&)>& change) {
  std::string folder = ExtractFilePath(path);
  if (folder.empty()) folder = "./";
  if (!DirectoryExists(folder) && !ForceDirectories(folder)) return TStoreUpdate::kWriteFailed;
  const FolderLock lock(folder);
  if (!lock.Held()) return TStoreUpdate::kWriteFailed;

  std::string bytes;
  std::optional<std::string> current;
  switch (ReadFileBounded(path, kMaxSettingsFileBytes, bytes)) {
    case TFileReadResult::kOk: current = std::move(bytes); break;
    case TFileReadResult::kMissing: break;
    case TFileReadResult::kFailed: return TStoreUpdate::kReadFailed;
  }
  // The function must not update a file of the same folder: the second lock would wait for this
  // one forever.
  const std::optional<std::string> next = change(current);
  if (!next) return TStoreUpdate::kUnchanged;
  try {
    WriteFileAtomic(path, *next);
  } catch (...) {
    return TStoreUpdate::kWriteFailed;
  }
  return TStoreUpdate::kWritten;
}
