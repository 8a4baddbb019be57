#pragma once
// Shared file, folder and shell routines.
#include <functional>
#include <string>
#include <vector>

#include "platform/base/datetime.h"

// The path with one trailing "/"; result untouched for an empty path.
void IncludeBackslash(const std::string& path, std::string& result);
// The path without its trailing "/"; result untouched for an empty path.
void ExcludeBackslash(const std::string& path, std::string& result);

// Deletes the folder and everything in it. Refuses an empty, relative or root path and a path
// that is itself a link; links inside are removed, never followed. True when the folder is gone.
bool DeleteFolder(const std::string& folder);

// Lists a folder into `list`: mode 0 files, 1 folders, 3 both (folders with a trailing "/").
// Folders named ".svn" are neither listed nor entered; linked folders are listed, not entered.
// `extensions` filters files: entries such as ".jpg .png" (separated by blanks, ";" or ","),
// compared without regard to case; empty means every file.
void ListFiles(const std::string& folder, std::vector<std::string>& list, int mode, bool recursive,
               const std::string& extensions);

// One of the file's times in local time: kind 0 creation (last change of the inode where the
// file system keeps no birth time), 1 last write, 2 last access. Raises an Exception whose
// message begins "Get file datetime failed " when the time cannot be read.
TDateTime GetFileDateTime(const std::string& path, int kind);

// Opens a web page, a file or starts a program, like the shell's "open" verb:
// - an http or https URL, or an absolute path of an existing file or folder that is not a
//   program, is handed to xdg-open as its one argument;
// - an existing executable file is started with the parameters split into arguments (blanks
//   separate, double quotes group), in the working folder when one is given.
// Anything else is refused. True when something was started. `hidden` has no meaning here.
// `failed`, when given, is called when nothing could be started (before the answer) or when what
// was started ends with a failure (later, on a thread of its own).
bool OpenUrlOrFile(const std::string& target, const std::string& parameters, const std::string& folder,
                   bool hidden, const std::function<void()>& failed = {});

// Splits a parameter text into arguments without a shell: blanks separate, "..." groups.
std::vector<std::string> SplitParameters(const std::string& parameters);
