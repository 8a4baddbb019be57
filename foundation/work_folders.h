#pragma once
// The program's work folder for large temporary data (the iOS repair's firmware files): a
// folder "Tovalin_tmp_Do_not_store_any_files" at the top of the disk with the most free space.
//
// Windows picks among the drive letters C: to Z:. Here the candidate "drives" are the user's
// home folder and every mounted disk (a block device, or a network or FUSE disk) whose mount
// folder belongs to the user, is writable by the user and by nobody else: the system's root
// folder, /boot and pseudo file systems (proc, tmpfs and the like) never qualify, and neither
// does a folder that others may write to, such as /tmp or /media. A disk the desktop mounted
// for the user (a USB stick owned by the user) does.
//
// Windows hides the work folder; Linux has no hidden attribute that keeps the name, so the
// folder is made private instead (mode 0700).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One line of /proc/self/mounts, with the octal escapes (\040 for a blank) decoded.
struct TMountEntry {
  std::string Source;
  std::string Folder;
  std::string Type;
};
std::vector<TMountEntry> ParseMountTable(std::string_view text);

// True for a mount that stands for a disk: the source is a device under /dev/, or the type is
// a network or FUSE disk; false for "/", /boot and anything below /proc, /sys, /dev and /run
// (except /run/media/).
bool IsDiskMount(const TMountEntry& entry);

// True when the folder exists, belongs to the effective user, is writable by the user and
// neither by the group nor by others.
bool IsPrivateWritableFolder(const std::string& folder);

// The candidate drives in order: the home folder first, then the disk mounts in table order;
// each with a trailing "/", each once.
std::vector<std::string> WorkDriveCandidates();

// The candidate with the most bytes free for the caller; the earlier one on a tie. Candidates
// whose free space cannot be read are skipped; "" when none is left.
std::string ChooseDriveWithMostFreeSpace(const std::vector<std::string>& candidates,
                                         const std::function<std::optional<std::uint64_t>(const std::string&)>& free_bytes);

// Bytes free for the caller on the file system of the folder (statvfs), nullopt on failure.
std::optional<std::uint64_t> FreeBytesFor(const std::string& folder);

// The drive with the most free space, with a trailing "/" (the home folder when nothing else
// qualifies).
std::string GetDriveWithMostFreeSpace();

// drive + "Tovalin_tmp_Do_not_store_any_files" (no trailing "/"), created when missing and made
// private (0700). Raises EOSError when it cannot be made, or when something other than a folder
// (a link, a file) stands under that name.
std::string GetTempWorkDirOn(const std::string& drive);
std::string GetTempWorkDir();
// GetTempWorkDir() + "/FixOS", created when missing.
std::string GetFixOSDir();
// Where GetFixOSDir's folder lies (on GetDriveWithMostFreeSpace), without making anything: the
// clean-up at start looks there and leaves no work folder behind. "" when there is no drive.
std::string FixOSDirPath();
// Removes the repair work folder when it is empty, and then the work folder above it when that
// is the program's own ("Tovalin_tmp_Do_not_store_any_files") and empty too. Links are never
// followed; a folder that holds anything stays.
void RemoveEmptyWorkFolders(const std::string& fixos_dir);
