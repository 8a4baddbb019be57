#pragma once
// Saving found photos and videos into a folder the user chose. Their names come from the
// backup (device paths, the photo database), so only a safe base name is ever used, and a file
// that is already in the folder is never replaced.
#include <functional>
#include <string>
#include <string_view>

class TTargetFolder;

// The name a found file is saved under: CleanBaseName of `name` (its last part, control,
// format, separator and tag characters dropped, at most 200 bytes keeping the extension), else
// `fallback`.
std::string MediaSaveName(std::string_view name, std::string_view fallback);

enum class TMediaSaveResult {
  Saved,
  FolderMissing,  // logged as "'<folder>' is not exsit!"
  Aborted,        // ScanAbortFlag was set while a free name was looked for; nothing written
  Failed,         // the source is missing, or the file could not be written
};

// Writes the file's whole content into an open descriptor: 0, or the errno value.
using TFileContentWriter = std::function<int(int fd)>;

// Writes the content once under a partial name in the folder (reached through its open
// descriptor, never by its path) and, once it is complete, names it name; while that name is
// taken (in any letter case: the folder may go to a disk that ignores case), the name without its
// extension + "_" + n + the extension, n counting 0, 1, 2 ... A file cut short (a failed write, a killed process) never
// has one of these names. The name is made safe with MediaSaveName and the target stays under
// the folder. `saved_path`, when given, receives the path written.
TMediaSaveResult SaveUnderFreeName(const TTargetFolder& folder, std::string_view name, std::string_view fallback,
                                   const TFileContentWriter& write, std::string* saved_path = nullptr);
// The same into the folder of a path (opened as a folder the user chose).
TMediaSaveResult SaveUnderFreeName(const std::string& folder, std::string_view name, std::string_view fallback,
                                   const TFileContentWriter& write, std::string* saved_path = nullptr);
