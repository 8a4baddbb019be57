/*
 * Marks temporary folders so that a later start can recognise and remove the ones an ended process
 * left behind. Marking puts a file with a random token into the folder and returns a line with the
 * token, the folder's device and inode, and its path; noting adds that line to the record. The
 * sweep parses each recorded line, walks to the folder through open descriptors, and removes it
 * only after its identity, owner, token, place and whole contents have passed the checks. Its
 * verdict decides whether the line stays in the record, and dropped lines are reported with their
 * reason.
 */
#include "platform/base/moved_temp_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/folder_record.h"
#include "platform/base/temp_folder.h"

namespace {

constexpr std::size_t kTokenBytes = 16;
// Two hex digits for each byte: 16 random bytes make a token of 32 characters, and the token file
// holds 33 bytes with its line break.
constexpr std::size_t kTokenLength = 2 * kTokenBytes;
// What a line shows of itself in the report.
constexpr std::size_t kShownLineBytes = 240;

// Owns one descriptor and closes it when it goes. Moving leaves -1 behind, so that no descriptor
// is closed twice.
class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  TFd(TFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TFd& operator=(TFd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int Get() const { return fd_; }
  bool Ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

using TFolderId = std::pair<dev_t, ino_t>;

// Device and inode together name a folder whatever path leads to it, so folders are compared by
// these and not by their text.
TFolderId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

std::string NewToken() {
  unsigned char bytes[kTokenBytes];
  std::size_t got = 0;
  // getrandom may be interrupted or give fewer bytes than asked, so it is called until the token
  // is full.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) RaiseLastOSError("Cannot make a token for the temporary folder.");
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char b : bytes) {
    // High half first: the byte 0x3f becomes "3f".
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

// Takes just the form NewToken writes, so upper-case hex digits are refused.
bool IsToken(std::string_view text) {
  return text.size() == kTokenLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Reads a whole decimal number with no sign, space or other text around it. The longest 64-bit
// value has 20 digits, so longer text is refused at once.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  if (text.empty() || text.size() > 20) return false;
  std::uint64_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  value = static_cast<T>(parsed);
  // Catches a number too large for a narrower T: 4294967296 put into a 32-bit type becomes 0,
  // which differs from what was parsed.
  return static_cast<std::uint64_t>(value) == parsed;
}

// A line as the report shows it: control bytes as "?", cut short.
std::string Shown(std::string_view line) {
  std::string shown;
  // The cast matters where char is signed: without it the bytes of UTF-8 letters (0x80 and up)
  // would be negative and shown as "?".
  for (const char c : line.substr(0, kShownLineBytes))
    shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  if (line.size() > kShownLineBytes) shown += "...";
  return shown;
}

// The parts of one recorded line, which reads token, device, inode and path with single spaces
// between them. `pid` and `start` come out of the folder's own name and serve to ask whether its
// process still runs.
struct TRecordedFolder {
  std::string token;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;                     // absolute, without a trailing "/"
  std::vector<std::string> components;  // of the path: every folder's name from the root down
  pid_t pid = 0;                        // the process the folder's name names
  std::string start;
};

// The line read, or why it is none this program writes.
std::optional<TRecordedFolder> ParseLine(const std::string& line, std::string& why) {
  if (line.starts_with('/')) {
    why = "a line of an older kind, without the proof that the folder is this program's";
    return std::nullopt;
  }
  TRecordedFolder folder;
  // Only the first three spaces separate, so the path may hold spaces itself: after the token,
  // "2049 77 /tmp/a b" gives device 2049, inode 77 and path "/tmp/a b". A missing space passes
  // npos on to `third`, whose test comes first and keeps the substr calls below from seeing it.
  const std::size_t first = line.find(' ');
  const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
  const std::size_t third = second == std::string::npos ? second : line.find(' ', second + 1);
  if (third == std::string::npos || !IsToken(std::string_view(line).substr(0, first)) ||
      !ParseNumber(std::string_view(line).substr(first + 1, second - first - 1), folder.device) ||
      !ParseNumber(std::string_view(line).substr(second + 1, third - second - 1), folder.inode)) {
    why = "not a line this program writes";
    return std::nullopt;
  }
  folder.token = line.substr(0, first);
  folder.path = line.substr(third + 1);
  // PATH_MAX counts the closing NUL, so the text itself must be shorter.
  if (!IsAbsolutePath(folder.path) || folder.path.size() >= PATH_MAX) {
    why = "no absolute path";
    return std::nullopt;
  }
  // "/a/b" gives "a", then "b", and ends with `at` at 5, past the size of 4. A trailing or doubled
  // slash, or "/" alone, leaves an empty name and is refused, as is "..", which would lead the
  // walk in Sweep back upwards.
  for (std::size_t at = 1; at <= folder.path.size();) {
    const std::size_t end = std::min(folder.path.find('/', at), folder.path.size());
    const std::string name = folder.path.substr(at, end - at);
    if (name.empty() || name == "." || name == "..") {
      why = "a path that is not written as this program writes it";
      return std::nullopt;
    }
    folder.components.push_back(name);
    at = end + 1;
  }
  if (folder.components.empty() || !IsPrivateTempFolderName(folder.components.back(), &folder.pid, &folder.start)) {
    why = "no private temporary folder's name";
    return std::nullopt;
  }
  return folder;
}

// The folder and every folder above it, as the disk knows them (links followed, as the user
// set them up); nothing when it is not there.
std::vector<TFolderId> ChainOf(const std::string& path) {
  // Goes from the folder itself up to the root: "/home/u" gives the ids of "/home/u", "/home" and
  // "/". realpath has resolved the links first, so that cutting off the last name leads to the
  // real parent.
  std::vector<TFolderId> chain;
  if (path.empty()) return chain;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return chain;
  std::string folder = resolved;
  for (;;) {
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) chain.push_back(IdOf(st));
    // Tested after the root's own id was added, so the chain includes it.
    if (folder == "/" || folder.empty()) break;
    const std::string parent = ExcludeTrailingPathDelimiter(ExtractFilePath(folder));
    folder = parent.empty() ? "/" : parent;
  }
  return chain;
}

bool Contains(const std::vector<TFolderId>& ids, const TFolderId& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

enum class TOutcome {
  kRemoved,
  kKept,     // stays noted for a later start
  kDropped,  // forgotten, left as it is
};

struct TVerdict {
  TOutcome outcome;
  std::string why;
};

TVerdict Dropped(std::string why) { return {TOutcome::kDropped, std::move(why)}; }
TVerdict Kept(std::string why) { return {TOutcome::kKept, std::move(why)}; }

// Judges recorded folders one at a time and removes those that pass. It holds the guard by
// reference, so the guard must outlive it; the chains of the home and backup folders are worked
// out once for all lines.
class TSweep {
 public:
  explicit TSweep(const TMovedSweepGuard& guard) : guard_(guard), home_chain_(ChainOf(guard.home)) {
    for (const std::string& folder : guard.backup_folders) {
      std::vector<TFolderId> chain = ChainOf(folder);
      // An unresolvable folder gives an empty chain, which is left out because Sweep takes the
      // front of each one.
      if (!chain.empty()) backup_chains_.push_back(std::move(chain));
    }
  }

  // Checks from the cheapest and most general to the most particular, and deletes nothing until
  // the last has passed. Conditions that may change by themselves, such as a running process or a
  // place that is not there now, keep the line; a folder that proves to be something else drops
  // it.
  TVerdict Sweep(const TRecordedFolder& recorded) const {
    if (PrivateTempFolderProcessRuns(recorded.pid, recorded.start)) return Kept("its process runs");
    // From the root down, one folder at a time, never through a link.
    TFd parent(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Ok()) return Kept("the root cannot be opened");
    // The ids of the folders from the root down to the parent, gathered on the way to tell whether
    // the folder lies inside a folder of backups.
    std::vector<TFolderId> above;
    std::string path;
    {
      struct stat st {};
      if (fstat(parent.Get(), &st) != 0) return Kept("the root cannot be read");
      above.push_back(IdOf(st));
    }
    // Stops before the last name: for "/var/tmp/x" it opens "var" and "tmp", and `parent` ends as
    // the folder that holds "x".
    for (std::size_t i = 0; i + 1 < recorded.components.size(); ++i) {
      path += "/" + recorded.components[i];
      if (guard_.is_backup && guard_.is_backup(path)) return Dropped("it lies in the backup " + path);
      // Opened relative to the descriptor already held, so renaming a folder further up cannot
      // turn the walk elsewhere.
      TFd next(openat(parent.Get(), recorded.components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.Ok()) {
        // Copied at once, since later calls may change errno.
        const int error = errno;
        if (error == ENOENT) return Kept("its place is not there now");
        // A link opened with these flags can answer with either error.
        if (error == ELOOP || error == ENOTDIR) return Dropped(path + " is a link or no folder");
        return Dropped(path + " cannot be opened: " + SysErrorMessage(error));
      }
      struct stat st {};
      if (fstat(next.Get(), &st) != 0) return Dropped(path + " cannot be read");
      above.push_back(IdOf(st));
      parent = std::move(next);
    }
    const std::string& name = recorded.components.back();
    path += "/" + name;

    struct stat named {};
    // Looks at the entry itself: a link put in the folder's place is seen as a link, not as what
    // it points to.
    if (fstatat(parent.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? Dropped("it is gone") : Dropped("it cannot be read: " + SysErrorMessage(errno));
    }
    if (!S_ISDIR(named.st_mode)) return Dropped("it is no folder (a link or a file)");
    if (named.st_uid != getuid()) return Dropped("it is another user's folder");
    // A new folder under the old name has another inode. Inode numbers are used again after a
    // removal, though, so a match is not enough and the token is checked as well.
    if (named.st_dev != recorded.device || named.st_ino != recorded.inode)
      return Dropped("it is not the folder this program made there");
    const TFolderId id = IdOf(named);
    // The chain holds home and its parents; removing one of these would take the home folder
    // along.
    if (Contains(home_chain_, id)) return Dropped("it is the home folder or a folder above it");
    // Both directions are needed. With backups in "/b/c", a recorded "/b" is found in the chain by
    // the first test, and a recorded "/b/c/x" has the chain's front among its parents and is
    // caught by the second.
    for (const std::vector<TFolderId>& chain : backup_chains_) {
      if (Contains(chain, id)) return Dropped("it holds a folder of backups");
      if (Contains(above, chain.front())) return Dropped("it lies in a folder of backups");
    }
    if (guard_.is_backup && guard_.is_backup(path)) return Dropped("it is a backup");

    TFd folder(openat(parent.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // The entry was checked by name and could have been exchanged before it was opened. Comparing
    // the ids ties the open descriptor to what was checked, and the work on its contents goes
    // through that descriptor.
    struct stat opened {};
    if (!folder.Ok() || fstat(folder.Get(), &opened) != 0 || IdOf(opened) != id)
      return Dropped("it changed while it was looked at");
    if (!HoldsToken(folder.Get(), recorded.token)) return Dropped("it does not hold this program's token");
    // Counts over all levels of the tree, which is looked through whole before the first deletion:
    // a folder refused here is left with everything in it.
    std::size_t entries = 0;
    std::string refused;
    if (!MayAllGo(folder.Get(), path, kMaxPrivateFolderDepth, opened.st_dev, entries, refused))
      return Dropped("it " + refused);

    // The token goes last: a folder that could not be emptied still proves to be ours later.
    EmptyOpenFolder(folder.Get(), kMaxPrivateFolderDepth, kMovedFolderTokenName);
    unlinkat(folder.Get(), kMovedFolderTokenName, 0);
    // This removes only an empty folder, so an entry left behind, or added meanwhile, makes it
    // fail instead of being lost.
    if (unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR) != 0)
      return Kept("it could not be removed: " + SysErrorMessage(errno));
    return {TOutcome::kRemoved, {}};
  }

 private:
  // Whether the open folder holds the token file with `token`: a plain file of this user with
  // no other name, of the token's length.
  static bool HoldsToken(int folder, const std::string& token) {
    // O_NONBLOCK keeps the open from waiting for a writer if a FIFO lies under the token's name;
    // the test for a regular file then refuses it.
    TFd file(openat(folder, kMovedFolderTokenName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.Ok()) return false;
    struct stat st {};
    if (fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() || st.st_nlink != 1 ||
        st.st_size != static_cast<off_t>(kTokenLength + 1))
      return false;
    char text[kTokenLength + 1];
    std::size_t done = 0;
    if (ReadAllFromDescriptorAt(file.Get(), text, sizeof text, 0, done) != 0 || done != sizeof text) return false;
    return std::string_view(text, kTokenLength) == token && text[kTokenLength] == '\n';
  }

  // Whether everything the open folder holds may go: at most `depth` levels of folders below
  // it, at most kMaxSweptFolderEntries entries in all, all of this user and on its disk, no
  // backup among them. `refused` says why not.
  bool MayAllGo(int folder, const std::string& path, int depth, dev_t device, std::size_t& entries,
                std::string& refused) const {
    // A second descriptor, because the DIR takes over the one it is given and closedir closes it.
    // Opening "." anew also gives the listing its own position, so that `folder` is not left at
    // its end.
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
      refused = "cannot be looked into";
      return false;
    }
    DIR* dir = fdopendir(listing);
    if (dir == nullptr) {
      // A failed fdopendir has not taken the descriptor over, so it is closed here.
      close(listing);
      refused = "cannot be looked into";
      return false;
    }
    bool ok = true;
    while (ok) {
      const dirent* entry = readdir(dir);
      if (entry == nullptr) break;
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string inner = path + "/" + name;
      // `entries` is shared with the calls for inner folders, so the limit holds for the whole
      // tree; exactly the limit still passes.
      if (++entries > kMaxSweptFolderEntries) {
        refused = "holds more entries than this program makes";
        ok = false;
        break;
      }
      // Links are judged as entries themselves, by their own owner and disk, and are not followed.
      struct stat st {};
      if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Gone since it was listed, so there is nothing left to object to.
        if (errno == ENOENT) continue;
        refused = "holds " + Shown(inner) + ", which cannot be read";
        ok = false;
      } else if (st.st_dev != device) {
        // A file system mounted inside the folder shows another device number; emptying the folder
        // would otherwise reach into it.
        refused = "holds another disk at " + Shown(inner);
        ok = false;
      } else if (st.st_uid != getuid()) {
        refused = "holds " + Shown(inner) + " of another user";
        ok = false;
      } else if (S_ISDIR(st.st_mode)) {
        // With a depth of 2, two levels of folders below the start are looked into at depths 1 and
        // 0, and a folder found in the second is refused.
        if (depth <= 0) {
          refused = "holds folders deeper than this program makes them";
          ok = false;
        } else if (guard_.is_backup && guard_.is_backup(inner)) {
          refused = "holds the backup " + Shown(inner);
          ok = false;
        } else {
          TFd child(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
          struct stat opened {};
          if (!child.Ok() || fstat(child.Get(), &opened) != 0 || IdOf(opened) != IdOf(st)) {
            refused = "changed while it was looked at";
            ok = false;
          } else {
            // The inner call fills `refused` itself, and a false answer ends the loops on every
            // level above.
            ok = MayAllGo(child.Get(), inner, depth - 1, device, entries, refused);
          }
        }
      }
    }
    closedir(dir);
    return ok;
  }

  const TMovedSweepGuard& guard_;
  std::vector<TFolderId> home_chain_;
  std::vector<std::vector<TFolderId>> backup_chains_;  // each from the folder of backups up to the root
};

}  // namespace

// Must come before NoteMovedTempFolder, which takes the line returned here. The device and inode
// are read from the same open descriptor that the token file is made through, so all three
// describe one folder.
std::string MarkMovedTempFolder(const std::string& path) {
  const std::string folder_path = ExcludeTrailingPathDelimiter(path);
  const TFd folder(open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!folder.Ok() || fstat(folder.Get(), &st) != 0) RaiseLastOSError("Cannot open the folder \"" + folder_path + "\".");
  const std::string token = NewToken();
  // O_EXCL makes this fail when a token file is already there, so an earlier mark is never
  // overwritten.
  const TFd file(openat(folder.Get(), kMovedFolderTokenName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.Ok()) RaiseLastOSError("Cannot mark the folder \"" + folder_path + "\".");
  const std::string text = token + "\n";
  if (const int error = WriteAllToDescriptor(file.Get(), text.data(), text.size()); error != 0)
    throw EOSError("Cannot mark the folder \"" + folder_path + "\". " + SysErrorMessage(error), error);
  // EINVAL and ENOTSUP come from file systems that cannot sync such a file; the mark is then
  // accepted without it.
  if (fsync(file.Get()) != 0 && errno != EINVAL && errno != ENOTSUP)
    RaiseLastOSError("Cannot mark the folder \"" + folder_path + "\".");
  return token + " " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + folder_path;
}

// Without its token file the folder no longer passes HoldsToken, so a sweep leaves it alone even
// if its line is still recorded. A folder that cannot be opened is passed over silently.
void UnmarkMovedTempFolder(const std::string& path) {
  const TFd folder(open(ExcludeTrailingPathDelimiter(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.Ok()) unlinkat(folder.Get(), kMovedFolderTokenName, 0);
}

void NoteMovedTempFolder(const std::string& record, const std::string& line) {
  const TFolderRecord folders(record, kMaxRecordedMovedFolders);
  std::vector<std::string> lines = folders.ReadLines().lines;
  // Added at the end as the newest; when the record is full, Write lets the oldest line go.
  lines.push_back(line);
  folders.Write(lines);
}

TMovedSweepReport SweepMovedTempFolders(const std::string& record, const TMovedSweepGuard& guard) {
  TMovedSweepReport report;
  const TFolderRecord folders(record, kMaxRecordedMovedFolders);
  const TFolderRecordLines read = folders.ReadLines();
  // The record is written again only when a line leaves it or could not be read, so a start that
  // finds nothing to do writes nothing.
  bool changed = !read.passed.empty();
  if (!read.refused.empty()) {
    report.dropped.push_back(Shown(record) + ": " + read.refused);
    // A refused record gave no lines, so the write below replaces it with an empty one.
    changed = true;
  }
  for (const std::string& line : read.passed) report.dropped.push_back(Shown(line) + ": a line with a NUL in it");
  const TSweep sweep(guard);
  std::vector<std::string> kept;
  for (const std::string& line : read.lines) {
    std::string why;
    const std::optional<TRecordedFolder> recorded = ParseLine(line, why);
    const TVerdict verdict = recorded ? sweep.Sweep(*recorded) : Dropped(why);
    switch (verdict.outcome) {
      case TOutcome::kRemoved: ++report.removed; break;
      // The line is kept as it was read, in its old order, so the record still goes from oldest to
      // newest.
      case TOutcome::kKept: kept.push_back(line); break;
      case TOutcome::kDropped: report.dropped.push_back(Shown(line) + ": " + verdict.why); break;
    }
    if (verdict.outcome != TOutcome::kKept) changed = true;
  }
  if (changed) {
    try {
      folders.Write(kept);
    } catch (const Exception& e) {
      // The next start looks again: what was removed is then gone and forgotten.
      report.dropped.push_back(Shown(record) + ": " + e.Message());
    }
  }
  return report;
}
