/*
 * Lists processes and reads their start times from the text files and links under /proc.
 * EnumerateProcesses takes the numeric folder names through PidOf and asks ExecutablePath for
 * each; an empty path means the process is left out, which also covers one that ends during the
 * walk.
 */
#include "platform/base/processes.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/base/text_file.h"

namespace {

// A pid folder name: digits only.
std::optional<pid_t> PidOf(const char* name) {
  if (!*name) return std::nullopt;
  long value = 0;
  for (const char* p = name; *p; ++p) {
    // Tested before the multiplication, so the value can reach at most 1000000009, which fits a
    // 32-bit pid_t.
    if (*p < '0' || *p > '9' || value > 100000000) return std::nullopt;
    value = value * 10 + (*p - '0');
  }
  return static_cast<pid_t>(value);
}

std::string ExecutablePath(const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink(folder + "/exe", ec);
  if (!ec && !exe.empty()) return exe.string();
  // The first string of the command line; the kernel's "comm" is cut at 15 characters.
  std::string cmdline;
  if (ReadFileBounded(folder + "/cmdline", 1u << 20, cmdline) != TFileReadResult::kOk) return {};
  // Arguments are separated by NUL bytes; without one the whole text is taken.
  return cmdline.substr(0, cmdline.find('\0'));
}

}  // namespace

std::optional<std::vector<TProcessEntry>> EnumerateProcesses() {
  DIR* dir = opendir("/proc");
  if (!dir) return std::nullopt;
  std::vector<TProcessEntry> list;
  while (const dirent* entry = readdir(dir)) {
    const std::optional<pid_t> pid = PidOf(entry->d_name);
    if (!pid) continue;
    std::string path = ExecutablePath(std::string("/proc/") + entry->d_name);
    if (!path.empty()) list.push_back({*pid, std::move(path)});
  }
  closedir(dir);
  // The order in which readdir returns entries is not specified.
  std::sort(list.begin(), list.end(), [](const TProcessEntry& a, const TProcessEntry& b) { return a.pid < b.pid; });
  return list;
}

std::string ProcessStartTime(pid_t pid) {
  std::string stat;
  if (ReadFileBounded("/proc/" + std::to_string(pid) + "/stat", 1u << 16, stat) != TFileReadResult::kOk) return {};
  // The command name (field 2) is in parentheses and may hold blanks: count after its end.
  std::size_t at = stat.rfind(')');
  if (at == std::string::npos) return {};
  // Each step moves to the blank before the next field: the first finds the one before field 3,
  // the twentieth the one before field 22.
  for (int field = 2; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
  if (at == std::string::npos) return {};
  const std::size_t end = stat.find(' ', at + 1);
  return stat.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}
