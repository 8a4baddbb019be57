#pragma once
// One photo that the photo finder found, and the backup files the finder hands the thumbnail
// cache analyser.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/tobject.h"

// A file of the backup that the photo finder found (a thumbnail cache file or a small V2
// thumbnail).
struct TThmbInfo {
  std::string BackupPath;  // the file inside the backup
  std::string Name;        // its file name (of a V2 thumbnail: the name of its folder)
  std::string DevicePath;
};

class TTargetFolder;

class TRePhoto : public TObject {
 public:
  // The BMP picture of a thumbnail cache slot; empty for every other photo (a photo whose file
  // is in the backup is shown and saved from that file, never held in memory).
  std::vector<std::uint8_t> Data;
  std::string FileName;    // shown and saved under this name
  std::string BackupFile;  // the file that holds it (the work copy of a cache file for a slot)
  std::string DevicePath;
  int ImageIndex = 0;  // the page's image index of the row
  bool Deleted = false;
  bool Checked = true;
  // BackupFile was replaced by a V2 thumbnail of the photo.
  bool HasThumbnail = false;
  // The photo is a slot of a thumbnail cache (Data is its BMP picture).
  bool FromThumbnailCache = false;
  // A deleted photo whose own file is still in the backup (a regular file of at most a photo's
  // size, not empty): it is shown and saved from that file.
  bool HasOwnFile = false;
  // The phone's own small picture of it (a V2 thumbnail), shown in its place where there is one;
  // "" when none is used.
  std::string ThumbnailFile;
  // The movie of a Live Photo (kept beside the picture under the same name): its file in the
  // backup and its name; both "" for other photos.
  std::string LiveMovieFile;
  std::string LiveMovieName;
  // The photos page has not checked yet that it is a picture (a stop came first): it is listed
  // and saved as it is, and its thumbnail says it was not checked. Set by the page's load thread
  // while the window's may read it.
  std::atomic<bool> NotChecked{false};

  // Whether the content is the file BackupFile (an existing photo, a deleted one with its own
  // file or with a V2 thumbnail) rather than Data (a slot of a thumbnail cache).
  bool FromBackupFile() const { return !FromThumbnailCache || HasThumbnail; }

  // Saves the photo into the folder under FileName (made a safe base name), or, while that is
  // taken, FileName_0, FileName_1 ... before the extension; an existing file is never replaced.
  // The content is the copy of BackupFile (holes kept) when FromBackupFile(), otherwise Data; a
  // V2 thumbnail saved in place of a photo of another kind (HEIC, PNG) is named ".JPG".
  // A Live Photo's movie goes beside it under the name the picture got, with the movie's
  // extension (or the next free one). 0 when saved (the movie too); -1 when the folder is
  // missing, a source is missing or empty, a write fails, or ScanAbortFlag stopped the name
  // search.
  int SaveToFolder(const TTargetFolder& folder) const;
  int SaveToFolder(const std::string& folder) const;
};
