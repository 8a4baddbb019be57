#include "platform/base/temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/moved_temp_folders.h"
#include "platform/base/processes.h"
#include "platform/base/random.h"

namespace {

constexpr std::string_view kFolderPrefix = "tovalin-";
constexpr int kMaxRemovalDepth = kMaxPrivateFolderDepth;

// The folders' paths for signal handlers: the first folder, then one for each move to another
// place (the last is the one in use). Each is written before `signal_count` counts it.
constexpr int kMaxFolders = 8;
char signal_paths[kMaxFolders][PATH_MAX];
std::atomic<int> signal_count{0};
std::atomic<pid_t> signal_owner{0};

std::string TempBase() {
  const char* base = std::getenv("TMPDIR");
  return IncludeTrailingPathDelimiter(base && *base && DirectoryExists(base) ? base : "/tmp");
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

class PrivateFolder {
 public:
  ~PrivateFolder() {
    // Only the process that made the folders removes them (a forked child shares this object).
    if (owner_ != getpid()) return;
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    for (const std::string& retired : retired_) std::filesystem::remove_all(retired, ec);
  }

  std::string Get() {
    std::lock_guard guard(lock_);
    if (path_.empty() || owner_ != getpid()) {
      retired_.clear();
      signal_count = 0;
      Make(TempBase());
    }
    return path_;
  }

  std::string MoveTo(const std::string& base, const std::string& record) {
    std::lock_guard guard(lock_);
    if (!path_.empty() && owner_ == getpid() && signal_count.load() >= kMaxFolders)
      throw EOSError("Cannot move the temporary folder again.", EMLINK);
    std::string old = owner_ == getpid() ? path_ : std::string();
    const std::string made = MakeFolder(IncludeTrailingPathDelimiter(base));
    // Marked and noted before anything else is written in it: a kill from now on leaves it
    // to the next start, which removes it once it proves to be this very folder.
    try {
      NoteMovedTempFolder(record, MarkMovedTempFolder(made));
    } catch (const Exception& e) {
      UnmarkMovedTempFolder(made);
      rmdir(made.c_str());
      throw EOSError("Cannot note the temporary folder " + made + ": " + e.Message(), EIO);
    }
    Take(made);
    if (!old.empty()) retired_.push_back(std::move(old));
    return path_;
  }

 private:
  // Makes the folder under `base` and takes it as the one in use.
  void Make(const std::string& base) { Take(MakeFolder(base)); }

  // A new folder of this process under `base`: its path with a trailing "/" and no link in it,
  // so that files in it can be opened refusing every link.
  static std::string MakeFolder(const std::string& base) {
    const pid_t pid = getpid();
    std::string pattern =
        base + std::string(kFolderPrefix) + std::to_string(pid) + "-" + ProcessStartTime(pid) + "-XXXXXX";
    if (!mkdtemp(pattern.data())) RaiseLastOSError("Cannot create the temporary folder.");
    char resolved[PATH_MAX];
    if (realpath(pattern.c_str(), resolved) == nullptr) {
      const int code = errno;
      rmdir(pattern.c_str());
      throw EOSError("Cannot create the temporary folder. " + SysErrorMessage(code), code);
    }
    return IncludeTrailingPathDelimiter(resolved);
  }

  // Takes the folder made as the one in use, and the signal handlers' to remove.
  void Take(const std::string& made) {
    const pid_t pid = getpid();
    path_ = made;
    owner_ = pid;
    const int slot = signal_count.load();
    if (path_.size() < PATH_MAX && slot < kMaxFolders) {
      std::memcpy(signal_paths[slot], path_.c_str(), path_.size() + 1);
      signal_owner = pid;
      signal_count = slot + 1;
    }
  }

  std::mutex lock_;
  std::string path_;
  std::vector<std::string> retired_;  // earlier folders, still removed at the end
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

// ---- removal in a signal handler: system calls only, no allocation ----

struct TDirEntry64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

bool IsDotName(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

// Removes what the open folder holds, down to `depth` levels of folders, never following a link;
// an entry named `keep` (at this level) stays. System calls only, no allocation: signal
// handlers call it.
void EmptyOpenFolderKeeping(int folder, int depth, const char* keep) {
  alignas(8) char buffer[1024];
  for (int pass = 0; pass < 64; ++pass) {
    bool removed = false;
    if (lseek(folder, 0, SEEK_SET) != 0) return;
    for (;;) {
      const long length = syscall(SYS_getdents64, folder, buffer, sizeof buffer);
      if (length <= 0) break;
      for (long at = 0; at < length;) {
        const auto* entry = reinterpret_cast<const TDirEntry64*>(buffer + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (IsDotName(name) || (keep != nullptr && std::strcmp(name, keep) == 0)) continue;
        if (entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && unlinkat(folder, name, 0) != 0)) {
          if (depth > 0) {
            const int child = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
              EmptyOpenFolderKeeping(child, depth - 1, nullptr);
              close(child);
            }
          }
          if (unlinkat(folder, name, AT_REMOVEDIR) == 0) removed = true;
        } else if (entry->d_type == DT_UNKNOWN || unlinkat(folder, name, 0) == 0) {
          removed = true;
        }
      }
    }
    if (!removed) return;
  }
}

void OnTerminationSignal(int signal_number) {
  const int saved = errno;
  RemovePrivateTempDirInSignal();
  // The signal then takes its own course: it is blocked while this handler runs and arrives
  // as soon as it returns.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
  errno = saved;
}

enum class TStaleSweep {
  kRemoved,  // a folder of an ended process, removed
  kRunning,  // its process runs: kept
  kGone,     // nothing at the name
  kNotOurs,  // a link, a file, another user's folder, or no private folder's name: left alone
  kFailed,   // ours, but it could not be removed (whole)
};

// The private folder `name` in the open folder `parent`, when it is one of this user's whose
// process is gone, removed with what it holds; no link is followed on the way.
TStaleSweep SweepPrivateFolder(int parent, const std::string& name) {
  pid_t pid = 0;
  std::string start;
  if (!IsPrivateTempFolderName(name, &pid, &start)) return TStaleSweep::kNotOurs;
  struct stat named {};
  if (fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? TStaleSweep::kGone : TStaleSweep::kFailed;
  if (!S_ISDIR(named.st_mode) || named.st_uid != getuid()) return TStaleSweep::kNotOurs;
  if (PrivateTempFolderProcessRuns(pid, start)) return TStaleSweep::kRunning;
  const int folder = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return TStaleSweep::kFailed;
  struct stat opened {};
  if (fstat(folder, &opened) != 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    close(folder);
    return TStaleSweep::kNotOurs;
  }
  EmptyOpenFolderKeeping(folder, kMaxRemovalDepth, nullptr);
  close(folder);
  return unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 ? TStaleSweep::kRemoved : TStaleSweep::kFailed;
}

}  // namespace

bool IsPrivateTempFolderName(std::string_view name, pid_t* pid, std::string* start) {
  if (!name.starts_with(kFolderPrefix)) return false;
  const std::string_view rest = name.substr(kFolderPrefix.size());
  const std::size_t first = rest.find('-');
  const std::size_t second = first == std::string_view::npos ? first : rest.find('-', first + 1);
  if (second == std::string_view::npos || rest.size() - second - 1 != 6) return false;
  const std::string_view pid_text = rest.substr(0, first);
  const std::string_view start_text = rest.substr(first + 1, second - first - 1);
  if (!AllDigits(pid_text) || !AllDigits(start_text) || pid_text.size() > 9 || start_text.size() > 20) return false;
  if (pid != nullptr) *pid = static_cast<pid_t>(std::stol(std::string(pid_text)));
  if (start != nullptr) *start = std::string(start_text);
  return true;
}

bool PrivateTempFolderProcessRuns(pid_t pid, const std::string& start) {
  return pid == getpid() || ProcessStartTime(pid) == start;
}

void EmptyOpenFolder(int folder, int depth, const char* keep) { EmptyOpenFolderKeeping(folder, depth, keep); }

std::string PrivateTempDir() { return ThePrivateFolder().Get(); }

std::string MovePrivateTempDir(const std::string& base, const std::string& record) {
  return ThePrivateFolder().MoveTo(base, record);
}

std::optional<std::uint64_t> PrivateTempFreeBytes() {
  struct statvfs info {};
  if (statvfs(PrivateTempDir().c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

void RemovePrivateTempDirInSignal(const char* keep) {
  const pid_t owner = signal_owner.load();
  if (owner == 0 || owner != getpid()) return;
  const int count = signal_count.load();
  for (int slot = 0; slot < count && slot < kMaxFolders; ++slot) {
    const char* path = signal_paths[slot];
    // What is to be kept stays in whichever folder it was written to.
    const char* kept_name = keep;
    const int folder = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    EmptyOpenFolderKeeping(folder, kMaxRemovalDepth, kept_name);
    const bool kept = kept_name != nullptr && faccessat(folder, kept_name, F_OK, AT_SYMLINK_NOFOLLOW) == 0;
    close(folder);
    if (!kept) rmdir(path);
  }
}

void RemovePrivateTempDirOnTermination() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
      struct sigaction old {};
      if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // nohup and the like
      struct sigaction action {};
      action.sa_handler = OnTerminationSignal;
      sigemptyset(&action.sa_mask);
      sigaction(signal_number, &action, nullptr);
    }
  });
}

int RemoveStalePrivateTempDirs() {
  const std::string base = TempBase();
  const int folder = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 0;
  int removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(kFolderPrefix) && SweepPrivateFolder(folder, name) == TStaleSweep::kRemoved) ++removed;
  }
  close(folder);
  return removed;
}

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
