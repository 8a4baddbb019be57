#include "foundation/target_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/log.h"
#include "platform/base/checked_file.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/partial_file.h"

namespace {

// Names tried before giving up: far more than a folder holds of one name.
constexpr int kMaxNumberedNames = 10000;
// Rounds of looking at one name while somebody else keeps changing what stands there.
constexpr int kRaceRounds = 8;

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

int OpenFolderAt(int folder, const std::string& name) {
  return openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool OwnedByUs(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

struct TTargetFolder::TOpenFolder {
  explicit TOpenFolder(int descriptor) : fd(descriptor) {}
  ~TOpenFolder() { close(fd); }
  TOpenFolder(const TOpenFolder&) = delete;
  TOpenFolder& operator=(const TOpenFolder&) = delete;
  const int fd;
};

TTargetFolder::TTargetFolder(std::shared_ptr<TOpenFolder> folder, std::string path, std::string name)
    : folder_(std::move(folder)), error_(0), path_(std::move(path)), name_(std::move(name)) {}

TTargetFolder TTargetFolder::Failed(int error, std::string path) {
  TTargetFolder none;
  none.error_ = error != 0 ? error : EIO;
  none.path_ = std::move(path);
  return none;
}

TTargetFolder TTargetFolder::Open(const std::string& path) {
  const std::string folder = IncludeTrailingPathDelimiter(path);
  if (path.empty()) return Failed(ENOENT, folder);
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failed(errno, folder);
  return TTargetFolder(std::make_shared<TOpenFolder>(fd), folder, ExtractFileName(ExcludeTrailingPathDelimiter(path)));
}

int TTargetFolder::Descriptor() const { return folder_ ? folder_->fd : -1; }

TTargetFolder TTargetFolder::MakeFolder(std::string_view name, TExisting existing) const {
  const std::string wanted(name);
  if (!Ok()) return Failed(error_, path_ + wanted + "/");
  if (!IsPlainName(name)) return Failed(EINVAL, path_ + wanted + "/");
  const int parent = folder_->fd;
  std::string passed;  // why the name asked for was not used
  for (int n = 1; n <= kMaxNumberedNames; ++n) {
    const std::string candidate = NumberedName(wanted, n, false);
    std::string refused;
    for (int round = 0; round < kRaceRounds && refused.empty(); ++round) {
      if (existing == TExisting::kEnterOwn) {
        const int fd = OpenFolderAt(parent, candidate);
        if (fd >= 0) {
          if (OwnedByUs(fd)) {
            if (!passed.empty()) WriteLog(passed + "; using \"" + candidate + "\" instead.");
            return TTargetFolder(std::make_shared<TOpenFolder>(fd), path_ + candidate + "/", candidate);
          }
          close(fd);
          refused = "a folder of another user";
          break;
        }
        if (errno != ENOENT) {
          if (errno != ELOOP && errno != ENOTDIR) {
            const int error = errno;
            WriteLog("Cannot open the folder \"" + path_ + candidate + "\": " + SysErrorMessage(error));
            return Failed(error, path_ + candidate + "/");
          }
          refused = DescribeEntry(parent, candidate);
          if (refused.empty()) continue;  // gone meanwhile: look again
          break;
        }
      }
      if (mkdirat(parent, candidate.c_str(), 0777) != 0) {
        const int error = errno;
        if (error != EEXIST) {
          WriteLog("Cannot make the folder \"" + path_ + candidate + "\": " + SysErrorMessage(error));
          return Failed(error, path_ + candidate + "/");
        }
        if (existing == TExisting::kEnterOwn) continue;  // made meanwhile: look at it again
        refused = DescribeEntry(parent, candidate);
        if (refused.empty()) refused = "an entry";
        break;
      }
      // Made here and now; what is opened must still be that folder (not a link put in its
      // place meanwhile).
      const int fd = OpenFolderAt(parent, candidate);
      if (fd >= 0 && OwnedByUs(fd)) {
        if (!passed.empty()) WriteLog(passed + "; using \"" + candidate + "\" instead.");
        return TTargetFolder(std::make_shared<TOpenFolder>(fd), path_ + candidate + "/", candidate);
      }
      if (fd >= 0) close(fd);
      refused = DescribeEntry(parent, candidate);
      if (refused.empty()) refused = "an entry";
    }
    if (refused.empty()) refused = "an entry that keeps changing";
    if (passed.empty()) passed = "\"" + path_ + candidate + "\" is " + refused + ", not a folder this program made";
  }
  WriteLog(passed + "; no free name is left.");
  return Failed(EEXIST, path_ + wanted + "/");
}

std::string TTargetFolder::SaveNewFile(std::string_view name, const std::function<void(int fd)>& write,
                                       mode_t mode) const {
  const std::string wanted(name);
  if (!Ok()) throw EOSError("Cannot write file \"" + path_ + wanted + "\". " + SysErrorMessage(error_), error_);
  if (!IsPlainName(name)) throw EOSError("Cannot write file \"" + path_ + wanted + "\": no plain name.", EINVAL);
  TPartialFile file(folder_->fd, mode);
  if (!file.Ok()) {
    throw EOSError("Cannot write file \"" + path_ + wanted + "\". " + SysErrorMessage(file.ErrorCode()),
                   file.ErrorCode());
  }
  write(file.Descriptor());
  std::string passed;
  for (int n = 1; n <= kMaxNumberedNames; ++n) {
    const std::string candidate = NumberedName(wanted, n);
    const int error = file.Publish(candidate, TPublishMode::kKeepExisting);
    if (error == 0) {
      if (!passed.empty()) WriteLog(passed + "; saved as \"" + candidate + "\" instead.");
      return candidate;
    }
    if (error != EEXIST) {
      throw EOSError("Cannot write file \"" + path_ + candidate + "\". " + SysErrorMessage(error), error);
    }
    if (passed.empty()) {
      std::string what = DescribeEntry(folder_->fd, candidate);
      passed = "\"" + path_ + candidate + "\" is taken" + (what.empty() ? std::string() : " by " + what);
    }
  }
  throw EOSError("Cannot write file \"" + path_ + wanted + "\": no free name is left.", EEXIST);
}

std::string NumberedName(std::string_view name, int n, bool keep_extension) {
  if (n <= 1) return std::string(name);
  const std::string extension = keep_extension ? ExtractFileExt(name) : std::string();
  // A name that is all extension (".profile") has none.
  const std::size_t stem = extension.size() < name.size() ? name.size() - extension.size() : name.size();
  return std::string(name.substr(0, stem)) + " (" + std::to_string(n) + ")" + std::string(name.substr(stem));
}

std::string DescribeEntry(int folder, const std::string& name) {
  struct stat st {};
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  if (S_ISDIR(st.st_mode) && st.st_uid != geteuid()) return "a folder of another user";
  if (S_ISREG(st.st_mode)) return "a file";
  return FileKindName(st.st_mode);
}
