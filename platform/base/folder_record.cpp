#include "platform/base/folder_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/base/checked_file.h"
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

std::size_t TFolderRecord::MaxBytes(std::size_t most) {
  // A line: a path, and room for what records of their own put before it.
  return most * (PATH_MAX + 128);
}

TFolderRecordLines TFolderRecord::ReadLines() const {
  TFolderRecordLines read;
  // Opened without following a link and without blocking; a FIFO, device or folder at the
  // name is never opened at all.
  const TCheckedFile file(file_, MaxBytes(most_));
  if (!file.Ok()) {
    if (file.ErrorCode() != ENOENT && file.ErrorCode() != ENOTDIR) read.refused = file.Error();
    return read;
  }
  std::string text;
  try {
    text = file.ReadAll();
  } catch (const Exception& e) {
    read.refused = e.Message();
    return read;
  }
  for (std::string& line : SplitTextLines(text)) {
    if (line.empty()) continue;
    if (line.find('\0') != std::string::npos) {
      read.passed.push_back(std::move(line));
    } else if (std::find(read.lines.begin(), read.lines.end(), line) == read.lines.end()) {
      read.lines.push_back(std::move(line));
    }
  }
  return read;
}

std::vector<std::string> TFolderRecord::Read() const {
  std::vector<std::string> folders;
  for (std::string& line : ReadLines().lines)
    if (IsAbsolutePath(line)) folders.push_back(std::move(line));
  return folders;
}

void TFolderRecord::Write(const std::vector<std::string>& lines) const {
  std::string text;
  const std::size_t first = lines.size() > most_ ? lines.size() - most_ : 0;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (lines[i].find_first_of(std::string("\n\r\0", 3)) != std::string::npos)
      throw EOSError("Cannot note the folder \"" + lines[i] + "\" in \"" + file_ + "\".", EINVAL);
    text += lines[i] + "\n";
  }
  WriteFileAtomic(file_, text);
  SyncFolderOf(file_);
}
