/*
 * Picks the disk with the most free space and manages a private work folder on it. Candidates are
 * the home folder and the mounts that pass IsDiskMount and IsPrivateWritableFolder;
 * ChooseDriveWithMostFreeSpace ranks them. GetTempWorkDirOn creates and checks the folder, and
 * GetFixOSDir adds a subfolder. FixOSDirPath works out the same location without creating
 * anything, and RemoveEmptyWorkFolders takes empty folders away again. The drive is chosen anew on
 * each call, so the answer follows the free space of the moment.
 */
#include "foundation/work_folders.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "foundation/system_folders.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/text.h"

namespace {

constexpr const char* kWorkFolderName = "Tovalin_tmp_Do_not_store_any_files";

// Turns a backslash and three octal digits into one byte: \040 is 0, 4, 0, so 4 << 3 = 32, a
// blank. A backslash without three octal digits after it is copied as it stands.
std::string DecodeMountField(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
    if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
      // Skips the three digits; the loop's own step passes the backslash.
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Requires a "/" after the root, so "/devices" is not under "/dev".
bool IsUnder(std::string_view folder, std::string_view root) {
  return folder == root || (folder.size() > root.size() && folder.starts_with(root) && folder[root.size()] == '/');
}

}  // namespace

std::vector<TMountEntry> ParseMountTable(std::string_view text) {
  std::vector<TMountEntry> entries;
  for (const std::string& line : SplitString(text, "\n")) {
    std::vector<std::string> fields;
    for (const std::string& field : SplitString(line, " ")) {
      if (!field.empty()) fields.push_back(field);
    }
    // Source, folder and type are the first three fields; shorter lines, such as the empty one
    // after a final newline, are skipped.
    if (fields.size() < 3) continue;
    entries.push_back({DecodeMountField(fields[0]), DecodeMountField(fields[1]), DecodeMountField(fields[2])});
  }
  return entries;
}

bool IsDiskMount(const TMountEntry& entry) {
  static constexpr std::string_view kDiskTypes[] = {"fuseblk", "nfs", "nfs4", "cifs", "smb3", "zfs", "9p", "virtiofs"};
  const bool disk = entry.Source.starts_with("/dev/") ||
                    std::find(std::begin(kDiskTypes), std::end(kDiskTypes), entry.Type) != std::end(kDiskTypes);
  if (!disk || !IsAbsolutePath(entry.Folder) || entry.Folder == "/") return false;
  // Must come before the loop, whose "/run" entry would otherwise reject these mounts.
  if (IsUnder(entry.Folder, "/run/media")) return true;
  for (const std::string_view system : {"/boot", "/proc", "/sys", "/dev", "/run"}) {
    if (IsUnder(entry.Folder, system)) return false;
  }
  return true;
}

bool IsPrivateWritableFolder(const std::string& folder) {
  struct stat st {};
  if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Any write bit for group or others disqualifies: 0755 passes, 0775 does not.
  if (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

std::vector<std::string> WorkDriveCandidates() {
  std::vector<std::string> candidates;
  auto add = [&](const std::string& folder) {
    // The slash is added before comparing, so the same folder with and without it counts once.
    const std::string with_slash = IncludeTrailingPathDelimiter(folder);
    if (std::find(candidates.begin(), candidates.end(), with_slash) == candidates.end()) candidates.push_back(with_slash);
  };
  std::string home;
  GetSpecialFolderPath(11, home);
  // Home needs only to be an existing absolute folder; the ownership and mode test below applies
  // to mounts.
  if (IsAbsolutePath(home) && DirectoryExists(home)) add(home);
  std::string table;
  // An unreadable mount table stays empty, which leaves home as the only possible candidate.
  try {
    table = ReadFileToString("/proc/self/mounts");
  } catch (const std::exception&) {
  }
  for (const TMountEntry& entry : ParseMountTable(table)) {
    if (IsDiskMount(entry) && IsPrivateWritableFolder(entry.Folder)) add(entry.Folder);
  }
  return candidates;
}

std::string ChooseDriveWithMostFreeSpace(const std::vector<std::string>& candidates,
                                         const std::function<std::optional<std::uint64_t>(const std::string&)>& free_bytes) {
  std::string best;
  std::uint64_t most = 0;
  for (const std::string& candidate : candidates) {
    std::optional<std::uint64_t> free;
    try {
      free = free_bytes(candidate);
    } catch (...) {
      continue;
    }
    if (!free) continue;
    // The empty test lets a first candidate with 0 bytes free win. The strict comparison keeps the
    // earlier on a tie: with 5, 9 and 9 the second is chosen.
    if (best.empty() || *free > most) {
      best = candidate;
      most = *free;
    }
  }
  return best;
}

std::optional<std::uint64_t> FreeBytesFor(const std::string& folder) {
  struct statvfs vfs {};
  if (statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
  // Counts the blocks open to unprivileged users. Widening before the product avoids 32-bit
  // overflow: 2,000,000 blocks of 4096 bytes are 8,192,000,000.
  return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

std::string GetDriveWithMostFreeSpace() {
  const std::vector<std::string> candidates = WorkDriveCandidates();
  std::string drive = ChooseDriveWithMostFreeSpace(candidates, FreeBytesFor);
  // When no candidate's free space could be read, the first one is used rather than none.
  if (drive.empty() && !candidates.empty()) drive = candidates.front();
  return drive;
}

std::string GetTempWorkDirOn(const std::string& drive) {
  const std::string folder = IncludeTrailingPathDelimiter(drive) + kWorkFolderName;
  struct stat st {};
  // lstat does not follow links, so a link under this name is seen as a link and fails the folder
  // test below.
  if (lstat(folder.c_str(), &st) != 0) {
    // Only a missing entry leads to creation; other errors are raised while errno still holds the
    // cause.
    if (errno != ENOENT) RaiseLastOSError("Cannot use the work folder \"" + folder + "\".");
    if (!ForceDirectories(folder)) RaiseLastOSError("Cannot create the work folder \"" + folder + "\".");
    if (lstat(folder.c_str(), &st) != 0) RaiseLastOSError("Cannot use the work folder \"" + folder + "\".");
  }
  // lstat succeeded here, so errno says nothing useful and the code is given explicitly.
  if (!S_ISDIR(st.st_mode)) throw EOSError("The work folder \"" + folder + "\" is not a folder.", ENOTDIR);
  // The mask includes the setuid, setgid and sticky bits, so 01700 is reset to 0700 as well.
  if ((st.st_mode & 07777) != 0700 && chmod(folder.c_str(), 0700) != 0) {
    RaiseLastOSError("Cannot make the work folder \"" + folder + "\" private.");
  }
  return folder;
}

std::string GetTempWorkDir() {
  const std::string drive = GetDriveWithMostFreeSpace();
  if (drive.empty()) throw EOSError("No folder for the work folder.", ENOENT);
  return GetTempWorkDirOn(drive);
}

std::string FixOSDirPath() {
  const std::string drive = GetDriveWithMostFreeSpace();
  if (drive.empty()) return "";
  return IncludeTrailingPathDelimiter(drive) + kWorkFolderName + "/FixOS";
}

void RemoveEmptyWorkFolders(const std::string& fixos_dir) {
  if (fixos_dir.empty()) return;
  // The trailing slash goes first, so that ExtractFilePath yields the parent and not the folder
  // itself.
  const std::string fixos = ExcludeTrailingPathDelimiter(fixos_dir);
  rmdir(fixos.c_str());  // only an empty folder goes, never a link
  const std::string work = ExcludeTrailingPathDelimiter(ExtractFilePath(fixos));
  // The inner folder had to go first, since rmdir fails on a folder with contents. The name check
  // keeps an unrelated parent from being removed.
  if (ExtractFileName(work) == kWorkFolderName) rmdir(work.c_str());
}

std::string GetFixOSDir() {
  // GetTempWorkDir raises when no drive is found or the folder is unusable, so the subfolder is
  // made only inside a checked parent.
  const std::string folder = GetTempWorkDir() + "/FixOS";
  if (!ForceDirectories(folder)) RaiseLastOSError("Cannot create the folder \"" + folder + "\".");
  return folder;
}
