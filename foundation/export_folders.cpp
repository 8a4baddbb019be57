/*
 * Keeps a text record of the folders exports write into and uses it later to clear partial files
 * left there. The object holds only the record's path: each call reads the list anew and, where it
 * changes, writes it back whole. Paths are brought to one form, so equal strings mean the same
 * entry.
 */
#include "foundation/export_folders.h"

#include <algorithm>
#include <filesystem>

#include "foundation/log.h"
#include "foundation/system_folders.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/folder_record.h"
#include "platform/base/partial_file.h"

namespace {

std::string Normalised(const std::string& folder) { return IncludeTrailingPathDelimiter(folder); }

}  // namespace

std::string DefaultExportFolderRecord() { return GetProgramWriteDir() + "ExportFolders.txt"; }

TExportFolderRecord::TExportFolderRecord(std::string record_file) : file_(std::move(record_file)) {}

std::vector<std::string> TExportFolderRecord::Folders() const {
  std::vector<std::string> folders;
  // Lines that differ only in the closing slash, such as "/a" and "/a/", become one entry at the
  // place of the first.
  for (const std::string& line : TFolderRecord(file_, kMaxRememberedExportFolders).Read()) {
    const std::string folder = Normalised(line);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  return folders;
}

void TExportFolderRecord::Write(const std::vector<std::string>& folders) const {
  TFolderRecord(file_, kMaxRememberedExportFolders).Write(folders);
}

bool TExportFolderRecord::Note(const std::string& folder) {
  // The length 3 puts the NUL itself into the set; without it the literal would end there.
  if (folder.empty() || folder.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) return false;
  std::error_code ec;
  // Works on the text alone: "/a/b/../c" becomes "/a/c", and links are not resolved.
  const std::string absolute = std::filesystem::absolute(folder, ec).lexically_normal().string();
  if (ec || !IsAbsolutePath(absolute)) return false;
  const std::string wanted = Normalised(absolute);
  std::vector<std::string> folders = Folders();
  // A folder already known keeps its place in the order; noting it again does not make it the
  // newest.
  if (std::find(folders.begin(), folders.end(), wanted) != folders.end()) return true;
  folders.push_back(wanted);
  try {
    Write(folders);
    return true;
  } catch (const Exception& e) {
    WriteLog("Cannot remember the export folder " + wanted + ": " + e.Message());
    return false;
  }
}

int TExportFolderRecord::RemoveLeftPartialFiles() {
  const std::vector<std::string> folders = Folders();
  if (folders.empty()) return 0;
  std::vector<std::string> kept;
  int removed = 0;
  for (const std::string& folder : folders) {
    if (!DirectoryExists(folder)) {
      kept.push_back(folder);
      continue;
    }
    const TPartialSweep sweep = ::RemoveLeftPartialFiles(folder, kExportFolderDepth);
    removed += sweep.removed;
    if (sweep.running > 0) kept.push_back(folder);
  }
  try {
    Write(kept);
  } catch (const Exception& e) {
    // The files are gone by now, so a failed write is only logged and the count still returned.
    WriteLog("Cannot update the record of export folders: " + e.Message());
  }
  return removed;
}
