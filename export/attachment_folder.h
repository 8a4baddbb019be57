#pragma once
// Copies of attachments beside an exported page: one folder, names taken from the records
// reduced to safe base names, and a name that is taken never overwritten.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/target_folder.h"

// The base name a file from a record is saved under: CleanBaseName (the part after the last
// "/" or "\\", control, format, separator and tag characters dropped, cut to at most 200
// bytes keeping the extension); "attachment" when nothing usable is left ("", ".", "..").
std::string AttachmentBaseName(std::string_view name);

// `text` with every byte except A-Z, a-z, 0-9, "-", ".", "_" and "~" written as "%XX", for one
// segment of a relative URL.
std::string UrlEncodePathSegment(std::string_view text);

class TAttachmentFolder {
 public:
  // The folder `name` is made in `parent` when the first copy needs it, always anew: where
  // something stands at the name it gets the next free one ("Messages (2)"), which Name() then
  // tells. `reserved` names are kept free for files of the page's own (its icons): a copy never
  // takes them.
  TAttachmentFolder(TTargetFolder parent, std::string name, std::vector<std::string> reserved = {});
  // The same for the folder of a path (its parent opened as a folder the user chose).
  explicit TAttachmentFolder(const std::string& folder, std::vector<std::string> reserved = {});

  // Copies `source` into the folder under `name` made safe (AttachmentBaseName). When that
  // name is taken (in any letter case: the folder may go to a disk that ignores case) the copy
  // gets "_0", "_1", ... before its extension; nothing there is ever overwritten. The copy is written under a partial name and takes its name once complete.
  // The result is the file name written, or nullopt when nothing was copied: the source is
  // missing or refused (a link, a FIFO, a device, larger than kMaxMediaFileBytes: logged), the
  // folder cannot be made, a write failed (logged and counted), or the abort flag was set while
  // looking for a free name. A source that is not in the backup at all (no file named, or none
  // at its place) is noted in the folder as not saved because its file is missing (ENOENT),
  // counted in Missing(), and `missing`, when given, is set.
  std::optional<std::string> Copy(const std::string& source, std::string_view name, bool* missing = nullptr);
  // Writes bytes of the page's own making (a picture made from an attachment) into the folder
  // under `name` made safe, named as Copy names its copies. The file name written, or nullopt
  // (the folder cannot be made, a write failed: logged and counted, or an abort).
  std::optional<std::string> Write(std::string_view bytes, std::string_view name);

  // The folder (made or not yet): its path, and its name as made (the name asked for until then).
  const std::string& Folder() const { return folder_.Ok() ? folder_.Path() : planned_path_; }
  const std::string& Name() const { return folder_.Ok() ? folder_.Name() : name_; }
  // The folder once made (not Ok() before, or when it could not be made).
  const TTargetFolder& Target() const { return folder_; }
  // Makes the folder now if it is not made yet; false (logged) when it cannot be made.
  bool EnsureFolder();
  // Copies that failed other than for a missing source or an abort.
  int Failures() const { return failures_; }
  // Copies whose source was missing from the backup.
  int Missing() const { return missing_; }

 private:
  TTargetFolder parent_;
  std::string name_;
  std::string planned_path_;
  TTargetFolder folder_;
  std::vector<std::string> reserved_;
  // Writes the content once under a partial name and gives it the first free name made of
  // `name`; `source` names it in the log.
  std::optional<std::string> Publish(std::string_view name, const std::string& source,
                                     const std::function<int(int fd)>& write);

  bool tried_ = false;
  int failures_ = 0;
  int missing_ = 0;
  // Per base name, the suffix number to try first: earlier ones are known to be taken.
  std::unordered_map<std::string, int> next_suffix_;
};
