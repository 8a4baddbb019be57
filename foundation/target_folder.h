#pragma once
// A folder the program saves the user's data into, held open. The folder the user chose is
// opened once; every folder made below it and every file written into them is reached from an
// open folder (mkdirat, openat, renameat2), never through a path again. So a link planted at a
// name meanwhile (in a folder shared with others) is never followed, a folder the program did
// not make is never entered, and nothing is written over a name that is taken: the writer takes
// the next free name ("Contacts (2).html") and the log says why. A name is taken too where the
// folder holds it in other letter case, so that the folder can go to a disk that ignores case.
#include <sys/types.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TPartialFile;

// A file a recovery could not save: where it was to go, and why in plain words.
struct TNotSaved {
  std::string path;
  std::string reason;
  int error = 0;  // the system error number it was noted with (ENOENT: missing from the backup)
};

class TTargetFolder {
 public:
  // No folder: Ok() false, ErrorCode() EBADF.
  TTargetFolder() = default;

  // Opens a folder by its path: one the user chose (links on the way are followed, as the user
  // chose them) or one of the program's own. Not Ok() with ErrorCode() when it cannot be opened
  // as a folder. Never raises.
  static TTargetFolder Open(const std::string& path);

  bool Ok() const { return folder_ != nullptr; }
  int ErrorCode() const { return error_; }
  // The open folder's descriptor; valid while Ok() (and while any copy of this object lives).
  int Descriptor() const;
  // Where the folder was when it was opened or made, with a trailing "/": for the log, for what
  // the user is told and for the record of export folders, never to reach the folder again.
  const std::string& Path() const { return path_; }
  // The folder's own name as made (the last part of Path()): what a page beside it links to.
  const std::string& Name() const { return name_; }

  enum class TExisting {
    kEnterOwn,  // a folder of this user at the name is used as it is
    kMakeNew,   // the folder is always made anew
  };
  // A folder below this one, made by this user (or, with kEnterOwn, one of this user's that is
  // there) and opened without following a link. Where something stands at `name` that is not
  // to be used (a link, a file, a FIFO, a folder of another user, and with kMakeNew any entry)
  // it is made under "name (2)", "name (3)" ... instead, and the log says why. Not Ok() (and
  // logged) when no folder could be made: the disk is full, read-only, refused, every name is
  // taken. `name` is one plain name (no "/", not "." or ".."), or the result is not Ok() (EINVAL);
  // it is made portable first (PortableFileName). A name the folder holds in other letter case
  // is taken. A folder that cannot be made is noted as not saved (NoteNotSaved).
  TTargetFolder MakeFolder(std::string_view name, TExisting existing) const;

  // Saves a new file into the folder: `write` fills a partial file made there (raising when it
  // cannot write); once complete it takes `name` made portable (PortableFileName), or, where
  // that is taken (by anything, a link too, or in other letter case), "stem (2).ext",
  // "stem (3).ext" ... (the log says why). Nothing is ever written over a taken name; a file cut short never has a name of its
  // own. The result is the name taken. Raises EOSError (with the errno value) when the file
  // cannot be made, written or named, and notes it as not saved.
  std::string SaveNewFile(std::string_view name, const std::function<void(int fd)>& write, mode_t mode = 0644) const;

  // Gives the partial file (made in this folder's descriptor) the name `name`, unless the folder
  // holds that name or one that differs from it only in letter case (SAME.jpg, same.jpg and
  // Same.JPG are one name on the disks that ignore case, where a recovered folder may be
  // copied): 0, EEXIST when taken, or another errno value. Nothing is written over a name.
  int PublishFile(TPartialFile& file, const std::string& name) const;
  // The name as written of an entry of the folder that differs from `name` only in letter case;
  // "" when there is none (or the entry is `name` itself).
  std::string CaseTwinOf(const std::string& name) const;

  // Notes that the file `name` of this folder could not be saved for the system error `error`:
  // logged with the reason, and kept for NotSaved() of this folder and of every folder it was
  // made in. MakeFolder and SaveNewFile note their own failures; writers of their own call it.
  void NoteNotSaved(std::string_view name, int error) const;
  // What could not be saved in this folder and in the folders made below it since it was
  // opened, in the order noted. Safe to call from any thread.
  std::vector<TNotSaved> NotSaved() const;

 private:
  struct TOpenFolder;
  struct TNotSavedList;
  TTargetFolder(std::shared_ptr<TOpenFolder> folder, std::string path, std::string name,
                std::shared_ptr<TNotSavedList> not_saved);
  // A folder that could not be opened or made; what is noted in it goes to `not_saved`.
  static TTargetFolder Failed(int error, std::string path, std::shared_ptr<TNotSavedList> not_saved = nullptr);
  TTargetFolder Child(int fd, const std::string& name) const;
  // Keeps `name` as one the folder holds (a folder just made in it).
  void NoteTaken(const std::string& name) const;

  std::shared_ptr<TOpenFolder> folder_;
  // Shared with the folders made below this one.
  std::shared_ptr<TNotSavedList> not_saved_;
  int error_ = EBADF;
  std::string path_;
  std::string name_;
};

// `name` for n <= 1, else the name with " (n)" before its extension: "Contacts (2).html",
// "iPhone (3)" (a folder's name keeps its dots: pass it with `keep_extension` false).
std::string NumberedName(std::string_view name, int n, bool keep_extension = true);

// Why a file could not be saved, in plain words, for a system error number: "the disk is
// full", "the disk reported a write error", "the disk refused the file's name" ...
std::string NotSavedReason(int error);

// What stands at `name` in the open folder, for the log: "a symbolic link", "a file", "a folder
// of another user", "a FIFO" ...; "" when nothing does.
std::string DescribeEntry(int folder, const std::string& name);
