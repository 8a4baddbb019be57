#include "platform/base/folder_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/text_file.h"

namespace {

// The folder's entry of a file that was just renamed into it reaches the disk.
void SyncFolderOf(const std::string& file) {
  const std::string folder = ExtractFilePath(file);
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) RaiseLastOSError("Cannot open folder \"" + folder + "\".");
  const int result = fsync(fd);
  const int code = errno;
  close(fd);
  // File systems that cannot sync a folder say so; the rename is then as safe as they make it.
  if (result != 0 && code != EINVAL && code != ENOTSUP)
    throw EOSError("Cannot write file \"" + file + "\". " + SysErrorMessage(code), code);
}

}  // namespace

TFolderRecord::TFolderRecord(std::string file, std::size_t most) : file_(std::move(file)), most_(most) {}

std::vector<std::string> TFolderRecord::Read() const {
  std::string text;
  if (ReadFileBounded(file_, most_ * (PATH_MAX + 1), text) != TFileReadResult::kOk) return {};
  std::vector<std::string> folders;
  for (const std::string& line : SplitTextLines(text)) {
    if (!IsAbsolutePath(line) || line.find('\0') != std::string::npos) continue;
    if (std::find(folders.begin(), folders.end(), line) == folders.end()) folders.push_back(line);
  }
  return folders;
}

void TFolderRecord::Write(const std::vector<std::string>& folders) const {
  std::string text;
  const std::size_t first = folders.size() > most_ ? folders.size() - most_ : 0;
  for (std::size_t i = first; i < folders.size(); ++i) {
    if (folders[i].find_first_of(std::string("\n\r\0", 3)) != std::string::npos)
      throw EOSError("Cannot note the folder \"" + folders[i] + "\" in \"" + file_ + "\".", EINVAL);
    text += folders[i] + "\n";
  }
  WriteFileAtomic(file_, text);
  SyncFolderOf(file_);
}
