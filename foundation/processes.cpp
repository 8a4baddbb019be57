/*
 * Finds running processes by executable path or file name, and runs a program to its end. The
 * searches read the caller's process list, so several can share one snapshot, or take a fresh one.
 * A search for a single process gives 0 when nothing matches.
 */
#include "foundation/processes.h"

#include <algorithm>
#include <filesystem>

#include "platform/base/files.h"
#include "platform/base/processes.h"
#include "platform/base/spawn.h"
#include "platform/base/utf.h"

namespace {

const TProcessList& ListOrFresh(const TProcessList* given, TProcessList& fresh) {
  // An empty list counts as none given. The result may refer to `fresh`, so that must outlive it.
  if (given && !given->empty()) return *given;
  ListProcesses(fresh);
  return fresh;
}

}  // namespace

bool ListProcesses(TProcessList& list) {
  list.clear();
  const auto entries = EnumerateProcesses();
  // The list is already empty here, so a search after a failed listing finds nothing.
  if (!entries) return false;
  for (const TProcessEntry& entry : *entries) list.push_back({static_cast<std::uint32_t>(entry.pid), entry.path});
  return true;
}

std::uint32_t FindProcessByPath(const std::string& path, const TProcessList* list) {
  TProcessList fresh;
  const TProcessList& processes = ListOrFresh(list, fresh);
  // Paths are compared exactly, case included, so symbolic links and ".." in the wanted path are
  // resolved first.
  const std::string wanted = GetLongPath(path);
  for (const TProcessInfo& process : processes)
    if (process.path == wanted) return process.pid;
  return 0;
}

std::uint32_t FindProcessByName(const std::string& name, const TProcessList* list) {
  TProcessList fresh;
  const TProcessList& processes = ListOrFresh(list, fresh);
  for (const TProcessInfo& process : processes)
    if (SameText(ExtractFileName(process.path), name)) return process.pid;
  return 0;
}

void FindProcessesByPath(const std::string& path, std::span<const std::uint32_t> exclusion, TArrPIDs& pids,
                         const TProcessList* list) {
  // `exclusion` must not view `pids` itself, which is emptied before the search reads the
  // exclusions.
  pids.clear();
  TProcessList fresh;
  const TProcessList& processes = ListOrFresh(list, fresh);
  const std::string wanted = GetLongPath(path);
  for (const TProcessInfo& process : processes) {
    if (process.path != wanted) continue;
    if (std::find(exclusion.begin(), exclusion.end(), process.pid) != exclusion.end()) continue;
    pids.push_back(process.pid);
  }
}

TArrPIDs FindProcessesByPath(const std::string& path) {
  TArrPIDs pids;
  FindProcessesByPath(path, {}, pids);
  return pids;
}

std::uint32_t GetProcessIdByExeName(const std::string& name) { return FindProcessByName(name); }

bool EnablePrivilege(const std::string&, bool) { return true; }

std::string GetLongPath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  // A path that does not exist cannot be resolved and comes back unchanged.
  return ec ? path : canonical.string();
}

bool RunAndWait(const std::vector<std::string>& argv, std::uint16_t) {
  // True whenever SpawnAndWait gives a value, whatever that value is.
  return SpawnAndWait(argv, GetExecutableDir()).has_value();
}
