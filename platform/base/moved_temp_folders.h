#pragma once
// The private temporary folders made in places the user chose (MovePrivateTempDir), and their
// removal by the start after a kill.
//
// The record of such folders is a file among the program's own, and anything of the user's can
// write a line into it (another program, a synced or restored settings folder). So a line is
// no order to delete: a folder goes only when it proves to be the one this program made for
// this user. When it is made, a file holding a random token is written into it, and the record
// keeps the token with the folder's device and inode. At the sweep the folder is reached from
// the root one folder at a time without following a link, must be a folder of this user with a
// private folder's name whose process is gone, must have the recorded device and inode, and
// must hold the token file (a plain file of this user, not linked elsewhere) with the recorded
// token. It must lie neither in a backup, nor in or above a folder of backups, nor be the home
// folder or above it. Before anything goes, what the folder holds is looked over: no more than
// the few levels and the number of entries the program makes, all of this user, on the same
// disk, no backup among them. Only a folder that passes all of this is removed, whole; one that
// fails any of it is left as it is, forgotten by the record, and said in the report.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// The name of the token file in a marked folder.
inline constexpr char kMovedFolderTokenName[] = ".tovalin-owner";
// Lines the record keeps: far more than the moves of many processes.
inline constexpr std::size_t kMaxRecordedMovedFolders = 64;
// Entries a swept folder may hold at most: a scan makes far fewer.
inline constexpr std::size_t kMaxSweptFolderEntries = 100000;

// Marks the folder just made at `path` (an absolute path with no link in it) as this program's:
// writes the token file into it. The answer is the record's line for it: "<token> <device>
// <inode> <path>" (the path without a trailing "/", the rest of the line). Raises EOSError when
// the folder cannot be marked.
std::string MarkMovedTempFolder(const std::string& path);
// Removes the token file again (a folder that could not be noted is given up).
void UnmarkMovedTempFolder(const std::string& path);
// Adds the line to the record file `record`, keeping its other lines that hold no NUL (the
// newest kMaxRecordedMovedFolders); on the disk before it returns. Raises EOSError.
void NoteMovedTempFolder(const std::string& record, const std::string& line);

// What may never be removed, nor anything around it.
struct TMovedSweepGuard {
  // The user's home folder: neither it nor a folder above it goes.
  std::string home;
  // Folders that hold backups: nothing in them or above them goes.
  std::vector<std::string> backup_folders;
  // Whether a folder is a backup: nothing in one goes, nor a folder that holds one.
  std::function<bool(const std::string& folder)> is_backup;
};

struct TMovedSweepReport {
  int removed = 0;
  // What the record named that was not removed and is forgotten, each as the line (made safe
  // to print) and why: "<line>: <why>". For the log.
  std::vector<std::string> dropped;
};

// Removes the folders of the record `record` that prove to be this program's (above) and whose
// processes are gone, and rewrites the record with the lines of folders that stay noted: those
// whose process runs, whose place is not there now (a disk that is not plugged in), or that
// could not be removed. Every other line is dropped from it: a folder removed, gone, or not
// proved; a line of an older kind without the proof; a line with a NUL. A record that is no
// plain file (a link, a FIFO) or larger than the record can be names nothing and is replaced by
// an empty one. Never raises.
TMovedSweepReport SweepMovedTempFolders(const std::string& record, const TMovedSweepGuard& guard);
