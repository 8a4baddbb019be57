#pragma once
// The running processes, read from /proc.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

struct TProcessEntry {
  pid_t pid = 0;
  // The full path of the executable (/proc/<pid>/exe); for a process whose executable cannot be
  // read (another user's), its argv[0] from /proc/<pid>/cmdline.
  std::string path;
};

// Every process that has an executable path or a command line (kernel threads and zombies have
// neither and are left out), in ascending process id. nullopt when /proc cannot be read.
std::optional<std::vector<TProcessEntry>> EnumerateProcesses();

// When the process started, in clock ticks after boot (field 22 of /proc/<pid>/stat): with the
// process id it names one process for good, since an id is given again to later processes. ""
// when there is no such process.
std::string ProcessStartTime(pid_t pid);
