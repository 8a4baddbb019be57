#pragma once
// The process's private temporary folder: made once with mkdtemp (mode 0700) under $TMPDIR
// (or /tmp). Working copies of databases, decoded thumbnails and other scratch files are made
// here, never in a shared folder or beside the program. The folder holds personal data, so it
// goes on every way the process ends: with everything in it when the process ends normally, in
// a crash handler or on SIGTERM (RemovePrivateTempDirInSignal), and after kill -9 at the next
// start (RemoveStalePrivateTempDirs, and SweepMovedTempFolders of moved_temp_folders.h for the
// folders made in places the user chose): its name carries the process id and the process's start time, so a folder
// whose process is gone is known as left behind.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The folder, with a trailing "/" and no symbolic link in its path. Raises EOSError when it
// cannot be made. Made under $TMPDIR (or /tmp) unless MovePrivateTempDir chose another place.
std::string PrivateTempDir();

// Makes a new private folder under `base` (a folder the user chose, with room for a scan's
// working copies) and answers it: from now on PrivateTempDir answers it. Before it is taken into
// use, it is marked as this program's and noted with its proof in the record file `record`
// (MarkMovedTempFolder), and that is on the disk, so that the start after a kill finds it
// (SweepMovedTempFolders). The earlier folder
// stays for the files still made there, and goes with the new one at the end, in a crash
// handler or on SIGTERM. Raises EOSError when the folder cannot be made there or the record
// cannot be written (or after seven moves); the folder in use is then kept, and nothing is left
// under `base`.
std::string MovePrivateTempDir(const std::string& base, const std::string& record);

// What the file system of the private temporary folder has free for this user; none when the
// system does not say.
std::optional<std::uint64_t> PrivateTempFreeBytes();

// Removes the private temporary folder with everything in it, from a signal handler or a
// crash path: only async-signal-safe calls, no allocation; nothing happens in a forked child or
// before the folder was made. A file named `keep` directly in the folder stays, and the folder
// with it (a crash report written there for the report sender).
void RemovePrivateTempDirInSignal(const char* keep = nullptr);

// Installs handlers of SIGTERM, SIGINT and SIGHUP that remove the private temporary folder and
// then end the process as the signal would have. Once per process; later calls do nothing.
void RemovePrivateTempDirOnTermination();

// Removes the private temporary folders that processes of this user left in the temporary
// folder when they were killed: folders named as this one is whose process is gone (or whose
// process id now belongs to a process started at another time). Links and folders of other
// users are left alone. The number of folders removed.
int RemoveStalePrivateTempDirs();

// Whether `name` is a private folder's ("tovalin-<pid>-<start time>-<six characters>"); `pid`
// and `start` receive the process it names.
bool IsPrivateTempFolderName(std::string_view name, pid_t* pid = nullptr, std::string* start = nullptr);

// Whether the process a private folder's name names still runs (this one included).
bool PrivateTempFolderProcessRuns(pid_t pid, const std::string& start);

// Removes what the open folder holds, down to `depth` levels of folders, never following a link;
// an entry named `keep` (directly in the folder) stays. Only system calls, no allocation.
void EmptyOpenFolder(int folder, int depth, const char* keep = nullptr);

// Levels of folders below a private folder that a removal walks into: far more than it holds.
inline constexpr int kMaxPrivateFolderDepth = 8;

// Creates a new file that did not exist (O_CREAT | O_EXCL | O_NOFOLLOW), mode 0600.
// Returns the open descriptor; raises EOSError on failure (EEXIST included).
int CreateExclusiveFile(const std::string& path);

// A file of our own in the private temporary folder, named prefix + random + suffix,
// created empty (mode 0600) and removed when the object goes.
class ScopedTempFile {
 public:
  explicit ScopedTempFile(std::string_view prefix = "tl_", std::string_view suffix = "");
  ~ScopedTempFile();
  ScopedTempFile(const ScopedTempFile&) = delete;
  ScopedTempFile& operator=(const ScopedTempFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A folder of our own inside the private temporary folder, removed with its content when the
// object goes.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(std::string_view prefix = "tl_");
  ~ScopedTempFolder();
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;
  const std::string& Path() const { return path_; }  // with a trailing "/"

 private:
  std::string path_;
};
