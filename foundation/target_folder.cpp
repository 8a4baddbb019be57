/*
 * Makes folders and saves files below one target folder, working from open descriptors and not
 * from full paths, so a renamed parent does not redirect the work. Open gives the top folder, and
 * MakeFolder steps down, each result sharing the top folder's list of files not saved. When a name
 * is taken, MakeFolder and SaveNewFile try numbered names and overwrite nothing. What counts as
 * taken is decided by a table of case-folded names kept for each open folder under its lock,
 * together with what the disk itself answers.
 */
#include "foundation/target_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cctype>
#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "foundation/log.h"
#include "platform/base/checked_file.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/partial_file.h"
#include "platform/base/folded_name.h"

namespace {

// Names tried before giving up: far more than a folder holds of one name.
constexpr int kMaxNumberedNames = 10000;
// Rounds of looking at one name while somebody else keeps changing what stands there.
constexpr int kRaceRounds = 8;

// A "/" would let the name reach into another folder, a zero byte would cut it short at the system
// call, and "." and ".." stand for the folder itself and its parent.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// O_NOFOLLOW makes a symbolic link under this name fail and not lead elsewhere. MakeFolder treats
// the resulting ELOOP or ENOTDIR as a name that is taken.
int OpenFolderAt(int folder, const std::string& name) {
  return openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Asks the descriptor and not the name, so the answer holds for the very folder that will be used,
// even when the name is given to something else meanwhile.
bool OwnedByUs(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

// Owns the descriptor and closes it when the last TTargetFolder sharing it goes; a copy would
// close it twice. fd never changes and is read without the lock, while listed and names need it.
struct TTargetFolder::TOpenFolder {
  explicit TOpenFolder(int descriptor) : fd(descriptor) {}
  ~TOpenFolder() { close(fd); }
  TOpenFolder(const TOpenFolder&) = delete;
  TOpenFolder& operator=(const TOpenFolder&) = delete;

  // The name as written that the folder holds in any letter case of `folded`, by the names it
  // held when first asked and those given since; nullptr when none. Called with `lock` held.
  const std::string* HoldsFolded(const std::string& folded) {
    if (!listed) {
      // Set before the attempt, so a folder that cannot be listed is not tried again; the table
      // then holds only the names added later.
      listed = true;
      // A second descriptor is opened because closedir closes the one it was given, and fd has to
      // stay open.
      const int listing = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
      if (dir == nullptr && listing >= 0) close(listing);
      if (dir != nullptr) {
        while (const dirent* entry = readdir(dir)) {
          const std::string_view entry_name = entry->d_name;
          // emplace keeps the first spelling when the folder already holds two names that differ
          // only in letter case.
          if (entry_name != "." && entry_name != "..") names.emplace(FoldedFileName(entry_name), entry_name);
        }
        closedir(dir);
      }
    }
    const auto found = names.find(folded);
    return found == names.end() ? nullptr : &found->second;
  }

  const int fd;
  std::mutex lock;
  bool listed = false;
  std::unordered_map<std::string, std::string> names;  // folded: as written
};

struct TTargetFolder::TNotSavedList {
  std::mutex lock;
  std::vector<TNotSaved> files;
};

TTargetFolder::TTargetFolder(std::shared_ptr<TOpenFolder> folder, std::string path, std::string name,
                             std::shared_ptr<TNotSavedList> not_saved)
    : folder_(std::move(folder)),
      not_saved_(std::move(not_saved)),
      error_(0),
      path_(std::move(path)),
      name_(std::move(name)) {}

// The result has no open folder but keeps the path and the shared list, so later calls on it can
// still report what was lost. Error 0 becomes EIO, so a failure always carries a code.
TTargetFolder TTargetFolder::Failed(int error, std::string path, std::shared_ptr<TNotSavedList> not_saved) {
  TTargetFolder none;
  none.error_ = error != 0 ? error : EIO;
  none.path_ = std::move(path);
  none.not_saved_ = not_saved ? std::move(not_saved) : std::make_shared<TNotSavedList>();
  return none;
}

// Takes over fd, which the new TOpenFolder will close.
TTargetFolder TTargetFolder::Child(int fd, const std::string& name) const {
  return TTargetFolder(std::make_shared<TOpenFolder>(fd), path_ + name + "/", name, not_saved_);
}

TTargetFolder TTargetFolder::Open(const std::string& path) {
  const std::string folder = IncludeTrailingPathDelimiter(path);
  if (path.empty()) return Failed(ENOENT, folder);
  // Links are followed for the given path itself; folders below it are opened by OpenFolderAt,
  // which refuses them.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failed(errno, folder);
  return TTargetFolder(std::make_shared<TOpenFolder>(fd), folder, ExtractFileName(ExcludeTrailingPathDelimiter(path)),
                       std::make_shared<TNotSavedList>());
}

void TTargetFolder::NoteNotSaved(std::string_view name, int error) const {
  const std::string path = path_ + std::string(name);
  const std::string reason = NotSavedReason(error);
  WriteLog("Not saved: " + path + ": " + reason + " (" + SysErrorMessage(error) + ")");
  if (!not_saved_) return;
  const std::lock_guard<std::mutex> hold(not_saved_->lock);
  not_saved_->files.push_back({path, reason, error});
}

std::vector<TNotSaved> TTargetFolder::NotSaved() const {
  if (!not_saved_) return {};
  const std::lock_guard<std::mutex> hold(not_saved_->lock);
  std::vector<TNotSaved> below;
  // path_ ends in "/", so "/out/a/" matches "/out/a/x" but not "/out/ab/x".
  for (const TNotSaved& file : not_saved_->files)
    if (file.path.starts_with(path_)) below.push_back(file);
  return below;
}

int TTargetFolder::Descriptor() const { return folder_ ? folder_->fd : -1; }

std::string TTargetFolder::CaseTwinOf(const std::string& name) const {
  if (!folder_) return {};
  const std::lock_guard<std::mutex> hold(folder_->lock);
  const std::string* held = folder_->HoldsFolded(FoldedFileName(name));
  // With "Photos" in the folder, asking for "photos" gives "Photos". Asking for "Photos" gives "",
  // which leaves an entry of the same spelling for the caller to examine.
  return held != nullptr && *held != name ? *held : std::string();
}

int TTargetFolder::PublishFile(TPartialFile& file, const std::string& name) const {
  if (!folder_) return EBADF;
  const std::string folded = FoldedFileName(name);
  // Held from the look-up until the name is in the table, so two threads saving "A.txt" and
  // "a.txt" through this folder cannot both pass. kKeepExisting covers a name that somebody else
  // made after the listing.
  const std::lock_guard<std::mutex> hold(folder_->lock);
  if (folder_->HoldsFolded(folded) != nullptr) return EEXIST;
  const int error = file.Publish(name, TPublishMode::kKeepExisting);
  // A name taken meanwhile is one the folder holds too.
  if (error == 0 || error == EEXIST) folder_->names.emplace(folded, name);
  return error;
}

void TTargetFolder::NoteTaken(const std::string& name) const {
  if (!folder_) return;
  const std::lock_guard<std::mutex> hold(folder_->lock);
  const std::string folded = FoldedFileName(name);
  if (folder_->HoldsFolded(folded) == nullptr) folder_->names.emplace(folded, name);
}

// Tries the name, then "name (2)", "name (3)" and so on. With kEnterOwn a folder of this user that
// is already there is entered; otherwise whatever stands there counts as taken. In both cases the
// folder returned was opened without following a link and belongs to this user.
TTargetFolder TTargetFolder::MakeFolder(std::string_view name, TExisting existing) const {
  if (!Ok() || !IsPlainName(name)) {
    // A parent that failed hands its own error down, so everything asked for below it is reported
    // with the first cause.
    const int error = Ok() ? EINVAL : error_;
    NoteNotSaved(name, error);
    return Failed(error, path_ + std::string(name) + "/", not_saved_);
  }
  const std::string wanted = PortableFileName(name, "folder");
  // Every failure below is noted once, as the folder asked for.
  const auto failed = [&](int error, const std::string& path) {
    NoteNotSaved(wanted, error);
    return Failed(error, path, not_saved_);
  };
  const int parent = folder_->fd;
  std::string passed;  // why the name asked for was not used
  for (int n = 1; n <= kMaxNumberedNames; ++n) {
    // Folder names have no extension to keep: "v1.2" becomes "v1.2 (2)" and not "v1 (2).2".
    const std::string candidate = NumberedName(wanted, n, false);
    std::string refused;
    // A name that differs from one in the folder only in letter case is one name on the disks
    // that ignore case, where the folder may be copied: it counts as taken.
    const std::string twin = CaseTwinOf(candidate);
    if (!twin.empty()) {
      if (passed.empty()) passed = "\"" + path_ + candidate + "\" is taken by \"" + twin + "\" in other letter case";
      continue;
    }
    // An empty refused means look at the same name again; a filled one ends the rounds and moves
    // on to the next number.
    for (int round = 0; round < kRaceRounds && refused.empty(); ++round) {
      if (existing == TExisting::kEnterOwn) {
        const int fd = OpenFolderAt(parent, candidate);
        if (fd >= 0) {
          if (OwnedByUs(fd)) {
            if (!passed.empty()) WriteLog(passed + "; using \"" + candidate + "\" instead.");
            return Child(fd, candidate);
          }
          close(fd);
          refused = "a folder of another user";
          break;
        }
        // ENOENT goes on to make the folder. ELOOP and ENOTDIR mean that something else stands
        // there, so the next number is tried; any other error ends the whole call.
        if (errno != ENOENT) {
          if (errno != ELOOP && errno != ENOTDIR) {
            // Kept at once, since the calls that build and write the log line may change errno.
            const int error = errno;
            WriteLog("Cannot open the folder \"" + path_ + candidate + "\": " + SysErrorMessage(error));
            return failed(error, path_ + candidate + "/");
          }
          refused = DescribeEntry(parent, candidate);
          if (refused.empty()) continue;  // gone meanwhile: look again
          break;
        }
      }
      // mkdirat fails with EEXIST when anything has the name, even a dangling link, so it never
      // replaces an entry. The umask takes its bits off 0777.
      if (mkdirat(parent, candidate.c_str(), 0777) != 0) {
        const int error = errno;
        if (error != EEXIST) {
          WriteLog("Cannot make the folder \"" + path_ + candidate + "\": " + SysErrorMessage(error));
          return failed(error, path_ + candidate + "/");
        }
        if (existing == TExisting::kEnterOwn) continue;  // made meanwhile: look at it again
        refused = DescribeEntry(parent, candidate);
        if (refused.empty()) refused = "an entry";
        break;
      }
      NoteTaken(candidate);
      // Made here and now; what is opened must still be that folder (not a link put in its
      // place meanwhile).
      const int fd = OpenFolderAt(parent, candidate);
      if (fd >= 0 && OwnedByUs(fd)) {
        if (!passed.empty()) WriteLog(passed + "; using \"" + candidate + "\" instead.");
        return Child(fd, candidate);
      }
      if (fd >= 0) close(fd);
      refused = DescribeEntry(parent, candidate);
      // The text must not stay empty, or the loop would go round again on the same name.
      if (refused.empty()) refused = "an entry";
    }
    if (refused.empty()) refused = "an entry that keeps changing";
    // Only the first refusal is kept, because it concerns the name asked for; the log then tells
    // why that one was not used.
    if (passed.empty()) passed = "\"" + path_ + candidate + "\" is " + refused + ", not a folder this program made";
  }
  WriteLog(passed + "; no free name is left.");
  return failed(EEXIST, path_ + wanted + "/");
}

// The content goes into a TPartialFile first and gets its name only after write has returned, so a
// failed write never appears under the wanted name. Returns the name really used, which may be a
// numbered one.
std::string TTargetFolder::SaveNewFile(std::string_view name, const std::function<void(int fd)>& write,
                                       mode_t mode) const {
  if (!IsPlainName(name)) {
    NoteNotSaved(name, EINVAL);
    throw EOSError("Cannot write file \"" + path_ + std::string(name) + "\": no plain name.", EINVAL);
  }
  const std::string wanted = PortableFileName(name, "file");
  // Whatever ends the save before the file has its name: noted as not saved, and raised.
  const auto fail = [&](const std::string& message, int error) {
    NoteNotSaved(wanted, error);
    throw EOSError(message, error);
  };
  if (!Ok()) fail("Cannot write file \"" + path_ + wanted + "\". " + SysErrorMessage(error_), error_);
  TPartialFile file(folder_->fd, mode);
  if (!file.Ok()) {
    fail("Cannot write file \"" + path_ + wanted + "\". " + SysErrorMessage(file.ErrorCode()), file.ErrorCode());
  }
  try {
    write(file.Descriptor());
  } catch (const EOSError& e) {
    // The exception goes on unchanged; it is caught only to note the file, with EIO when it
    // carries no code.
    NoteNotSaved(wanted, e.ErrorCode() != 0 ? e.ErrorCode() : EIO);
    throw;
  } catch (...) {
    NoteNotSaved(wanted, EIO);
    throw;
  }
  std::string passed;
  // The content is already written, so each round only tries another name. Only EEXIST leads to
  // the next number.
  for (int n = 1; n <= kMaxNumberedNames; ++n) {
    const std::string candidate = NumberedName(wanted, n);
    const int error = PublishFile(file, candidate);
    if (error == 0) {
      if (!passed.empty()) WriteLog(passed + "; saved as \"" + candidate + "\" instead.");
      return candidate;
    }
    if (error != EEXIST) fail("Cannot write file \"" + path_ + candidate + "\". " + SysErrorMessage(error), error);
    if (passed.empty()) {
      // An empty description means nothing was found under this exact spelling, so the clash is
      // put down to a name in other letter case.
      std::string what = DescribeEntry(folder_->fd, candidate);
      passed = "\"" + path_ + candidate + "\" is taken" + (what.empty() ? " in other letter case" : " by " + what);
    }
  }
  fail("Cannot write file \"" + path_ + wanted + "\": no free name is left.", EEXIST);
  // Never reached, since fail always throws.
  return {};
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
  // A link is described itself, not what it points to. "" means the entry could not be looked at,
  // which MakeFolder may take as gone.
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  if (S_ISDIR(st.st_mode) && st.st_uid != geteuid()) return "a folder of another user";
  if (S_ISREG(st.st_mode)) return "a file";
  return FileKindName(st.st_mode);
}

std::string NotSavedReason(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return "the disk is full";
    case EFBIG: return "the file is larger than the disk takes in one file (a FAT disk takes at most 4 GB)";
    case EIO: return "the disk reported a write error";
    case EROFS: return "the disk is read-only";
    case EACCES:
    case EPERM: return "the system refused to write there";
    case EINVAL:
    case EILSEQ: return "the disk refused the file's name";
    case ENAMETOOLONG: return "the file's name is too long for the disk";
    case EEXIST: return "every name for it is taken";
    case ENOTCONN:
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN: return "the disk is no longer there";
    // Some of these reasons speak of the backup because SaveNewFile also passes on the codes of
    // exceptions raised by its write callback, which may come from reading the source.
    case ENOENT: return "its file is missing from the backup";
    case ELOOP:
    case EISDIR: return "its file in the backup is not a plain file";
    case ENODATA: return "nothing of it could be read from the backup";
    case ENOMEM: return "there was not enough memory";
    default: break;
  }
  std::string text = SysErrorMessage(error);
  // The text follows a colon, so its first letter is made small. The cast is needed because
  // tolower is undefined for a negative char, such as a byte of a UTF-8 letter.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return "the system reported: " + text;
}
