#pragma once
// Files written whole or not at all. A file the program saves (an exported page, the copy of an
// attachment, a photo, a video, a settings file) is first written under a partial name in the
// folder it is going to, and gets its own name only once it is complete. A
// process that is killed while it writes (kill -9, SIGTERM, a full disk's signal) leaves a
// partial file at most, never a cut file under a name the user would open.
//
// Partial files are hidden and named so that the program knows its own and whose they are:
//   ".tovalin-<process id>-<start time of that process>-<16 hexadecimal digits>.part"
// A later start removes those whose process has ended (RemoveLeftPartialFiles).
#include <fcntl.h>
#include <sys/types.h>

#include <string>
#include <string_view>

enum class TPublishMode {
  kKeepExisting,  // never over a file that has the name: the name counts as taken
  kReplace,       // over a file that has the name, which readers see whole before and after
};

class TPartialFile {
 public:
  // Creates a new partial file in `folder` ("" is the current folder), never over an existing
  // name and without following a link (O_CREAT | O_EXCL | O_NOFOLLOW), with `mode` less the
  // umask. Ok() false with ErrorCode() the errno value when it cannot be made.
  TPartialFile(const std::string& folder, mode_t mode);
  // The same in the open folder `folder_fd` (kept open by a duplicate while the file lives):
  // the folder is reached through the descriptor, never through a path, and so is the name
  // Publish gives (a name in that folder).
  TPartialFile(int folder_fd, mode_t mode);
  // Removes the partial file unless it was published.
  ~TPartialFile();
  TPartialFile(const TPartialFile&) = delete;
  TPartialFile& operator=(const TPartialFile&) = delete;

  bool Ok() const { return fd_ >= 0; }
  int ErrorCode() const { return error_; }
  // Where the content is written; valid while Ok().
  int Descriptor() const { return fd_; }
  // The partial file's path (made from a folder's path), or its name (made in an open folder).
  const std::string& Path() const { return path_; }

  // Gives the file the name `target`, a path in the same folder (a name in the open folder it
  // was made in): 0 or the errno value. No link at the name is followed. With
  // kReplace the content is brought to the disk first. With kKeepExisting a taken name answers EEXIST and the
  // partial file stays, so another name can be tried without writing again. Once published
  // the object holds nothing more (Ok() false).
  int Publish(const std::string& target, TPublishMode mode);

 private:
  void Create(int folder, const std::string& prefix, mode_t mode);

  // The folder the names are relative to: AT_FDCWD, or a descriptor of the object's own.
  int folder_ = AT_FDCWD;
  std::string path_;
  int fd_ = -1;
  int error_ = 0;
  bool synced_ = false;
};

// Gives the entry `from` of the folder `from_folder` the name `to` in `to_folder` unless that
// name is taken (by anything, a link or a dangling link too): 0, EEXIST, or another errno value.
// File systems that cannot refuse in the rename itself get a hard link (which never replaces)
// and, where they have no links either (FAT, many file systems in user space), the name held by
// an empty file made with O_EXCL that the rename then replaces while it is still that file.
int RenameKeepingExisting(int from_folder, const char* from, int to_folder, const char* to);

// True when `name` (a name without folder) is a partial file's name; `pid` and `start` receive
// the process it names.
bool IsPartialFileName(std::string_view name, pid_t* pid = nullptr, std::string* start = nullptr);

struct TPartialSweep {
  int removed = 0;  // partial files removed
  int running = 0;  // partial files of processes that still run (this one among them), kept
};

// Removes the partial files that ended processes of this user left in `folder` and, down to
// `depth` levels, in the folders below it. Only regular files with a partial file's name are
// touched, and only those of this user whose process is gone (or whose process id now belongs to
// a process started at another time). A link is neither followed nor removed; a folder that is a
// link is not entered.
TPartialSweep RemoveLeftPartialFiles(const std::string& folder, int depth = 0);
