#include "platform/base/partial_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/files.h"
#include "platform/base/processes.h"
#include "platform/base/random.h"

namespace {

constexpr std::string_view kPrefix = ".tovalin-";
constexpr std::string_view kSuffix = ".part";
constexpr std::size_t kRandomDigits = 16;
constexpr int kCreateAttempts = 100;

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool AllHexDigits(std::string_view text) {
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string NewPartialName(pid_t pid, const std::string& start) {
  char random[kRandomDigits + 1];
  std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(RandomUInt64()));
  return std::string(kPrefix) + std::to_string(pid) + "-" + start + "-" + random + std::string(kSuffix);
}

bool IsDotName(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

void SweepFolder(int folder, int depth, uid_t user, TPartialSweep& sweep) {
  const int listing = dup(folder);
  if (listing < 0) return;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (IsDotName(name)) continue;
    pid_t pid = 0;
    std::string start;
    const bool partial = IsPartialFileName(name, &pid, &start);
    if (!partial && (depth <= 0 || (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN))) continue;
    struct stat st {};
    if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (partial && S_ISREG(st.st_mode)) {
      if (st.st_uid != user) continue;
      if (ProcessStartTime(pid) == start) {
        ++sweep.running;
      } else if (unlinkat(folder, name, 0) == 0) {
        ++sweep.removed;
      }
    } else if (S_ISDIR(st.st_mode) && depth > 0) {
      const int child = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) continue;
      SweepFolder(child, depth - 1, user, sweep);
      close(child);
    }
  }
  closedir(dir);
}

}  // namespace

int RenameKeepingExisting(int from_folder, const char* from, int to_folder, const char* to) {
  if (renameat2(from_folder, from, to_folder, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  if (linkat(from_folder, from, to_folder, to, 0) == 0) {
    unlinkat(from_folder, from, 0);
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  // Neither (FAT, and file systems in user space that refuse rename flags and links): the name
  // is first held by an empty file made there and then (which fails where anything stands at
  // it), and the rename then replaces that file only, once it is seen to be still the one made.
  // Whoever could put something else in its place meanwhile could as well remove what the
  // rename leaves there: what they planted is theirs.
  const int held = openat(to_folder, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (held < 0) return errno;
  struct stat ours {};
  struct stat there {};
  const bool known = fstat(held, &ours) == 0;
  int error = known ? 0 : errno;
  // Closed before the rename: a file in user space would otherwise keep the replaced file as a
  // hidden one while it is open.
  close(held);
  const auto still_ours = [&] {
    return fstatat(to_folder, to, &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == ours.st_dev &&
           there.st_ino == ours.st_ino && S_ISREG(there.st_mode) && there.st_size == 0;
  };
  if (error == 0 && !still_ours()) {
    error = EEXIST;  // not ours any more: left as it is
  } else if (error == 0 && renameat(from_folder, from, to_folder, to) != 0) {
    error = errno;
    // The empty file goes again, if it is still the one made.
    if (still_ours()) unlinkat(to_folder, to, 0);
  }
  return error;
}

TPartialFile::TPartialFile(const std::string& folder, mode_t mode) {
  Create(AT_FDCWD, folder.empty() ? std::string() : IncludeTrailingPathDelimiter(folder), mode);
}

TPartialFile::TPartialFile(int folder_fd, mode_t mode) {
  folder_ = fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (folder_ < 0) {
    error_ = errno;
    folder_ = AT_FDCWD;
    return;
  }
  Create(folder_, std::string(), mode);
}

void TPartialFile::Create(int folder, const std::string& prefix, mode_t mode) {
  const pid_t pid = getpid();
  const std::string start = ProcessStartTime(pid);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    path_ = prefix + NewPartialName(pid, start);
    fd_ = openat(folder, path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ >= 0) return;
    error_ = errno;
    if (error_ != EEXIST) break;
  }
  path_.clear();
}

TPartialFile::~TPartialFile() {
  if (fd_ >= 0) {
    close(fd_);
    unlinkat(folder_, path_.c_str(), 0);
  }
  if (folder_ != AT_FDCWD) close(folder_);
}

int TPartialFile::Publish(const std::string& target, TPublishMode mode) {
  if (fd_ < 0) return error_ != 0 ? error_ : EBADF;
  // A file that takes another's place is on the disk before it does, so a power cut never
  // leaves the old content gone and the new one empty (settings). A new name needs no wait: a
  // process killed before the rename leaves only the partial file, and waiting for the disk
  // once per copied attachment made a recovery of thousands of them many times slower.
  if (mode == TPublishMode::kReplace && !synced_) {
    if (fsync(fd_) != 0) return errno;
    synced_ = true;
  }
  if (mode == TPublishMode::kReplace) {
    if (renameat(folder_, path_.c_str(), folder_, target.c_str()) != 0) return errno;
  } else if (const int error = RenameKeepingExisting(folder_, path_.c_str(), folder_, target.c_str()); error != 0) {
    return error;
  }
  // The name now belongs to the complete file; closing it can no longer lose content.
  close(fd_);
  fd_ = -1;
  error_ = EBADF;
  path_.clear();
  return 0;
}

bool IsPartialFileName(std::string_view name, pid_t* pid, std::string* start) {
  // ".tovalin-<pid>-<start>-<16 hex>.part"
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  std::string_view rest = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  const std::size_t first = rest.find('-');
  const std::size_t second = first == std::string_view::npos ? first : rest.find('-', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view pid_text = rest.substr(0, first);
  const std::string_view start_text = rest.substr(first + 1, second - first - 1);
  const std::string_view random = rest.substr(second + 1);
  if (!AllDigits(pid_text) || pid_text.size() > 9 || !AllDigits(start_text) || start_text.size() > 20 ||
      random.size() != kRandomDigits || !AllHexDigits(random)) {
    return false;
  }
  if (pid != nullptr) *pid = static_cast<pid_t>(std::stol(std::string(pid_text)));
  if (start != nullptr) *start = std::string(start_text);
  return true;
}

TPartialSweep RemoveLeftPartialFiles(const std::string& folder, int depth) {
  TPartialSweep sweep;
  // Without a trailing "/", which would follow a link in the folder's place.
  const std::string path = ExcludeTrailingPathDelimiter(folder);
  if (path.empty()) return sweep;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return sweep;
  SweepFolder(fd, depth, getuid(), sweep);
  close(fd);
  return sweep;
}
