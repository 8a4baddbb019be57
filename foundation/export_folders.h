#pragma once
// The folders a recovery to the computer saves into, remembered before anything is written
// there, so that the start after a killed export removes the partial files it left in them
// (see platform/base/partial_file.h) — in these folders and the ones the export made below
// them, and nowhere else.
#include <cstddef>
#include <string>
#include <vector>

// Folders remembered at most; the oldest are forgotten first.
inline constexpr std::size_t kMaxRememberedExportFolders = 64;
// Levels of folders below a remembered one that the export makes and the clean-up looks into
// (a page's attachments, a category's photos).
inline constexpr int kExportFolderDepth = 2;

// GetProgramWriteDir() + "ExportFolders.txt".
std::string DefaultExportFolderRecord();

// A record of folders: a UTF-8 text file, one absolute folder a line, the newest last.
class TExportFolderRecord {
 public:
  explicit TExportFolderRecord(std::string record_file = DefaultExportFolderRecord());

  // Remembers the folder (made absolute), once however often it is noted. False when the
  // record could not be written (logged) or the name holds a line break or NUL.
  bool Note(const std::string& folder);
  // The folders remembered, oldest first. Lines that are no absolute path are passed over.
  std::vector<std::string> Folders() const;
  // Removes the partial files that ended processes left in the remembered folders and below
  // them (kExportFolderDepth). A folder is then forgotten, unless it is not there now (a disk
  // that is not plugged in) or still holds partial files of a process that runs. The number
  // of files removed.
  int RemoveLeftPartialFiles();

 private:
  void Write(const std::vector<std::string>& folders) const;

  std::string file_;
};
