#pragma once
// Finding running processes by executable path or file name, and running a program to its end.
//
// A process's path is the full path of its executable; for a process whose executable cannot be
// read (another user's) it is the first word of its command line. File names are compared
// without regard to case; paths exactly (after the given path is made canonical), since on this
// system two paths that differ in case are two files.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TProcessInfo {
  std::uint32_t pid = 0;
  std::string path;
};
using TProcessList = std::vector<TProcessInfo>;
using TArrPIDs = std::vector<std::uint32_t>;

// Fills the list with every running process, one entry per pid, in ascending pid; false when
// the processes cannot be listed.
bool ListProcesses(TProcessList& list);

// The first process of the list (or of a fresh listing when the list is null or empty) whose
// path is that path; 0 when none.
std::uint32_t FindProcessByPath(const std::string& path, const TProcessList* list = nullptr);
// The first process whose executable's file name is that name; 0 when none.
std::uint32_t FindProcessByName(const std::string& name, const TProcessList* list = nullptr);
// All processes with that path, in list order, skipping the excluded ids.
void FindProcessesByPath(const std::string& path, std::span<const std::uint32_t> exclusion, TArrPIDs& pids,
                         const TProcessList* list = nullptr);
TArrPIDs FindProcessesByPath(const std::string& path);
std::uint32_t GetProcessIdByExeName(const std::string& name);

// Processes here carry no privileges to switch; always true.
bool EnablePrivilege(const std::string& privilege, bool enable);
// The canonical path (links and "." / ".." resolved) of an existing file; the path itself otherwise.
std::string GetLongPath(const std::string& path);

// Starts argv[0] with its arguments (never through a shell), the program's folder as its
// current folder, and waits until it ends. True when it started; false at once when it cannot
// start. `show` has no meaning here.
bool RunAndWait(const std::vector<std::string>& argv, std::uint16_t show = 1);
