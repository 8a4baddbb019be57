#pragma once
// Copies of attachments beside an exported page: one folder, names taken from the records
// reduced to safe base names, and a name that is taken never overwritten.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The base name a file from a record is saved under: CleanBaseName (the part after the last
// "/" or "\\", control, format, separator and tag characters dropped, cut to at most 200
// bytes keeping the extension); "attachment" when nothing usable is left ("", ".", "..").
std::string AttachmentBaseName(std::string_view name);

// `text` with every byte except A-Z, a-z, 0-9, "-", ".", "_" and "~" written as "%XX", for one
// segment of a relative URL.
std::string UrlEncodePathSegment(std::string_view text);

class TAttachmentFolder {
 public:
  // `folder` is made (with its parents) when the first copy needs it. `reserved` names are
  // kept free for files of the page's own (its icons): a copy never takes them.
  explicit TAttachmentFolder(std::string folder, std::vector<std::string> reserved = {});

  // Copies `source` into the folder under `name` made safe (AttachmentBaseName). When that
  // name is taken the copy gets "_0", "_1", ... before its extension; nothing there is ever
  // overwritten. The copy is written under a partial name and takes its name once complete.
  // The result is the file name written, or nullopt when nothing was copied: the source is
  // missing or refused (a link, a FIFO, a device, larger than kMaxMediaFileBytes: logged), the
  // folder cannot be made, a write failed (logged and counted), or the abort flag was set while
  // looking for a free name.
  std::optional<std::string> Copy(const std::string& source, std::string_view name);

  const std::string& Folder() const { return folder_; }
  // Copies that failed other than for a missing source or an abort.
  int Failures() const { return failures_; }

 private:
  bool EnsureFolder();

  std::string folder_;
  std::vector<std::string> reserved_;
  bool folder_ready_ = false;
  int failures_ = 0;
  // Per base name, the suffix number to try first: earlier ones are known to be taken.
  std::unordered_map<std::string, int> next_suffix_;
};
