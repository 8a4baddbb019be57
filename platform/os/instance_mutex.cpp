/*
 * Turns a name into a lock file in the runtime folder and holds a non-blocking flock on it for as
 * long as the object lives. Create checks the name, opens the file, checks what it opened and only
 * then locks, closing the descriptor on each failure after the open.
 */
#include "platform/os/instance_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/errors.h"
#include "platform/os/runtime_dir.h"

namespace {

bool ValidName(const std::string& name) {
  // With ".lock" added, 200 bytes become 205, below the usual limit of 255 for a file name.
  if (name.empty() || name == "." || name == ".." || name.size() > 200) return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

std::unique_ptr<TInstanceMutex> TInstanceMutex::Create(const std::string& name, bool& already_exists) {
  already_exists = false;
  if (!ValidName(name)) throw EOSError("\"" + name + "\" cannot name a mutex.", EINVAL);
  const std::string path = RuntimeDir() + name + ".lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) RaiseLastOSError("Cannot open the lock file \"" + path + "\".");
  struct stat st {};
  // Checks the open descriptor, not the path, so the file examined is the one that gets locked.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    throw EOSError("The lock file \"" + path + "\" is not a file of this user.", EPERM);
  }
  int result;
  while ((result = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result != 0) {
    // close may overwrite errno, so it is saved before the descriptor goes.
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) {
      already_exists = true;
      return nullptr;
    }
    throw EOSError("Cannot lock \"" + path + "\".", error);
  }
  return std::unique_ptr<TInstanceMutex>(new TInstanceMutex(fd, path));
}

TInstanceMutex::~TInstanceMutex() {
  // The file stays on disk. If it were removed, one process could hold the old file while another
  // locked a new one under the same name.
  flock(fd_, LOCK_UN);
  close(fd_);
}
