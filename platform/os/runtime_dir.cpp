/*
 * Works out per-user folders from environment variables and checks that each is private to the
 * user before its path is handed out. RuntimeDir prefers the session's runtime folder, then a name
 * carrying the user id in the temporary folder, then the user's cache; CrashReportDir knows only
 * the state folder and throws without one. Both pass the final folder through EnsurePrivateFolder,
 * which creates just the last level, so the levels above must exist first.
 */
#include "platform/os/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/errors.h"
#include "platform/base/files.h"

void EnsurePrivateFolder(const std::string& path) {
  // An existing entry is no failure yet: the checks below decide whether it may be used.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) RaiseLastOSError("Cannot create folder \"" + path + "\".");
  struct stat st {};
  // lstat does not follow a symbolic link, so a link is reported as itself and refused, wherever
  // it points.
  if (lstat(path.c_str(), &st) != 0) RaiseLastOSError("Cannot read folder \"" + path + "\".");
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    throw EOSError("The folder \"" + path + "\" is not a private folder of this user.", EPERM);
  // Runs after the ownership check; mode 0755 leaves 0055 under the mask and is cut to 0700.
  if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0)
    RaiseLastOSError("Cannot make folder \"" + path + "\" private.");
}

namespace {

// $XDG_CACHE_HOME/Tovalin/run (~/.cache/...), the runtime folder of last resort.
std::string UserCacheRunDir() {
  std::string cache;
  if (const char* value = std::getenv("XDG_CACHE_HOME"); value && IsAbsolutePath(value)) {
    cache = value;
  } else if (const char* home = std::getenv("HOME"); home && IsAbsolutePath(home)) {
    cache = std::string(home) + "/.cache";
  } else {
    throw EOSError("No private runtime folder: the temporary one is taken and HOME is not set.", ENOENT);
  }
  const std::string product = IncludeTrailingPathDelimiter(cache) + "Tovalin";
  if (!ForceDirectories(product)) RaiseLastOSError("Cannot create folder \"" + product + "\".");
  // Only the path: RuntimeDir creates and checks this last level.
  return product + "/run";
}

}  // namespace

std::string RuntimeDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder;
  if (runtime && IsAbsolutePath(runtime) && DirectoryExists(runtime)) {
    folder = IncludeTrailingPathDelimiter(runtime) + "tovalin";
  } else {
    // One folder per user, so that every process of the user finds the same pipes and lock.
    const char* temp = std::getenv("TMPDIR");
    const std::string base = temp && IsAbsolutePath(temp) && DirectoryExists(temp) ? temp : "/tmp";
    folder = IncludeTrailingPathDelimiter(base) + "tovalin-" + std::to_string(geteuid());
    // Any EOSError from the check leads to the cache folder; a failure there, or below
    // XDG_RUNTIME_DIR, reaches the caller.
    try {
      EnsurePrivateFolder(folder);
      return folder + "/";
    } catch (const EOSError&) {
      // Someone else holds that name in the shared temporary folder. It must not keep the
      // program from starting: the user's own cache folder cannot be taken by another account.
      folder = UserCacheRunDir();
    }
  }
  EnsurePrivateFolder(folder);
  return folder + "/";
}

std::string CrashReportDir() {
  std::string state;
  if (const char* value = std::getenv("XDG_STATE_HOME"); value && IsAbsolutePath(value)) {
    state = value;
  } else if (const char* home = std::getenv("HOME"); home && IsAbsolutePath(home)) {
    state = std::string(home) + "/.local/state";
  } else {
    throw EOSError("No folder for crash reports: neither XDG_STATE_HOME nor HOME is set.", ENOENT);
  }
  const std::string product = IncludeTrailingPathDelimiter(state) + "Tovalin";
  if (!ForceDirectories(product)) RaiseLastOSError("Cannot create folder \"" + product + "\".");
  const std::string folder = product + "/CrashReports";
  EnsurePrivateFolder(folder);
  return folder + "/";
}
