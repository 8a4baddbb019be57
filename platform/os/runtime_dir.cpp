#include "platform/os/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"

namespace {

void EnsurePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) RaiseLastOSError("Cannot create folder \"" + path + "\".");
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) RaiseLastOSError("Cannot read folder \"" + path + "\".");
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    throw EOSError("The folder \"" + path + "\" is not a private folder of this user.", EPERM);
  if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0)
    RaiseLastOSError("Cannot make folder \"" + path + "\" private.");
}

}  // namespace

std::string RuntimeDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder;
  if (runtime && IsAbsolutePath(runtime) && DirectoryExists(runtime)) {
    folder = IncludeTrailingPathDelimiter(runtime) + "tovalin";
  } else {
    folder = PrivateTempDir() + "run";
  }
  EnsurePrivateFolder(folder);
  return folder + "/";
}
